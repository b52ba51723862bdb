/*
 * Writes the service report of one detector as a PDF. writeReport first gathers the detector's
 * events and its last calibration from the store, and only then opens the file, so a serial the
 * journal does not know is refused before any output begins. Page holds the writer, the painter
 * and the height y reached; need starts a new page when the next piece would not fit, and the
 * drawing functions move y down past what they drew. drawPlot shows the calibration over time,
 * drawHistory lists the events, and a line with the journal's chain value closes the report.
 */
#include "report.h"

#include "columns.h"

#include <cmath>

#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSysInfo>

namespace {

using journal::Event;
using journal::Kind;

// Page in points: A4 less the margins.
const qreal pageWidth = 595 - 2 * 42;
// 758 points, with 511 for the width: the page and the painter count in points because writeReport
// sets 72 dots to the inch.
const qreal pageHeight = 842 - 2 * 42;
const QColor curveColour(0, 70, 200);
const QColor commandColour(200, 30, 30);

// Filled by position as Page{writer, painter}, so the order of the two references matters.
struct Page
{
    QPdfWriter& writer;
    QPainter& p;
    qreal y = 0;

    // Makes room but does not take it: the caller moves y itself after drawing. To be called
    // before y is used for a position, since a break sets it back to 0.
    void need(qreal height)
    {
        if (y + height > pageHeight) {
            writer.newPage();
            y = 0;
        }
    }
    // One line, not wrapped: what is wider than the page does not go on to a second line.
    void text(const QString& s, qreal size, bool bold = false)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSizeF(size);
        f.setBold(bold);
        p.setFont(f);
        const qreal h = QFontMetricsF(f, &writer).height() * 1.25;
        need(h);
        p.drawText(QRectF(0, y, pageWidth, h), Qt::AlignLeft | Qt::AlignVCenter, s);
        y += h;
    }
};

QString modelName(const QString& model)
{
    return model.isEmpty() ? QString() : QStringLiteral("БГК ЛАВИТ-") + model;
}

// The session must not be empty, as its first and last events give the time scale; writeReport
// checks that. It may still hold commands without readings, and then only the axes and the
// commands are drawn.
void drawPlot(Page& page, const QList<Event>& session)
{
    QPainter& p = page.p;
    // Pointers into session, which outlives them here; nothing is copied.
    QList<const Event*> readings, commands;
    for (const Event& e : session) {
        // A command is drawn once: by its outcome, or as sent when that never came.
        if (e.isSent() && e.outcomeKnown)
            continue;
        (e.kind == Kind::LiveReading ? readings : commands) << &e;
    }
    const qreal height = 230;
    // The plot is kept on one page: if 250 points are not left, it starts on the next. box is laid
    // out after this, from the new y.
    page.need(height + 20);
    const QRectF box(40, page.y + 5, pageWidth - 50, height - 40);
    const QDateTime t0 = session.first().time;
    // At least one second, against dividing by zero when all the events share one time.
    const qreal span = std::max<qreal>(1, t0.msecsTo(session.last().time) / 1000.0);
    qreal top = 0;
    for (const Event* e : readings)
        top = std::max(top, e->number);
    // Only readings set the scale, with 15% of room above: a peak of 2.0 gives 2.3. With none
    // above zero the scale ends at 1.
    top = top <= 0 ? 1 : top * 1.15;
    auto xAt = [&](const QDateTime& t) { return box.left() + box.width() * (t0.msecsTo(t) / 1000.0) / span; };
    auto yAt = [&](double v) { return box.bottom() - box.height() * v / top; };

    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSizeF(7);
    p.setFont(small);
    p.setPen(QPen(Qt::black, 0.6));
    p.drawRect(box);
    const QLocale locale;
    for (int i = 0; i <= 4; ++i) {
        const double v = top * i / 4;
        const qreal y = yAt(v);
        p.setPen(QPen(QColor(200, 200, 200), 0.4));
        p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y - 6, box.left() - 4, 12), Qt::AlignRight | Qt::AlignVCenter,
                   locale.toString(v, 'f', 2));
        const qreal x = box.left() + box.width() * i / 4;
        p.drawText(QRectF(x - 30, box.bottom() + 2, 60, 12), Qt::AlignCenter,
                   locale.toString(span * i / 4, 'f', 0));
    }
    p.drawText(QRectF(box.left(), box.bottom() + 14, box.width(), 12), Qt::AlignCenter,
               QStringLiteral("Время от %1, с").arg(journal::localTimeText(session.first())));
    // The axis title is turned about the middle of the box's left side, so its rectangle is
    // centred on the new origin. Without save and restore everything after it would be drawn
    // turned as well.
    p.save();
    p.translate(8, box.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-box.height() / 2, -6, box.height(), 12), Qt::AlignCenter,
               QStringLiteral("Концентрация, % об."));
    p.restore();

    for (const Event* c : commands) {
        const qreal x = xAt(c->time);
        p.setPen(QPen(commandColour, 1.0, Qt::DashLine));
        p.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
        p.setPen(commandColour);
        // Built up from what is there: the field, then the value, then the outcome after a dash.
        // An empty part brings no separator with it.
        QString label = c->field;
        if (!c->value.isEmpty())
            label += QLatin1Char(' ') + c->value;
        const QString outcome = journal::columnText(*c, journal::OutcomeColumn);
        if (!outcome.isEmpty())
            label += QStringLiteral(" — ") + outcome;
        p.drawText(QRectF(x + 3, box.top() + 2, 200, 12), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    // first must not be called on an empty list.
    if (!readings.isEmpty()) {
        QPainterPath path;
        path.moveTo(xAt(readings.first()->time), yAt(readings.first()->number));
        for (const Event* e : readings)
            path.lineTo(xAt(e->time), yAt(e->number));
        p.setPen(QPen(curveColour, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // The dots show where readings were taken; the line between them is only drawn straight
        // from one to the next. The brush is cleared afterwards so that it does not fill later
        // shapes.
        p.setBrush(curveColour);
        for (const Event* e : readings)
            p.drawEllipse(QPointF(xAt(e->time), yAt(e->number)), 1.4, 1.4);
        p.setBrush(Qt::NoBrush);
    }
    page.y += height;
}

void drawHistory(Page& page, const QList<Event>& history)
{
    static const int columns[] = {journal::LocalTimeColumn, journal::KindColumn, journal::AddressColumn,
                                  journal::FieldColumn,     journal::BeforeColumn, journal::ValueColumn,
                                  journal::ReadBackColumn,  journal::OutcomeColumn, journal::LoginColumn};
    // Paired with columns by position, nine of each, and 511 in all, the width of the page.
    // drawRow takes a width for each cell without checking, so the two arrays must stay equally
    // long.
    static const qreal widths[] = {92, 74, 28, 70, 40, 52, 42, 62, 51};
    QPainter& p = page.p;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(6.5);
    const qreal row = 11;
    auto drawRow = [&](const QStringList& cells, bool bold) {
        page.need(row);
        f.setBold(bold);
        p.setFont(f);
        const QFontMetricsF fm(f, &page.writer);
        qreal x = 0;
        for (int i = 0; i < cells.size(); ++i) {
            // A line break in a cell becomes a space, as a row is 11 points high and holds one
            // line. What is still too long is elided, 1 point short of either side.
            p.drawText(QRectF(x + 1, page.y, widths[i] - 2, row), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(QString(cells[i]).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                     Qt::ElideRight, widths[i] - 2));
            x += widths[i];
        }
        p.setPen(QPen(QColor(180, 180, 180), 0.3));
        p.drawLine(QPointF(0, page.y + row), QPointF(pageWidth, page.y + row));
        p.setPen(Qt::black);
        page.y += row;
    };
    QStringList head;
    for (int c : columns)
        head << journal::columnTitle(c);
    drawRow(head, true);
    for (const Event& e : history) {
        QStringList cells;
        for (int c : columns)
            cells << journal::columnText(e, c);
        drawRow(cells, false);
    }
}

} // namespace

bool writeReport(journal::Store& store, const QString& serial, const QString& file, QString* error)
{
    if (serial.isEmpty()) {
        *error = QStringLiteral("не выбран детектор");
        return false;
    }
    if (!store.isOpen() && !store.open()) {
        *error = store.error();
        return false;
    }
    journal::Filter filter;
    filter.serial = serial;
    // Live readings would swamp the history; those of the calibration come separately, from
    // lastCalibration.
    filter.liveReadings = false;
    QList<Event> history;
    store.select(filter, [&](const Event& e) {
        // The exact comparison here decides what enters the history, whatever the filter lets
        // through.
        if (e.context.serial == serial)
            history << e;
    });
    if (history.isEmpty()) {
        *error = QStringLiteral("в журнале нет детектора %1").arg(serial);
        return false;
    }
    const QList<Event> session = store.lastCalibration(serial);

    // Written whole or not at all, and never over the journal.
    QSaveFile out(file);
    if (!journal::openExport(store.location(), out, error))
        return false;
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(42, 42, 42, 42), QPageLayout::Point);
    writer.setResolution(72);
    writer.setTitle(QStringLiteral("Отчёт об обслуживании %1").arg(serial));
    writer.setCreator(QStringLiteral("BGK740L"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        *error = QStringLiteral("файл не записывается");
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    Page page{writer, painter};
    // The first event delivered is taken as the newest. The model, the last contact and the chain
    // line at the end all come from it, so a change to the order of select would change them. The
    // check above makes sure there is one.
    const Event& last = history.first();
    page.text(QStringLiteral("Отчёт об обслуживании детектора %1").arg(serial), 15, true);
    page.y += 4;
    page.text(QStringLiteral("Серийный номер: %1").arg(serial), 10);
    page.text(QStringLiteral("Модель: %1 %2").arg(modelName(last.context.model), last.context.modification), 10);
    // The first call fills %1 and %2 together; each later one fills the lowest marker still left,
    // so the calls must keep this order.
    page.text(QStringLiteral("Последнее обращение: %1; порт %2, адрес %3, %4 бит/с, чётность %5")
                  .arg(journal::localTimeText(last), last.context.port)
                  .arg(last.context.address)
                  .arg(last.context.speed)
                  .arg(last.context.parity),
              9);
    const QDateTime now = QDateTime::currentDateTime();
    page.text(QStringLiteral("Отчёт составлен: %1, %2").arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                                            QSysInfo::machineHostName()),
              9);
    page.y += 10;
    page.text(QStringLiteral("Последняя калибровка по газу"), 12, true);
    if (session.isEmpty())
        page.text(QStringLiteral("Калибровок по газу в журнале нет."), 9);
    else
        drawPlot(page, session);
    page.y += 10;
    page.text(QStringLiteral("История (событий: %1)").arg(history.size()), 12, true);
    drawHistory(page, history);
    // What ties this page to the journal: the chain's link of its newest
    // row, which --journal-verify recomputes. In capitals, which no font
    // joins into ligatures.
    page.y += 8;
    page.text(QStringLiteral("Цепочка журнала: событие № %1, SHA-256 %2")
                  .arg(last.id)
                  .arg(last.chain.isEmpty() ? QStringLiteral("—") : last.chain.toUpper()),
              7);
    // The painter ends first, which completes the PDF, and only then is the file committed. If end
    // fails, nothing is committed.
    if (!painter.end() || !out.commit()) {
        *error = QStringLiteral("файл не записывается");
        return false;
    }
    return true;
}

/*
 * Draws stored protocols and the fleet's list as PDF pages. Both writers take the same path:
 * openExport prepares a QSaveFile, beginPage sets up the QPdfWriter and starts the painter, and a
 * Page carries both through the drawing together with the running height y. Each paragraph or
 * table is drawn at y and moves it down, so the order of the calls is the order on the page. The
 * painter has to end before the file is committed; a return before that commits nothing. The
 * command-line entry checks its arguments, finds the journal and uses the overload that loads a
 * protocol by its number.
 */
#include "protocolpdf.h"

#include "columns.h"
#include "fleet.h"
#include "platform.h"

#include <cstdio>

#include <algorithm>
#include <cmath>

#include <QCommandLineParser>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>

namespace {
namespace sheet {

using records::number;

// A4 less margins of 36 pt, in points.
const qreal width = 595 - 2 * 36;
const QColor curveColour(0, 70, 200);
const QColor markColour(200, 30, 30);
// Printed wherever a value is absent.
const QString dash = QStringLiteral("—");

// The place reached on the page. The members are filled by position, as Page{painter, writer}, so
// their order matters. Both are references, so the painter and the writer must outlive the Page.
struct Page
{
    QPainter& p;
    QPdfWriter& writer;
    qreal y = 0;
    // 770 points: the height of A4 less both margins. table breaks the page by it; text does not,
    // so whoever calls text sees to the room.
    qreal height = 842 - 72;

    QFont font(qreal size, bool bold = false) const
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSizeF(size);
        f.setBold(bold);
        return f;
    }
    // A paragraph, wrapped to the page's width.
    void text(const QString& s, qreal size, bool bold = false, const QColor& colour = Qt::black)
    {
        const QFont f = font(size, bold);
        p.setFont(f);
        p.setPen(colour);
        // Measured against the writer, not the screen, so that the lines wrap here as they will
        // when painted. The height of 1000 is only room to measure in; the height found decides
        // how far y moves.
        const QRectF bounds = QFontMetricsF(f, &writer).boundingRect(QRectF(0, 0, width, 1000),
                                                                     Qt::TextWordWrap, s);
        p.drawText(QRectF(0, y, width, bounds.height()), Qt::TextWordWrap | Qt::AlignLeft, s);
        p.setPen(Qt::black);
        y += bounds.height() + 2;
    }
    // A table with a bold heading, its cells elided to their columns.
    void table(const QList<qreal>& widths, const QStringList& head, const QList<QStringList>& rows, qreal size)
    {
        // A row's height follows from the font: 6.5 pt gives 12.35 points, 7.5 pt gives 14.25.
        const qreal row = size * 1.9;
        auto draw = [&](const QStringList& cells, bool bold) {
            // Asked before anything of the row is drawn, so a row is never split between pages.
            // The heading is drawn once, where the table begins, and is not repeated after a
            // break.
            if (y + row > height) {
                writer.newPage();
                y = 0;
            }
            const QFont f = font(size, bold);
            p.setFont(f);
            const QFontMetricsF fm(f, &writer);
            qreal x = 0;
            // Stops at the shorter of the two lists, so a cell without a width is not drawn.
            for (int i = 0; i < cells.size() && i < widths.size(); ++i) {
                // The text keeps 2 points from either side of its cell, and is elided to that same
                // width less 4.
                p.drawText(QRectF(x + 2, y, widths[i] - 4, row), Qt::AlignLeft | Qt::AlignVCenter,
                           fm.elidedText(cells[i], Qt::ElideRight, widths[i] - 4));
                p.setPen(QPen(QColor(150, 150, 150), 0.4));
                p.drawRect(QRectF(x, y, widths[i], row));
                // Text is drawn with the pen too, so the grey of the frame must not stay for the
                // next cell.
                p.setPen(Qt::black);
                x += widths[i];
            }
            y += row;
        };
        draw(head, true);
        for (const QStringList& r : rows)
            draw(r, false);
        y += 4;
    }
};

QString vol(double v) { return number(v) + QStringLiteral(" %об."); }

// Joins up to three forms of one error: absolute in volume, then in %НКПР and relative where they
// are known. A plus is put before a positive value only; zero gets no sign. A percent sign not
// followed by a digit is left alone by arg, so it prints as it stands.
QString errorText(const std::optional<records::Errors>& e)
{
    if (!e)
        return dash;
    QString t = (e->absoluteVol > 0 ? QStringLiteral("+") : QString()) + vol(e->absoluteVol);
    if (e->absoluteLel)
        t += QStringLiteral(" / %1%2 %НКПР").arg(*e->absoluteLel > 0 ? QStringLiteral("+") : QString(),
                                                 number(*e->absoluteLel, 2));
    if (e->relative)
        t += QStringLiteral(" / %1%2 %").arg(*e->relative > 0 ? QStringLiteral("+") : QString(), number(*e->relative, 1));
    return t;
}

// Four answers: no limit is set, there is a limit but no judgement (an empty w), within, or
// outside. hasLimit is asked first, so w does not matter without a limit.
QString withinText(const std::optional<bool>& w, bool hasLimit)
{
    if (!hasLimit)
        return QStringLiteral("нет предела");
    if (!w)
        return QStringLiteral("неприменим");
    return *w ? QStringLiteral("да") : QStringLiteral("нет");
}

QString localText(const QDateTime& t)
{
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : dash;
}

// The unit goes with the value, so an absent one prints as a bare dash and not as a dash with a
// unit.
QString optionalValue(const std::optional<double>& v, const QString& unit)
{
    return v ? number(*v, 2) + unit : dash;
}

// Draws the visit's concentration curve into a strip of the given height, starting at page.y. With
// no readings it draws nothing and leaves page.y as it was.
void drawCurve(Page& page, const records::Protocol& p, qreal height)
{
    QPainter& painter = page.p;
    const QList<records::Reading>& curve = p.curve;
    // The 40 points on the left hold the value labels. Of the strip's height 4 points stay above
    // the box and 26 below it, for the time labels and the caption: a strip of 200 gives a box of
    // 170.
    const QRectF box(40, page.y + 4, width - 48, height - 30);
    if (curve.isEmpty())
        return;
    const QDateTime t0 = curve.first().time;
    // At least one second, so that a curve of a single reading does not divide by zero in xAt.
    const qreal span = std::max<qreal>(1, t0.msecsTo(curve.last().time) / 1000.0);
    double top = 0;
    for (const records::Reading& r : curve)
        top = std::max(top, r.value);
    // Leaves 15% above the highest reading: a peak of 2.0 gives a scale up to 2.3. With no reading
    // above zero the scale is 0 to 1, which keeps yAt from dividing by zero.
    top = top <= 0 ? 1 : top * 1.15;
    // Seconds since the first reading, scaled to the box. With a span of 100 s, a reading at 50 s
    // falls at 40 + 475 * 50 / 100 = 277.5.
    const auto xAt = [&](const QDateTime& t) { return box.left() + box.width() * (t0.msecsTo(t) / 1000.0) / span; };
    // The painter's y grows downwards, so a value is measured up from the bottom edge.
    const auto yAt = [&](double v) { return box.bottom() - box.height() * v / top; };
    painter.setFont(page.font(6.5));
    painter.setPen(QPen(Qt::black, 0.6));
    painter.drawRect(box);
    // Five grid lines and five time labels, at the quarters of each scale. For a top of 2.3 the
    // values are 0, 0.575, 1.15, 1.725 and 2.3, before rounding to two decimals.
    for (int i = 0; i <= 4; ++i) {
        const double v = top * i / 4;
        painter.setPen(QPen(QColor(210, 210, 210), 0.4));
        painter.drawLine(QPointF(box.left(), yAt(v)), QPointF(box.right(), yAt(v)));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, yAt(v) - 6, box.left() - 4, 12), Qt::AlignRight | Qt::AlignVCenter, number(v, 2));
        const qreal x = box.left() + box.width() * i / 4;
        painter.drawText(QRectF(x - 30, box.bottom() + 2, 60, 10), Qt::AlignCenter, number(span * i / 4, 0));
    }
    painter.drawText(QRectF(box.left(), box.bottom() + 12, box.width(), 10), Qt::AlignCenter,
                     QStringLiteral("Время от %1, с; концентрация, %об.").arg(localText(t0)));
    QPainterPath path;
    path.moveTo(xAt(curve.first().time), yAt(curve.first().value));
    for (const records::Reading& r : curve)
        path.lineTo(xAt(r.time), yAt(r.value));
    painter.setPen(QPen(curveColour, 1.2));
    // With a brush set, drawPath would fill the area under the open curve.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    // The points: as found (open circle) and as left (filled), numbered.
    for (int i = 0; i < p.points.size(); ++i) {
        const records::PointResult& r = p.points[i];
        painter.setPen(QPen(markColour, 1.0));
        // Either value may be missing, and then its circle is left out. The open circle is the
        // larger, 3.5 against 2.5, so both can be seen when they fall on one spot.
        if (r.asFound) {
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(xAt(r.foundAt), yAt(*r.asFound)), 3.5, 3.5);
        }
        if (r.asLeft) {
            painter.setBrush(markColour);
            painter.drawEllipse(QPointF(xAt(r.leftAt), yAt(*r.asLeft)), 2.5, 2.5);
            painter.setBrush(Qt::NoBrush);
            // The number is i + 1, the same as in the first column of the results table, so a mark
            // can be looked up there.
            painter.drawText(QRectF(xAt(r.leftAt) + 4, yAt(*r.asLeft) - 12, 30, 10), Qt::AlignLeft,
                             QString::number(i + 1));
        }
    }
    painter.setPen(Qt::black);
    page.y += height;
}

// A4 in points with the margins above, and the painter begun on it.
bool beginPage(QPdfWriter& writer, QPainter& painter, const QString& title, QString* error)
{
    // Size, margins and resolution are set before the painter begins, so that the first page
    // already has them.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(36, 36, 36, 36), QPageLayout::Point);
    // At 72 dots to the inch one unit of the painter is one point, which all the lengths in the
    // drawing count on.
    writer.setResolution(72);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("BGK740L"));
    if (!painter.begin(&writer)) {
        *error = QStringLiteral("файл не записывается");
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    return true;
}

QString modelName(const QString& model)
{
    return model.isEmpty() ? dash : QStringLiteral("БГК ЛАВИТ-") + model;
}

} // namespace sheet
} // namespace

// Draws from the stored record it is given and does not read the journal's rows; the location is
// needed only by openExport. The sections follow from top to bottom, and the curve takes what room
// they leave above the footer.
bool writeProtocolPdf(const records::StoredProtocol& stored, const journal::Location& location, const QString& file,
                      QString* error)
{
    using namespace sheet;
    const records::Protocol& p = stored.protocol;
    QSaveFile out(file);
    if (!journal::openExport(location, out, error))
        return false;
    // Declared in the order file, writer, painter, so that on an early return they go in reverse
    // and the painter never outlives what it paints on.
    QPdfWriter writer(&out);
    QPainter painter;
    if (!beginPage(writer, painter, QStringLiteral("Протокол № %1").arg(p.number), error))
        return false;
    Page page{painter, writer};

    // One point of a type other than Check is enough to title the page a calibration; with none it
    // is titled a check.
    const bool adjusted = std::any_of(p.points.begin(), p.points.end(), [](const records::PointResult& r) {
        return r.type != records::PointType::Check;
    });
    page.text(QStringLiteral("Протокол %1 № %2").arg(adjusted ? QStringLiteral("калибровки") : QStringLiteral("проверки"),
                                                    p.number),
              14, true);
    page.text(QStringLiteral("Организация: %1. Дата протокола: %2. Визит: %3 – %4.")
                  .arg(p.conditions.organisation.isEmpty() ? dash : p.conditions.organisation,
                       p.date.toString(QStringLiteral("dd.MM.yyyy")), localText(p.from), localText(p.to)),
              8.5);
    if (!p.conditions.replaces.isEmpty())
        page.text(QStringLiteral("Заменяет протокол № %1.").arg(p.conditions.replaces), 8.5, true);
    // This comes from the stored record, not from the protocol itself, and is printed in red
    // because the page is no longer in force.
    if (!stored.replacedBy.isEmpty())
        page.text(QStringLiteral("ЗАМЕНЁН протоколом № %1: этот протокол не действует.").arg(stored.replacedBy), 10, true,
                  markColour);
    // trimmed drops the space that join leaves when the modification is empty. An address of zero
    // or less prints as a dash.
    page.text(QStringLiteral("Прибор: %1, заводской № %2, адрес %3, линия %4, диапазон %5, версия программы %6.")
                  .arg(QStringList{modelName(p.model), p.modification}.join(QLatin1Char(' ')).trimmed(), p.serial,
                       p.address > 0 ? QString::number(p.address) : dash, p.port.isEmpty() ? dash : p.port,
                       vol(p.range), p.programVersion.isEmpty() ? dash : p.programVersion),
              8.5);
    page.y += 3;
    page.text(QStringLiteral("Поверочные газовые смеси"), 9.5, true);
    QList<QStringList> cylinders;
    for (const records::Cylinder& c : p.cylinders)
        cylinders << QStringList{c.passport, c.cylinder, c.component + (c.zero ? QStringLiteral(" (нулевой)") : QString()),
                                 QStringLiteral("%1 ± %2").arg(number(c.concentration), vol(c.uncertainty)),
                                 c.expires.toString(QStringLiteral("dd.MM.yyyy"))};
    // The widths add up to 523, the full width of the page; a column made wider has to take its
    // points from another.
    page.table({100, 70, 120, 130, 103}, {"Паспорт", "Баллон", "Компонент", "Концентрация", "Годен до"}, cylinders, 7.5);

    page.text(QStringLiteral("Результаты"), 9.5, true);
    QList<QStringList> points;
    for (int i = 0; i < p.points.size(); ++i) {
        const records::PointResult& r = p.points[i];
        const QString hand = QStringLiteral("*");
        // One cell for each column of the table below, in the same order. The asterisk marks a
        // reading picked by hand and is explained under the table. The last cell gives the
        // judgement before and after adjustment, as "да / нет".
        points << QStringList{QString::number(i + 1),
                              records::pointTypeText(r.type),
                              vol(r.certified),
                              (r.asFound ? vol(*r.asFound) : dash) + (r.foundByHand ? hand : QString()),
                              (r.asLeft ? vol(*r.asLeft) : dash) + (r.leftByHand ? hand : QString()),
                              errorText(r.foundErrors),
                              errorText(r.leftErrors),
                              r.limit ? records::describeLimit(*r.limit) : dash,
                              r.limit ? withinText(r.foundWithin, true) + QStringLiteral(" / ")
                                            + withinText(r.leftWithin, true)
                                      : withinText(std::nullopt, false)};
    }
    // Nine widths for nine headings, again 523 in all.
    page.table({14, 58, 38, 44, 40, 112, 112, 48, 57},
               {"№", "Точка", "Подано", "До регул.", "После", "Погрешность до", "Погрешность после", "Предел",
                "В пределе"},
               points, 6.5);

    // The footnote is printed only if some point carries the asterisk.
    if (std::any_of(p.points.begin(), p.points.end(),
                    [](const records::PointResult& r) { return r.foundByHand || r.leftByHand; }))
        page.text(QStringLiteral("* показание выбрано вручную по кривой"), 7);
    QStringList lines;
    for (const records::ThresholdResult& t : p.thresholds)
        lines << QStringLiteral("%1 (%2): показание %3; срабатывание сигнализации: %4")
                     .arg(t.name, vol(t.value), t.crossed ? QStringLiteral("превысило") : QStringLiteral("не превысило"),
                          t.observed);
    page.text(QStringLiteral("Пороги. ") + (lines.isEmpty() ? QStringLiteral("В журнале визита не прочитаны.")
                                                          : lines.join(QStringLiteral("; ")) + QLatin1Char('.')),
              8);
    // Points without a T90 are passed over but keep their number: if only the second of three has
    // one, the text names point 2.
    QStringList t90;
    for (int i = 0; i < p.points.size(); ++i)
        if (p.points[i].t90)
            t90 << QStringLiteral("точка %1: %2 с").arg(i + 1).arg(*p.points[i].t90);
    page.text(QStringLiteral("Время отклика T90 (разрешение %1 с): %2.")
                  .arg(records::readingIntervalSeconds)
                  .arg(t90.isEmpty() ? QStringLiteral("по кривой не определяется") : t90.join(QStringLiteral(", "))),
              8);
    page.text(QStringLiteral("Условия: температура %1, давление %2, влажность %3.")
                  .arg(optionalValue(p.conditions.temperature, QStringLiteral(" °C")),
                       optionalValue(p.conditions.pressure, QStringLiteral(" кПа")),
                       optionalValue(p.conditions.humidity, QStringLiteral(" %"))),
              8);
    page.y += 2;
    page.text(QStringLiteral("Заключение: %1").arg(records::verdictText(p.verdict)), 12, true);
    // Printed beside the verdict, whatever that is, since the state before adjustment is a finding
    // of its own.
    if (p.asFoundFailed)
        page.text(QStringLiteral("До регулировки погрешность выходила за предел (дрейф)."), 8);
    page.text(QStringLiteral("Следующая проверка: до %1 (интервал %2 мес.).")
                  .arg(p.nextDue.toString(QStringLiteral("dd.MM.yyyy")))
                  .arg(p.intervalMonths),
              9, true);
    if (!p.conditions.registerEntry.isEmpty())
        page.text(QStringLiteral("Запись в реестре поверок: %1.").arg(p.conditions.registerEntry), 8);
    if (!p.conditions.note.isEmpty())
        page.text(QStringLiteral("Примечание: %1").arg(p.conditions.note), 8);
    page.y += 6;
    page.text(QStringLiteral("Выполнил: %1   ________________ (подпись)   Составлен %2")
                  .arg(p.conditions.technician.isEmpty() ? dash : p.conditions.technician, localText(p.madeAt)),
              9);
    page.y += 4;
    const qreal footer = 30;
    // The curve gets the room left above the 30 points of footer, at most 200: with y at 600 it is
    // 770 - 600 - 30 = 140 high, with y at 500 the limit of 200 holds. The footer's own place is
    // then set outright, so it does not depend on whether a curve was drawn.
    drawCurve(page, p, std::min<qreal>(200, 842 - 72 - page.y - footer));
    // What ties the page to the journal, in capitals, which no font joins
    // into ligatures.
    page.y = 842 - 72 - footer + 6;
    page.text(QStringLiteral("Строка журнала № %1, SHA-256 %2").arg(stored.id).arg(stored.chain.toUpper()), 6.5);
    // end finishes the PDF's data and has to come first; commit then puts the file in its place.
    // If end fails, commit is not called.
    if (!painter.end() || !out.commit()) {
        *error = QStringLiteral("файл не записывается");
        return false;
    }
    return true;
}

// Opens the store if the caller has not, loads the protocol by its number and hands it to the
// overload above. The error is the store's or that of Books, depending on which step failed.
bool writeProtocolPdf(journal::Store& store, const QString& number, const QString& file, QString* error)
{
    if (!store.isOpen() && !store.open()) {
        *error = store.error();
        return false;
    }
    records::Books books(&store);
    records::StoredProtocol stored;
    if (!books.protocol(number, &stored)) {
        *error = books.error();
        return false;
    }
    return writeProtocolPdf(stored, store.location(), file, error);
}

bool writeFleetPdf(const QList<records::FleetRow>& rows, const QDate& today, const journal::Location& location,
                   const QString& file, QString* error)
{
    using namespace sheet;
    QSaveFile out(file);
    if (!journal::openExport(location, out, error))
        return false;
    QPdfWriter writer(&out);
    QPainter painter;
    if (!beginPage(writer, painter, QStringLiteral("Приборы"), error))
        return false;
    Page page{painter, writer};
    page.text(QStringLiteral("Приборы на %1: %2").arg(today.toString(QStringLiteral("dd.MM.yyyy"))).arg(rows.size()),
              12, true);
    // The order here is the order on the page, and the widths given to table go with it by
    // position. A column added here needs a width there, or it is not drawn.
    static const int columns[] = {records::FleetModel,    records::FleetSerial,   records::FleetAddress,
                                  records::FleetLocation, records::FleetProtocol, records::FleetProtocolDate,
                                  records::FleetVerdict,  records::FleetNextDue,  records::FleetStatus};
    QStringList head;
    for (int c : columns)
        head << records::fleetColumnTitle(c);
    QList<QStringList> cells;
    for (const records::FleetRow& r : rows) {
        QStringList line;
        for (int c : columns)
            line << records::fleetColumnText(r, c);
        cells << line;
    }
    // Nine widths, 523 in all. At 6 pt a row is 11.4 points high, so a page without the title
    // holds 67 rows. An empty fleet gives the heading row alone.
    page.table({34, 58, 30, 96, 50, 50, 60, 55, 90}, head, cells, 6);
    if (!painter.end() || !out.commit()) {
        *error = QStringLiteral("файл не записывается");
        return false;
    }
    return true;
}

// Looks at the raw arguments and needs no application object. The name must match whole or be
// followed by an equals sign, so a longer option that begins the same way is not taken for it.
bool asksForProtocolPdf(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--protocol-pdf" || arg.startsWith("--protocol-pdf="))
            return true;
    }
    return false;
}

int runProtocolPdf(const QStringList& arguments)
{
    const auto say = [](const QString& text) {
        std::fputs(platform::consoleText(QStringLiteral("BGK740L: ") + text + QLatin1Char('\n')).constData(), stderr);
    };
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("protocol-pdf"), QString(), QStringLiteral("number")});
    // parse reports a mistake by its result, where process would end the program itself. The
    // option takes the number as its value, so in the example below protocol.pdf is the one
    // positional argument left.
    if (!parser.parse(arguments) || parser.positionalArguments().size() != 1
        || parser.value(QStringLiteral("protocol-pdf")).isEmpty()) {
        say(QStringLiteral("--protocol-pdf takes a protocol's number and a file: --protocol-pdf 2026-0001 protocol.pdf"));
        return 2;
    }
    const QString number = parser.value(QStringLiteral("protocol-pdf")).trimmed();
    const QString file = parser.positionalArguments().first();
    journal::Location location;
    QString error;
    // A journal that cannot be located counts with the usage errors and gives 2; a failure after
    // this point gives 1.
    if (!journal::Location::fromEnvironment(&location, &error)) {
        say(error);
        return 2;
    }
    // Asked for with read access, as printing adds nothing to the journal. It is opened by
    // writeProtocolPdf.
    journal::Store store(location, journal::Store::Access::Read);
    if (!writeProtocolPdf(store, number, file, &error)) {
        say(QStringLiteral("--protocol-pdf %1 %2: %3").arg(number, file, error));
        return 1;
    }
    return 0;
}

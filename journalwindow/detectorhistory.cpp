/*
 * Builds a window from one read of the journal: the constructor fills a table with a detector's
 * protocols, derives the drift points from the same list and paints them once into a pixmap shown
 * by a label. Nothing is read again later, so an open window keeps showing the state at its
 * creation.
 */
#include "detectorhistory.h"
#include "ui_detectorhistory.h"

#include <algorithm>

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>

DetectorHistory::DetectorHistory(journal::Store& store, const QString& serial, QWidget* parent)
    : QWidget(parent), ui(new Ui::DetectorHistory)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("История прибора %1").arg(serial));
    records::Books books(&store);
    QList<records::StoredProtocol> protocols;
    // On failure the title shows the error and the code goes on with whatever the list holds, so
    // the window still opens.
    if (!books.protocols(serial, &protocols))
        ui->labelTitle->setText(books.error());
    else
        ui->labelTitle->setText(QStringLiteral("Прибор %1: протоколов %2").arg(serial).arg(protocols.size()));
    const QStringList titles{"Протокол", "Дата", "Заключение", "Следующая проверка", "Заменён"};
    ui->tableProtocols->setColumnCount(int(titles.size()));
    ui->tableProtocols->setHorizontalHeaderLabels(titles);
    ui->tableProtocols->verticalHeader()->hide();
    ui->tableProtocols->horizontalHeader()->setStretchLastSection(true);
    for (const records::StoredProtocol& s : protocols) {
        const int row = ui->tableProtocols->rowCount();
        ui->tableProtocols->insertRow(row);
        const QStringList cells{s.protocol.number, s.protocol.date.toString(QStringLiteral("dd.MM.yyyy")),
                                records::verdictText(s.protocol.verdict),
                                s.protocol.nextDue.toString(QStringLiteral("dd.MM.yyyy")), s.replacedBy};
        for (int c = 0; c < cells.size(); ++c)
            ui->tableProtocols->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
    ui->tableProtocols->resizeColumnsToContents();
    drift_ = records::driftOf(protocols);
    drawDrift();
}

DetectorHistory::~DetectorHistory() { delete ui; }

int DetectorHistory::protocolCount() const { return ui->tableProtocols->rowCount(); }

void DetectorHistory::drawDrift()
{
    // This runs from the constructor, before the window is laid out, so the label's actual size is
    // not settled yet and the minimum size is used.
    const QSize size = ui->labelPlot->minimumSize();
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(50, 10, size.width() - 70, size.height() - 40);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(box);
    if (drift_.isEmpty()) {
        p.drawText(box, Qt::AlignCenter, QStringLiteral("Нет протоколов с погрешностью до регулировки"));
        ui->labelPlot->setPixmap(pixmap);
        return;
    }
    // Starting both at 0 keeps the zero line inside the plot even when the errors all have one
    // sign. The dates are scanned for both ends, so the axis does not depend on the order of
    // drift_.
    double low = 0, high = 0;
    QDate first = drift_.first().date, last = drift_.first().date;
    for (const records::DriftPoint& d : drift_) {
        low = std::min(low, d.error);
        high = std::max(high, d.error);
        first = std::min(first, d.date);
        last = std::max(last, d.date);
    }
    // Errors of 0.10 and 0.30 give low 0 and high 0.30; 15% of that is 0.045, so the pad is 0.05
    // and the axis runs from -0.05 to 0.35. The floor of 0.05 also keeps high - low above zero for
    // yAt when the errors are all 0.
    const double pad = std::max(0.05, (high - low) * 0.15);
    low -= pad;
    high += pad;
    // At least one day, so points of a single date do not divide by zero; they land 10 pixels
    // inside the left edge.
    const double days = std::max<qint64>(1, first.daysTo(last));
    const auto xAt = [&](const QDate& d) { return box.left() + 10 + (box.width() - 20) * first.daysTo(d) / days; };
    const auto yAt = [&](double v) { return box.bottom() - box.height() * (v - low) / (high - low); };
    p.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
    p.drawLine(QPointF(box.left(), yAt(0)), QPointF(box.right(), yAt(0)));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, yAt(high) - 6, 46, 12), Qt::AlignRight, records::number(high, 2));
    p.drawText(QRectF(0, yAt(low) - 6, 46, 12), Qt::AlignRight, records::number(low, 2));
    p.drawText(QRectF(box.left(), box.bottom() + 4, 120, 14), Qt::AlignLeft, first.toString(QStringLiteral("dd.MM.yyyy")));
    p.drawText(QRectF(box.right() - 120, box.bottom() + 4, 120, 14), Qt::AlignRight,
               last.toString(QStringLiteral("dd.MM.yyyy")));
    // One line per certified concentration.
    static const QColor colours[] = {QColor(0, 70, 200), QColor(200, 30, 30), QColor(0, 140, 60), QColor(140, 0, 160)};
    // Collects the distinct concentrations in order of first appearance. They are compared as
    // exact doubles, so values that differ slightly get separate lines.
    QList<double> gases;
    for (const records::DriftPoint& d : drift_)
        if (!gases.contains(d.certified))
            gases << d.certified;
    for (int g = 0; g < gases.size(); ++g) {
        const QColor colour = colours[g % 4];
        p.setPen(QPen(colour, 1.6));
        p.setBrush(colour);
        QPointF previous;
        bool started = false;
        for (const records::DriftPoint& d : drift_) {
            if (d.certified != gases[g])
                continue;
            const QPointF at(xAt(d.date), yAt(d.error));
            // Points are joined in drift_ order within one gas; the first has no predecessor and
            // gets just its dot.
            if (started)
                p.drawLine(previous, at);
            p.drawEllipse(at, 3, 3);
            previous = at;
            started = true;
        }
        p.drawText(QRectF(box.right() - 150, box.top() + 4 + 14 * g, 145, 14), Qt::AlignRight,
                   QStringLiteral("газ %1 %об.").arg(records::number(gases[g])));
    }
    ui->labelPlot->setPixmap(pixmap);
}

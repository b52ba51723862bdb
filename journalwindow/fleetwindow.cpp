/*
 * Shows detectors as a filterable, sortable table and starts the actions on one of them. reload
 * reads the rows into rows_ through a store it opens on first use; fill rebuilds the table from
 * rows_ without reading the journal, which is what a filter change runs. Sorting moves table rows
 * but not rows_, so the methods refer to a detector by its serial and look it up again. A changed
 * location or a stored protocol leads back to reload with the remembered date.
 */
#include "fleetwindow.h"
#include "ui_fleetwindow.h"

#include "columns.h"
#include "detectorhistory.h"
#include "fleet.h"
#include "protocoldialog.h"
#include "protocolpdf.h"
#include "seams.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QSaveFile>

namespace {

// Sorts by the column's key rather than its shown text (dates, urgency).
class FleetItem : public QTableWidgetItem
{
public:
    FleetItem(const QString& text, const QString& key) : QTableWidgetItem(text) { setData(Qt::UserRole, key); }
    bool operator<(const QTableWidgetItem& other) const override
    {
        // The keys compare as text, so fleetSortKey has to give strings whose text order is the
        // wanted one: "10" sorts before "9".
        return data(Qt::UserRole).toString() < other.data(Qt::UserRole).toString();
    }
};

const QColor overdueColour(255, 215, 215);
const QColor soonColour(255, 240, 200);

} // namespace

// Only sets up the table and the connections; the store and the rows come with the first reload.
FleetWindow::FleetWindow(const journal::Location& location, QWidget* parent)
    : QWidget(parent), ui(new Ui::FleetWindow), location_(location)
{
    ui->setupUi(this);
    ui->tableFleet->setColumnCount(records::FleetColumnCount);
    QStringList titles;
    for (int c = 0; c < records::FleetColumnCount; ++c)
        titles << records::fleetColumnTitle(c);
    ui->tableFleet->setHorizontalHeaderLabels(titles);
    ui->tableFleet->verticalHeader()->hide();
    ui->tableFleet->horizontalHeader()->setStretchLastSection(true);
    connect(ui->editFilter, &QLineEdit::textChanged, this, &FleetWindow::fill);
    connect(ui->comboStatus, &QComboBox::currentIndexChanged, this, &FleetWindow::fill);
    connect(ui->buttonLocation, &QPushButton::clicked, this, &FleetWindow::buttonLocationClick);
    connect(ui->buttonProtocol, &QPushButton::clicked, this, [this] { showProtocolDialog(selectedSerial()); });
    connect(ui->buttonCsv, &QPushButton::clicked, this, &FleetWindow::buttonCsvClick);
    connect(ui->buttonPdf, &QPushButton::clicked, this, &FleetWindow::buttonPdfClick);
    // The serial is taken from the clicked row's own cell, as a row number in a sorted table is no
    // index into rows_.
    connect(ui->tableFleet, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (QTableWidgetItem* item = ui->tableFleet->item(row, records::FleetSerial))
            showHistory(item->text());
    });
}

FleetWindow::~FleetWindow() { delete ui; }

void FleetWindow::tell(const QString& text) { seams::errorBox(text); }

bool FleetWindow::reload(const QDate& today)
{
    today_ = today;
    if (!store_) {
        store_ = std::make_unique<journal::Store>(location_);
        if (!store_->open()) {
            // A journal this program may not write is still shown.
            store_ = std::make_unique<journal::Store>(location_, journal::Store::Access::Read);
            if (!store_->open()) {
                // The text is copied before the store that holds it is dropped. With store_ null
                // again, the next reload retries the opening and setLocationOf and showHistory
                // decline to run.
                const QString error = store_->error();
                store_.reset();
                tell(error);
                return false;
            }
            // The read-only store is kept for later reloads, so the buttons stay disabled as long
            // as the window lives.
            ui->buttonLocation->setEnabled(false);
            ui->buttonProtocol->setEnabled(false);
        }
    }
    records::Books books(store_.get());
    // A failed read returns before fill, so the table stays as it was last drawn.
    if (!books.fleet(today_, &rows_)) {
        tell(books.error());
        return false;
    }
    fill();
    return true;
}

void FleetWindow::fill()
{
    // An empty status means no filter on it: index 0, or one outside 1 to 4, leaves only the text
    // filter at work.
    std::optional<records::Status> status;
    switch (ui->comboStatus->currentIndex()) {
    case 1: status = records::Status::Ok; break;
    case 2: status = records::Status::DueSoon; break;
    case 3: status = records::Status::Overdue; break;
    case 4: status = records::Status::NoProtocol; break;
    default: break;
    }
    // The rows are about to be removed, so the selection is remembered by serial and restored at
    // the end if the detector still passes the filters.
    const QString selected = selectedSerial();
    QTableWidget* t = ui->tableFleet;
    // With sorting on, setting the cell of the sort column could move the row at once, and its
    // remaining cells would land in another row. Turning it on again after the loop sorts by the
    // header's current column.
    t->setSortingEnabled(false);
    t->setRowCount(0);
    for (const records::FleetRow& r : rows_) {
        if (!records::fleetRowMatches(r, ui->editFilter->text(), status))
            continue;
        const int row = t->rowCount();
        t->insertRow(row);
        for (int c = 0; c < records::FleetColumnCount; ++c) {
            auto* item = new FleetItem(records::fleetColumnText(r, c), records::fleetSortKey(r, c));
            if (r.status == records::Status::Overdue)
                item->setBackground(overdueColour);
            else if (r.status == records::Status::DueSoon)
                item->setBackground(soonColour);
            t->setItem(row, c, item);
        }
    }
    t->setSortingEnabled(true);
    t->resizeColumnsToContents();
    ui->labelCount->setText(QStringLiteral("Приборов: %1 из %2").arg(t->rowCount()).arg(rows_.size()));
    selectSerial(selected);
}

QStringList FleetWindow::shownSerials() const
{
    QStringList serials;
    for (int row = 0; row < ui->tableFleet->rowCount(); ++row)
        serials << ui->tableFleet->item(row, records::FleetSerial)->text();
    return serials;
}

// Empty when nothing is selected; otherwise the row of the first selected cell decides, whichever
// column that cell is in.
QString FleetWindow::selectedSerial() const
{
    const QList<QTableWidgetItem*> items = ui->tableFleet->selectedItems();
    if (items.isEmpty())
        return QString();
    const QTableWidgetItem* item = ui->tableFleet->item(items.first()->row(), records::FleetSerial);
    return item ? item->text() : QString();
}

void FleetWindow::selectSerial(const QString& serial)
{
    for (int row = 0; row < ui->tableFleet->rowCount(); ++row)
        if (ui->tableFleet->item(row, records::FleetSerial)->text() == serial)
            ui->tableFleet->selectRow(row);
}

bool FleetWindow::setLocationOf(const QString& serial, const QString& location)
{
    if (!store_)
        return false;
    records::Books books(store_.get());
    if (!books.setLocation(serial, location)) {
        tell(books.error());
        return false;
    }
    // Uses the remembered date, so the statuses stay counted on the day the caller of reload
    // chose.
    return reload(today_);
}

bool FleetWindow::saveCsv(const QString& file)
{
    QList<records::FleetRow> shown;
    // Gathering the rows serial by serial gives the file the filter and order seen on screen
    // instead of the order of rows_.
    const QStringList serials = shownSerials();
    for (const QString& s : serials)
        for (const records::FleetRow& r : rows_)
            if (r.serial == s)
                shown << r;
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed export
    // leaves an existing file as it was.
    QSaveFile out(file);
    QString error;
    // Each step runs only if the one before succeeded. When openExport gave no text, the reason is
    // taken from the file object itself.
    if (!journal::openExport(location_, out, &error) || out.write(records::fleetCsv(shown)) < 0 || !out.commit()) {
        tell(QStringLiteral("Список не сохранён: %1").arg(error.isEmpty() ? out.errorString() : error));
        return false;
    }
    return true;
}

bool FleetWindow::savePdf(const QString& file)
{
    QList<records::FleetRow> shown;
    for (const QString& s : shownSerials())
        for (const records::FleetRow& r : rows_)
            if (r.serial == s)
                shown << r;
    QString error;
    if (!writeFleetPdf(shown, today_, location_, file, &error)) {
        tell(QStringLiteral("Список не сохранён: %1").arg(error));
        return false;
    }
    return true;
}

void FleetWindow::buttonLocationClick()
{
    const QString serial = selectedSerial();
    if (serial.isEmpty()) {
        tell(QStringLiteral("Выберите прибор"));
        return;
    }
    QString now;
    for (const records::FleetRow& r : rows_)
        if (r.serial == serial)
            now = r.location;
    // ok tells a cancelled dialog from an accepted empty text; the latter is passed on as the new
    // location.
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Место установки"),
                                               QStringLiteral("Где установлен %1:").arg(serial), QLineEdit::Normal,
                                               now, &ok);
    if (ok)
        setLocationOf(serial, text);
}

void FleetWindow::buttonCsvClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить список приборов"),
                                                      QStringLiteral("fleet.csv"), QStringLiteral("CSV (*.csv)"));
    if (!file.isEmpty())
        saveCsv(file);
}

void FleetWindow::buttonPdfClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить список приборов"),
                                                      QStringLiteral("fleet.pdf"), QStringLiteral("PDF (*.pdf)"));
    if (!file.isEmpty())
        savePdf(file);
}

QWidget* FleetWindow::showHistory(const QString& serial)
{
    if (!store_ || serial.isEmpty())
        return nullptr;
    // DetectorHistory uses the store only inside its constructor and must not keep it: store_ is a
    // member, destroyed before QWidget's destructor deletes the child windows.
    auto* history = new DetectorHistory(*store_, serial, this);
    // A widget with a parent needs this flag to be a window of its own; otherwise it would be
    // drawn inside this one.
    history->setWindowFlag(Qt::Window);
    history->setAttribute(Qt::WA_DeleteOnClose);
    history->show();
    return history;
}

QWidget* FleetWindow::showProtocolDialog(const QString& serial)
{
    auto* dialog = new ProtocolDialog(location_, this);
    dialog->setWindowFlag(Qt::Window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Without a selected detector the dialog still opens, with no serial set from here.
    if (!serial.isEmpty())
        dialog->setSerial(serial);
    connect(dialog, &ProtocolDialog::stored, this, [this] { reload(today_); });
    dialog->show();
    return dialog;
}

/*
 * Shows journal events in a table and writes them out as CSV or as a report. A change of a filter
 * field runs refresh(), which starts a reading thread; the thread posts its events back to
 * showLoaded(), which fills the model and sets the buttons. generation_ numbers the reads, so that
 * only the answer to the latest one is shown. The Loader, guarded by its mutex, is how a thread
 * learns that the window is gone. Exports also run on a thread, but there the window stays
 * disabled until the result is in.
 */
#include "journalwindow.h"
#include "fleetwindow.h"
#include "protocoldialog.h"
#include "ui_journalwindow.h"

#include "columns.h"
#include "report.h"
#include "seams.h"

#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QEventLoop>
#include <QHeaderView>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

// The static lives as long as the program, so all windows share one folder. It is empty until
// rememberSaveFolder() first writes through the returned reference.
QString& lastSaveFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString saveDialogStart(const QString& fileName)
{
    QString folder = lastSaveFolder();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The system may name a Documents folder that does not exist, hence the test for a real
        // directory and not just for a name.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = QDir::homePath();
    }
    return QDir(folder).filePath(fileName);
}

void rememberSaveFolder(const QString& file)
{
    lastSaveFolder() = QFileInfo(file).absolutePath();
}

QString journalNotMadeLine(const journal::Location& location)
{
    // Asked anew at each read, so the line goes away with the first refresh after the file has
    // appeared.
    if (location.postgres || QFileInfo::exists(location.path))
        return QString();
    return QStringLiteral("Событий пока нет: журнал будет храниться в %1").arg(location.shown());
}

void JournalModel::setEvents(QList<journal::Event> events)
{
    // The reset tells the views that all rows change at once. It also drops the selection, and row
    // numbers taken before it no longer point to the same events.
    beginResetModel();
    events_ = std::move(events);
    endResetModel();
}

int JournalModel::rowCount(const QModelIndex& parent) const
{
    // A table has no rows below a cell, so a valid parent has no children.
    return parent.isValid() ? 0 : int(events_.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(journal::ColumnCount);
}

QVariant JournalModel::data(const QModelIndex& index, int role) const
{
    // The tooltip repeats the cell's text, so that a text cut off by a narrow column can still be
    // read whole.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return journal::columnText(events_[index.row()], index.column());
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return journal::columnTitle(section);
    return section + 1;
}

JournalWindow::JournalWindow(const journal::Location& location, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::JournalWindow)
    , location_(location)
{
    ui->setupUi(this);
    // The table gets its selection model with setModel(), so this must come before the connection
    // to selectionModel() below.
    ui->tableEvents->setModel(&model_);
    ui->tableEvents->verticalHeader()->hide();
    ui->tableEvents->horizontalHeader()->setStretchLastSection(true);
    // Times, serial numbers and what happened first; the line and the
    // operator after them.
    ui->tableEvents->setColumnHidden(journal::UtcTimeColumn, true);
    ui->tableEvents->setColumnHidden(journal::ModificationColumn, true);
    // The ids are for the exports, which tie an outcome to its write.
    ui->tableEvents->setColumnHidden(journal::IdColumn, true);
    ui->tableEvents->setColumnHidden(journal::SentIdColumn, true);
    const QDate today = QDate::currentDate();
    // The dates are only a suggestion for now: filter() leaves them out until their boxes are
    // ticked. They are set before the connections are made, so setting them starts no read.
    ui->dateFrom->setDate(today.addMonths(-1));
    ui->dateTo->setDate(today);
    ui->dateFrom->setEnabled(false);
    ui->dateTo->setEnabled(false);

    connect(ui->editSerial, &QLineEdit::textChanged, this, &JournalWindow::refresh);
    connect(ui->spinAddress, &QSpinBox::valueChanged, this, &JournalWindow::refresh);
    connect(ui->checkFrom, &QCheckBox::toggled, ui->dateFrom, &QWidget::setEnabled);
    connect(ui->checkTo, &QCheckBox::toggled, ui->dateTo, &QWidget::setEnabled);
    connect(ui->checkFrom, &QCheckBox::toggled, this, &JournalWindow::refresh);
    connect(ui->checkTo, &QCheckBox::toggled, this, &JournalWindow::refresh);
    connect(ui->dateFrom, &QDateEdit::dateChanged, this, &JournalWindow::refresh);
    connect(ui->dateTo, &QDateEdit::dateChanged, this, &JournalWindow::refresh);
    connect(ui->checkLive, &QCheckBox::toggled, this, &JournalWindow::refresh);
    connect(ui->buttonCsv, &QPushButton::clicked, this, &JournalWindow::buttonCsvClick);
    connect(ui->buttonReport, &QPushButton::clicked, this, &JournalWindow::buttonReportClick);
    connect(ui->buttonFleet, &QPushButton::clicked, this, &JournalWindow::showFleet);
    connect(ui->buttonProtocol, &QPushButton::clicked, this, [this] { showProtocolDialog(reportSerial()); });
    connect(ui->tableEvents->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &JournalWindow::updateButtons);

    refresh();
}

// What a reading thread shares with the window: the window may be gone
// when a slow server answers.
struct JournalWindow::Loader
{
    QMutex mutex;
    JournalWindow* window = nullptr;
};

JournalWindow::~JournalWindow()
{
    if (loader_) {
        // A thread that holds the mutex finishes posting first; one that takes it later finds a
        // null window and drops its events. Calls already posted are discarded by Qt together with
        // their receiver.
        QMutexLocker lock(&loader_->mutex);
        loader_->window = nullptr;
    }
    delete ui;
}

void JournalWindow::tell(const QString& text)
{
    seams::errorBox(text);
}

journal::Filter JournalWindow::filter() const
{
    journal::Filter f;
    f.serial = ui->editSerial->text().trimmed();
    f.address = ui->spinAddress->value();
    if (ui->checkFrom->isChecked())
        f.from = ui->dateFrom->date();
    if (ui->checkTo->isChecked())
        f.to = ui->dateTo->date();
    f.liveReadings = ui->checkLive->isChecked();
    return f;
}

void JournalWindow::setFilter(const journal::Filter& f)
{
    // Without the blockers each field that changes would start a read of its own; this way the
    // refresh() at the end starts one. The blocked toggled signals do not reach the date fields
    // either, so these are enabled by hand here.
    const QSignalBlocker b1(ui->editSerial), b2(ui->spinAddress), b3(ui->checkFrom), b4(ui->checkTo),
        b5(ui->dateFrom), b6(ui->dateTo), b7(ui->checkLive);
    ui->editSerial->setText(f.serial);
    ui->spinAddress->setValue(f.address);
    ui->checkFrom->setChecked(f.from.isValid());
    ui->dateFrom->setEnabled(f.from.isValid());
    if (f.from.isValid())
        ui->dateFrom->setDate(f.from);
    ui->checkTo->setChecked(f.to.isValid());
    ui->dateTo->setEnabled(f.to.isValid());
    if (f.to.isValid())
        ui->dateTo->setDate(f.to);
    ui->checkLive->setChecked(f.liveReadings);
    refresh();
}

void JournalWindow::refresh()
{
    if (!loader_) {
        loader_ = std::make_shared<Loader>();
        loader_->window = this;
    }
    // Typing "123" into the serial field starts three reads, and only the third one's number still
    // equals generation_ when the answers come. The filter is copied in the capture list, on the
    // window's thread, because the reading thread must not touch widgets.
    const int generation = ++generation_;
    QThread* thread = QThread::create([loader = loader_, location = location_, f = filter(), generation] {
        // A journal not made yet is an empty one: the tool makes it with
        // its first event.
        const QString notMade = journalNotMadeLine(location);
        // The store is made in the thread that uses it, so nothing of it is shared with the
        // window.
        journal::Store store(location, journal::Store::Access::Read);
        QList<journal::Event> events;
        QString error;
        if (notMade.isEmpty() && store.open())
            events = store.events(f);
        // Asked after both open() and events(), so that a failure of either is reported.
        if (notMade.isEmpty() && !store.error().isEmpty())
            error = store.error();
        // Held until the call is posted: the destructor needs the same mutex, so the window cannot
        // go away between the test and invokeMethod(). The queued call then runs showLoaded() on
        // the window's thread.
        QMutexLocker lock(&loader->mutex);
        if (JournalWindow* w = loader->window)
            QMetaObject::invokeMethod(w, [w, generation, events = std::move(events), error, notMade]() mutable {
                w->showLoaded(generation, std::move(events), error, notMade);
            }, Qt::QueuedConnection);
    });
    // The thread object has no parent and the window does not keep it, so it has to delete itself.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    // A journal that takes long to answer is said to, in place of the count.
    QTimer::singleShot(slowAfterMs, this, [this, generation] {
        // Each refresh has its own timer. One whose read was answered or replaced by a newer one
        // stays silent.
        if (generation == generation_ && !loaded())
            ui->labelCount->setText(QStringLiteral("Журнал читается: сервер отвечает медленно…"));
    });
}

void JournalWindow::showLoaded(int generation, QList<journal::Event> events, const QString& error,
                               const QString& notMade)
{
    // Reads may finish out of order: answer 4 arriving when generation_ is 5 is dropped, whether
    // or not 5 has come.
    if (generation != generation_)
        return;
    loadedGeneration_ = generation;
    readable_ = error.isEmpty() && notMade.isEmpty();
    if (!error.isEmpty() && !toldError_) {
        // An error is told once per window, or every letter typed into a filter would bring the
        // box again. The flag is set before the box opens, so an answer arriving meanwhile cannot
        // open a second one.
        toldError_ = true;
        tell(error);
    }
    model_.setEvents(std::move(events));
    ui->labelCount->setText(notMade.isEmpty() ? QStringLiteral("Событий: %1").arg(model_.rowCount())
                                               : notMade);
    ui->tableEvents->resizeColumnsToContents();
    // A model reset clears the selection without emitting selectionChanged, so the buttons must be
    // updated here.
    updateButtons();
}

QString JournalWindow::reportSerial() const
{
    const QModelIndexList rows = ui->tableEvents->selectionModel()->selectedRows();
    // The selected event decides alone: if it has no serial number, the result is empty and the
    // other rows are not looked at.
    if (!rows.isEmpty())
        return model_.event(rows.first().row()).context.serial;
    QString serial;
    // Events without a serial number are skipped. Rows "A", "", "A" give "A"; rows "A", "", "B"
    // give an empty string, which disables the report button.
    for (int r = 0; r < model_.rowCount(); ++r) {
        const QString s = model_.event(r).context.serial;
        if (s.isEmpty())
            continue;
        if (!serial.isEmpty() && s != serial)
            return QString();
        serial = s;
    }
    return serial;
}

void JournalWindow::updateButtons()
{
    ui->buttonReport->setEnabled(!reportSerial().isEmpty());
    ui->buttonCsv->setEnabled(readable_);
}

namespace {

// Runs `work` on a thread of its own while the window goes on (disabled,
// so that nothing is saved twice); its result.
bool offTheWindowsThread(QWidget* window, const std::function<bool()>& work)
{
    bool ok = false;
    QEventLoop loop;
    QThread* thread = QThread::create([&] { ok = work(); });
    // The loop belongs to the window's thread, so quit() arrives as a queued call. Work that ends
    // before exec() is reached therefore still ends the loop.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    window->setEnabled(false);
    thread->start();
    loop.exec();
    // finished is emitted shortly before the thread has really ended, and a running QThread must
    // not be deleted. After the wait `ok` can be read without a lock as well.
    thread->wait();
    delete thread;
    window->setEnabled(true);
    return ok;
}

} // namespace

bool JournalWindow::saveCsv(const QString& file)
{
    QString error;
    // Read before the thread starts, since widgets belong to the window's thread.
    const journal::Filter f = filter();
    const bool saved = offTheWindowsThread(this, [&, location = location_] {
        // QSaveFile replaces the target only in commit(). Every return before that leaves an
        // existing file of this name as it was.
        QSaveFile out(file);
        if (!journal::openExport(location, out, &error))
            return false;
        journal::Store store(location, journal::Store::Access::Read);
        if (!store.open()) {
            error = store.error();
            return false;
        }
        if (!journal::exportCsv(store, f, &out, &error))
            return false;
        if (!out.commit()) {
            error = out.errorString();
            return false;
        }
        return true;
    });
    if (!saved)
        tell(QStringLiteral("Не удалось сохранить %1: %2").arg(file, error));
    return saved;
}

bool JournalWindow::saveReport(const QString& file)
{
    QString error;
    // Settled before the thread starts, because it is found from the table's selection and the
    // model.
    const QString serial = reportSerial();
    const bool saved = offTheWindowsThread(this, [&, location = location_] {
        journal::Store store(location, journal::Store::Access::Read);
        return writeReport(store, serial, file, &error);
    });
    if (!saved)
        tell(QStringLiteral("Не удалось сохранить отчёт %1: %2").arg(file, error));
    return saved;
}

void JournalWindow::buttonCsvClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить журнал"),
                                                      saveDialogStart(QStringLiteral("journal.csv")),
                                                      QStringLiteral("CSV (*.csv)"));
    if (file.isEmpty())
        return;
    // Remembered before saving, so the next dialog starts there even if this save fails.
    rememberSaveFolder(file);
    saveCsv(file);
}

void JournalWindow::buttonReportClick()
{
    const QString serial = reportSerial();
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчёт"),
                                                      saveDialogStart(serial + QStringLiteral(".pdf")),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    rememberSaveFolder(file);
    saveReport(file);
}

FleetWindow* JournalWindow::showFleet()
{
    // The parent destroys the fleet window along with this one, while the window flag makes it a
    // separate window on the screen. It deletes itself when closed, so the returned pointer is
    // good only until then.
    auto* fleet = new FleetWindow(location_, this);
    fleet->setWindowFlag(Qt::Window);
    fleet->setAttribute(Qt::WA_DeleteOnClose);
    fleet->reload();
    fleet->show();
    return fleet;
}

ProtocolDialog* JournalWindow::showProtocolDialog(const QString& serial)
{
    auto* dialog = new ProtocolDialog(location_, this);
    dialog->setWindowFlag(Qt::Window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Without a serial number the dialog opens with nothing loaded and the user types one. With
    // one, setSerial() loads the visit before the dialog is shown.
    if (!serial.isEmpty())
        dialog->setSerial(serial);
    dialog->show();
    return dialog;
}

// The journal window (BGK740L --journal): the service journal read only,
// newest first, filtered by serial number, address and date, saved as CSV
// or as a service report of one detector. The events are read, and the
// exports written, on threads of their own: a slow server never freezes the
// window, which says so.
#pragma once

#include "store.h"

#include <memory>

#include <QAbstractTableModel>
#include <QWidget>

namespace Ui {
class JournalWindow;
}
class FleetWindow;
class ProtocolDialog;

// The line the window shows in place of the count for a journal not made
// yet (no event recorded so far): where it will be kept, in the system's
// form of a path. Empty for a journal that is there, and for a server's.
QString journalNotMadeLine(const journal::Location& location);

// Where a save dialog of the window starts, with `fileName` suggested: in the
// folder of the last file saved through one in this run, else in the user's
// Documents folder (the home folder where there is none) — never in the
// working folder, which a shortcut may have put in the program's folder.
QString saveDialogStart(const QString& fileName);
// Remembers the folder of a file the user chose to save as.
void rememberSaveFolder(const QString& file);

class JournalModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;
    void setEvents(QList<journal::Event> events);
    const journal::Event& event(int row) const { return events_[row]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<journal::Event> events_;
};

class JournalWindow : public QWidget
{
    Q_OBJECT

public:
    explicit JournalWindow(const journal::Location& location, QWidget* parent = nullptr);
    ~JournalWindow() override;

    void setFilter(const journal::Filter& filter);
    journal::Filter filter() const;
    // The detector the report is for: the selected event's, else the one
    // the serial number filter names when all shown events are of it.
    QString reportSerial() const;

    // Save to the given files (the buttons ask for a name first).
    bool saveCsv(const QString& file);
    bool saveReport(const QString& file);

    const JournalModel& model() const { return model_; }

    // "Приборы…" and "Протокол…": the fleet's list and a detector's
    // protocol, beside this window.
    FleetWindow* showFleet();
    ProtocolDialog* showProtocolDialog(const QString& serial);

    static constexpr int slowAfterMs = 1000;

    // Whether the events of the current filter are shown (they are read on
    // a thread of their own).
    bool loaded() const { return loadedGeneration_ == generation_; }

private:
    struct Loader;
    void refresh();
    void showLoaded(int generation, QList<journal::Event> events, const QString& error,
                    const QString& notMade);
    void buttonCsvClick();
    void buttonReportClick();
    void updateButtons();
    void tell(const QString& text);

    Ui::JournalWindow* ui;
    journal::Location location_;
    JournalModel model_;
    std::shared_ptr<Loader> loader_;
    int generation_ = 0;
    int loadedGeneration_ = -1;
    bool readable_ = false;
    bool toldError_ = false;
};

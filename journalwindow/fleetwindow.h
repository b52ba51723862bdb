// "Приборы": one row per detector the journal ever recorded (on PostgreSQL
// the whole team's), with its last protocol, next due date and status;
// sorted, filtered by status and text, saved as CSV or PDF. A double click
// opens the detector's history with the drift of its as-found errors; the
// protocol dialog and the location typed for a detector start from here.
#pragma once

#include "books.h"
#include "store.h"

#include <memory>

#include <QWidget>

namespace Ui {
class FleetWindow;
}

class FleetWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FleetWindow(const journal::Location& location, QWidget* parent = nullptr);
    ~FleetWindow() override;

    // Reads the fleet again, its statuses counted on `today`.
    bool reload(const QDate& today = QDate::currentDate());
    const QList<records::FleetRow>& rows() const { return rows_; }
    // The rows the filters show, in the table's order.
    QStringList shownSerials() const;
    QString selectedSerial() const;
    void selectSerial(const QString& serial);

    bool saveCsv(const QString& file);
    bool savePdf(const QString& file);
    bool setLocationOf(const QString& serial, const QString& location);
    // The detector's history window (its protocols and drift), owned by this one.
    QWidget* showHistory(const QString& serial);
    // The protocol dialog for a detector, owned by this one.
    QWidget* showProtocolDialog(const QString& serial);

private:
    void fill();
    void buttonLocationClick();
    void buttonCsvClick();
    void buttonPdfClick();
    void tell(const QString& text);

    Ui::FleetWindow* ui;
    journal::Location location_;
    std::unique_ptr<journal::Store> store_;
    QList<records::FleetRow> rows_;
    QDate today_;
};

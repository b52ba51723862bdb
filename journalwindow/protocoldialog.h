// The protocol of one detector's visit, made from the journal window: the
// visit's live readings with the proposed points, the cylinders applied,
// the conditions typed once; the errors, limits and verdict as the records
// compute them, stored under the number the journal gives, then its PDF.
#pragma once

#include "books.h"
#include "store.h"

#include <memory>

#include <QWidget>

namespace Ui {
class ProtocolDialog;
}

class ProtocolDialog : public QWidget
{
    Q_OBJECT

public:
    explicit ProtocolDialog(const journal::Location& location, QWidget* parent = nullptr);
    ~ProtocolDialog() override;

    // Shows the detector's latest visit (or the span chosen).
    void setSerial(const QString& serial);
    bool loadVisit();
    // Ticks the cylinder of that passport as applied; false when it may not
    // be chosen (the reason shown beside it).
    bool chooseCylinder(const QString& passport, bool chosen = true);
    // The selected point takes reading `index` as found (or as left), as
    // chosen by hand.
    void moveSelectedPoint(int index);
    void selectPoint(int row);

    const QList<records::Point>& points() const { return points_; }
    const records::Visit& visit() const { return visit_; }
    // The protocol as it would be stored now, or the reason it cannot be.
    bool preview(records::Protocol* protocol, QString* refusal) const;
    // Stores it; its number, or "" with the reason told.
    QString make();
    bool savePdf(const QString& file);
    QString storedNumber() const { return number_; }

signals:
    void stored(const QString& number);

private:
    void propose();
    void refresh();
    void buttonMakeClick();
    void buttonPdfClick();
    QList<records::Cylinder> chosenCylinders() const;
    void tell(const QString& text);

    Ui::ProtocolDialog* ui;
    journal::Location location_;
    std::unique_ptr<journal::Store> store_;
    records::Visit visit_;
    QList<records::Cylinder> register_;
    QList<records::Limit> limits_;
    records::Settings settings_;
    QList<records::Point> points_;
    QString number_;
    bool filling_ = false;
};

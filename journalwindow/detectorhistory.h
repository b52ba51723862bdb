// A detector's protocols, newest first, and the drift of its as-found
// errors over them: opened from "Приборы" by a double click.
#pragma once

#include "fleet.h"
#include "store.h"

#include <QWidget>

namespace Ui {
class DetectorHistory;
}

class DetectorHistory : public QWidget
{
    Q_OBJECT

public:
    DetectorHistory(journal::Store& store, const QString& serial, QWidget* parent = nullptr);
    ~DetectorHistory() override;

    const QList<records::DriftPoint>& drift() const { return drift_; }
    int protocolCount() const;

private:
    void drawDrift();

    Ui::DetectorHistory* ui;
    QList<records::DriftPoint> drift_;
};

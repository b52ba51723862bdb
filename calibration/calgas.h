// The unit CalGas: the model 740 gas calibration: zero and span, with the live concentration.
#pragma once

#include "calentry.h"
#include "formwindow.h"

#include <cstdint>

#include <QString>

class QTimer;

namespace Ui {
class TForm6;
}

// The applied concentration in %vol: accepted from 0.05 up to the range
// upper limit, both included; nothing is accepted at a range of 0.
EntryVerdict checkConcentration740(const QString& text, double range);
// The live concentration (register 2, %vol x 100) as LabelConc shows it.
QString concentrationText740(std::uint16_t word);

class TForm6 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm6(QWidget* parent = nullptr);
    ~TForm6() override;

    void TimerReadConcTimer();
    void ButtonZeroClick();
    void ButtonConcClick();

    QTimer* TimerReadConc;

protected:
    void FormShow() override;
    // Gives the panel back; nothing is sent.
    void FormClose() override;

private:
    // Sends a calibration command to register 2 with the detector's waits
    // around it and reports how it ended; true when the detector confirmed
    // it. The caller holds the line.
    bool calibrate(const QString& waitingText, std::uint16_t command);

    Ui::TForm6* ui;
};

extern TForm6* Form6;

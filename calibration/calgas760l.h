// The unit CalGas760L: the model 760 gas calibration: zero and span, with the live concentration.
#pragma once

#include "calentry.h"
#include "formwindow.h"

#include <cstdint>
#include <optional>

#include <QString>

class QTimer;

namespace Ui {
class TForm10;
}

// The applied concentration in %vol: accepted from 0.05 up to the range
// upper limit, both included; nothing is accepted at a range of 0.
EntryVerdict checkConcentration760(const QString& text, double range);

// The live concentration (register 6, tenths of %НКПР, which is per-mille of
// the range) as the window shows it: in %НКПР with its unit, and in %vol.
struct ConcentrationTexts760
{
    QString lel; // Label3
    QString vol; // LabelConc
};
ConcentrationTexts760 concentrationTexts760(std::uint16_t word, double range);

// The register value of an applied concentration: per-mille of the range,
// halves to the even neighbour. Nothing when a register cannot hold it.
std::optional<std::uint16_t> spanWord760(double value, double range);

class TForm10 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm10(QWidget* parent = nullptr);
    ~TForm10() override;

    void TimerReadConcTimer();
    void ButtonZeroClick();
    void ButtonConcClick();

    QTimer* TimerReadConc;

protected:
    void FormShow() override;
    // Gives the panel back; nothing is sent.
    void FormClose() override;

private:
    // Sends a calibration command to register 6 with the detector's waits
    // around it and reports how it ended; true when the detector confirmed
    // it. The caller holds the line.
    bool calibrate(const QString& waitingText, std::uint16_t command, int beforeMs);
    void hideValues();

    Ui::TForm10* ui;
};

extern TForm10* Form10;

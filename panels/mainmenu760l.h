// The unit MainMenu760L: the model 760 panel. It shows the detector's serial
// number, address and line speed and its configuration, and writes the
// range, thresholds and magnetic-calibration concentration the user changed.
// The detector keeps the thresholds and the magnetic-calibration
// concentration in per-mille of its range: the range is always read first.
#pragma once

#include "modelpanel.h"

#include <cstdint>

namespace Ui {
class TForm7;
}

namespace MainMenu760L {
// Read register 0, the range, and the block of thresholds and magnetic-
// calibration concentration from the detector and show them on Form7.
// Each returns whether it showed what the detector answered; without a
// reply nothing is shown as read (the address labels are emptied, the
// fields keep their texts and marks). The per-mille values are shown only
// with a range the last ReadDiap read.
bool ReadMBA();
bool ReadDiap();
bool ReadLimitMag();

// The range upper limit in %vol as ReadDiap last read it from the detector;
// the per-mille values are scaled with it, and the calibrations of this
// model bound and scale their values with it. It is the current
// connection's range760.
extern double& diapFloat;
// Whether the last ReadDiap got a reply: the per-mille values can be
// converted with diapFloat.
extern bool diapRead;
// Change flags of the four configuration fields.
extern bool DiapCH, Limit1CH, Limit2CH, MagCalCH;
} // namespace MainMenu760L

class TForm7 : public ModelPanel
{
    Q_OBJECT

public:
    explicit TForm7(QWidget* parent = nullptr);
    ~TForm7() override;

    void EditDiapHChange();
    void EditLimit1Change();
    void EditLimit2Change();
    void EditMagCalChange();
    void ButtonRecClick();
    void ButtonMBACHClick();
    void Button1Click();
    void ButtonCalCurrClick();

protected:
    void FormShow() override;

private:
    // The four configuration fields with their change flags.
    std::vector<MarkedField> configurationFields() const;
    friend bool MainMenu760L::ReadMBA();
    friend bool MainMenu760L::ReadDiap();
    friend bool MainMenu760L::ReadLimitMag();

    Ui::TForm7* ui;
};

extern TForm7* Form7;

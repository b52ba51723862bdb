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
void ReadMBA();
void ReadDiap();
void ReadLimitMag();

// The range upper limit in %vol as ReadDiap last read it from the detector;
// the per-mille values are scaled with it, and the calibrations of this
// model bound and scale their values with it. It is the current
// connection's range760.
extern double& diapFloat;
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
    friend void MainMenu760L::ReadMBA();
    friend void MainMenu760L::ReadDiap();
    friend void MainMenu760L::ReadLimitMag();

    Ui::TForm7* ui;
};

extern TForm7* Form7;

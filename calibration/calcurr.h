// The unit CalCurr: the chooser of the model 740 current-output calibration: the 4 mA or the 20 mA
// point.
#pragma once

#include "formwindow.h"

#include <cstdint>

#include <QString>

namespace Ui {
class TForm3;
}

enum class CurrentPoint { FourMilliamps, TwentyMilliamps };

// The value window's caption for a point (the unit in Cyrillic letters).
QString currentPointCaption(CurrentPoint point);
// What register 2 holds while the 20 mA point is calibrated: the range upper
// limit x 100, the concentration at which the output gives 20 mA.
std::uint16_t twentyMilliampsSetPoint(double range);

class TForm3 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // Puts the detector into current-output calibration. The panel's
    // ButtonCalCurClick calls it after showing this window and disabling
    // itself, while it holds the line (BusyScope).
    void enterCurrentCalibration();

    void Button1Click();
    void Button2Click();

protected:
    // Gives the panel back and takes the detector out of current-output
    // calibration.
    void FormClose() override;

private:
    void openPoint(CurrentPoint point);

    Ui::TForm3* ui;
};

extern TForm3* Form3;

// The unit CalCurr: the chooser of the model 740 current-output calibration: the 4 mA or the 20 mA
// point.
#pragma once

#include "formwindow.h"

namespace Ui {
class TForm3;
}

class TForm3 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

private:
    Ui::TForm3* ui;
};

extern TForm3* Form3;

// The unit CalGas: the model 740 gas calibration: zero and span, with the live concentration.
#pragma once

#include "formwindow.h"

namespace Ui {
class TForm6;
}

class TForm6 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm6(QWidget* parent = nullptr);
    ~TForm6() override;

private:
    Ui::TForm6* ui;
};

extern TForm6* Form6;

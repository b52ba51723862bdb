// The unit CalGas760L: the model 760 gas calibration: zero and span, with the live concentration.
#pragma once

#include "formwindow.h"

namespace Ui {
class TForm10;
}

class TForm10 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm10(QWidget* parent = nullptr);
    ~TForm10() override;

private:
    Ui::TForm10* ui;
};

extern TForm10* Form10;

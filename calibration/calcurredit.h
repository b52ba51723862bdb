// The unit CalCurrEdit: the value window of the model 740 current-output calibration: the measured
// current.
#pragma once

#include "formwindow.h"

namespace Ui {
class TForm4;
}

class TForm4 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

private:
    Ui::TForm4* ui;
};

extern TForm4* Form4;

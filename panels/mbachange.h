// The unit MBAChange: the interface settings dialog: a detector's Modbus address, line speed and
// parity.
#pragma once

#include "formwindow.h"

namespace Ui {
class TForm5;
}

class TForm5 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm5(QWidget* parent = nullptr);
    ~TForm5() override;

private:
    Ui::TForm5* ui;
};

extern TForm5* Form5;

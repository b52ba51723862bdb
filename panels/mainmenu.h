// The unit MainMenu: the model 740 panel.
#pragma once

#include "formwindow.h"

namespace Ui {
class TForm2;
}

class TForm2 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

protected:
    // Gives control back to the connection window and closes the port.
    void FormClose() override;

private:
    Ui::TForm2* ui;
};

extern TForm2* Form2;

namespace MainMenu {
// The range upper limit in %vol as ReadDiap last read it from the detector;
// the calibrations of this model bound and scale their values with it.
extern double diapFloat;
} // namespace MainMenu

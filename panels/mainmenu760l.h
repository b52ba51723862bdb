// The unit MainMenu760L: the model 760 panel.
#pragma once

#include "formwindow.h"

namespace Ui {
class TForm7;
}

class TForm7 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm7(QWidget* parent = nullptr);
    ~TForm7() override;

protected:
    // Gives control back to the connection window and closes the port.
    void FormClose() override;

private:
    Ui::TForm7* ui;
};

extern TForm7* Form7;

namespace MainMenu760L {
// The range upper limit in %vol as ReadDiap last read it from the detector;
// the calibrations of this model bound and scale their values with it.
extern double diapFloat;
} // namespace MainMenu760L

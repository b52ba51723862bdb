// The unit CalCurrEdit: the value window of the model 740 current-output calibration: the measured
// current.
#pragma once

#include "calentry.h"
#include "formwindow.h"

#include <QString>

namespace Ui {
class TForm4;
}

// The measured current typed in mA: accepted from 2 to 25, both included.
EntryVerdict checkCurrent(const QString& text);
// What the user is told after "Сохранить": the current is saved only when
// the detector echoed the whole request back.
QString currentSavedText(bool echoed);

class TForm4 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm4(QWidget* parent = nullptr);
    ~TForm4() override;

    void Button1Click();

protected:
    // Ends the point: register 2 back to 0, the chooser usable again.
    void FormClose() override;

private:
    Ui::TForm4* ui;
};

extern TForm4* Form4;

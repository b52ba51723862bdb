// The unit MainMenu: the model 740 panel. It shows the detector's serial
// number, interface settings and configuration, and writes the range,
// thresholds and magnetic-calibration concentration the user changed.
#pragma once

#include "modelpanel.h"

#include <cstdint>

namespace Ui {
class TForm2;
}

namespace MainMenu {
// Read register 0, the range, and the block of magnetic-calibration
// concentration and thresholds from the detector and show them on Form2.
// Each returns whether the detector answered; without a reply nothing is
// shown as read (the address labels are emptied, the fields keep their
// texts and marks) and the unit state keeps what it had.
bool ReadMBA();
bool ReadDiap();
bool ReadLimitMag();

extern std::int32_t numBGK; // serial number of the connected detector
extern std::uint16_t MBA;   // Modbus address as register 0 holds it
extern std::uint16_t diapWord;
// The range upper limit in %vol as ReadDiap last read it from the detector;
// the calibrations of this model bound and scale their values with it.
// It is the current connection's range740.
extern double& diapFloat;
extern std::uint16_t MagCal, Limit1, Limit2; // registers 7, 8, 9 as read
extern double MagCalFLT, Limit1FLT, Limit2FLT;
// Change flags of the four configuration fields.
extern bool DiapCH, Limit1CH, Limit2CH, MagCalCH;
} // namespace MainMenu

class TForm2 : public ModelPanel
{
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    void FormCreate() {}
    void EditDiapHChange();
    void EditLimit1Change();
    void EditLimit2Change();
    void EditMagCalChange();
    void ButtonRecClick();
    void ButtonChangeMBAClick();
    void ButtonGasCalClick();
    void ButtonCalCurClick();

protected:
    void FormShow() override;

private:
    // The four configuration fields with their change flags.
    std::vector<MarkedField> configurationFields() const;
    friend bool MainMenu::ReadMBA();
    friend bool MainMenu::ReadDiap();
    friend bool MainMenu::ReadLimitMag();

    Ui::TForm2* ui;
};

extern TForm2* Form2;

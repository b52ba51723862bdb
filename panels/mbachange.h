// The unit MBAChange: the interface settings dialog: a detector's Modbus address, line speed and
// parity, changed with one write of its register 0.
#pragma once

#include "formwindow.h"

#include <cstdint>

#include <QChar>
#include <QString>

namespace Ui {
class TForm5;
}

// Only digits and Backspace reach the address field.
bool mbaChangeKeyPasses(QChar key);

// Why a save sends nothing, in the order the checks are made: the address field, whether anything
// was changed, then the speed and parity to send. Throws ConversionError for an address text that
// is not a whole number (pasted).
enum class SaveRefusal { None, EmptyAddress, BadAddress, NothingChanged, NoSpeed, NoParity };
SaveRefusal saveRefusal(const QString& addressText, bool changed, int speedItem, int parityItem);
// What the user is told of a refusal (nothing when nothing was changed), and in which box.
QString refusalMessage(SaveRefusal refusal);
bool refusalIsInformation(SaveRefusal refusal);

// Register 0 as the dialog writes it: the new address in the high byte, the parity code of the
// parity item and the speed code of the speed item in the high and low nibble of the low byte.
std::uint16_t newInterfaceWord(int address, int speedItem, int parityItem);

class TForm5 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm5(QWidget* parent = nullptr);
    ~TForm5() override;

    // The handlers, as the dialog's controls call them.
    void EditMBAChangeChange();
    void ComboBox1Change();
    void ComboBox2Change();
    // `key` is the typed character; the handler sets it to null to drop it.
    void EditMBAChangeKeyPress(QChar& key);
    void Button1Click();

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void save();
    // The dialog and the open model panel close after every save attempt.
    void closeWithPanel();

    Ui::TForm5* ui;
};

extern TForm5* Form5;

namespace MBAChange {
// What the user changed since the dialog opened.
extern bool MBACh;
extern bool SpeedCh;
extern bool ParCh;
// The address and the speed code of the save in progress.
extern int newMBA;
extern int NewSpeed;
} // namespace MBAChange

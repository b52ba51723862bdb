// The unit Connect: the connection window TForm1, the program's main window.
// Its port lists and address field are the current connection of the whole
// program: every request is addressed with the number in EditMBA, and
// Openport applies the four list selections.
#pragma once

#include "formwindow.h"
#include "func.h"

#include <cstdint>

#include <QChar>
#include <QString>

namespace Ui {
class TForm1;
}

// What EditMBA does with a typed character: Enter connects, digits and
// Backspace go into the field, everything else is dropped.
enum class MbaKeyAction { Connect, Pass, Discard };
MbaKeyAction mbaKeyAction(QChar key);

// The address check of a connection attempt.
enum class AddressVerdict { Valid, Empty, OutOfRange };
struct AddressCheck
{
    AddressVerdict verdict = AddressVerdict::Empty;
    int address = 0; // when valid
};
// Throws ConversionError for a text that is not a whole number (pasted).
AddressCheck checkAddress(const QString& text);
// The message of a refused address; empty for a valid one.
QString addressMessage(AddressVerdict verdict);

class TForm1 : public FormWindow
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The selections that Openport applies.
    PortSettings portSettings() const;
    // The address byte of every request: the low 8 bits of EditMBA's number.
    // Throws ConversionError when the text is not a whole number.
    std::uint8_t modbusAddress() const;
    QString addressText() const;
    void setAddressText(const QString& text);
    void setSpeedItem(int item);
    void setParityItem(int item);

    // The handlers, as the window's controls call them.
    void FormCreate();
    void Button1Click();
    void ButtonSearchClick();
    // `key` is the typed character; the handler sets it to null to drop it.
    void EditMBAKeyPress(QChar& key);
    void EditMBAExit() {}

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The connection attempt of Button1 and of Enter in EditMBA. True when
    // it ended with a model's panel shown.
    bool connectionAttempt();
    bool identifyAndShowPanel(int address);
    void restoreAfterAttempt();
    void setOuterWidth(int width);

    Ui::TForm1* ui;
};

// The connection window; every other window reaches the current
// connection through it.
extern TForm1* Form1;

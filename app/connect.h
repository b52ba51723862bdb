// The unit Connect: the connection window TForm1, the program's main window.
// Its port lists and address field are the current connection of the whole
// program: every request is addressed with the number in EditMBA, and
// Openport applies the four list selections. The window keeps the current
// connection object (device/connection.h) equal to them, which the other
// windows read and set.
#pragma once

#include "connection.h"
#include "formwindow.h"
#include "func.h"
#include "registers.h"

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

    // The address search panel.
    void ButtonGoSearchClick();
    void EditSearch1KeyPress(QChar& key);
    void EditSearch2KeyPress(QChar& key);

    // Stops a running address search and waits for its worker: the line is
    // free afterwards. Nothing when no search runs.
    void endSearch();

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;
    void closeWhenLineFree() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The connection attempt of Button1 and of Enter in EditMBA. True when
    // it ended with a model's panel shown.
    bool connectionAttempt();
    bool identifyAndShowPanel(int address);
    void restoreAfterAttempt();
    // Notes the detector found (or none) in the service journal.
    void recordIdentification(Model model);
    void setOuterWidth(int width);
    // The address field and the lists into the current connection, and
    // what another window set there back into them.
    void publishConnection();
    void takeConnection();

    void startSearch();
    void stopSearch();
    // After the worker has ended: the port closed if the search was
    // stopped, the line free for other exchanges.
    void searchEnded(unsigned search);
    // Stops a running search and waits for its worker; nothing when none runs.
    void stopSearchAndWait();
    // Whether an update handed over by the worker of `search` still belongs
    // in the window: not after that search was stopped or replaced.
    bool searchUpdateWanted(unsigned search) const;

    Ui::TForm1* ui;
    bool takingConnection_ = false; // takeConnection is filling the controls
    unsigned searchId_ = 0;        // the current or last search
    bool searchStopped_ = false;   // it was asked to stop
    bool searchHoldsLine_ = false; // its hold on the line is not yet given back
};

// The connection window.
extern TForm1* Form1;

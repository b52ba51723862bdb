// What every window of the tool shares: it is created once at start-up and
// then only shown, hidden, enabled and disabled; it has the designed client
// size, font and border; and a disabled window cannot be closed.
#pragma once

#include <QString>
#include <QWidget>

class QCloseEvent;
class QShowEvent;

// The family of every window's font: Tahoma from Wine's fonts when it is
// installed, otherwise DejaVu Sans. Loads the font on first use.
QString designFontFamily();
// That family at a height in pixels.
QFont designFont(int pixelHeight);

class FormWindow : public QWidget
{
    Q_OBJECT

public:
    enum class Border { Fixed, Sizeable };

    // The window that opens this one and waits, disabled, until it closes.
    void setOpener(QWidget* opener) { opener_ = opener; }
    QWidget* opener() const { return opener_; }

protected:
    explicit FormWindow(QWidget* parent = nullptr);

    // Called by each window after setupUi: title-bar buttons (system menu
    // with close, minimize, no maximize), the border, the client size of the
    // design, and the fonts. Fonts are given in the .ui as dynamic
    // properties "fontHeight" (pixels; the window's default is 11), and
    // labels whose size is that of their text carry "autoSize".
    void applyDesign(Border border);

    // The window's show and close events. FormShow runs only when the
    // program shows the window, not when it is restored from the taskbar.
    virtual void FormShow() {}
    virtual void FormClose() {}

    void showEvent(QShowEvent* event) override;
    // A disabled window waits for the window it opened: a close request
    // (the close box, Alt+F4) is ignored then. While an exchange with the
    // detector lets messages through, a close request waits until the
    // exchange has ended and is then carried out: the window's close handler
    // never runs under an exchange (a panel's would close the port under it,
    // a calibration window's could not send what leaving it sends).
    void closeEvent(QCloseEvent* event) override;
    // What a close request that waited for the line does once it is free:
    // closes the window if it is still open.
    virtual void closeWhenLineFree();

    // Gives control back to the opener.
    void enableOpener();

private:
    QWidget* opener_ = nullptr;
    bool closeWaiting_ = false; // a close request waits for the line
};

#include "startup.h"

#include "calcurr.h"
#include "calcurredit.h"
#include "calgas.h"
#include "calgas760l.h"
#include "connect.h"
#include "mainmenu.h"
#include "mainmenu760l.h"
#include "mbachange.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace {

void createHiddenWindows()
{
    Form2 = new TForm2;
    Form3 = new TForm3;
    Form4 = new TForm4;
    Form5 = new TForm5;
    Form6 = new TForm6;
    Form7 = new TForm7;
    Form10 = new TForm10;

    // Who opens whom: the window an opened one gives control back to.
    Form2->setOpener(Form1);
    Form7->setOpener(Form1);
    Form3->setOpener(Form2);
    Form6->setOpener(Form2);
    Form10->setOpener(Form7);
}

// Creates the hidden windows once the window system shows the connection
// window, or before the first input event, whichever comes first.
class HiddenWindowsCreator : public QObject
{
public:
    HiddenWindowsCreator(std::function<void()> before, QObject* parent)
        : QObject(parent)
        , before_(std::move(before))
    {
    }

    void createNow()
    {
        if (done_)
            return;
        done_ = true;
        qApp->removeEventFilter(this);
        if (before_)
            before_();
        createHiddenWindows();
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!done_) {
            if (event->isInputEvent() || event->type() == QEvent::Close)
                createNow();
            else if (event->type() == QEvent::Expose && watched == Form1->windowHandle())
                // The window system has the window on the screen; created
                // once its first paint, which follows, is done.
                QMetaObject::invokeMethod(this, &HiddenWindowsCreator::createNow,
                                          Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> before_;
    bool done_ = false;
};

} // namespace

void createWindows()
{
    Form1 = new TForm1;
    createHiddenWindows();
}

void createWindowsShowingTheFirst(std::function<void()> beforeHidden)
{
    Form1 = new TForm1;
    qApp->installEventFilter(new HiddenWindowsCreator(std::move(beforeHidden), qApp));
    Form1->show();
}

namespace {

template <typename T> void destroy(T*& window)
{
    delete window;
    window = nullptr;
}

} // namespace

void destroyWindows()
{
    destroy(Form10);
    destroy(Form7);
    destroy(Form6);
    destroy(Form5);
    destroy(Form4);
    destroy(Form3);
    destroy(Form2);
    destroy(Form1);
}

QIcon toolIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icon/%1.png").arg(size), QSize(size, size));
    return icon;
}

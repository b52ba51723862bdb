/*
 * Replaces the program's message boxes, sleeps and message processing with recorders, so that
 * tests can drive the real windows unattended and read afterwards what happened. Setting up
 * creates the windows before the recorders go in; resetting brings the same windows back to an
 * idle state between tests. A simulator reaches the program through an environment variable naming
 * its line, which must be set before the connect button is clicked. The records share one lock,
 * because a worker thread may add to them.
 */
#include "panelfixture.h"

#include "connect.h"
#include "func.h"
#include "quietplatform.h"
#include "seams.h"
#include "startup.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMutexLocker>
#include <QPalette>
#include <QPushButton>
#include <QTest>

namespace {

// Two upper-case digits a byte, so 1, 6, 0, 10 become "01 06 00 0A", the form in which tests
// compare requests. The caller answers for count lying within the buffer.
QString hexFrame(const std::uint8_t* bytes, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(u' ');
}

} // namespace

void PanelFixture::setUp()
{
    quietOffscreenPlatform();
    createWindows();
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        qFatal("the connection window was not shown");

    // Builds one recorder for each kind of box. The kind is kept as a bare pointer, so it must be
    // a string literal or live as long as the hooks.
    const auto record = [this](const char* kind) {
        return [this, kind](const QString& text) {
            // Called before the lock is taken, so the callback may lock the records itself; the
            // mutex is not recursive.
            const QVariantMap note = noteWithMessage ? noteWithMessage() : QVariantMap();
            QMutexLocker lock(&recordLock);
            messages << QString::fromLatin1(kind) + u':' + text;
            notes << note;
        };
    };
    seams::hooks().errorBox = record("error");
    seams::hooks().infoBox = record("info");
    seams::hooks().conversionError = record("conversion");
    seams::hooks().questionBox = [record = record("question"), this](const QString& text) {
        record(text);
        return answerYes;
    };
    seams::hooks().processMessages = [this] {
        if (duringExchange) {
            // Taken out and cleared before the call, so message processing started from within it
            // cannot run it a second time, and it may set a successor.
            auto once = std::move(duringExchange);
            duringExchange = nullptr;
            once();
        }
        seams::defaultProcessMessages();
    };
    // The configuration waits are only recorded, with the request they
    // follow; the port layer's own waits are real, the replies need them.
    seams::hooks().sleep = [this](int ms) {
        {
            // Released before the sleep below, so a reader is not held up for its length.
            QMutexLocker lock(&recordLock);
            if (ms == 300)
                waits << hexFrame(bufT, 8);
            else
                otherSleeps << ms;
        }
        // A wait of 300 ms returns at once unless configWaitsSleep is set; a sleep of any other
        // length is real.
        if (ms != 300 || configWaitsSleep)
            seams::defaultSleep(ms);
    };
}

// The hooks go last, so whatever closing the port or destroying the windows reports still reaches
// the recorders.
void PanelFixture::tearDown()
{
    ClosePort();
    destroyWindows();
    seams::resetHooks();
}

// The windows are kept, and so are noteWithMessage and configWaitsSleep: a test that changes those
// two must restore them.
void PanelFixture::reset()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != Form1 && window->isVisible()) {
            // A panel waiting for another window is disabled and refuses to close, so it is
            // enabled first.
            window->setEnabled(true);
            window->close();
        }
    }
    Form1->setEnabled(true);
    answerYes = false;
    ClosePort();
    qunsetenv("BGK_COM4");
    PanelFixture::control<QComboBox>(Form1, "ComboBoxPort")->setCurrentIndex(3);
    PanelFixture::control<QComboBox>(Form1, "ComboBoxspeed")->setCurrentIndex(4);
    PanelFixture::control<QComboBox>(Form1, "ComboBoxbit")->setCurrentIndex(0);
    PanelFixture::control<QComboBox>(Form1, "ComboBoxPar")->setCurrentIndex(2);
    PanelFixture::control<QLineEdit>(Form1, "EditMBA")->setText(QStringLiteral("1"));
    // Locked only now: closing the windows above may record something, which needs this lock, and
    // it is then cleared with the rest.
    QMutexLocker lock(&recordLock);
    messages.clear();
    notes.clear();
    waits.clear();
    otherSleeps.clear();
    duringExchange = nullptr;
}

void PanelFixture::clearMessages()
{
    QMutexLocker lock(&recordLock);
    messages.clear();
    notes.clear();
}

bool PanelFixture::connectTo(SimProcess& sim, const QStringList& simArgs, const QString& address)
{
    if (!startAsCom4(sim, simArgs))
        return false;
    PanelFixture::control<QLineEdit>(Form1, "EditMBA")->setText(address);
    QTest::mouseClick(PanelFixture::control<QPushButton>(Form1, "Button1"), Qt::LeftButton);
    return true;
}

bool PanelFixture::startAsCom4(SimProcess& sim, const QStringList& simArgs)
{
    if (!sim.start(simArgs))
        return false;
    // Set only once the simulator runs, since its link path is what the port name leads to.
    qputenv("BGK_COM4", sim.linkPath().toLocal8Bit());
    return true;
}

QString PanelFixture::decimal(const QString& withComma)
{
    QString text = withComma;
    return text.replace(u',', QLocale::system().decimalPoint());
}

void PanelFixture::checkControl(QWidget* window, const QString& name, const QString& parentName,
                                const QRect& place, const QString& text)
{
    QWidget* widget = window->findChild<QWidget*>(name);
    QVERIFY2(widget != nullptr, qPrintable(name));
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(widget->pos(), place.topLeft());
    // Width 0 in the table stands for a size taken from the text, which varies with the font, so
    // it is compared with the size hint.
    if (place.width() > 0)
        QCOMPARE(widget->size(), place.size());
    else
        QCOMPARE(widget->size(), widget->sizeHint()); // a label as large as its text

    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(box->title(), text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(edit->text(), text);
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), text);
    else
        QFAIL("a control of an unexpected kind");

    // Wholly inside its parent.
    QVERIFY(widget->parentWidget()->rect().contains(widget->geometry()));
}

// Follows the focus chain until count names are found or it is back at the first control, so the
// list may be shorter than count. An unknown first name gives an empty list. The first control is
// listed without testing its focus policy.
QStringList PanelFixture::tabOrder(QWidget* window, const QString& first, int count)
{
    QWidget* w = window->findChild<QWidget*>(first);
    QStringList order;
    if (w == nullptr)
        return order;
    order << w->objectName();
    while (order.size() < count) {
        w = w->nextInFocusChain();
        if (w == window->findChild<QWidget*>(first))
            break;
        // Visibility is judged relative to the window, so the order can be read even while the
        // window is hidden.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window))
            order << w->objectName();
    }
    return order;
}

bool PanelFixture::isYellow(const QWidget* field)
{
    return field->palette().color(QPalette::Base) == QColor(255, 255, 0);
}

// Compares with the application palette for this kind of widget instead of a fixed colour, so it
// holds under any style.
bool PanelFixture::hasWindowColour(const QWidget* field)
{
    return field->palette().color(QPalette::Base) ==
           QApplication::palette(field).color(QPalette::Base);
}

/*
 * Drives a gas calibration window through simulated clicks, set text and timer ticks, and compares
 * what it shows with the requests the simulator got and the events the rig recorded. The window,
 * its panel, timer and expected texts come from the public model, which must be filled in before
 * the checks run. A live check connects first, then calls open(), installs its hooks on the rig
 * and ticks by hand. Those hooks and the window outlive a single check, so init() and cleanup()
 * bring both back to a known state.
 */
#include "gascalibration.h"

#include "exchange.h"
#include "func.h"
#include "numericentry.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Ends the program on an unknown name instead of returning null, so callers use the result without
// checking it.
QWidget* GasCalibration::control(const char* name) const
{
    QWidget* widget = model.window->findChild<QWidget*>(QString::fromLatin1(name));
    if (widget == nullptr)
        qFatal("no control %s", name);
    return widget;
}

void GasCalibration::click(const char* button)
{
    QTest::mouseClick(control(button), Qt::LeftButton);
}

void GasCalibration::init()
{
    *model.range = 4.4;
    qobject_cast<QLineEdit*>(control("EditConc"))->clear();
    // The hooks capture locals of the check that set them by reference, so they must not survive
    // into the next check.
    rig_.onMessage = nullptr;
    rig_.onSleep = nullptr;
    rig_.duringMessages = nullptr;
}

void GasCalibration::cleanup()
{
    // A check that stops at a failed comparison may leave the window disabled, and the next check
    // uses the same window.
    model.window->setEnabled(true);
    if (model.window->isVisible())
        model.window->close();
    sim_.stop();
    ClosePort();
}

void GasCalibration::open()
{
    model.panel->setEnabled(false);
    model.window->show();
    // Comes last because the checks compare the whole list of events, which must hold nothing from
    // connecting or showing.
    rig_.clear();
}

void GasCalibration::checkDesignedControl(const QSize& size)
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, place);
    QFETCH(int, fontHeight);
    QFETCH(bool, hidden);
    QCOMPARE(model.window->windowTitle(), QStringLiteral("Калибровка по газу"));
    QCOMPARE(model.window->size(), size);
    QWidget* w = model.window->findChild<QWidget*>(name);
    QVERIFY(w != nullptr);
    QCOMPARE(w->geometry(), place);
    QCOMPARE(w->font().pixelSize(), fontHeight);
    // isHidden() tells whether the control itself was hidden, so the answer does not depend on the
    // window being on screen.
    QCOMPARE(w->isHidden(), hidden);
    // The control's class decides what is compared: an edit field is checked for its typing limit
    // and its text column is not used.
    if (auto* label = qobject_cast<QLabel*>(w))
        QCOMPARE(label->text(), text);
    else if (auto* button = qobject_cast<QPushButton*>(w))
        QCOMPARE(button->text(), text);
    else if (auto* box = qobject_cast<QGroupBox*>(w))
        QCOMPARE(box->title(), text);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        QCOMPARE(typingLimit(edit), 6);
}

void GasCalibration::checkTabOrder(const QStringList& ring)
{
    QCOMPARE(model.timer->interval(), 2000);
    QVERIFY(!model.timer->isActive());
    for (int i = 0; i < ring.size(); ++i) {
        QWidget* from = control(ring[i].toLatin1().constData());
        // The modulo closes the ring: with three names, the one at index 2 must lead back to index
        // 0.
        QWidget* to = control(ring[(i + 1) % ring.size()].toLatin1().constData());
        QCOMPARE(CalibrationRig::nextTabStop(from), to);
    }
    // The waiting panel lies in front of the group boxes.
    QWidget* panel1 = control("Panel1");
    const QObjectList& children = model.window->children();
    // Sibling widgets are painted in the order of the child list, so a later index means lying in
    // front.
    QVERIFY(children.indexOf(panel1) > children.indexOf(control("GroupBox3")));
    // Its words stay readable while the window is disabled for a calibration.
    const QPalette palette = panel1->palette();
    QCOMPARE(palette.color(QPalette::Disabled, QPalette::WindowText),
             palette.color(QPalette::Active, QPalette::WindowText));
}

void GasCalibration::pastedConcentrationSendsNothing()
{
    QVERIFY(rig_.connect(sim_, model.simArgs));
    open();
    // setText() goes round the keyboard, and the trailing "%" keeps the text from being a number
    // with either decimal separator.
    qobject_cast<QLineEdit*>(control("EditConc"))->setText(QStringLiteral("2,5 %"));
    click("ButtonConc");
    QCOMPARE(rig_.events().size(), 1);
    QVERIFY(rig_.events().first().startsWith(QStringLiteral("conversion:")));
    QVERIFY(model.window->isEnabled());
    QVERIFY(model.timer->isActive());
    QCOMPARE(sim_.requests(), QStringList());
}

void GasCalibration::clickDuringATickIsDropped_data()
{
    QTest::addColumn<QString>("nested");
    QTest::newRow("ButtonZero") << "ButtonZero";
    QTest::newRow("ButtonConc") << "ButtonConc";
    QTest::newRow("another tick") << "tick";
}

void GasCalibration::clickDuringATickIsDropped()
{
    QFETCH(QString, nested);
    QVERIFY(rig_.connect(sim_, model.simArgs));
    open();
    qobject_cast<QLineEdit*>(control("EditConc"))->setText(model.concentration);
    bool ran = false;
    rig_.duringMessages = [&] {
        if (nested == QStringLiteral("tick"))
            model.tick();
        else
            click(nested.toLatin1().constData());
        ran = true;
    };
    model.tick();
    // Without this the check would also pass if the hook had never run.
    QVERIFY(ran);
    QCOMPARE(sim_.requests(), QStringList{model.read});
    QCOMPARE(rig_.events(), QStringList{"sleep 290"});
    QVERIFY(model.window->isEnabled());
    QVERIFY(model.timer->isActive());
    QVERIFY(model.valuesShown());
}

void GasCalibration::failedTickHoldsTheTimer()
{
    QVERIFY(rig_.connect(sim_, model.simArgs));
    open();
    // The adapter is gone: the port refuses the read and says so.
    ClosePort();
    // Starts as the wrong answer, so a message that never comes fails the check too.
    bool activeAtMessage = true;
    rig_.onMessage = [&](const QString&) { activeAtMessage = model.timer->isActive(); };
    model.tick();
    QCOMPARE(rig_.events().filter(QStringLiteral("error:")).size(), 1);
    QVERIFY(!activeAtMessage);
    QVERIFY(model.timer->isActive());
}

// While the refusal box is open the line is free: the live reading goes on
// and shows the values again.
void GasCalibration::refusalLeavesTheLineToTheReading(const QStringList& simArgs,
                                                      const QStringList& shown)
{
    QVERIFY(rig_.connect(sim_, model.simArgs + simArgs));
    open();
    // Uses the system's separator, "0,04" where that is a comma, so the entry is refused for its
    // range and not as unreadable text.
    qobject_cast<QLineEdit*>(control("EditConc"))
        ->setText(QStringLiteral("0.04").replace(u'.', QLocale::system().decimalPoint()));
    bool lineFree = false;
    bool shownAtMessage = true;
    rig_.onMessage = [&](const QString&) {
        lineFree = !BusyScope::busy();
        shownAtMessage = model.valuesShown();
        model.tick(); // a tick while the box is open
    };
    click("ButtonConc");
    QVERIFY(lineFree);
    QVERIFY(!shownAtMessage);
    // The order matters: the box comes first, and the sleep belongs to the tick made inside it.
    // The click itself adds no request.
    QCOMPARE(rig_.events(), (QStringList{"info:" + model.refusal, "sleep 290"}));
    QCOMPARE(sim_.requests(), QStringList{model.read});
    QCOMPARE(model.shownTexts(), shown);
    QVERIFY(model.valuesShown());
    QVERIFY(model.timer->isActive());
}

// The close box clicked while a tick's read lets messages through: the
// window closes as soon as that read has ended.
void GasCalibration::closeBox(const QStringList& simArgs, const QStringList& shown)
{
    QVERIFY(rig_.connect(sim_, model.simArgs + simArgs));
    open();
    bool closedAtOnce = true;
    // close() returns false while the window declines to close, which is what the running read
    // must cause.
    rig_.duringMessages = [&] { closedAtOnce = model.window->close(); };
    model.tick();
    QVERIFY(!closedAtOnce);
    QCOMPARE(model.shownTexts(), shown);
    // Waits with the event loop running, since the window may close only after tick() has
    // returned.
    QTRY_VERIFY(!model.window->isVisible());
    QVERIFY(model.panel->isEnabled());
    QVERIFY(!model.timer->isActive());
    QVERIFY(model.valuesHidden());
    QCOMPARE(sim_.requests(), QStringList{model.read});
}

// The model 740 gas calibration: the entry check and the live value as plain
// decisions, and the window end to end against the detector simulator: the
// monitoring read, zero and span calibration with their waits, a silent
// detector, and the line shared between ticks and clicks.
#include "calgas.h"
#include "connect.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "gascalibration.h"
#include "keyscript.h"
#include "mainmenu.h"
#include "numericentry.h"
#include "startup.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Lets QTest carry an EntryVerdict in a data column; concentrationCheck_data and QFETCH depend on
// it.
Q_DECLARE_METATYPE(EntryVerdict)

namespace {

// Rewrites a point literal with the system locale's decimal separator, so that the typed and the
// expected texts match on a machine set to a comma: "2.5" becomes "2,5" there.
QString dec(const char* text)
{
    return QString::fromLatin1(text).replace(u'.', QLocale::system().decimalPoint());
}

// The monitoring request as a Modbus RTU frame: address 1, function 03, start register 2, one
// register, then the checksum.
const QString kRead = QStringLiteral("01 03 00 02 00 01 25 CA");

} // namespace

// QTest runs the private slots in declaration order, and a slot ending in _data supplies the rows
// for the slot of the same name. The windows are made once and shared by all tests, so what Form6
// shows on opening depends on the tests that ran before. Checks that need more than this window's
// details go through gas_, which gets those details from the model filled in initTestCase.
class TestCalGas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void concentrationCheck_data();
    void concentrationCheck();
    void pastedConcentrationDoesNotConvert();
    void concentrationText_data();
    void concentrationText();

    void windowAsDesigned_data();
    void windowAsDesigned();
    void tabOrder();
    void liveConcentration_data();
    void liveConcentration();
    void zeroCalibration();
    void spanCalibration_data();
    void spanCalibration();
    void pastedConcentrationSendsNothing();
    void silentDetector_data();
    void silentDetector();
    void noReadingWithoutReply_data();
    void noReadingWithoutReply();
    void refusalLeavesTheLineToTheReading();
    void tickSkippedWhileTheLineIsBusy();
    void clickDuringATickIsDropped_data();
    void clickDuringATickIsDropped();
    void failedTickHoldsTheTimer();
    void closeBox();
    void fromTheConnectedPanel();

private:
    // Looks the control up in Form6 by object name and type. A wrong name ends the run through
    // qFatal, so callers may use the result without a null check. Valid between createWindows and
    // destroyWindows.
    template <typename T> T* control(const char* name) const
    {
        T* widget = Form6->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no control %s", name);
        return widget;
    }
    QLabel* labelConc() const { return control<QLabel>("LabelConc"); }
    QLabel* panel1() const { return control<QLabel>("Panel1"); }
    void click(const char* button)
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }
    // True while no concentration is on display: either the label is hidden, or it still has its
    // design text from before the first reading. Both have to count, because a test can't know
    // whether the window was opened earlier in the run.
    bool noValueShown() const
    {
        return labelConc()->isHidden() || labelConc()->text() == QStringLiteral("VALUE");
    }

    // The order of these three members matters: gas_ is built from rig_ and sim_, and members are
    // initialised in the order they are declared.
    CalibrationRig rig_;
    SimProcess sim_;
    GasCalibration gas_{rig_, sim_};
};

// Creates the windows before the model is filled, since the model takes pointers to Form6, Form2
// and the timer. The lambdas look up the label at the time of the call and need this object to be
// alive.
void TestCalGas::initTestCase()
{
    createWindows();
    rig_.install();
    GasCalibrationModel& model = gas_.model;
    model.window = Form6;
    model.panel = Form2;
    model.timer = Form6->TimerReadConc;
    model.tick = [] { Form6->TimerReadConcTimer(); };
    // The address, not the value: the range changes between tests, and spanCalibration and
    // fromTheConnectedPanel write to it directly.
    model.range = &MainMenu::diapFloat;
    model.read = kRead;
    model.concentration = dec("2.5");
    model.refusal = QStringLiteral("Введите концентрацию правильно");
    model.valuesShown = [this] { return !noValueShown(); };
    model.valuesHidden = [this] { return labelConc()->isHidden(); };
    model.shownTexts = [this] { return QStringList{labelConc()->text()}; };
}

// Undoes initTestCase in reverse: the port is closed while the windows still exist, and the rig is
// removed last.
void TestCalGas::cleanupTestCase()
{
    ClosePort();
    destroyWindows();
    rig_.uninstall();
}

void TestCalGas::init() { gas_.init(); }

void TestCalGas::cleanup() { gas_.cleanup(); }

void TestCalGas::concentrationCheck_data()
{
    // Both limits are inclusive: 0.05 is accepted and 0.04 is not, 4.4 passes at range 4.4 and
    // 4.41 does not. With range 0 no number passes, since 0.05 is already above the upper limit
    // and 0 is under the lower one. Empty text has its own verdict whatever the range.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("range");
    QTest::addColumn<EntryVerdict>("verdict");
    QTest::newRow("empty") << QString() << 4.4 << EntryVerdict::Empty;
    QTest::newRow("0.04") << dec("0.04") << 4.4 << EntryVerdict::BelowLower;
    QTest::newRow("0.05") << dec("0.05") << 4.4 << EntryVerdict::Accepted;
    QTest::newRow("2.5") << dec("2.5") << 4.4 << EntryVerdict::Accepted;
    QTest::newRow("4.4 at 4.4") << dec("4.4") << 4.4 << EntryVerdict::Accepted;
    QTest::newRow("4.41 at 4.4") << dec("4.41") << 4.4 << EntryVerdict::AboveUpper;
    QTest::newRow("12.5 at 12.5") << dec("12.5") << 12.5 << EntryVerdict::Accepted;
    QTest::newRow("12.51 at 12.5") << dec("12.51") << 12.5 << EntryVerdict::AboveUpper;
    QTest::newRow("range 0: 0.05") << dec("0.05") << 0.0 << EntryVerdict::AboveUpper;
    QTest::newRow("range 0: 0") << "0" << 0.0 << EntryVerdict::BelowLower;
    QTest::newRow("range 0: empty") << QString() << 0.0 << EntryVerdict::Empty;
}

void TestCalGas::concentrationCheck()
{
    QFETCH(QString, text);
    QFETCH(double, range);
    QFETCH(EntryVerdict, verdict);
    QCOMPARE(checkConcentration740(text, range), verdict);
}

void TestCalGas::pastedConcentrationDoesNotConvert()
{
    // Text that is not a number raises ConversionError instead of giving a verdict. The percent
    // sign makes the first text fail under either decimal separator.
    QVERIFY_THROWS_EXCEPTION(ConversionError, checkConcentration740("2,5%", 4.4));
    QVERIFY_THROWS_EXCEPTION(ConversionError, checkConcentration740("x", 4.4));
}

void TestCalGas::concentrationText_data()
{
    // The word counts hundredths and the text has two decimals, so 7 reads 0.07. The row 65535
    // pins the word as unsigned: taken as signed it would be -1 and read -0.01.
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << dec("0.00");
    QTest::newRow("250") << 250 << dec("2.50");
    QTest::newRow("258") << 258 << dec("2.58");
    QTest::newRow("7") << 7 << dec("0.07");
    QTest::newRow("65535") << 65535 << dec("655.35");
}

void TestCalGas::concentrationText()
{
    QFETCH(int, word);
    QFETCH(QString, text);
    QCOMPARE(concentrationText740(static_cast<std::uint16_t>(word)), text);
}

void TestCalGas::windowAsDesigned_data()
{
    // One row per control, with its position inside its parent, not inside the window: EditConc at
    // 56,55 would otherwise lie over ButtonZero at 56,40.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<bool>("hidden"); // at design: the waiting panel only
    QTest::newRow("GroupBox1") << "GroupBox1"
                               << "Калибровка нуля" << QRect(8, 8, 273, 105) << 11 << false;
    QTest::newRow("ButtonZero") << "ButtonZero"
                                << "Калибровать ноль" << QRect(56, 40, 161, 41) << 11 << false;
    QTest::newRow("GroupBox2") << "GroupBox2"
                               << "Калибровка концентрации" << QRect(8, 119, 273, 162) << 11
                               << false;
    QTest::newRow("Label2") << "Label2"
                            << "Введите значение подаваемой концентрации:" << QRect(19, 28, 236, 13)
                            << 11 << false;
    QTest::newRow("EditConc") << "EditConc"
                              << "" << QRect(56, 55, 161, 27) << 16 << false;
    QTest::newRow("Label1") << "Label1"
                            << "%vol" << QRect(222, 58, 37, 19) << 16 << false;
    QTest::newRow("ButtonConc") << "ButtonConc"
                                << "Калибровать концентрацию" << QRect(56, 104, 161, 41) << 11
                                << false;
    QTest::newRow("GroupBox3") << "GroupBox3"
                               << "Текущая концентрация" << QRect(287, 8, 196, 273) << 11 << false;
    QTest::newRow("LabelConc") << "LabelConc"
                               << "VALUE" << QRect(24, 76, 153, 48) << 40 << false;
    QTest::newRow("Label3") << "Label3"
                            << "%VOL" << QRect(56, 152, 91, 40) << 33 << false;
    QTest::newRow("Panel1") << "Panel1"
                            << "Ждите..." << QRect(112, 68, 273, 133) << 11 << true;
}

void TestCalGas::windowAsDesigned() { gas_.checkDesignedControl(QSize(488, 285)); }

// The order differs from the layout: both buttons come before the entry field, although the field
// stands above ButtonConc.
void TestCalGas::tabOrder() { gas_.checkTabOrder({"ButtonZero", "ButtonConc", "EditConc"}); }

void TestCalGas::liveConcentration_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("shown");
    QTest::newRow("258") << 258 << dec("2.58");
    QTest::newRow("0") << 0 << dec("0.00");
    QTest::newRow("65535") << 65535 << dec("655.35");
}

void TestCalGas::liveConcentration()
{
    QFETCH(int, word);
    QFETCH(QString, shown);
    // Puts the word straight into register 2, the one kRead asks for, so the row controls the raw
    // value and not a concentration.
    QVERIFY(rig_.connect(sim_, {"--set", QStringLiteral("2=%1").arg(word)}));
    gas_.open();
    // Until the first tick, the design text on the first opening, later
    // nothing.
    QVERIFY(Form6->TimerReadConc->isActive());
    QVERIFY(noValueShown());
    // Opening the window starts the timer but sends nothing by itself.
    QCOMPARE(sim_.requests(), QStringList());
    // The first tick of the running timer.
    QTRY_COMPARE_WITH_TIMEOUT(labelConc()->text(), shown, 10000);
    QVERIFY(labelConc()->isVisible());
    QVERIFY(Form6->TimerReadConc->isActive());
    // Further ticks may have run while the test waited, so just the first request is compared.
    QCOMPARE(sim_.requests().first(), kRead);
    // The head of the reply: address 1, function 03, two data bytes. For 258 the data is 01 02.
    QVERIFY(sim_.log().contains(QStringLiteral("-> 01 03 02")));
}

void TestCalGas::zeroCalibration()
{
    QVERIFY(rig_.connect(sim_, {"--conc", "0.3"}));
    gas_.open();
    // Calls the tick directly instead of waiting for the timer, which gives exactly one reading at
    // a known moment.
    Form6->TimerReadConcTimer();
    QVERIFY(labelConc()->isVisible());
    // Empties the rig's list of events, but not the simulator's requests: the comparison below
    // still finds kRead from the tick above at the front.
    rig_.clear();

    QStringList seen;
    // Called at each sleep of the click handler, which makes it the place to look at the window in
    // mid-calibration. The 12 ms sleep comes 50 times, so the first is recorded and the rest are
    // skipped; the 350 ms one comes once, with the result on the panel. The lambda refers to a
    // local list and must not be called after this test returns.
    rig_.onSleep = [&](int ms) {
        if (ms == 12 && seen.isEmpty())
            seen << QStringLiteral("before: %1 %2 enabled %3 timer %4 value %5")
                        .arg(panel1()->isVisible())
                        .arg(panel1()->text())
                        .arg(Form6->isEnabled())
                        .arg(Form6->TimerReadConc->isActive())
                        .arg(labelConc()->isVisible());
        if (ms == 350)
            seen << QStringLiteral("shown: %1 %2").arg(panel1()->isVisible()).arg(panel1()->text());
    };
    click("ButtonZero");
    // The flags print as 1 or 0. Before the command goes out the panel is up, the window is
    // disabled, the timer is stopped and the old value is hidden.
    QCOMPARE(seen, (QStringList{"before: 1 Ждите... калибруется ноль enabled 0 timer 0 value 0",
                                "shown: 1 Готово"}));
    // Repeated equal sleeps are folded into one entry with a count. Together the waits come to 600
    // + 290 + 500 + 350 = 1740 ms.
    QCOMPARE(rig_.events(),
             (QStringList{"sleep 12 x50", "sleep 290", "sleep 10 x50", "sleep 350"}));
    // Function 06 writes one register: here BB BB goes to register 2, the same register that
    // monitoring reads. The detector confirms by echoing the frame, which the next check looks
    // for.
    QCOMPARE(sim_.requests(), (QStringList{kRead, "01 06 00 02 BB BB 1A 89"}));
    QVERIFY(sim_.log().contains(QStringLiteral("-> 01 06 00 02 BB BB 1A 89")));
    QVERIFY(sim_.log().contains(QStringLiteral("zero calibration")));
    // Back to monitoring; the value returns with the next tick.
    QVERIFY(Form6->isEnabled());
    QVERIFY(panel1()->isHidden());
    QVERIFY(Form6->TimerReadConc->isActive());
    QVERIFY(labelConc()->isHidden());
    Form6->TimerReadConcTimer();
    // The detector started at 0.3, so 0.00 proves that the calibration took effect in the
    // simulator.
    QCOMPARE(labelConc()->text(), dec("0.00"));
}

void TestCalGas::spanCalibration_data()
{
    // The request carries the entry in hundredths, high byte first: 2.5 becomes 250, which is 00
    // FA, and 12.5 becomes 1250, which is 04 E2. An empty request marks an entry that must be
    // refused.
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("request"); // empty: refused
    QTest::newRow("2.5") << dec("2.5") << 4.4 << "01 06 00 02 00 FA A8 49";
    QTest::newRow("0.05") << dec("0.05") << 4.4 << "01 06 00 02 00 05 E8 09";
    QTest::newRow("0.04") << dec("0.04") << 4.4 << QString();
    QTest::newRow("4.4 at 4.4") << dec("4.4") << 4.4 << "01 06 00 02 01 B8 29 E8";
    QTest::newRow("12.5 at 12.5") << dec("12.5") << 12.5 << "01 06 00 02 04 E2 AA 83";
    QTest::newRow("12.51 at 12.5") << dec("12.51") << 12.5 << QString();
    QTest::newRow("range 0") << "1" << 0.0 << QString();
    QTest::newRow("empty") << QString() << 4.4 << QString();
}

void TestCalGas::spanCalibration()
{
    QFETCH(QString, text);
    QFETCH(double, range);
    QFETCH(QString, request);
    MainMenu::diapFloat = range;
    QVERIFY(rig_.connect(sim_, {}));
    gas_.open();
    control<QLineEdit>("EditConc")->setText(text);
    QString panelText;
    rig_.onSleep = [&](int ms) {
        // Keeps the text from the first 12 ms sleep, before the panel changes to the result. On a
        // refusal no sleep comes and the text stays empty.
        if (ms == 12 && panelText.isEmpty())
            panelText = panel1()->text();
    };
    click("ButtonConc");
    if (request.isEmpty()) {
        // The event list holds the message alone, so a refused entry costs neither a wait nor a
        // frame on the line.
        QCOMPARE(rig_.events(), QStringList{"info:Введите концентрацию правильно"});
        QCOMPARE(sim_.requests(), QStringList());
    } else {
        QCOMPARE(panelText, QStringLiteral("Ждите... калибруется концентрация"));
        QCOMPARE(rig_.events(),
                 (QStringList{"sleep 12 x50", "sleep 290", "sleep 10 x50", "sleep 350"}));
        QCOMPARE(sim_.requests(), QStringList{request});
        QVERIFY(sim_.log().contains(QStringLiteral("span calibration")));
    }
    // Accepted or refused, the click must leave the window usable and the monitoring running.
    QVERIFY(Form6->isEnabled());
    QVERIFY(panel1()->isHidden());
    QVERIFY(Form6->TimerReadConc->isActive());
}

void TestCalGas::pastedConcentrationSendsNothing() { gas_.pastedConcentrationSendsNothing(); }

void TestCalGas::silentDetector_data()
{
    // The address is text because it goes to the simulator's command line. 21 is 15 in hex, hence
    // the first byte of that row's request, and its checksum differs accordingly.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("answer"); // what the simulator put on the line
    QTest::newRow("zero at 1") << "--silent"
                               << "ButtonZero"
                               << "1"
                               << "01 06 00 02 BB BB 1A 89" << QString();
    QTest::newRow("zero at 21") << "--silent"
                                << "ButtonZero"
                                << "21"
                                << "15 06 00 02 BB BB 19 9D" << QString();
    QTest::newRow("span at 1") << "--silent"
                               << "ButtonConc"
                               << "1"
                               << "01 06 00 02 00 FA A8 49" << QString();
    // Another valid frame for register 2, whose checksum ends in the same
    // byte as the echo's: not the echo, so no answer.
    QTest::newRow("zero at 1, answered with another value")
        << "--wrong-echo"
        << "ButtonZero"
        << "1"
        << "01 06 00 02 BB BB 1A 89"
        << "01 06 00 02 00 FB 69 89";
}

void TestCalGas::silentDetector()
{
    QFETCH(QString, fault);
    QFETCH(QString, button);
    QFETCH(QString, address);
    QFETCH(QString, request);
    QFETCH(QString, answer);
    // The address is given twice: as an option to the simulator and to the rig's connect.
    QVERIFY(rig_.connect(sim_, {fault, "--address", address}, address));
    gas_.open();
    control<QLineEdit>("EditConc")->setText(dec("2.5"));
    QString atMessage;
    // Records the window's state at the moment the message appears. The panel must still be up,
    // the window disabled and the timer stopped, so monitoring resumes after the message and not
    // behind it.
    rig_.onMessage = [&](const QString&) {
        atMessage = QStringLiteral("panel %1 enabled %2 timer %3")
                        .arg(panel1()->isVisible())
                        .arg(Form6->isEnabled())
                        .arg(Form6->TimerReadConc->isActive());
    };
    click(button.toLatin1().constData());
    // The same waits as a successful calibration up to the reply, but the message takes the place
    // of the final 350 ms sleep.
    QCOMPARE(rig_.events(),
             (QStringList{"sleep 12 x50", "sleep 290", "sleep 10 x50", "info:Датчик не ответил"}));
    QCOMPARE(atMessage, QStringLiteral("panel 1 enabled 0 timer 0"));
    // One request in the list means that the command is not repeated when no answer comes.
    QCOMPARE(sim_.requests(), QStringList{request});
    if (!answer.isEmpty())
        QVERIFY(sim_.log().contains(QStringLiteral("-> ") + answer));
    QVERIFY(Form6->isEnabled());
    QVERIFY(panel1()->isHidden());
    QVERIFY(Form6->TimerReadConc->isActive());
}

// A tick without a fitting reply shows "нет ответа", never a value the
// detector did not give; the timer goes on, no box, and the value comes
// back with the next reply.
void TestCalGas::noReadingWithoutReply_data()
{
    // These are commands for the running simulator, sent through control, so the fault can start
    // after a good reading and be lifted again with "normal".
    QTest::addColumn<QString>("fault");
    QTest::newRow("silent") << "silent on";
    QTest::newRow("corrupted checksum") << "bad-crc on";
    QTest::newRow("one byte short") << "short 1";
}

void TestCalGas::noReadingWithoutReply()
{
    QFETCH(QString, fault);
    QVERIFY(rig_.connect(sim_, {"--conc", "1.5"}));
    gas_.open();
    Form6->TimerReadConcTimer();
    QCOMPARE(labelConc()->text(), dec("1.50"));
    // The value's font size is kept to check that it returns: the failure text has to fit the same
    // label, so its font may differ.
    const int valueSize = labelConc()->font().pixelSize();
    QCOMPARE(valueSize, 40);

    QVERIFY(sim_.control(fault));
    // Two failed ticks in a row, so that the state left by the first failure is also tried as a
    // starting point.
    for (int tick = 0; tick < 2; ++tick) {
        Form6->TimerReadConcTimer();
        QCOMPARE(labelConc()->text(), QStringLiteral("нет ответа"));
        QVERIFY(labelConc()->isVisible());
        QVERIFY(Form6->TimerReadConc->isActive());
    }
    // The words fit the label as designed.
    QCOMPARE(labelConc()->size(), QSize(153, 48));
    QVERIFY(QFontMetrics(labelConc()->font()).horizontalAdvance(labelConc()->text()) <=
            labelConc()->contentsRect().width());
    // Message entries have a colon, as in "info:...", and sleep entries do not, so an empty result
    // means that no box was shown.
    QCOMPARE(rig_.events().filter(QStringLiteral(":")), QStringList());

    QVERIFY(sim_.control(QStringLiteral("normal")));
    Form6->TimerReadConcTimer();
    QCOMPARE(labelConc()->text(), dec("1.50"));
    QCOMPARE(labelConc()->font().pixelSize(), valueSize);
    // One good tick, two failed and one good again: each sent a single request, and a failed one
    // was not retried.
    QCOMPARE(sim_.requests(), QStringList(4, kRead));
}

void TestCalGas::refusalLeavesTheLineToTheReading()
{
    gas_.refusalLeavesTheLineToTheReading({"--conc", "2.58"}, {dec("2.58")});
}

void TestCalGas::tickSkippedWhileTheLineIsBusy()
{
    QVERIFY(rig_.connect(sim_, {}));
    gas_.open();
    {
        // Marks the line as busy until the inner block ends. The tick must then return without
        // sending, leaving the timer and the label as they were.
        BusyScope busy;
        Form6->TimerReadConcTimer();
    }
    QCOMPARE(sim_.requests(), QStringList());
    QVERIFY(Form6->TimerReadConc->isActive());
    QVERIFY(noValueShown());
}

void TestCalGas::clickDuringATickIsDropped_data()
{
    // The rows come from the shared checks; this slot exists because QTest looks for a _data slot
    // in the test class itself.
    GasCalibration::clickDuringATickIsDropped_data();
}

void TestCalGas::clickDuringATickIsDropped() { gas_.clickDuringATickIsDropped(); }

void TestCalGas::failedTickHoldsTheTimer() { gas_.failedTickHoldsTheTimer(); }

void TestCalGas::closeBox()
{
    gas_.closeBox({"--conc", "1"}, {dec("1.00")});
    // A failed check inside gas_.closeBox returns from that helper alone, so the test has to stop
    // here itself before it goes on with a window in an unknown state.
    if (QTest::currentTestFailed())
        return;
    // Opened again: no value until the first tick.
    gas_.open();
    // Stricter than noValueShown: after an earlier reading the design text is no longer an
    // acceptable state, and the label must be hidden.
    QVERIFY(labelConc()->isHidden());
    QVERIFY(Form6->TimerReadConc->isActive());
}

// Opened by the panel's button after a real connection: the range the panel
// read bounds the entry.
void TestCalGas::fromTheConnectedPanel()
{
    QVERIFY(rig_.connect(sim_, {"--range", "12.5", "--conc", "2.58"}));
    // Drops the connection made by the rig and clears the range, so that the port opened and the
    // 12.5 found below can come only from the panel's own connection.
    ClosePort();
    MainMenu::diapFloat = 0;
    Form1->show();
    Form1->Button1Click();
    QVERIFY(Form2->isVisible());
    QCOMPARE(MainMenu::diapFloat, 12.5);
    QTest::mouseClick(Form2->findChild<QPushButton*>("ButtonGasCal"), Qt::LeftButton);
    QVERIFY(Form6->isVisible());
    // The panel stays disabled as long as the calibration window is open; closing that window
    // enables it again, as checked at the end.
    QVERIFY(!Form2->isEnabled());
    QVERIFY(Form6->TimerReadConc->isActive());
    Form6->TimerReadConcTimer();
    QCOMPARE(labelConc()->text(), dec("2.58"));
    control<QLineEdit>("EditConc")->setText(dec("12.5"));
    click("ButtonConc");
    // The entry equals the range read from the detector and is still accepted: 12.5 is 1250, or 04
    // E2. The last request is taken because the connection and the tick have sent theirs before
    // it.
    QCOMPARE(sim_.requests().last(), QStringLiteral("01 06 00 02 04 E2 AA 83"));
    // The windows are closed from the innermost outwards, and each close must enable the window
    // beneath it.
    QVERIFY(Form6->close());
    QVERIFY(Form2->isEnabled());
    QVERIFY(Form2->close());
    QVERIFY(Form1->isEnabled());
}

// Supplies main with the application object that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCalGas)
#include "tst_calgas.moc"

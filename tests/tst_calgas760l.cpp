// The model 760 gas calibration: the entry check, the live value in %НКПР and
// %vol and the per-mille span value as plain decisions, and the window end to
// end against the detector simulator.
#include "calgas760l.h"
#include "connect.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "gascalibration.h"
#include "keyscript.h"
#include "mainmenu760l.h"
#include "numericentry.h"
#include "startup.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Works in two layers. Some tests call checkConcentration760, concentrationTexts760 and
// spanWord760 directly with a measuring range; the others drive Form10 through its buttons and
// timer handler and compare the request frames the simulator logged. The rig records sleeps and
// message boxes, and its callbacks let a test look at the window in the middle of a calibration.
// Scenarios handed to GasCalibration reach this window through the model filled in by
// initTestCase, so that has to run first. The range is the static MainMenu760L::diapFloat, which
// the tests share and some overwrite.
Q_DECLARE_METATYPE(EntryVerdict)

namespace {

// Expected texts are written with a point and turned into the system locale's form here, so the
// same rows hold where the decimal mark is a comma: "2.2" becomes "2,2". Each point in the text is
// replaced, so a text with a full stop of its own must not go through here.
QString dec(const char* text)
{
    return QString::fromUtf8(text).replace(u'.', QLocale::system().decimalPoint());
}

// A Modbus read: address 1, function 3, starting at register 6, one register, then the two
// checksum bytes with the low one first.
const QString kRead = QStringLiteral("01 03 00 06 00 01 64 0B");

} // namespace

// A slot named ..._data fills the table for the slot of the same name, which Qt Test then runs
// once per row. init() and cleanup() run around each row, not just around each function.
class TestCalGas760L : public QObject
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
    void concentrationTexts_data();
    void concentrationTexts();
    void spanWord_data();
    void spanWord();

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
    void noReadingWithoutReply();
    void refusalLeavesTheLineToTheReading();
    void clickDuringATickIsDropped_data();
    void clickDuringATickIsDropped();
    void failedTickHoldsTheTimer();
    void closeBox();
    void fromTheConnectedPanel();

private:
    // Searches Form10 alone, by type and object name, so createWindows() must have run. A missing
    // control ends the whole program through qFatal: a QVERIFY here would only leave the helper
    // and hand the caller no usable pointer.
    template <typename T> T* control(const char* name) const
    {
        T* widget = Form10->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no control %s", name);
        return widget;
    }
    QLabel* labelConc() const { return control<QLabel>("LabelConc"); }
    QLabel* label3() const { return control<QLabel>("Label3"); }
    QLabel* panel1() const { return control<QLabel>("Panel1"); }
    // isHidden() tells whether a label itself was hidden, whatever the state of its parents. Both
    // labels must be hidden for this to be true, so its negation already holds when one of them is
    // showing.
    bool valuesHidden() const { return labelConc()->isHidden() && label3()->isHidden(); }
    void click(const char* button)
    {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }

    // gas_ is built from rig_ and sim_, so both must stay declared before it: members are
    // constructed in this order and destroyed in the reverse.
    CalibrationRig rig_;
    SimProcess sim_;
    GasCalibration gas_{rig_, sim_};
};

void TestCalGas760L::initTestCase()
{
    // The windows come first because the model below stores Form10, Form7 and Form10's timer. They
    // must not be recreated before cleanupTestCase, or those pointers would dangle.
    createWindows();
    rig_.install();
    GasCalibrationModel& model = gas_.model;
    model.window = Form10;
    model.panel = Form7;
    model.timer = Form10->TimerReadConc;
    // Runs the timer's handler at once, so a scenario can take a reading without waiting for the
    // interval.
    model.tick = [] { Form10->TimerReadConcTimer(); };
    // An address, not a copy: when a test changes diapFloat, the model sees the new range.
    model.range = &MainMenu760L::diapFloat;
    model.simArgs = {"--model", "760"};
    model.read = kRead;
    // Half of a 4.4 range, which makes the span word 2.2 / 4.4 × 1000 = 500.
    model.concentration = dec("2.2");
    model.refusal = QStringLiteral("Введите концентрацию правильно (единицы измерения: %об.д.)");
    model.valuesShown = [this] { return !valuesHidden(); };
    model.valuesHidden = [this] { return valuesHidden(); };
    // The order is %НКПР first, then %vol. The expected lists given to the shared scenarios, such
    // as 50 %НКПР and 2.20, have to follow it.
    model.shownTexts = [this] { return QStringList{label3()->text(), labelConc()->text()}; };
}

void TestCalGas760L::cleanupTestCase()
{
    // The port is closed while the windows still exist, and the rig, installed after the windows,
    // is taken away after them.
    ClosePort();
    destroyWindows();
    rig_.uninstall();
}

void TestCalGas760L::init() { gas_.init(); }

void TestCalGas760L::cleanup() { gas_.cleanup(); }

// Both limits are inclusive: 0.05 and the range itself pass, while 0.04 and, at range 5, 5.01 do
// not.
void TestCalGas760L::concentrationCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("range");
    QTest::addColumn<EntryVerdict>("verdict");
    QTest::newRow("empty") << QString() << 4.4 << EntryVerdict::Empty;
    QTest::newRow("0.04") << dec("0.04") << 5.0 << EntryVerdict::BelowLower;
    QTest::newRow("0.05") << dec("0.05") << 5.0 << EntryVerdict::Accepted;
    QTest::newRow("5 at 5") << "5" << 5.0 << EntryVerdict::Accepted;
    QTest::newRow("5.01 at 5") << dec("5.01") << 5.0 << EntryVerdict::AboveUpper;
    QTest::newRow("4.4 at 4.4") << dec("4.4") << 4.4 << EntryVerdict::Accepted;
    // A range of 0 puts the upper limit below the lower one. 0.05 clears the lower limit but
    // exceeds 0, and 0 fails the lower limit, so neither is accepted.
    QTest::newRow("range 0: 0.05") << dec("0.05") << 0.0 << EntryVerdict::AboveUpper;
    QTest::newRow("range 0: 0") << "0" << 0.0 << EntryVerdict::BelowLower;
}

void TestCalGas760L::concentrationCheck()
{
    QFETCH(QString, text);
    QFETCH(double, range);
    QFETCH(EntryVerdict, verdict);
    QCOMPARE(checkConcentration760(text, range), verdict);
}

void TestCalGas760L::pastedConcentrationDoesNotConvert()
{
    // Text that is not a number gets no verdict: the conversion throws, and a caller has to be
    // ready for that. Empty text, by contrast, comes back as EntryVerdict::Empty.
    QVERIFY_THROWS_EXCEPTION(ConversionError, checkConcentration760("1 %", 4.4));
}

// The word counts thousandths of the range. 253 gives 253 / 10 = 25.3 %НКПР and 253 / 1000 × 4.4 =
// 1.1132, shown as 1.11. The first text drops a zero fraction (100, not 100.0), while the second
// keeps two decimals (4.40).
void TestCalGas760L::concentrationTexts_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("lel");
    QTest::addColumn<QString>("vol");
    QTest::newRow("253 at 4.4") << 253 << 4.4 << dec("25.3 %НКПР") << dec("1.11");
    QTest::newRow("1000 at 4.4") << 1000 << 4.4 << dec("100 %НКПР") << dec("4.40");
    QTest::newRow("0 at 4.4") << 0 << 4.4 << dec("0 %НКПР") << dec("0.00");
    // 5 / 1000 × 5 = 0.025 lies halfway between two shown values and must come out as 0.03.
    QTest::newRow("5 at 5") << 5 << 5.0 << dec("0.5 %НКПР") << dec("0.03");
    // A zero range empties only the %vol value; the %НКПР value does not depend on the range.
    QTest::newRow("253 at range 0") << 253 << 0.0 << dec("25.3 %НКПР") << dec("0.00");
}

void TestCalGas760L::concentrationTexts()
{
    QFETCH(int, word);
    QFETCH(double, range);
    QFETCH(QString, lel);
    QFETCH(QString, vol);
    const ConcentrationTexts760 texts =
        concentrationTexts760(static_cast<std::uint16_t>(word), range);
    QCOMPARE(texts.lel, lel);
    QCOMPARE(texts.vol, vol);
}

// The way back from concentrationTexts: value / range × 1000 as a whole number. 2.5 / 4.4 gives
// 568.18 and is sent as 568; 0.05 / 4.4 gives 11.36 and is sent as 11. A value equal to the range
// gives the full scale, 1000.
void TestCalGas760L::spanWord_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("word");
    QTest::newRow("2.2 at 4.4") << 2.2 << 4.4 << 500;
    QTest::newRow("2.5 at 4.4") << 2.5 << 4.4 << 568;
    QTest::newRow("1 at 4.4") << 1.0 << 4.4 << 227;
    QTest::newRow("0.05 at 4.4") << 0.05 << 4.4 << 11;
    QTest::newRow("4.4 at 4.4") << 4.4 << 4.4 << 1000;
    QTest::newRow("5 at 5") << 5.0 << 5.0 << 1000;
    QTest::newRow("0.05 at 5") << 0.05 << 5.0 << 10;
}

void TestCalGas760L::spanWord()
{
    QFETCH(double, value);
    QFETCH(double, range);
    QFETCH(int, word);
    const std::optional<std::uint16_t> got = spanWord760(value, range);
    // Reading an empty optional is undefined behaviour, so this check has to leave the function
    // before the value is taken.
    QVERIFY(got.has_value());
    QCOMPARE(int(*got), word);
}

// Each row is one control. The two value labels and the waiting panel are expected hidden at the
// start, and other tests build on that: liveConcentration takes the labels' appearance as the sign
// that a reading arrived.
void TestCalGas760L::windowAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<int>("fontHeight");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("GroupBox1") << "GroupBox1"
                               << "Калибровка нуля" << QRect(8, 8, 273, 105) << 11 << false;
    QTest::newRow("ButtonZero") << "ButtonZero"
                                << "Калибровать ноль" << QRect(57, 40, 161, 41) << 11 << false;
    QTest::newRow("GroupBox2") << "GroupBox2"
                               << "Калибровка концентрации" << QRect(8, 119, 273, 162) << 11
                               << false;
    QTest::newRow("Label1") << "Label1"
                            << "Введите значение подаваемой концентрации:" << QRect(21, 33, 236, 13)
                            << 11 << false;
    QTest::newRow("EditConc") << "EditConc"
                              << "" << QRect(57, 56, 161, 27) << 16 << false;
    QTest::newRow("Label2") << "Label2"
                            << "%vol" << QRect(224, 64, 37, 19) << 16 << false;
    QTest::newRow("ButtonConc") << "ButtonConc"
                                << "Калибровать концентрацию" << QRect(57, 104, 161, 41) << 11
                                << false;
    QTest::newRow("GroupBox3") << "GroupBox3"
                               << "Текущая концентрация" << QRect(287, 8, 186, 273) << 11 << false;
    QTest::newRow("LabelConc") << "LabelConc"
                               << "VALUE" << QRect(40, 57, 115, 48) << 40 << true;
    QTest::newRow("Label4") << "Label4"
                            << "%VOL" << QRect(61, 111, 74, 33) << 27 << false;
    QTest::newRow("Label3") << "Label3"
                            << "Label3" << QRect(21, 193, 140, 32) << 21 << true;
    QTest::newRow("Panel1") << "Panel1"
                            << "Ждите..." << QRect(96, 77, 289, 130) << 11 << true;
}

void TestCalGas760L::windowAsDesigned() { gas_.checkDesignedControl(QSize(489, 298)); }

void TestCalGas760L::tabOrder() { gas_.checkTabOrder({"ButtonZero", "EditConc", "ButtonConc"}); }

void TestCalGas760L::liveConcentration_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("lel");
    QTest::addColumn<QString>("vol");
    QTest::newRow("253 at 4.4") << 253 << 4.4 << dec("25.3 %НКПР") << dec("1.11");
    QTest::newRow("1000 at 4.4") << 1000 << 4.4 << dec("100 %НКПР") << dec("4.40");
    QTest::newRow("range 0") << 253 << 0.0 << dec("25.3 %НКПР") << dec("0.00");
}

void TestCalGas760L::liveConcentration()
{
    QFETCH(int, word);
    QFETCH(double, range);
    QFETCH(QString, lel);
    QFETCH(QString, vol);
    MainMenu760L::diapFloat = range;
    // --set 6=N puts the raw word into register 6, the one kRead asks for.
    QVERIFY(rig_.connect(sim_, {"--model", "760", "--set", QStringLiteral("6=%1").arg(word)}));
    gas_.open();
    // Opening the window starts the timer but sends nothing yet. The handler is not called by hand
    // in this test, so the values can appear only if the timer is really connected to it.
    QVERIFY(Form10->TimerReadConc->isActive());
    QVERIFY(valuesHidden());
    QCOMPARE(sim_.requests(), QStringList());
    // The first tick of the running timer shows both.
    QTRY_VERIFY_WITH_TIMEOUT(!valuesHidden(), 10000);
    QCOMPARE(label3()->text(), lel);
    QCOMPARE(labelConc()->text(), vol);
    QVERIFY(Form10->TimerReadConc->isActive());
    // Just the first request is compared, since more ticks may have come while the test waited.
    QCOMPARE(sim_.requests().first(), kRead);
}

void TestCalGas760L::zeroCalibration()
{
    QVERIFY(rig_.connect(sim_, {"--model", "760", "--conc", "1"}));
    gas_.open();
    Form10->TimerReadConcTimer();
    QVERIFY(!valuesHidden());
    // Drops the events so far, so the list compared below holds the calibration's alone. The
    // simulator keeps its requests, which is why kRead from the first tick still leads that
    // comparison.
    rig_.clear();

    QStringList seen;
    // The click below returns only when the whole sequence is over, so the sleeps are the places
    // where the test can see the window in between.
    rig_.onSleep = [&](int ms) {
        // The 12 ms sleep comes fifty times; the isEmpty() test keeps the first sample alone.
        if (ms == 12 && seen.isEmpty())
            seen << QStringLiteral("before: %1 %2 enabled %3 timer %4 hidden %5")
                        .arg(panel1()->isVisible())
                        .arg(panel1()->text())
                        .arg(Form10->isEnabled())
                        .arg(Form10->TimerReadConc->isActive())
                        .arg(valuesHidden());
        // The closing 350 ms is how long Готово stands on the panel.
        if (ms == 350)
            seen << QStringLiteral("shown: %1 %2").arg(panel1()->isVisible()).arg(panel1()->text());
    };
    click("ButtonZero");
    QCOMPARE(seen, (QStringList{"before: 1 Ждите... калибруется ноль enabled 0 timer 0 hidden 1",
                                "shown: 1 Готово"}));
    // Equal sleeps in a row are folded into one entry with a count. Together they make 600 + 290 +
    // 660 + 350 = 1900 ms.
    QCOMPARE(rig_.events(),
             (QStringList{"sleep 12 x50", "sleep 290", "sleep 10 x66", "sleep 350"}));
    // Function 6 writes AA AA to register 6, the same register the reading comes from.
    QCOMPARE(sim_.requests(), (QStringList{kRead, "01 06 00 06 AA AA 97 14"}));
    // A write that was taken is answered with the same frame, and the log marks replies with "->".
    QVERIFY(sim_.log().contains(QStringLiteral("-> 01 06 00 06 AA AA 97 14")));
    QVERIFY(sim_.log().contains(QStringLiteral("zero calibration")));
    QVERIFY(Form10->isEnabled());
    QVERIFY(panel1()->isHidden());
    QVERIFY(Form10->TimerReadConc->isActive());
    // The reading from before the calibration is not put back; the labels stay hidden until a tick
    // reads afresh. The next one is run by hand and finds 0, where the simulator was started at 1.
    QVERIFY(valuesHidden());
    Form10->TimerReadConcTimer();
    QCOMPARE(label3()->text(), QStringLiteral("0 %НКПР"));
}

// Bytes five and six carry the span word in hex: 2.2 at 4.4 is 500 = 01 F4, 2.5 is 568 = 02 38,
// and 0.05 is 11 = 00 0B. A value equal to the range is 1000 = 03 E8 for 4.4 and 5 alike, so those
// two rows expect the same frame.
void TestCalGas760L::spanCalibration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("request"); // empty: refused
    QTest::newRow("2.2 at 4.4") << dec("2.2") << 4.4 << "01 06 00 06 01 F4 69 DC";
    QTest::newRow("2.5 at 4.4") << dec("2.5") << 4.4 << "01 06 00 06 02 38 69 79";
    QTest::newRow("1 at 4.4") << "1" << 4.4 << "01 06 00 06 00 E3 28 42";
    QTest::newRow("0.05 at 4.4") << dec("0.05") << 4.4 << "01 06 00 06 00 0B 28 0C";
    QTest::newRow("4.4 at 4.4") << dec("4.4") << 4.4 << "01 06 00 06 03 E8 69 75";
    QTest::newRow("5 at 5") << "5" << 5.0 << "01 06 00 06 03 E8 69 75";
    QTest::newRow("5.01 at 5") << dec("5.01") << 5.0 << QString();
    QTest::newRow("0.05 at 5") << dec("0.05") << 5.0 << "01 06 00 06 00 0A E9 CC";
    QTest::newRow("0.04 at 5") << dec("0.04") << 5.0 << QString();
    QTest::newRow("range 0") << "1" << 0.0 << QString();
    QTest::newRow("empty") << QString() << 4.4 << QString();
}

void TestCalGas760L::spanCalibration()
{
    QFETCH(QString, text);
    QFETCH(double, range);
    QFETCH(QString, request);
    MainMenu760L::diapFloat = range;
    QVERIFY(rig_.connect(sim_, {"--model", "760"}));
    gas_.open();
    // A reading is taken first so that the values are showing; otherwise the later checks could
    // not tell that the click hides them.
    Form10->TimerReadConcTimer();
    rig_.clear();
    control<QLineEdit>("EditConc")->setText(text);
    QString panelText;
    rig_.onSleep = [&](int ms) {
        // The span calibration waits in steps of 8 ms where the zero calibration uses 12, so 8
        // marks its first wait.
        if (ms == 8 && panelText.isEmpty())
            panelText = panel1()->text();
    };
    bool hiddenAtMessage = false;
    rig_.onMessage = [&](const QString&) { hiddenAtMessage = valuesHidden(); };
    click("ButtonConc");
    if (request.isEmpty()) {
        QCOMPARE(rig_.events(),
                 QStringList{"info:Введите концентрацию правильно (единицы измерения: %об.д.)"});
        // The values are already hidden when the refusal appears, and the lone kRead shows that
        // nothing was written.
        QVERIFY(hiddenAtMessage);
        QCOMPARE(sim_.requests(), QStringList{kRead});
    } else {
        QCOMPARE(panelText, QStringLiteral("Ждите... калибруется концентрация"));
        QCOMPARE(rig_.events(),
                 (QStringList{"sleep 8 x50", "sleep 290", "sleep 10 x66", "sleep 350"}));
        QCOMPARE(sim_.requests(), (QStringList{kRead, request}));
        QVERIFY(sim_.log().contains(QStringLiteral("span calibration")));
    }
    // The timer runs on either way; its next tick shows the values again.
    QVERIFY(Form10->isEnabled());
    QVERIFY(panel1()->isHidden());
    QVERIFY(Form10->TimerReadConc->isActive());
    QVERIFY(valuesHidden());
}

// The scenario's body is in GasCalibration, but the slot has to be here: Qt Test runs the slots of
// the object it is given.
void TestCalGas760L::pastedConcentrationSendsNothing() { gas_.pastedConcentrationSendsNothing(); }

// The address is given in decimal and leads the frame in hex: 21 is 15 and 213 is D5. The span row
// expects 01 F4, so it holds only while the range is 4.4.
void TestCalGas760L::silentDetector_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("request");
    QTest::newRow("zero at 1") << "--silent"
                               << "ButtonZero"
                               << "1"
                               << "01 06 00 06 AA AA 97 14";
    // The checksum's high byte is 0 here, like a reply that never came.
    QTest::newRow("zero at 21") << "--silent"
                                << "ButtonZero"
                                << "21"
                                << "15 06 00 06 AA AA 94 00";
    QTest::newRow("zero at 213") << "--silent"
                                 << "ButtonZero"
                                 << "213"
                                 << "D5 06 00 06 AA AA 85 00";
    QTest::newRow("span at 1") << "--silent"
                               << "ButtonConc"
                               << "1"
                               << "01 06 00 06 01 F4 69 DC";
    // Valid frames for register 6 with another value, whose checksums end in
    // the same byte as the echo's.
    QTest::newRow("zero at 1, answered with another value") << "--wrong-echo"
                                                            << "ButtonZero"
                                                            << "1"
                                                            << "01 06 00 06 AA AA 97 14";
    QTest::newRow("zero at 21, answered with another value") << "--wrong-echo"
                                                             << "ButtonZero"
                                                             << "21"
                                                             << "15 06 00 06 AA AA 94 00";
}

void TestCalGas760L::silentDetector()
{
    QFETCH(QString, fault);
    QFETCH(QString, button);
    QFETCH(QString, address);
    QFETCH(QString, request);
    // The address goes to both sides, the simulator and the connection. No tick is run before the
    // click, so the calibration's frame is the lone request, and a reply to it is the first in the
    // log.
    QVERIFY(rig_.connect(sim_, {"--model", "760", fault, "--address", address}, address));
    gas_.open();
    control<QLineEdit>("EditConc")->setText(dec("2.2"));
    QString atMessage;
    // Taken while the message is up: the panel still waits, the window is disabled and the timer
    // is stopped, so no tick can start behind the box. The checks at the end show that this is
    // undone afterwards.
    rig_.onMessage = [&](const QString&) {
        atMessage = QStringLiteral("panel %1 %2 enabled %3 timer %4")
                        .arg(panel1()->isVisible())
                        .arg(panel1()->text())
                        .arg(Form10->isEnabled())
                        .arg(Form10->TimerReadConc->isActive());
    };
    click(button.toLatin1().constData());
    QCOMPARE(rig_.events().last(), QStringLiteral("info:Датчик не ответил"));
    // The 350 ms pause belongs to Готово, so its absence shows that success was not announced.
    QVERIFY(!rig_.events().contains(QStringLiteral("sleep 350")));
    QVERIFY(atMessage.startsWith(QStringLiteral("panel 1 Ждите...")));
    QVERIFY(atMessage.endsWith(QStringLiteral("enabled 0 timer 0")));
    QCOMPARE(sim_.requests(), QStringList{request});
    if (fault == QStringLiteral("--wrong-echo")) {
        // Takes the text after the first "-> " and keeps 23 characters: eight bytes of two digits
        // with seven blanks between them.
        const QString answer = sim_.log().section(QStringLiteral("-> "), 1, 1).left(23);
        // The first 12 characters are address, function and register, and the last two are the
        // final checksum byte. Both match although the frame differs, so a program comparing just
        // these parts would take the answer for the echo.
        QVERIFY2(answer.startsWith(request.left(12)) && answer.endsWith(request.right(2)) &&
                     answer != request,
                 qPrintable(sim_.log()));
    }
    QVERIFY(Form10->isEnabled());
    QVERIFY(panel1()->isHidden());
    QVERIFY(Form10->TimerReadConc->isActive());
}

// A tick without a fitting reply: "нет ответа" in place of the %vol value
// and no %НКПР value; the timer goes on, no box; the values come back with
// the next reply.
void TestCalGas760L::noReadingWithoutReply()
{
    QVERIFY(rig_.connect(sim_, {"--model", "760", "--conc", "2.2"}));
    gas_.open();
    Form10->TimerReadConcTimer();
    QCOMPARE(label3()->text(), dec("50 %НКПР"));
    QCOMPARE(labelConc()->text(), dec("2.20"));

    QVERIFY(sim_.control(QStringLiteral("silent on")));
    // The second round starts from the no-reply state instead of a good reading and must end the
    // same way.
    for (int tick = 0; tick < 2; ++tick) {
        Form10->TimerReadConcTimer();
        QCOMPARE(labelConc()->text(), QStringLiteral("нет ответа"));
        QCOMPARE(label3()->text(), QString());
        QVERIFY(labelConc()->isVisible());
        QVERIFY(Form10->TimerReadConc->isActive());
    }
    // The label keeps its designed size, so the longer text has to be drawn in a font that fits
    // 115 pixels. Once numbers return, the 40 pixel font must be back, as the last check here
    // demands.
    QCOMPARE(labelConc()->size(), QSize(115, 48));
    QVERIFY(QFontMetrics(labelConc()->font()).horizontalAdvance(labelConc()->text()) <=
            labelConc()->contentsRect().width());
    // Message events contain a colon, as in "info:...", and sleeps do not, so an empty filter
    // result means no box was shown.
    QCOMPARE(rig_.events().filter(QStringLiteral(":")), QStringList());

    QVERIFY(sim_.control(QStringLiteral("silent off")));
    Form10->TimerReadConcTimer();
    QCOMPARE(label3()->text(), dec("50 %НКПР"));
    QCOMPARE(labelConc()->text(), dec("2.20"));
    QCOMPARE(labelConc()->font().pixelSize(), 40);
}

void TestCalGas760L::refusalLeavesTheLineToTheReading()
{
    // 2.2 is half of a 4.4 range, hence 50 %НКПР beside 2.20.
    gas_.refusalLeavesTheLineToTheReading({"--conc", "2.2"}, {dec("50 %НКПР"), dec("2.20")});
}

void TestCalGas760L::clickDuringATickIsDropped_data()
{
    // The rows are shared as well, but Qt Test looks for them under this name in this class.
    GasCalibration::clickDuringATickIsDropped_data();
}

void TestCalGas760L::clickDuringATickIsDropped() { gas_.clickDuringATickIsDropped(); }

void TestCalGas760L::failedTickHoldsTheTimer() { gas_.failedTickHoldsTheTimer(); }

void TestCalGas760L::closeBox()
{
    gas_.closeBox({"--conc", "2.2"}, {dec("50 %НКПР"), dec("2.20")});
}

// Opened by the panel's button after a real connection: the range the panel
// read converts the reading and scales the span value.
void TestCalGas760L::fromTheConnectedPanel()
{
    QVERIFY(rig_.connect(sim_, {"--model", "760", "--range", "4.4", "--set", "6=253"}));
    // Dropping the connection and zeroing the range makes sure that the 4.4 checked below was read
    // by the connection Form1's button makes.
    ClosePort();
    MainMenu760L::diapFloat = 0;
    Form1->show();
    Form1->Button1Click();
    QVERIFY(Form7->isVisible());
    QCOMPARE(MainMenu760L::diapFloat, 4.4);
    // Looked up by hand, because control() searches Form10 and this button is on Form7.
    QTest::mouseClick(Form7->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QVERIFY(Form10->isVisible());
    QVERIFY(!Form7->isEnabled());
    Form10->TimerReadConcTimer();
    QCOMPARE(label3()->text(), dec("25.3 %НКПР"));
    QCOMPARE(labelConc()->text(), dec("1.11"));
    control<QLineEdit>("EditConc")->setText(dec("2.5"));
    click("ButtonConc");
    // Earlier requests, the tick's among them, come before this one. 2.5 / 4.4 × 1000 is 568, or
    // 02 38 in hex; with the range still 0 the entry would have been refused.
    QCOMPARE(sim_.requests().last(), QStringLiteral("01 06 00 06 02 38 69 79"));
    // The windows are closed from the inside out: Form7 is disabled while Form10 is open and
    // becomes usable again when it closes.
    QVERIFY(Form10->close());
    QVERIFY(Form7->isEnabled());
    QVERIFY(Form7->close());
    QVERIFY(Form1->isEnabled());
}

// Creates a QApplication, which widgets cannot do without.
QTEST_MAIN(TestCalGas760L)
#include "tst_calgas760l.moc"

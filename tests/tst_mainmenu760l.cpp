// The model 760 panel: its controls as designed, and end to end against the
// simulated detector on a pseudo-terminal: what it shows, with thresholds
// and magnetic-calibration concentration in per-mille of the range, the
// requests it sends, and the write sequence of "Записать".
#include "calgas760l.h"
#include "connect.h"
#include "exchange.h"
#include "func.h"
#include "mainmenu760l.h"
#include "mbachange.h"
#include "numericentry.h"
#include "panelchecks.h"
#include "panelfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using F = PanelFixture;

// The requests of a connection to the detector at address 1 and of the
// panel's show: identification, register 0, the range, registers 9 to 11.
const QStringList kShowAt1{"01 03 00 01 00 06 94 08", "01 03 00 00 00 01 84 0A",
                           "01 03 00 08 00 01 05 C8", "01 03 00 09 00 03 D5 C9"};
// The read-back after writing: the range, then registers 9 to 11.
const QStringList kReadBackAt1{"01 03 00 08 00 01 05 C8", "01 03 00 09 00 03 D5 C9"};

// The order here is a contract: shownValues() and initTestCase() walk this array, so the four-item
// lists of expected texts in the data tables are in the same order. EditDiapL is left out because
// the user cannot edit it.
const char* const kFields[] = {"EditDiapH", "EditLimit1", "EditLimit2", "EditMagCal"};

QLineEdit* field(const QString& name)
{
    // The Latin-1 bytes are a temporary that lives until the end of this statement, so the pointer
    // must not be kept beyond the call.
    return F::control<QLineEdit>(Form7, name.toLatin1().constData());
}

QPushButton* button(const char* name) { return F::control<QPushButton>(Form7, name); }

QString labelText(const char* name) { return F::control<QLabel>(Form7, name)->text(); }

// Returns the texts in kFields order, exactly as displayed and with the locale's separator.
// Expected lists therefore go through withSeparator() before they are compared.
QStringList shownValues()
{
    QStringList shown;
    for (const char* name : kFields)
        shown << field(name)->text();
    return shown;
}

// Expected values are written with a comma in the tables. The list is taken by value, so the loop
// rewrites a copy and the fetched row stays as it was.
QStringList withSeparator(QStringList texts)
{
    for (QString& text : texts)
        text = F::decimal(text);
    return texts;
}

// "EditLimit1=0,5": the field, and its text with the locale's separator.
bool changeFlag(const QString& name)
{
    if (name == QStringLiteral("EditDiapH"))
        return MainMenu760L::DiapCH;
    if (name == QStringLiteral("EditLimit1"))
        return MainMenu760L::Limit1CH;
    if (name == QStringLiteral("EditLimit2"))
        return MainMenu760L::Limit2CH;
    // A name that matches none of the three above ends here, so a misspelt field name would read
    // the magnetic-calibration mark and not fail by itself. Pass names from kFields.
    return MainMenu760L::MagCalCH;
}

} // namespace

// Qt Test runs the private slots as tests. initTestCase() runs once first, init() before each test
// function and again for each data row, and cleanupTestCase() last. A slot with a "_data" twin
// runs once per row of that table. Checks specific to the 760 are written out here; the rest go to
// PanelChecks, which initTestCase() sets up with this panel's fields, marks, range and request
// lists. The marks and the range are static members of MainMenu760L, so their values would
// otherwise carry over from one test to the next.
class TestMainMenu760L : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void panelAsDesigned_data();
    void panelAsDesigned();
    void panelPropertiesAndTabOrder();

    void showsWhatTheDetectorHolds_data();
    void showsWhatTheDetectorHolds();
    void silentDetector();
    void silentReadBackKeepsTheMarks();
    void speedCodeOutsideTheTableLeavesTheLabel_data();
    void speedCodeOutsideTheTableLeavesTheLabel();

    void typingMarksOnlyThatField();
    void writesTheMarkedValuesInOrder_data();
    void writesTheMarkedValuesInOrder();
    void stopsAtAValueItCannotWrite_data();
    void stopsAtAValueItCannotWrite();
    void asksBeforeAThresholdAboveTheRange_data();
    void asksBeforeAThresholdAboveTheRange();
    void nothingElseRunsWhileWriting();

    void currentCalibrationIsNotAvailable();
    void openingAnotherWindow_data();
    void openingAnotherWindow();
    void closingGivesControlBack();

private:
    // Connects to a simulated model 760; the panel must open without a message.
    void connectPanel(SimProcess& sim, const QStringList& args, const QString& address = "1")
    {
        panel_.connect(sim, args, address);
    }

    // Must stay declared before panel_, which is built from it: members are initialised in the
    // order of their declaration.
    PanelFixture fixture_;
    PanelChecks panel_{fixture_};
};

void TestMainMenu760L::initTestCase()
{
    fixture_.setUp();
    panel_.panel = Form7;
    panel_.simArgs = {"--model", "760"};
    panel_.showAt1 = kShowAt1;
    panel_.readBackAt1 = kReadBackAt1;
    for (const char* name : kFields)
        panel_.fields << QString::fromLatin1(name);
    // The function itself is handed over, not a value, so the shared checks can ask for a mark by
    // field name at the moment they need it.
    panel_.changeFlag = changeFlag;
    // The address of a static member, so the shared checks see the range as it stands after each
    // read and not the value at start-up.
    panel_.range = &MainMenu760L::diapFloat;
}

void TestMainMenu760L::cleanupTestCase() { fixture_.tearDown(); }

void TestMainMenu760L::init() { fixture_.reset(); }

void TestMainMenu760L::panelAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("place"); // labels: the size of their text, width 0
    QTest::addColumn<QString>("text");
    // The control's name doubles as the row's name, so a failure tells which control is wrong.
    // Captions contain Cyrillic and need the UTF-8 conversion; object names are plain Latin.
    const auto row = [](const char* name, const char* parent, QRect place, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << place
                            << QString::fromUtf8(text);
    };
    row("GroupBox1", "TForm7", {8, 8, 193, 83}, "");
    row("Label2", "GroupBox1", {21, 20, 0, 0}, "БГК ЛАВИТ-760");
    row("Label3", "GroupBox1", {21, 38, 0, 0}, "Модификация:  2");
    row("Label1", "GroupBox1", {16, 57, 0, 0}, "Номер прибора:");
    row("Labelnum", "GroupBox1", {102, 55, 0, 0}, "Labelnum");
    row("GroupBox3", "TForm7", {8, 97, 193, 117}, "");
    row("Label4", "GroupBox3", {18, 16, 0, 0}, "ModBus адрес:");
    row("LabelMBA", "GroupBox3", {98, 16, 0, 0}, "LabelMBA");
    row("Label5", "GroupBox3", {40, 35, 0, 0}, "Скорость:");
    row("LabelSpeed", "GroupBox3", {98, 35, 0, 0}, "LabelSpeed");
    row("ButtonMBACH", "GroupBox3", {88, 72, 91, 33}, "Изменить");
    row("GroupBox2", "TForm7", {207, 8, 290, 206}, "");
    row("Label6", "GroupBox2", {16, 16, 0, 0}, "Нижний предел диапазона:");
    row("EditDiapL", "GroupBox2", {162, 13, 63, 21}, "0");
    row("Label12", "GroupBox2", {238, 16, 0, 0}, "%vol");
    row("Label7", "GroupBox2", {13, 43, 0, 0}, "Верхний предел диапазона:");
    row("EditDiapH", "GroupBox2", {162, 40, 63, 21}, "");
    row("Label13", "GroupBox2", {238, 43, 0, 0}, "%vol");
    row("Label8", "GroupBox2", {113, 70, 0, 0}, "Порог 1:");
    row("EditLimit1", "GroupBox2", {162, 67, 63, 21}, "");
    row("Label14", "GroupBox2", {238, 70, 0, 0}, "%vol");
    row("Label9", "GroupBox2", {113, 97, 0, 0}, "Порог 2:");
    row("EditLimit2", "GroupBox2", {162, 94, 63, 21}, "");
    row("Label15", "GroupBox2", {238, 97, 0, 0}, "%vol");
    row("Label10", "GroupBox2", {58, 118, 0, 0}, "Концентрация газа");
    row("Label11", "GroupBox2", {15, 130, 0, 0}, "при магнитной калибровке:");
    row("EditMagCal", "GroupBox2", {162, 121, 63, 21}, "");
    row("Label16", "GroupBox2", {238, 125, 0, 0}, "%vol");
    row("ButtonRec", "GroupBox2", {168, 165, 75, 25}, "Записать");
    row("ButtonCalCurr", "TForm7", {8, 220, 121, 43}, "Калибровка по току");
    row("Button1", "TForm7", {8, 269, 121, 43}, "Калибровка по газу");
}

void TestMainMenu760L::panelAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    // Before the first showing: the texts of the design.
    PanelFixture::checkControl(Form7, name, parentName, place, text);
}

void TestMainMenu760L::panelPropertiesAndTabOrder()
{
    // The lower limit is fixed: the field shows "0", takes no input and has no change mark.
    QVERIFY(!F::control<QLineEdit>(Form7, "EditDiapL")->isEnabled());
    // The limit of six applies to typing. Values from the detector may be longer, such as the
    // 42948,36 of the largest-range row, and must still be shown in full.
    for (const char* name : kFields)
        QCOMPARE(typingLimit(field(name)), 6);
    QVERIFY(!button("ButtonRec")->isEnabled());
    QCOMPARE(F::control<QLabel>(Form7, "Labelnum")->font().pixelSize(), 13);
    QCOMPARE(F::control<QLabel>(Form7, "LabelSpeed")->font().pixelSize(), 11);
    // No parity on this panel.
    QCOMPARE(Form7->findChild<QLabel*>(QStringLiteral("LabelPar")), nullptr);

    // EditDiapL and ButtonRec are listed although both are disabled at this point, so the
    // comparison is with the chain of controls and not with the places where pressing Tab would
    // stop.
    const QStringList order{"EditDiapL", "EditDiapH",   "EditLimit1",    "EditLimit2", "EditMagCal",
                            "ButtonRec", "ButtonMBACH", "ButtonCalCurr", "Button1"};
    QCOMPARE(PanelFixture::tabOrder(Form7, "EditDiapL", order.size()), order);
}

// Register 8 holds the range in hundredths: 440 is 4,4. Registers 9 to 11 hold per-mille shares of
// it, so 200 shows as 200 × 4,4 / 1000 = 0,88. The range appears without trailing zeros, the other
// three with two decimals.
void TestMainMenu760L::showsWhatTheDetectorHolds_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("labels"); // Labelnum, LabelMBA, LabelSpeed
    QTest::addColumn<QStringList>("fields"); // range, threshold 1, threshold 2, magnetic cal.
    QTest::addColumn<double>("range");
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("range 440; 200, 400, 500 per mille")
        << QStringList{"--model", "760",   "--set",  "8=440", "--set",
                       "9=200",   "--set", "10=400", "--set", "11=500"}
        << "1" << QStringList{"LV76026420", "1", "19200"}
        << QStringList{"4,4", "0,88", "1,76", "2,20"} << 4.4 << kShowAt1;
    QTest::newRow("range 10; 100, 250, 999 per mille")
        << QStringList{"--model", "760",   "--set",  "8=1000", "--set",
                       "9=100",   "--set", "10=250", "--set",  "11=999"}
        << "1" << QStringList{"LV76026420", "1", "19200"}
        << QStringList{"10", "1,00", "2,50", "9,99"} << 10.0 << kShowAt1;
    // The high byte 0x0A is the address, and the low four bits, 7, select 57600. The requests must
    // carry 0A as their first byte, which also changes their checksums, so kShowAt1 does not fit
    // this row.
    QTest::newRow("0x0A47 in register 0: address 10, 57600")
        << QStringList{"--model", "760", "--set", "0=0x0A47"} << "10"
        << QStringList{"LV76026420", "10", "57600"} << QStringList{"4,4", "0,88", "1,76", "2,20"}
        << 4.4
        << QStringList{"0A 03 00 01 00 06 95 73", "0A 03 00 00 00 01 85 71",
                       "0A 03 00 08 00 01 04 B3", "0A 03 00 09 00 03 D4 B2"};
    // Per-mille values above 1000 are shown as they come: 65535 × 655,35 / 1000 = 42948,36, and 2
    // gives 1,3107, rounded to 1,31. With serial 0 the number shown is 21760, the offset added to
    // the serial's low word.
    QTest::newRow("largest range and values, lowest serial number, 1200 baud")
        << QStringList{"--model", "760",   "--serial", "0",     "--speed",  "1200",  "--set",
                       "8=65535", "--set", "9=1000",   "--set", "10=65535", "--set", "11=2"}
        << "1" << QStringList{"LV76021760", "1", "1200"}
        << QStringList{"655,35", "655,35", "42948,36", "1,31"} << 655.35 << kShowAt1;
    QTest::newRow("range 0 shows every per-mille value as zero")
        << QStringList{"--model", "760", "--set", "8=0", "--set", "9=200"} << "1"
        << QStringList{"LV76026420", "1", "19200"} << QStringList{"0", "0,00", "0,00", "0,00"}
        << 0.0 << kShowAt1;
}

void TestMainMenu760L::showsWhatTheDetectorHolds()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QString, address);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, fields);
    QFETCH(double, range);
    QFETCH(QStringList, requests);
    SimProcess sim;
    connectPanel(sim, simArgs, address);

    QCOMPARE(sim.requests(), requests);
    QCOMPARE((QStringList{labelText("Labelnum"), labelText("LabelMBA"), labelText("LabelSpeed")}),
             labels);
    QCOMPARE(shownValues(), withSeparator(fields));
    // QCOMPARE allows doubles a small relative difference, so 4.4 need not match to the last bit.
    // For the expected 0.0 that tolerance shrinks to nothing.
    QCOMPARE(MainMenu760L::diapFloat, range);
    QCOMPARE(field("EditDiapL")->text(), QStringLiteral("0"));

    // Filling the fields changed their texts; none is marked all the same.
    for (const char* name : kFields) {
        QVERIFY2(F::hasWindowColour(field(name)), name);
        QVERIFY2(!changeFlag(name), name);
    }
    QVERIFY(!button("ButtonRec")->isEnabled());
    // Showing the panel must record no wait, while the write in nothingElseRunsWhileWriting()
    // records one.
    QVERIFY(fixture_.waits.isEmpty());
    QVERIFY(portIsOpen());
}

void TestMainMenu760L::silentDetector()
{
    SimProcess sim;
    // connectPanel() cannot be used here, since it needs a detector that answers and a panel that
    // opens without a message. The test therefore opens the port and shows the panel by itself.
    QVERIFY(sim.start({"--silent"}));
    // Must be set before Openport(), which finds the pseudo-terminal through this variable.
    qputenv("BGK_COM4", sim.linkPath().toLocal8Bit());
    const QString speedBefore = labelText("LabelSpeed");
    // What a model 760 with serial low word 0x5678 left in bufR when it
    // answered the identification; it has fallen silent since.
    QVERIFY(!Openport(Form1->portSettings()));
    // Clears what earlier tests received, so that the panel can find nothing in the buffer beyond
    // the reply copied in below.
    std::fill(std::begin(bufR), std::end(bufR), 0);
    // Seventeen bytes: address, function, a count of 0x0C, twelve data bytes and two in the place
    // of the checksum. The serial's low word is at indexes 5 and 6.
    const std::uint8_t reply[17] = {0x01, 0x03, 0x0C, 0x04, 0x88, 0x56, 0x78, 0x00, 0x00,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34};
    std::copy(std::begin(reply), std::end(reply), bufR);

    // What an earlier detector left in the fields.
    for (const char* name : kFields)
        field(name)->setText(QStringLiteral("7"));
    // A range other than zero, so that the later comparison with 0.0 proves that the failed read
    // cleared it.
    MainMenu760L::diapFloat = 7;

    Form7->show();

    // Nothing the detector did not give is shown as a value, and one box
    // says why, after the three reads.
    QCOMPARE(fixture_.messages, QStringList{"error:Датчик не ответил"});
    // The number comes from the reply left in bufR, not from a new request: 0x5678 is 22136, and
    // 21760 + 22136 = 43896.
    QCOMPARE(labelText("Labelnum"), QStringLiteral("LV76043896"));
    QCOMPARE(labelText("LabelMBA"), QString());
    QCOMPARE(labelText("LabelSpeed"), QString());
    Q_UNUSED(speedBefore);
    QCOMPARE(shownValues(), (QStringList{"", "", "", ""}));
    for (const char* name : kFields) {
        QVERIFY(F::hasWindowColour(field(name)));
        QVERIFY(!changeFlag(name));
    }
    QCOMPARE(MainMenu760L::diapFloat, 0.0);
    QVERIFY(!button("ButtonRec")->isEnabled());
    // One failed read does not cut the others short, and none is repeated. Identification is
    // missing from the list because the panel's show does not send it.
    QCOMPARE(sim.requests(), (QStringList{"01 03 00 00 00 01 84 0A", "01 03 00 08 00 01 05 C8",
                                          "01 03 00 09 00 03 D5 C9"}));
}

// A detector that falls silent after "Записать": nothing unconfirmed looks
// written. The typed values, their marks and "Записать" stay, and one box
// says why.
void TestMainMenu760L::silentReadBackKeepsTheMarks()
{
    SimProcess sim;
    connectPanel(sim, {"--model", "760"});
    // 1,1 of 4,4 is 250 per mille, the 00 FA in the expected write.
    field("EditLimit1")->setText(F::decimal("1,1"));
    // Silenced after the panel has opened, so the show succeeds and the write is the first request
    // without an answer. The simulator still records what it receives.
    QVERIFY(sim.control(QStringLiteral("silent on")));

    QTest::mouseClick(button("ButtonRec"), Qt::LeftButton);

    QCOMPARE(fixture_.messages, QStringList{"error:Датчик не ответил"});
    QCOMPARE(sim.requests(), kShowAt1 + QStringList{"01 06 00 09 00 FA D9 8B"} + kReadBackAt1);
    // "1,1" and not "1,10" is the proof that the typed text was left alone; a value read back
    // would have two decimals.
    QCOMPARE(shownValues(), withSeparator({"4,4", "1,1", "1,76", "2,20"}));
    QVERIFY(F::isYellow(field("EditLimit1")));
    QVERIFY(changeFlag("EditLimit1"));
    QVERIFY(F::hasWindowColour(field("EditDiapH")));
    QVERIFY(button("ButtonRec")->isEnabled());
    QCOMPARE(MainMenu760L::diapFloat, 4.4);

    QVERIFY(sim.control(QStringLiteral("silent off")));
    // Messages accumulate in the fixture, so the box from the first press has to go before the
    // second press can be shown to raise none.
    fixture_.messages.clear();
    QTest::mouseClick(button("ButtonRec"), Qt::LeftButton);
    QVERIFY(fixture_.messages.isEmpty());
    // Now the text is "1,10": it was refilled from the detector's 250 per mille, which is what
    // allows the mark to be dropped.
    QCOMPARE(shownValues(), withSeparator({"4,4", "1,10", "1,76", "2,20"}));
    QVERIFY(!changeFlag("EditLimit1"));
    QVERIFY(!button("ButtonRec")->isEnabled());
}

// In register 0 the low four bits are the speed code and the next four the parity. 0x0138 is speed
// 8, 0x0140 speed 0 and 0x01FF speed 15, none of which has a label. 0x0137 is the counter-example:
// a known speed beside another parity still updates the label.
void TestMainMenu760L::speedCodeOutsideTheTableLeavesTheLabel_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("speed");
    // The detector shown before had 2400 baud.
    QTest::newRow("speed 8") << "0x0138"
                             << "2400";
    QTest::newRow("speed 0") << "0x0140"
                             << "2400";
    QTest::newRow("speed 15") << "0x01FF"
                              << "2400";
    QTest::newRow("speed 7, parity 3") << "0x0137"
                                       << "57600";
}

void TestMainMenu760L::speedCodeOutsideTheTableLeavesTheLabel()
{
    QFETCH(QString, word);
    QFETCH(QString, speed);
    {
        // The inner scope ends the first simulator before the second one starts. The panel is
        // closed within it, so the second connection shows the panel anew, with 2400 left in the
        // label.
        SimProcess first;
        connectPanel(first, {"--model", "760", "--address", "3", "--speed", "2400"}, "3");
        QCOMPARE(labelText("LabelSpeed"), QStringLiteral("2400"));
        QVERIFY(Form7->close());
    }
    SimProcess second;
    // Threshold 1 is set to 1000 per mille, the whole range, so that 4,40 in the field can come
    // only from the second detector and not from the 0,88 of the first.
    connectPanel(second, {"--model", "760", "--set", "0=" + word, "--set", "9=1000"});

    QCOMPARE(labelText("LabelMBA"), QStringLiteral("1"));
    QCOMPARE(field("EditLimit1")->text(), F::decimal("4,40")); // the new detector's values
    QCOMPARE(labelText("LabelSpeed"), speed);
}

void TestMainMenu760L::typingMarksOnlyThatField()
{
    SimProcess sim;
    connectPanel(sim, {"--model", "760"});
    // Keystrokes need the focus, and a field gets it only in an active window. The selection below
    // makes the typed text replace the old one instead of being added to it.
    Form7->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form7));
    QLineEdit* limit2 = field("EditLimit2");
    limit2->setFocus();
    limit2->selectAll();

    // The same value the field already shows: typing alone sets the mark, with no comparison to
    // the detector's value. The comma is typed in any locale, and the field is expected to turn it
    // into the locale's separator.
    QTest::keyClicks(limit2, QStringLiteral("1,76"));

    QCOMPARE(limit2->text(), F::decimal("1,76"));
    QVERIFY(MainMenu760L::Limit2CH);
    QVERIFY(F::isYellow(limit2));
    QVERIFY(button("ButtonRec")->isEnabled());
    for (const char* name : {"EditDiapH", "EditLimit1", "EditMagCal"}) {
        QVERIFY2(F::hasWindowColour(field(name)), name);
        QVERIFY2(!changeFlag(name), name);
    }

    QTest::mouseClick(button("ButtonRec"), Qt::LeftButton);

    // The requests of the show are skipped. 1,76 / 4,4 is 400 per mille, 0x0190, written to
    // register 10 although the detector already holds it.
    QCOMPARE(sim.requests().mid(kShowAt1.size()),
             QStringList{"01 06 00 0A 01 90 A8 34"} + kReadBackAt1);
    QCOMPARE(limit2->text(), F::decimal("1,76"));
    QVERIFY(F::hasWindowColour(limit2));
    QVERIFY(!MainMenu760L::Limit2CH);
    QVERIFY(!button("ButtonRec")->isEnabled());
}

// Writes go out by register, 8 to 11, whatever the order of the edits. The fields are then
// refilled from the detector, so shownAfter holds rounded values: threshold 2 = 2 becomes 2 / 4,4
// = 454,5, sent as 455 (0x01C7), and comes back as 2,002, shown as 2,00.
void TestMainMenu760L::writesTheMarkedValuesInOrder_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("edits"); // in the order the user makes them
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("shownAfter"); // range, threshold 1, threshold 2, magnetic cal.

    // The simulated detector starts at range 4.4 with 200, 400 and 500 per mille.
    const QStringList sim{"--model", "760"};
    QTest::newRow("threshold 2 alone")
        << sim << QStringList{"EditLimit2=2"} << QStringList{"01 06 00 0A 01 C7 E9 CA"}
        << QStringList{"4,4", "0,88", "2,00", "2,20"};
    // The edits are made in the reverse of the order of the writes. The per-mille values are
    // worked out with the old range 4,4: 2,2 gives 500, which the read-back shows as 2,50 because
    // the range is 5 by then.
    QTest::newRow("all four: range, threshold 1, threshold 2, magnetic calibration")
        << sim
        << QStringList{"EditMagCal=2,2", "EditLimit2=1,760", "EditLimit1=0,880", "EditDiapH=5"}
        << QStringList{"01 06 00 08 01 F4 08 1F", "01 06 00 09 00 C8 58 5E",
                       "01 06 00 0A 01 90 A8 34", "01 06 00 0B 01 F4 F8 1F"}
        << QStringList{"5", "1,00", "2,00", "2,50"};
    // Threshold 2 and the magnetic calibration are not written here, yet their texts change: the
    // detector keeps 400 and 500 per mille, now taken of 5 instead of 4,4.
    QTest::newRow("range and threshold 1 in one press: the range before it converts")
        << sim << QStringList{"EditDiapH=5", "EditLimit1=0,880"}
        << QStringList{"01 06 00 08 01 F4 08 1F", "01 06 00 09 00 C8 58 5E"}
        << QStringList{"5", "1,00", "2,00", "2,50"};
    QTest::newRow("range 12,5 is 1250")
        << sim << QStringList{"EditDiapH=12,5"} << QStringList{"01 06 00 08 04 E2 8A 81"}
        << QStringList{"12,5", "2,50", "5,00", "6,25"};
    // 0,125 × 100 = 12,5 lies halfway and goes to the even 12. The thresholds follow the stored
    // 0,12: 400 per mille of it is 0,048, shown as 0,05.
    QTest::newRow("range 0,125 is 12, the even neighbour")
        << sim << QStringList{"EditDiapH=0,125"} << QStringList{"01 06 00 08 00 0C 08 0D"}
        << QStringList{"0,12", "0,02", "0,05", "0,06"};
    // 5 / 4,4 is 1136,4 per mille, sent as 1136 (0x0470). It comes back as 4,9984 and so reads
    // 5,00.
    QTest::newRow("threshold 5 above the range is 1136, let through and written as entered")
        << sim << QStringList{"EditLimit1=5"} << QStringList{"01 06 00 09 04 70 5A EC"}
        << QStringList{"4,4", "5,00", "1,76", "2,20"};
    QTest::newRow("magnetic calibration 1 is 227")
        << sim << QStringList{"EditMagCal=1"} << QStringList{"01 06 00 0B 00 E3 B9 81"}
        << QStringList{"4,4", "0,88", "1,76", "1,00"};
    // Writing the range takes no division by the old range, so a detector holding 0 can be given a
    // usable one. The per-mille values it kept then show as shares of 4,4.
    QTest::newRow("range 0: the range alone is written")
        << QStringList{"--model", "760", "--set", "8=0"} << QStringList{"EditDiapH=4,4"}
        << QStringList{"01 06 00 08 01 B8 09 EA"} << QStringList{"4,4", "0,88", "1,76", "2,20"};
}

void TestMainMenu760L::writesTheMarkedValuesInOrder()
{
    QFETCH(QStringList, simArgs);
    // The shared check looks up the remaining columns by name, so "edits", "writes" and
    // "shownAfter" must keep their names and types. The same holds for the other tables used
    // through panel_.
    panel_.checkWritesTheMarkedValuesInOrder(simArgs);
}

void TestMainMenu760L::stopsAtAValueItCannotWrite_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("writes"); // made before the sequence stopped
    QTest::addColumn<QString>("message");

    const QStringList sim{"--model", "760"};
    const QStringList range0{"--model", "760", "--set", "8=0"};
    const QString refused = QStringLiteral("error:Значение вне допустимого диапазона");
    const QString byZero = QStringLiteral("conversion:Floating point division by zero");
    // The sequence converts and sends one value at a time: the range is already written when the
    // empty text fails, and it is not taken back.
    QTest::newRow("empty threshold 1 after a range")
        << sim << QStringList{"EditDiapH=5", "EditLimit1="}
        << QStringList{"01 06 00 08 01 F4 08 1F"}
        << "conversion:'' is not a valid floating point value";
    // 655,36 would be 65536, one more than a 16-bit register can hold.
    QTest::newRow("range 655,36") << sim << QStringList{"EditDiapH=655,36"} << QStringList{}
                                  << refused;
    // A refusal ends the whole sequence: the magnetic calibration comes later and would be valid,
    // but it is not sent either.
    QTest::newRow("threshold 300 at range 4,4 would be 68182 per mille")
        << sim << QStringList{"EditLimit1=300", "EditMagCal=1"} << QStringList{} << refused;
    QTest::newRow("range 0: threshold 1 divides by zero")
        << range0 << QStringList{"EditLimit1=1"} << QStringList{} << byZero;
    // Zero divided by zero is reported like any other division by zero, not written as 0.
    QTest::newRow("range 0: magnetic calibration 0 divides by zero")
        << range0 << QStringList{"EditMagCal=0"} << QStringList{} << byZero;
    // The thresholds are converted with the range held before the press, here 0, even though 4,4
    // has just been written. Threshold 2 stops the sequence, so the magnetic calibration is not
    // reached.
    QTest::newRow("range 0: the new range is written, threshold 2 still divides by zero")
        << range0 << QStringList{"EditDiapH=4,4", "EditLimit2=1", "EditMagCal=1"}
        << QStringList{"01 06 00 08 01 B8 09 EA"} << byZero;
}

void TestMainMenu760L::stopsAtAValueItCannotWrite()
{
    QFETCH(QStringList, simArgs);
    panel_.checkStopsAtAValueItCannotWrite(simArgs);
}

void TestMainMenu760L::asksBeforeAThresholdAboveTheRange_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("writes");

    // The simulated detector holds range 4.4.
    const QString over5 = PanelFixture::decimal(
        "Порог 2 (5 %vol) выше верхнего предела диапазона (4,4 %vol): сигнализация по нему "
        "не сработает. Записать?");
    // Both rows make the same edit, so the answer alone decides between no write and 1136 per
    // mille (0x0470) in register 10.
    QTest::newRow("threshold 2 of 5, answered Нет: nothing written")
        << QStringList{"EditLimit2=5"} << false << QStringList{over5} << QStringList{};
    QTest::newRow("threshold 2 of 5, answered Да: 1136 per mille written")
        << QStringList{"EditLimit2=5"} << true << QStringList{over5}
        << QStringList{"01 06 00 0A 04 70 AA EC"};
}

void TestMainMenu760L::asksBeforeAThresholdAboveTheRange()
{
    panel_.checkAsksBeforeAThresholdAboveTheRange(QStringList{"--model", "760"});
}

void TestMainMenu760L::nothingElseRunsWhileWriting()
{
    SimProcess sim;
    connectPanel(sim, {"--model", "760"});
    field("EditLimit1")->setText(F::decimal("0,880"));
    bool delivered = false;
    // Starts as true, so the later check passes only if close() was really called and refused.
    bool closed = true;
    // Stands for a user who clicks on while the exchange is under way: a second "Записать", a
    // close, and the two buttons that open other windows. The locals are captured by reference, so
    // the hook must not run after this function has returned.
    fixture_.duringExchange = [&] {
        delivered = true;
        QTest::mouseClick(button("ButtonRec"), Qt::LeftButton);
        closed = Form7->close();
        QTest::mouseClick(button("ButtonMBACH"), Qt::LeftButton);
        QTest::mouseClick(button("Button1"), Qt::LeftButton);
    };

    QTest::mouseClick(button("ButtonRec"), Qt::LeftButton);

    QVERIFY(delivered);
    QVERIFY(!closed);
    QVERIFY2(fixture_.messages.isEmpty(), qPrintable(fixture_.messages.join(u'\n')));
    // One write and one read-back: the second press of "Записать" started no sequence of its own
    // and was not kept for later.
    QCOMPARE(sim.requests(), kShowAt1 + QStringList{"01 06 00 09 00 C8 58 5E"} + kReadBackAt1);
    QCOMPARE(fixture_.waits.size(), 1);
    // These checks come before anything returns to the event loop, because the postponed close may
    // take effect there. Until then the panel stays open, with the port held and Form1 disabled.
    QVERIFY(Form7->isVisible());
    QVERIFY(Form7->isEnabled());
    QVERIFY(!Form5->isVisible());
    QVERIFY(!Form10->isVisible());
    QVERIFY(portIsOpen());
    QVERIFY(!Form1->isEnabled());
    QVERIFY(!button("ButtonRec")->isEnabled());
    // The close asked during the write is carried out once the line is free.
    QTRY_VERIFY(!Form7->isVisible());
    QVERIFY(!portIsOpen());
    QVERIFY(Form1->isEnabled());
    // The postponed close adds no request to the line.
    QCOMPARE(sim.requests(), kShowAt1 + QStringList{"01 06 00 09 00 C8 58 5E"} + kReadBackAt1);
}

void TestMainMenu760L::currentCalibrationIsNotAvailable()
{
    SimProcess sim;
    connectPanel(sim, {"--model", "760"});
    // Counts the visible top-level windows before the click; an equal count afterwards shows that
    // the button opened none, whatever its class.
    const int windowsShown = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() ? 1 : 0;
        return n;
    }();

    QTest::mouseClick(button("ButtonCalCurr"), Qt::LeftButton);

    QCOMPARE(fixture_.messages,
             QStringList{"info:Извените, в данной версии ПО калибровка по току не доступна"});
    QCOMPARE(sim.requests(), kShowAt1);
    QVERIFY(Form7->isEnabled());
    int shownAfter = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        shownAfter += w->isVisible() ? 1 : 0;
    QCOMPARE(shownAfter, windowsShown);
}

void TestMainMenu760L::openingAnotherWindow_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QWidget*>("window");
    QTest::addColumn<bool>("panelEnabledWhenShown");
    QTest::addColumn<QStringList>("sent"); // by the panel's click
    // The cast is needed because the column holds QWidget*, and Qt Test requires the streamed type
    // to match it exactly. Form5 must find the panel disabled, while Form10 leaves it enabled;
    // neither click may send a request.
    QTest::newRow("Изменить: the interface settings")
        << "ButtonMBACH" << static_cast<QWidget*>(Form5) << false << QStringList{};
    QTest::newRow("Калибровка по газу")
        << "Button1" << static_cast<QWidget*>(Form10) << true << QStringList{};
}

void TestMainMenu760L::openingAnotherWindow() { panel_.checkOpeningAnotherWindow(); }

void TestMainMenu760L::closingGivesControlBack() { panel_.checkClosingGivesControlBack(); }

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code, required because a Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestMainMenu760L)
#include "tst_mainmenu760l.moc"

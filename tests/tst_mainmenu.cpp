// The model 740 panel: its controls as designed, and end to end against the
// simulated detector on a pseudo-terminal: what it shows, the requests it
// sends, the change marks, and the write sequence of "Записать".
#include "calcurr.h"
#include "calgas.h"
#include "connect.h"
#include "exchange.h"
#include "func.h"
#include "mainmenu.h"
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
// panel's show: identification, register 0, the range, registers 7 to 9.
const QStringList kShowAt1{"01 03 00 01 00 06 94 08", "01 03 00 00 00 01 84 0A",
                           "01 03 00 04 00 01 C5 CB", "01 03 00 07 00 03 B4 0A"};
// The read-back after writing: the range, then registers 7 to 9.
const QStringList kReadBackAt1{"01 03 00 04 00 01 C5 CB", "01 03 00 07 00 03 B4 0A"};

// The order matters: the "fields" and "shownAfter" columns list their values in it, and
// initTestCase() hands it to panel_. The registers behind the names are 4, 8, 9 and 7.
const char* const kFields[] = {"EditDiapH", "EditLimit1", "EditLimit2", "EditMagCal"};

QLineEdit* field(const QString& name)
{
    return F::control<QLineEdit>(Form2, name.toLatin1().constData());
}

QPushButton* button(const char* name) { return F::control<QPushButton>(Form2, name); }

QString labelText(const char* name) { return F::control<QLabel>(Form2, name)->text(); }

// "EditLimit1=0,5": the field, and its text with the locale's separator.
bool changeFlag(const QString& name)
{
    // Reads MainMenu's static flag at the moment of the call, so a test has to ask again after
    // each action.
    if (name == QStringLiteral("EditDiapH"))
        return MainMenu::DiapCH;
    if (name == QStringLiteral("EditLimit1"))
        return MainMenu::Limit1CH;
    if (name == QStringLiteral("EditLimit2"))
        return MainMenu::Limit2CH;
    // EditMagCal is the fallthrough: a misspelt name would quietly report this flag.
    return MainMenu::MagCalCH;
}

} // namespace

// Drives the global Form2 through clicks and texts, with a SimProcess as the detector;
// sim.requests() then tells what went over the line. initTestCase() fills panel_ with what is
// particular to this panel, and panel_ runs the checks that take a table of edits. Most tests open
// the panel with connectPanel() first. Frames are Modbus RTU: address, function (03 reads, 06
// writes one register), register, count or value, then the CRC with its low byte first.
class TestMainMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Qt Test runs slots in the order of declaration. The design checks stand before the first
    // test that shows the panel, because showing it replaces design texts such as "LabelNum".
    void panelAsDesigned_data();
    void panelAsDesigned();
    void panelPropertiesAndTabOrder();

    void textsOfTheInterfaceCodes_data();
    void textsOfTheInterfaceCodes();

    void showsWhatTheDetectorHolds_data();
    void showsWhatTheDetectorHolds();
    void silentDetector();
    void silentReadBackKeepsTheMarks();
    void codesOutsideTheTablesLeaveTheLabels_data();
    void codesOutsideTheTablesLeaveTheLabels();

    void typingMarksOnlyThatField();
    void writesTheMarkedValuesInOrder_data();
    void writesTheMarkedValuesInOrder();
    void stopsAtAValueItCannotWrite_data();
    void stopsAtAValueItCannotWrite();
    void asksBeforeAThresholdAboveTheRange_data();
    void asksBeforeAThresholdAboveTheRange();
    void nothingElseRunsWhileWriting();

    void openingAnotherWindow_data();
    void openingAnotherWindow();
    void gasCalibrationOpensOnTheDisabledPanel();
    void closingGivesControlBack();

private:
    // Connects to a simulated model 740; the panel must open without a message.
    void connectPanel(SimProcess& sim, const QStringList& args, const QString& address = "1")
    {
        panel_.connect(sim, args, address);
    }

    PanelFixture fixture_;
    PanelChecks panel_{fixture_};
};

void TestMainMenu::initTestCase()
{
    fixture_.setUp();
    panel_.panel = Form2;
    panel_.simArgs = {"--model", "740"};
    panel_.showAt1 = kShowAt1;
    panel_.readBackAt1 = kReadBackAt1;
    for (const char* name : kFields)
        panel_.fields << QString::fromLatin1(name);
    panel_.changeFlag = changeFlag;
    // diapFloat is a static member, so this is a plain pointer, through which the current range
    // can be read at the time of a check.
    panel_.range = &MainMenu::diapFloat;
}

void TestMainMenu::cleanupTestCase() { fixture_.tearDown(); }

// Runs before each test function and each data row, so rows do not depend on one another's
// messages or waits.
void TestMainMenu::init() { fixture_.reset(); }

void TestMainMenu::panelAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("place"); // labels: the size of their text, width 0
    QTest::addColumn<QString>("text");
    // Control names are plain ASCII, while the texts are Cyrillic and need UTF-8. A place is
    // relative to the parent: Label11 at (21, 20) in GroupBox1 at (8, 8) lies at (29, 28) of the
    // panel.
    const auto row = [](const char* name, const char* parent, QRect place, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << place
                            << QString::fromUtf8(text);
    };
    row("GroupBox1", "TForm2", {8, 8, 193, 83}, "Информация о приборе");
    row("Label11", "GroupBox1", {21, 20, 0, 0}, "БГК ЛАВИТ-740");
    row("Label8", "GroupBox1", {21, 38, 0, 0}, "Модификация:  2");
    row("Label1", "GroupBox1", {16, 56, 0, 0}, "Номер прибора:");
    row("LabelNum", "GroupBox1", {101, 54, 0, 0}, "LabelNum");
    row("GroupBox3", "TForm2", {8, 97, 193, 138}, "Настройки интерфейса");
    row("Label12", "GroupBox3", {18, 27, 0, 0}, "ModBus адрес:");
    row("LabelMBA", "GroupBox3", {99, 27, 0, 0}, "Adr");
    row("Label13", "GroupBox3", {40, 46, 0, 0}, "Скорость:");
    row("LabelSpeed", "GroupBox3", {98, 46, 0, 0}, "LabelSpeed");
    row("Label14", "GroupBox3", {46, 66, 0, 0}, "Паритет:");
    row("LabelPar", "GroupBox3", {99, 66, 0, 0}, "LabelPar");
    row("ButtonChangeMBA", "GroupBox3", {88, 88, 91, 33}, "Изменить");
    row("GroupBox2", "TForm2", {207, 8, 282, 227}, "Конфигурация");
    row("Label2", "GroupBox2", {16, 16, 0, 0}, "Нижний предел диапазона:");
    row("EditdiapL", "GroupBox2", {162, 13, 63, 21}, "0");
    row("LabelEd", "GroupBox2", {240, 16, 0, 0}, "%vol");
    row("Label3", "GroupBox2", {13, 43, 0, 0}, "Верхний предел диапазона:");
    row("EditDiapH", "GroupBox2", {160, 40, 65, 21}, "");
    row("LabelEd1", "GroupBox2", {240, 43, 0, 0}, "%vol");
    row("Label6", "GroupBox2", {113, 70, 0, 0}, "Порог 1:");
    row("EditLimit1", "GroupBox2", {160, 67, 65, 21}, "");
    row("Label9", "GroupBox2", {240, 70, 0, 0}, "%vol");
    row("Label7", "GroupBox2", {113, 97, 0, 0}, "Порог 2:");
    row("EditLimit2", "GroupBox2", {160, 94, 65, 21}, "");
    row("Label10", "GroupBox2", {240, 97, 0, 0}, "%vol");
    row("Label4", "GroupBox2", {58, 119, 0, 0}, "Концентрация газа");
    row("Label5", "GroupBox2", {15, 130, 0, 0}, "при магнитной калибровке:");
    row("EditMagCal", "GroupBox2", {160, 122, 65, 21}, "");
    row("Labeled2", "GroupBox2", {240, 125, 0, 0}, "%vol");
    row("ButtonRec", "GroupBox2", {144, 177, 91, 33}, "Записать");
    row("ButtonCalCur", "TForm2", {24, 241, 118, 41}, "Калибровка по току");
    row("ButtonGasCal", "TForm2", {24, 288, 118, 41}, "Калибровка по газу");
}

void TestMainMenu::panelAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    // Before the first showing: the texts of the design.
    PanelFixture::checkControl(Form2, name, parentName, place, text);
}

void TestMainMenu::panelPropertiesAndTabOrder()
{
    // The lower limit is disabled, so a plain maxLength is enough for it. The four editable fields
    // limit what is typed instead; "655,35", the largest value, is exactly six characters long.
    QVERIFY(!F::control<QLineEdit>(Form2, "EditdiapL")->isEnabled());
    QCOMPARE(F::control<QLineEdit>(Form2, "EditdiapL")->maxLength(), 6);
    for (const char* name : kFields) // what may be typed; read values are never cut
        QCOMPARE(typingLimit(field(name)), 6);
    QVERIFY(!button("ButtonRec")->isEnabled());
    QCOMPARE(F::control<QLabel>(Form2, "LabelNum")->font().pixelSize(), 13);
    QCOMPARE(F::control<QLabel>(Form2, "LabelMBA")->font().pixelSize(), 11);
    QCOMPARE(field("EditDiapH")->font().pixelSize(), 11);

    const QStringList order{"ButtonCalCur", "EditdiapL",       "EditDiapH",
                            "EditLimit1",   "EditLimit2",      "EditMagCal",
                            "ButtonRec",    "ButtonChangeMBA", "ButtonGasCal"};
    QCOMPARE(PanelFixture::tabOrder(Form2, "ButtonCalCur", order.size()), order);
}

// One code is looked up in both tables at once, though the two meanings are unrelated: 4 is 9600
// as a speed and "нет" as a parity. Of the codes tried, 1 to 7 have a speed and 4 to 6 a parity;
// the others give an empty string. 15 is the largest value that fits the four bits each code has
// in register 0.
void TestMainMenu::textsOfTheInterfaceCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("parity");
    QTest::newRow("0") << 0 << ""
                       << "";
    QTest::newRow("1") << 1 << "1200"
                       << "";
    QTest::newRow("2") << 2 << "2400"
                       << "";
    QTest::newRow("3") << 3 << "4800"
                       << "";
    QTest::newRow("4") << 4 << "9600"
                       << "нет";
    QTest::newRow("5") << 5 << "19200"
                       << "нечетн";
    QTest::newRow("6") << 6 << "38400"
                       << "четн";
    QTest::newRow("7") << 7 << "57600"
                       << "";
    QTest::newRow("8") << 8 << ""
                       << "";
    QTest::newRow("15") << 15 << ""
                        << "";
}

void TestMainMenu::textsOfTheInterfaceCodes()
{
    QFETCH(int, code);
    QFETCH(QString, speed);
    QFETCH(QString, parity);
    QCOMPARE(speedText(code), speed);
    QCOMPARE(parityText(code), parity);
}

void TestMainMenu::showsWhatTheDetectorHolds_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("labels"); // LabelNum, LabelMBA, LabelSpeed, LabelPar
    QTest::addColumn<QStringList>("fields"); // range, threshold 1, threshold 2, magnetic cal.
    QTest::addColumn<double>("range");
    QTest::addColumn<QStringList>("requests");

    // Registers hold hundredths, so the range 4,4 is 440 in register 4.
    QTest::newRow("the simulator's defaults")
        << QStringList{"--model", "740"} << "1" << QStringList{"LV74060340", "1", "19200", "четн"}
        << QStringList{"4,4", "0,44", "0,88", "2,2"} << 4.4 << kShowAt1;
    // Register 0 packs three settings: the high byte 0x0A is address 10, then come parity code 4
    // ("нет") and speed code 7 (57600). The requests carry the new address as their first byte,
    // and with it each CRC changes.
    QTest::newRow("0x0A47 in register 0: address 10, no parity, 57600")
        << QStringList{"--model", "740", "--set", "0=0x0A47"} << "10"
        << QStringList{"LV74060340", "10", "57600", "нет"}
        << QStringList{"4,4", "0,44", "0,88", "2,2"} << 4.4
        << QStringList{"0A 03 00 01 00 06 95 73", "0A 03 00 00 00 01 85 71",
                       "0A 03 00 04 00 01 C4 B0", "0A 03 00 07 00 03 B5 71"};
    QTest::newRow("address 247, odd parity, 2400")
        << QStringList{"--model", "740", "--address", "247", "--speed", "2400", "--parity", "odd"}
        << "247" << QStringList{"LV74060340", "247", "2400", "нечетн"}
        << QStringList{"4,4", "0,44", "0,88", "2,2"} << 4.4
        << QStringList{"F7 03 00 01 00 06 80 9E", "F7 03 00 00 00 01 90 9C",
                       "F7 03 00 04 00 01 D1 5D", "F7 03 00 07 00 03 A0 9C"};
    // The registers are not set in display order: 65535 in 4 is the range 655,35, 0 in 7 the
    // magnetic calibration, 1250 in 8 threshold 1 (12,5) and 5 in 9 threshold 2 (0,05).
    QTest::newRow("largest values, 1200 baud")
        << QStringList{"--model",  "740",    "--serial", "0xFFFF",  "--speed", "1200",
                       "--parity", "none",   "--set",    "4=65535", "--set",   "7=0",
                       "--set",    "8=1250", "--set",    "9=5"}
        << "1" << QStringList{"LV74121215", "1", "1200", "нет"}
        << QStringList{"655,35", "12,5", "0,05", "0"} << 655.35 << kShowAt1;
    // The number after LV is 32 bits wide with 0x046A in its upper half: 0x046A0000 is 74055680.
    // The option sets the lower half, so 0xFFFF in the row above adds 65535 and gives 74121215.
    // Threshold 1 of 25 stands above the range 10 and is shown without a question: that check
    // belongs to writing.
    QTest::newRow("lowest serial number, range 10")
        << QStringList{"--model", "740", "--serial", "0", "--set", "4=1000", "--set", "8=2500"}
        << "1" << QStringList{"LV74055680", "1", "19200", "четн"}
        << QStringList{"10", "25", "0,88", "2,2"} << 10.0 << kShowAt1;
}

void TestMainMenu::showsWhatTheDetectorHolds()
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
    QCOMPARE((QStringList{labelText("LabelNum"), labelText("LabelMBA"), labelText("LabelSpeed"),
                          labelText("LabelPar")}),
             labels);
    QStringList shown;
    for (const char* name : kFields)
        shown << field(name)->text();
    // The tables use a comma, the panel the locale's separator. QFETCH made a local copy, so
    // changing it leaves the row as it was.
    for (QString& text : fields)
        text = F::decimal(text);
    QCOMPARE(shown, fields);
    QCOMPARE(MainMenu::diapFloat, range);
    QCOMPARE(field("EditdiapL")->text(), QStringLiteral("0"));

    // Filling the fields changed their texts; none is marked all the same.
    for (const char* name : kFields) {
        QVERIFY2(F::hasWindowColour(field(name)), name);
        QVERIFY2(!changeFlag(name), name);
    }
    QVERIFY(!button("ButtonRec")->isEnabled());
    QVERIFY(fixture_.waits.isEmpty());
    QVERIFY(portIsOpen());
}

// connectPanel() does not fit here, since it needs an answer to the identification. The test does
// that part by hand: it opens the port, puts a reply into bufR and shows the panel, whose own
// reads then go unanswered.
void TestMainMenu::silentDetector()
{
    SimProcess sim;
    QVERIFY(sim.start({"--silent"}));
    qputenv("BGK_COM4", sim.linkPath().toLocal8Bit());
    const QString speedBefore = labelText("LabelSpeed");
    const QString parityBefore = labelText("LabelPar");
    // What a model 740 with serial low word 0x5678 left in bufR when it
    // answered the identification; it has fallen silent since.
    QVERIFY(!Openport(Form1->portSettings()));
    // Clears what an earlier exchange left, so that just this reply is in the buffer.
    std::fill(std::begin(bufR), std::end(bufR), 0);
    // Twelve data bytes follow the three-byte header: registers 1 to 6. Register 4 is 0x01B8, or
    // 440, a range of 4,4; registers 5 and 6 are the serial number, low word first: 0x046A5678 is
    // 74077816, the number expected in LabelNum.
    const std::uint8_t reply[17] = {0x01, 0x03, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0x01, 0xB8, 0x56, 0x78, 0x04, 0x6A, 0x12, 0x34};
    std::copy(std::begin(reply), std::end(reply), bufR);

    // What an earlier detector left in the fields and labels.
    for (const char* name : kFields)
        field(name)->setText(QStringLiteral("7"));
    MainMenu::diapFloat = 7;

    // Showing the panel starts its reads, and by the time show() returns they have run and failed,
    // so the checks can follow at once.
    Form2->show();

    // Nothing the detector did not give is shown as a value, and one box
    // says why, after the three reads.
    QCOMPARE(fixture_.messages, QStringList{"error:Датчик не ответил"});
    QCOMPARE(labelText("LabelNum"), QStringLiteral("LV74077816"));
    QCOMPARE(labelText("LabelMBA"), QString());
    QCOMPARE(labelText("LabelSpeed"), QString());
    QCOMPARE(labelText("LabelPar"), QString());
    Q_UNUSED(speedBefore);
    Q_UNUSED(parityBefore);
    for (const char* name : kFields) {
        QCOMPARE(field(name)->text(), QString());
        QVERIFY(F::hasWindowColour(field(name)));
        QVERIFY(!changeFlag(name));
    }
    QCOMPARE(MainMenu::diapFloat, 0.0);
    QVERIFY(!button("ButtonRec")->isEnabled());
    // The identification is absent because the test supplied its reply itself. The panel goes on
    // to the later registers even though the first read got no answer.
    QCOMPARE(sim.requests(), (QStringList{"01 03 00 00 00 01 84 0A", "01 03 00 04 00 01 C5 CB",
                                          "01 03 00 07 00 03 B4 0A"}));
}

// A detector that falls silent after "Записать": nothing unconfirmed looks
// written. The typed values, their marks and "Записать" stay, and one box
// says why.
void TestMainMenu::silentReadBackKeepsTheMarks()
{
    SimProcess sim;
    connectPanel(sim, {"--model", "740"});
    field("EditDiapH")->setText(F::decimal("5"));
    field("EditLimit2")->setText(F::decimal("1,5"));
    // Silence starts after the panel has opened, so the old values have been read and just the
    // writes and the read-back go unanswered.
    QVERIFY(sim.control(QStringLiteral("silent on")));

    QTest::mouseClick(button("ButtonRec"), Qt::LeftButton);

    QCOMPARE(fixture_.messages, QStringList{"error:Датчик не ответил"});
    // 5 is 500, or 0x01F4, for register 4; 1,5 is 150, or 0x0096, for register 9. An unanswered
    // write does not stop the sequence: the second write and both reads still go out, with a
    // single message for the whole press.
    const QStringList writes{"01 06 00 04 01 F4 C8 1C", "01 06 00 09 00 96 D9 A6"};
    QCOMPARE(sim.requests(), kShowAt1 + writes + kReadBackAt1);
    QCOMPARE(field("EditDiapH")->text(), F::decimal("5"));
    QCOMPARE(field("EditLimit2")->text(), F::decimal("1,5"));
    for (const char* name : {"EditDiapH", "EditLimit2"}) {
        QVERIFY(F::isYellow(field(name)));
        QVERIFY(changeFlag(name));
    }
    // The unchanged ones keep what was read when the panel was shown.
    QCOMPARE(field("EditLimit1")->text(), F::decimal("0,44"));
    QVERIFY(F::hasWindowColour(field("EditLimit1")));
    QVERIFY(button("ButtonRec")->isEnabled());
    // The range in use follows what the detector confirmed, not the 5 that was typed.
    QCOMPARE(MainMenu::diapFloat, 4.4);

    // Answering again, the next press writes and reads back as usual.
    QVERIFY(sim.control(QStringLiteral("silent off")));
    fixture_.messages.clear();
    QTest::mouseClick(button("ButtonRec"), Qt::LeftButton);
    QVERIFY(fixture_.messages.isEmpty());
    QCOMPARE(field("EditDiapH")->text(), F::decimal("5"));
    QCOMPARE(field("EditLimit2")->text(), F::decimal("1,5"));
    for (const char* name : kFields) {
        QVERIFY(F::hasWindowColour(field(name)));
        QVERIFY(!changeFlag(name));
    }
    QVERIFY(!button("ButtonRec")->isEnabled());
}

void TestMainMenu::codesOutsideTheTablesLeaveTheLabels_data()
{
    // The word goes into register 0: the high byte 0x01 is the address, then the parity and speed
    // codes take four bits each. 0x0137 has speed 7, which is in the table, and parity 3, which is
    // not, so one label changes and the other keeps its old text.
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("parity");
    // The detector shown before had 2400 baud and odd parity.
    QTest::newRow("speed 8, parity 3") << "0x0138"
                                       << "2400"
                                       << "нечетн";
    QTest::newRow("speed 0, parity 0") << "0x0100"
                                       << "2400"
                                       << "нечетн";
    QTest::newRow("speed 15, parity 15") << "0x01FF"
                                         << "2400"
                                         << "нечетн";
    QTest::newRow("speed 7, parity 3") << "0x0137"
                                       << "57600"
                                       << "нечетн";
    QTest::newRow("speed 9, parity 4") << "0x0149"
                                       << "2400"
                                       << "нет";
}

void TestMainMenu::codesOutsideTheTablesLeaveTheLabels()
{
    QFETCH(QString, word);
    QFETCH(QString, speed);
    QFETCH(QString, parity);
    {
        // The inner block ends the first simulator before the second starts, and the panel is
        // closed while the first still runs.
        SimProcess first;
        connectPanel(
            first, {"--model", "740", "--address", "3", "--speed", "2400", "--parity", "odd"}, "3");
        QCOMPARE(labelText("LabelSpeed"), QStringLiteral("2400"));
        QCOMPARE(labelText("LabelPar"), QStringLiteral("нечетн"));
        QVERIFY(Form2->close());
    }
    SimProcess second;
    connectPanel(second, {"--model", "740", "--set", "0=" + word, "--set", "8=1"});

    // The new detector's values, and what the previous one left where a
    // code is outside its table.
    QCOMPARE(labelText("LabelMBA"), QStringLiteral("1"));
    // The address went from 3 to 1, and register 8 holds 1, shown as 0,01: together they prove
    // that the second detector was read, so an old speed or parity is a leftover.
    QCOMPARE(field("EditLimit1")->text(), F::decimal("0,01"));
    QCOMPARE(labelText("LabelSpeed"), speed);
    QCOMPARE(labelText("LabelPar"), parity);
}

void TestMainMenu::typingMarksOnlyThatField()
{
    SimProcess sim;
    connectPanel(sim, {"--model", "740"});
    Form2->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form2));
    QLineEdit* limit1 = field("EditLimit1");
    limit1->setFocus();
    // With the old text selected, the typed 2 replaces 0,44 instead of joining it.
    limit1->selectAll();

    QTest::keyClicks(limit1, QStringLiteral("2"));

    QCOMPARE(limit1->text(), QStringLiteral("2"));
    QVERIFY(MainMenu::Limit1CH);
    QVERIFY(F::isYellow(limit1));
    QVERIFY(button("ButtonRec")->isEnabled());
    for (const char* name : {"EditDiapH", "EditLimit2", "EditMagCal"}) {
        QVERIFY2(F::hasWindowColour(field(name)), name);
        QVERIFY2(!changeFlag(name), name);
    }

    QTest::mouseClick(button("ButtonRec"), Qt::LeftButton);

    // Skipping the requests of the opening leaves one write, 200 or 0x00C8 to register 8, and the
    // read-back; the three unmarked fields are not written.
    QCOMPARE(sim.requests().mid(kShowAt1.size()),
             QStringList{"01 06 00 08 00 C8 09 9E"} + kReadBackAt1);
    QCOMPARE(limit1->text(), QStringLiteral("2"));
    QVERIFY(F::hasWindowColour(limit1));
    QVERIFY(!MainMenu::Limit1CH);
    QVERIFY(!button("ButtonRec")->isEnabled());
}

void TestMainMenu::writesTheMarkedValuesInOrder_data()
{
    QTest::addColumn<QStringList>("edits"); // in the order the user makes them
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("shownAfter"); // range, threshold 1, threshold 2, magnetic cal.

    // The simulated detector starts at range 4.4, thresholds 0.44 and 0.88,
    // magnetic calibration 2.2.
    QTest::newRow("threshold 2 alone")
        << QStringList{"EditLimit2=1,5"} << QStringList{"01 06 00 09 00 96 D9 A6"}
        << QStringList{"4,4", "0,44", "1,5", "2,2"};
    // The edits come in the reverse of the writing order, which shows that the order is the
    // panel's own: registers 4, 8, 9 and 7 with 500, 100, 200 and 250.
    QTest::newRow("all four: range, threshold 1, threshold 2, magnetic calibration")
        << QStringList{"EditMagCal=2,5", "EditLimit2=2", "EditLimit1=1", "EditDiapH=5"}
        << QStringList{"01 06 00 04 01 F4 C8 1C", "01 06 00 08 00 64 09 E3",
                       "01 06 00 09 00 C8 58 5E", "01 06 00 07 00 FA B8 48"}
        << QStringList{"5", "1", "2", "2,5"};
    QTest::newRow("range 12,5 is 1250")
        << QStringList{"EditDiapH=12,5"} << QStringList{"01 06 00 04 04 E2 4A 82"}
        << QStringList{"12,5", "0,44", "0,88", "2,2"};
    // 0,125 is 12.5 hundredths and lies halfway; it goes to the even 12 (0x0C), while the 37.5 of
    // the next row goes to 38 (0x26). The field then shows the rounded value.
    QTest::newRow("0,125 is 12, the even neighbour")
        << QStringList{"EditLimit1=0,125"} << QStringList{"01 06 00 08 00 0C 08 0D"}
        << QStringList{"4,4", "0,12", "0,88", "2,2"};
    QTest::newRow("0,375 is 38, the even neighbour")
        << QStringList{"EditLimit1=0,375"} << QStringList{"01 06 00 08 00 26 89 D2"}
        << QStringList{"4,4", "0,38", "0,88", "2,2"};
    QTest::newRow("655,35 is the largest")
        << QStringList{"EditMagCal=655,35"} << QStringList{"01 06 00 07 FF FF 39 BB"}
        << QStringList{"4,4", "0,44", "0,88", "655,35"};
    QTest::newRow("a threshold above the range, let through, is written as entered")
        << QStringList{"EditLimit1=5"} << QStringList{"01 06 00 08 01 F4 08 1F"}
        << QStringList{"4,4", "5", "0,88", "2,2"};
    // A mark records that the text changed, not that it differs from what was read: back at 0,44,
    // the value 44 (0x2C) is still sent.
    QTest::newRow("typed back to its old text, still written")
        << QStringList{"EditLimit1=0,5", "EditLimit1=0,44"}
        << QStringList{"01 06 00 08 00 2C 09 D5"} << QStringList{"4,4", "0,44", "0,88", "2,2"};
}

void TestMainMenu::writesTheMarkedValuesInOrder()
{
    panel_.checkWritesTheMarkedValuesInOrder(panel_.simArgs);
}

void TestMainMenu::stopsAtAValueItCannotWrite_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("writes"); // made before the sequence stopped
    QTest::addColumn<QString>("message");

    const QString refused = QStringLiteral("error:Значение вне допустимого диапазона");
    // Values are converted one at a time as their turn comes, so the range 5 has already been sent
    // when the empty text stops the sequence.
    QTest::newRow("empty threshold 1 after a range")
        << QStringList{"EditDiapH=5", "EditLimit1="} << QStringList{"01 06 00 04 01 F4 C8 1C"}
        << "conversion:'' is not a valid floating point value";
    QTest::newRow("pasted letters in the magnetic calibration")
        << QStringList{"EditMagCal=abc"} << QStringList{}
        << "conversion:'abc' is not a valid floating point value";
    // 655,36 is 65536 hundredths, one more than a 16-bit register holds. The range comes first in
    // the order, so threshold 1 is not reached.
    QTest::newRow("range 655,36, and a threshold after it")
        << QStringList{"EditDiapH=655,36", "EditLimit1=1"} << QStringList{} << refused;
    QTest::newRow("range 700") << QStringList{"EditDiapH=700"} << QStringList{} << refused;
    // 1000 would be 100000 hundredths. Two writes are out by then, and the magnetic calibration
    // after it is not attempted.
    QTest::newRow("threshold 2 of 1000 after the range and threshold 1")
        << QStringList{"EditDiapH=5", "EditLimit1=1", "EditLimit2=1000", "EditMagCal=2"}
        << QStringList{"01 06 00 04 01 F4 C8 1C", "01 06 00 08 00 64 09 E3"} << refused;
}

void TestMainMenu::stopsAtAValueItCannotWrite()
{
    panel_.checkStopsAtAValueItCannotWrite(panel_.simArgs);
    // Holds for the rows that did write a range of 5 as well: diapFloat keeps the last value read
    // from the detector.
    QCOMPARE(MainMenu::diapFloat, 4.4);
}

void TestMainMenu::asksBeforeAThresholdAboveTheRange_data()
{
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("answer");
    // Empty when no question is expected. Those rows have the answer false, so a question asked by
    // mistake would also hold back the write they expect.
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QStringList>("writes");

    // The simulated detector holds range 4.4.
    const QString over300 = PanelFixture::decimal(
        "Порог 1 (300 %vol) выше верхнего предела диапазона (4,4 %vol): сигнализация по нему "
        "не сработает. Записать?");
    QTest::newRow("threshold 1 of 300, answered Нет: nothing written")
        << QStringList{"EditLimit1=300"} << false << QStringList{over300} << QStringList{};
    QTest::newRow("threshold 1 of 300, answered Да: written")
        << QStringList{"EditLimit1=300"} << true << QStringList{over300}
        << QStringList{"01 06 00 08 75 30 2E 8C"};
    // The threshold is compared with the range typed in the same go: 6 against 5, not against the
    // 4,4 in the detector. The question comes before the first write, so Нет holds back the range
    // too.
    QTest::newRow("answered Нет: the range typed with it is not written either")
        << QStringList{"EditDiapH=5", "EditLimit2=6"} << false
        << QStringList{PanelFixture::decimal("Порог 2 (6 %vol) выше верхнего предела диапазона "
                                             "(5 %vol): сигнализация по нему не сработает. Записать?")}
        << QStringList{};
    // Threshold 1 is asked about first although threshold 2 was edited first, and Нет ends it
    // there, without a second question.
    QTest::newRow("both thresholds above: asked in turn, Нет at the first")
        << QStringList{"EditLimit2=5", "EditLimit1=4,5"} << false
        << QStringList{PanelFixture::decimal("Порог 1 (4,5 %vol) выше верхнего предела диапазона "
                                             "(4,4 %vol): сигнализация по нему не сработает. Записать?")}
        << QStringList{};
    // The comparison is strict: a threshold equal to the range, 440 or 0x01B8, passes.
    QTest::newRow("at the upper limit itself: no question")
        << QStringList{"EditLimit1=4,4"} << false << QStringList{}
        << QStringList{"01 06 00 08 01 B8 09 EA"};
    // 6 is above the old 4,4 but below the new 10, which is written first: 1000 (0x03E8), then 600
    // (0x0258).
    QTest::newRow("under the new range typed with it: no question")
        << QStringList{"EditDiapH=10", "EditLimit1=6"} << false << QStringList{}
        << QStringList{"01 06 00 04 03 E8 C8 B5", "01 06 00 08 02 58 08 92"};
    QTest::newRow("the magnetic calibration has no alarm: no question")
        << QStringList{"EditMagCal=10"} << false << QStringList{}
        << QStringList{"01 06 00 07 03 E8 38 B5"};
}

void TestMainMenu::asksBeforeAThresholdAboveTheRange()
{
    panel_.checkAsksBeforeAThresholdAboveTheRange(panel_.simArgs);
}

// Clicks and a close can still arrive while a write is under way. The hook sends them at that very
// moment, and the checks show that the clicks have no effect, while the close is refused at first
// and put off until the exchange is over.
void TestMainMenu::nothingElseRunsWhileWriting()
{
    SimProcess sim;
    connectPanel(sim, {"--model", "740"});
    field("EditLimit1")->setText(F::decimal("1"));
    // Both flags start at the value that fails the test, so a hook that did not run cannot pass
    // unnoticed.
    bool delivered = false;
    bool closed = true;
    fixture_.duringExchange = [&] {
        delivered = true;
        QTest::mouseClick(button("ButtonRec"), Qt::LeftButton);
        closed = Form2->close();
        QTest::mouseClick(button("ButtonGasCal"), Qt::LeftButton);
        QTest::mouseClick(button("ButtonChangeMBA"), Qt::LeftButton);
        QTest::mouseClick(button("ButtonCalCur"), Qt::LeftButton);
    };

    QTest::mouseClick(button("ButtonRec"), Qt::LeftButton);

    QVERIFY(delivered);
    QVERIFY(!closed);
    QVERIFY2(fixture_.messages.isEmpty(), qPrintable(fixture_.messages.join(u'\n')));
    QCOMPARE(sim.requests(), kShowAt1 + QStringList{"01 06 00 08 00 64 09 E3"} + kReadBackAt1);
    QCOMPARE(fixture_.waits.size(), 1);
    QVERIFY(Form2->isVisible());
    QVERIFY(Form2->isEnabled());
    QVERIFY(!Form3->isVisible());
    QVERIFY(!Form5->isVisible());
    QVERIFY(!Form6->isVisible());
    QVERIFY(portIsOpen());
    QVERIFY(!Form1->isEnabled());
    QCOMPARE(field("EditLimit1")->text(), QStringLiteral("1"));
    QVERIFY(!button("ButtonRec")->isEnabled());
    // The close asked during the write is carried out once the line is free.
    QTRY_VERIFY(!Form2->isVisible());
    QVERIFY(!portIsOpen());
    QVERIFY(Form1->isEnabled());
    // The same list as before the close: none of the clicks was kept and carried out later.
    QCOMPARE(sim.requests(), kShowAt1 + QStringList{"01 06 00 08 00 64 09 E3"} + kReadBackAt1);
}

void TestMainMenu::openingAnotherWindow_data()
{
    QTest::addColumn<QString>("buttonName");
    // The type streamed into a column must match the column's type exactly, hence the casts of the
    // forms to QWidget* in the rows.
    QTest::addColumn<QWidget*>("window");
    QTest::addColumn<bool>("panelEnabledWhenShown");
    QTest::addColumn<QStringList>("sent"); // by the panel's click
    // Opening the interface settings sends nothing by itself, while the button for current
    // calibration writes 0x0400 to register 1 on the click.
    QTest::newRow("Изменить: the interface settings")
        << "ButtonChangeMBA" << static_cast<QWidget*>(Form5) << true << QStringList{};
    QTest::newRow("Калибровка по току: the chooser, then the detector into current calibration")
        << "ButtonCalCur" << static_cast<QWidget*>(Form3) << true
        << QStringList{"01 06 00 01 04 00 DA CA"};
}

void TestMainMenu::openingAnotherWindow() { panel_.checkOpeningAnotherWindow(); }

// Unlike the windows in the table above, Form6 has to find the panel already disabled at the
// moment it is shown, and the panel refuses to close while Form6 is open.
void TestMainMenu::gasCalibrationOpensOnTheDisabledPanel()
{
    SimProcess sim;
    connectPanel(sim, {"--model", "740"});
    // Starts as true, so a Show event that does not come makes the check fail.
    bool panelEnabledWhenShown = true;
    // Samples the panel's state inside Form6's Show event; a check after the click could not tell
    // whether the panel was disabled before or after the showing.
    struct ShowWatch : QObject
    {
        bool* enabled;
        explicit ShowWatch(bool* e) : enabled(e) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                *enabled = Form2->isEnabled();
            return false;
        }
    } watch(&panelEnabledWhenShown);
    Form6->installEventFilter(&watch);
    QTest::mouseClick(button("ButtonGasCal"), Qt::LeftButton);
    // watch lives on the stack and points at a local, so it is detached as soon as the click is
    // done.
    Form6->removeEventFilter(&watch);

    QVERIFY(!panelEnabledWhenShown);
    QVERIFY(Form6->isVisible());
    QVERIFY(!Form2->isEnabled());
    QVERIFY(!Form2->close());
    QVERIFY(Form2->isVisible());
}

void TestMainMenu::closingGivesControlBack() { panel_.checkClosingGivesControlBack(); }

// QTEST_MAIN creates the QApplication before the test object and initTestCase(), as widgets cannot
// exist without one.
QTEST_MAIN(TestMainMenu)
#include "tst_mainmenu.moc"

// The model 740 current-output calibration: the chooser and the value
// window, their decisions as plain functions, and whole calibrations
// against the detector simulator.
#include "calcurr.h"
#include "calcurredit.h"
#include "calibrationrig.h"
#include "connect.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "keyscript.h"
#include "mainmenu.h"
#include "numericentry.h"
#include "startup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Lets QTest carry the two enumerations in data columns and hand them back through QFETCH. It has
// to stand at global scope, before the first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(CurrentPoint)
Q_DECLARE_METATYPE(EntryVerdict)

namespace {

// A decimal text with the separator of the locale the test runs under.
QString dec(const char* text)
{
    // Every dot is replaced, so "4.0.1" keeps two separators under a comma locale too and stays a
    // text that does not convert.
    return QString::fromLatin1(text).replace(u'.', QLocale::system().decimalPoint());
}

} // namespace

// The windows are globals made once for the whole run: Form1 connects, Form2 is the panel, Form3
// the chooser and Form4 the value window. Opening one disables the one beneath, and closing it
// enables that one again. The tests click real buttons, then compare the boxes and pauses that
// rig_ noted with the frames that sim_ received. As windows, port and simulator are shared, init()
// and cleanup() put them back around each test and data row.
class TestCalCurr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pointCaption_data();
    void pointCaption();
    void setPoint_data();
    void setPoint();
    void currentCheck_data();
    void currentCheck();
    void pastedCurrentDoesNotConvert_data();
    void pastedCurrentDoesNotConvert();
    void savedText_data();
    void savedText();

    void windowsAsDesigned();
    void enterAndLeaveCalibration();
    void twoPointCalibration();
    void savedCurrentBounds_data();
    void savedCurrentBounds();
    void typedCurrent_data();
    void typedCurrent();
    void pastedCurrentSendsNothing();
    void valueWindowClosedWithoutSaving_data();
    void valueWindowClosedWithoutSaving();
    void silentDetector();
    void secondSaveDuringTheExchangeIsDropped();
    void windowsCloseOnceTheLineIsFree();
    void panelClosedDuringTheChoosersClosingWrite();
    void fromTheConnectedPanel();

private:
    // Finds a child widget by its object name and type. A wrong name ends the whole run through
    // qFatal, so callers use the result without a null check.
    template <typename T> T* control(QWidget* window, const char* name) const
    {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no control %s", name);
        return widget;
    }
    // Returns after the button's handler has run, so on return an exchange started by the click is
    // over and its frames can be compared.
    void click(QWidget* window, const char* button)
    {
        QTest::mouseClick(control<QPushButton>(window, button), Qt::LeftButton);
    }
    QLineEdit* editCurr() const { return control<QLineEdit>(Form4, "EditCurr"); }
    // The chooser opened from the panel, as its ButtonCalCur opens it.
    void openChooser();

    // Keeps what the program showed or waited for as texts in order: "sleep 290", "info:...",
    // "conversion:...". Its duringMessages hook runs while an exchange is under way, which lets a
    // test act in the middle of one.
    CalibrationRig rig_;
    SimProcess sim_;
};

void TestCalCurr::initTestCase()
{
    // The windows must exist before init() runs, as it already reaches into Form4 for the edit
    // field.
    createWindows();
    rig_.install();
}

void TestCalCurr::cleanupTestCase()
{
    // Undone in reverse: the port is closed while the windows still exist, and the rig goes last.
    ClosePort();
    destroyWindows();
    rig_.uninstall();
}

void TestCalCurr::init()
{
    // The range behind the 20 mA set-point: 4.4 gives 440, the 01 B8 in the frames below.
    MainMenu::diapFloat = 4.4;
    // The field keeps its text when the window closes, so a value from the test before would still
    // be there.
    editCurr()->clear();
    // The hooks hold references to local variables of the test that set them, and those are gone
    // by now.
    rig_.onMessage = nullptr;
    rig_.duringMessages = nullptr;
}

void TestCalCurr::cleanup()
{
    // Hidden rather than closed: closing would run the windows' close handling, which writes to
    // the detector and can be refused while the window is disabled.
    for (QWidget* w : {static_cast<QWidget*>(Form4), static_cast<QWidget*>(Form3)}) {
        w->setEnabled(true);
        w->hide();
    }
    sim_.stop();
    ClosePort();
}

// Does by hand what the panel's button does, so a test needs no full connection through Form1. It
// writes the calibration-mode frame, which is therefore the first request in the tests that use
// it.
void TestCalCurr::openChooser()
{
    Form2->setEnabled(false);
    Form3->show();
    // Marks the line as taken while the mode is written. It is released on return; while it is
    // held, a window asked to close would wait.
    BusyScope busy;
    QVERIFY(bool(busy));
    Form3->enterCurrentCalibration();
}

void TestCalCurr::pointCaption_data()
{
    QTest::addColumn<CurrentPoint>("point");
    QTest::addColumn<QString>("caption");
    QTest::newRow("4 mA") << CurrentPoint::FourMilliamps << "Калибровка 4 мА";
    QTest::newRow("20 mA") << CurrentPoint::TwentyMilliamps << "Калибровка 20 мА";
}

void TestCalCurr::pointCaption()
{
    QFETCH(CurrentPoint, point);
    QFETCH(QString, caption);
    QCOMPARE(currentPointCaption(point), caption);
}

// The set-point is the range in hundredths: 12.5 gives 1250. A register has 16 bits, so 655.35,
// which gives 65535, is the largest range that fits.
void TestCalCurr::setPoint_data()
{
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("word");
    QTest::newRow("100 %vol") << 100.0 << 10000;
    QTest::newRow("4.4 %vol") << 4.4 << 440;
    QTest::newRow("12.5 %vol") << 12.5 << 1250;
    QTest::newRow("range 0") << 0.0 << 0;
    QTest::newRow("largest register value") << 655.35 << 65535;
}

void TestCalCurr::setPoint()
{
    QFETCH(double, range);
    QFETCH(int, word);
    QCOMPARE(int(twentyMilliampsSetPoint(range)), word);
}

// Both limits belong to the allowed span: 2 and 25 are accepted, 1.99 and 25.01 are not. An empty
// text has a verdict of its own and is not treated as 0.
void TestCalCurr::currentCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<EntryVerdict>("verdict");
    QTest::newRow("empty") << QString() << EntryVerdict::Empty;
    QTest::newRow("1.99") << dec("1.99") << EntryVerdict::BelowLower;
    QTest::newRow("2") << "2" << EntryVerdict::Accepted;
    QTest::newRow("2.0") << dec("2.0") << EntryVerdict::Accepted;
    QTest::newRow("4") << "4" << EntryVerdict::Accepted;
    QTest::newRow("25") << "25" << EntryVerdict::Accepted;
    QTest::newRow("25.01") << dec("25.01") << EntryVerdict::AboveUpper;
    QTest::newRow("0") << "0" << EntryVerdict::BelowLower;
    // The exponent form is a valid number to the conversion, so it gets as far as the limits and
    // fails there.
    QTest::newRow("1E-6") << "1E-6" << EntryVerdict::BelowLower;
    QTest::newRow("250") << "250" << EntryVerdict::AboveUpper;
}

void TestCalCurr::currentCheck()
{
    QFETCH(QString, text);
    QFETCH(EntryVerdict, verdict);
    QCOMPARE(checkCurrent(text), verdict);
}

// The entry rule filters typed keys, but pasted text reaches the check as it is. Such text has no
// verdict; the check throws, and the caller has to deal with it.
void TestCalCurr::pastedCurrentDoesNotConvert_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << "abc";
    QTest::newRow("digit and letter") << "4a";
    QTest::newRow("two separators") << dec("4.0.1");
}

void TestCalCurr::pastedCurrentDoesNotConvert()
{
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(ConversionError, checkCurrent(text));
}

void TestCalCurr::savedText_data()
{
    // Whether the detector repeated the frame back, which is how it confirms a write.
    QTest::addColumn<bool>("echoed");
    QTest::addColumn<QString>("text");
    QTest::newRow("echo") << true << "Ток откалиброван, проверьте значение выходного сигнала";
    QTest::newRow("no echo") << false << "Датчик не ответил";
}

void TestCalCurr::savedText()
{
    QFETCH(bool, echoed);
    QFETCH(QString, text);
    QCOMPARE(currentSavedText(echoed), text);
}

void TestCalCurr::windowsAsDesigned()
{
    QCOMPARE(Form3->windowTitle(), QStringLiteral("Калибровка Тока"));
    QCOMPARE(Form3->size(), QSize(375, 130));
    auto* b1 = control<QPushButton>(Form3, "Button1");
    auto* b2 = control<QPushButton>(Form3, "Button2");
    QCOMPARE(b1->text(), QStringLiteral("Калибровать 4 mA"));
    QCOMPARE(b1->geometry(), QRect(32, 41, 129, 40));
    QCOMPARE(b2->text(), QStringLiteral("Калибровка 20 mA"));
    QCOMPARE(b2->geometry(), QRect(192, 41, 129, 40));
    // Tab must go from the 4 mA button to the 20 mA button, the order in which the points are
    // calibrated.
    QCOMPARE(CalibrationRig::nextTabStop(b1), b2);

    QCOMPARE(Form4->size(), QSize(343, 242));
    auto* label1 = control<QLabel>(Form4, "Label1");
    QCOMPARE(label1->text(), QStringLiteral("Введите действительное значение тока:"));
    QCOMPARE(label1->font().pixelSize(), 13);
    QCOMPARE(editCurr()->geometry(), QRect(96, 80, 121, 21));
    // 32767 is the default maximum length of a QLineEdit.
    QCOMPARE(typingLimit(editCurr()), 32767); // no limit of its own
    auto* label2 = control<QLabel>(Form4, "Label2");
    QCOMPARE(label2->text(), QStringLiteral("mA"));
    QCOMPARE(label2->font().pixelSize(), 16);
    auto* save = control<QPushButton>(Form4, "Button1");
    QCOMPARE(save->text(), QStringLiteral("Сохранить"));
    QCOMPARE(save->geometry(), QRect(107, 120, 99, 41));
    QCOMPARE(CalibrationRig::nextTabStop(editCurr()), save);
}

void TestCalCurr::enterAndLeaveCalibration()
{
    QVERIFY(rig_.connect(sim_, {}));
    openChooser();
    // A Modbus frame: device 01, function 06 (write one register), register 0001, value 0400, then
    // two check bytes. Value 0400 in register 1 is calibration mode, and 0000 is normal operation.
    QCOMPARE(sim_.requests(), QStringList{"01 06 00 01 04 00 DA CA"});
    QVERIFY(!Form2->isEnabled());

    QVERIFY(Form3->close()); // its close box
    QVERIFY(!Form3->isVisible());
    QVERIFY(Form2->isEnabled());
    // The list grows from the start of the simulator, so the first frame is still in it.
    QCOMPARE(sim_.requests(), (QStringList{"01 06 00 01 04 00 DA CA", "01 06 00 01 00 00 D8 0A"}));
    QVERIFY(sim_.log().contains(QStringLiteral("mode 0x0000: normal operation")));
}

void TestCalCurr::twoPointCalibration()
{
    QVERIFY(rig_.connect(sim_, {}));
    openChooser();
    // Empties the rig's notes but not the simulator's list, which is why one request, the
    // calibration mode, is counted below.
    rig_.clear();

    // 4 mA: the button sends nothing and opens the value window.
    click(Form3, "Button1");
    QVERIFY(Form4->isVisible());
    QCOMPARE(Form4->windowTitle(), QStringLiteral("Калибровка 4 мА"));
    QVERIFY(!Form3->isEnabled());
    QCOMPARE(sim_.requests().size(), 1);
    editCurr()->setText(dec("4.02"));
    click(Form4, "Button1");
    // One pause for each of the two writes, with the message between them: the operator is told
    // the result of the current before the frame that ends the point goes out.
    QCOMPARE(rig_.events(), (QStringList{"sleep 290",
                                         "info:Ток откалиброван, проверьте значение выходного "
                                         "сигнала",
                                         "sleep 290"}));
    QVERIFY(!Form4->isVisible());
    QVERIFY(Form3->isVisible());
    QVERIFY(Form3->isEnabled());

    // 20 mA: the set-point goes out once the value window is shown; the
    // field still holds the value of the 4 mA point.
    rig_.clear();
    bool shownBeforeWrite = false;
    // Runs while the set-point is being written, so it sees whether the value window was already
    // up at that moment.
    rig_.duringMessages = [&] { shownBeforeWrite = Form4->isVisible(); };
    click(Form3, "Button2");
    QVERIFY(shownBeforeWrite);
    QCOMPARE(Form4->windowTitle(), QStringLiteral("Калибровка 20 мА"));
    QVERIFY(!Form3->isEnabled());
    QCOMPARE(editCurr()->text(), dec("4.02"));
    editCurr()->setText(dec("19.98"));
    click(Form4, "Button1");
    QVERIFY(!Form4->isVisible());
    QVERIFY(Form3->isEnabled());

    QVERIFY(Form3->close());
    QVERIFY(Form2->isEnabled());
    // Register 2 holds the output set-point and register 0A the measured current, both in
    // hundredths: 4.02 is 402 or 0192, 19.98 is 1998 or 07CE. Writing 0 to register 2 ends a
    // point. The 4 mA point has no set-point frame of its own.
    QCOMPARE(sim_.requests(), (QStringList{
                                  "01 06 00 01 04 00 DA CA", // calibration mode
                                  "01 06 00 0A 01 92 29 F5", // 4,02 mA
                                  "01 06 00 02 00 00 28 0A", // point ended
                                  "01 06 00 02 01 B8 29 E8", // range 4,4 x 100
                                  "01 06 00 0A 07 CE 2A 6C", // 19,98 mA
                                  "01 06 00 02 00 00 28 0A", // point ended
                                  "01 06 00 01 00 00 D8 0A", // normal operation
                              }));
    const QString log = sim_.log();
    QVERIFY(log.contains(QStringLiteral("measured current 4.02 mA")));
    QVERIFY(log.contains(QStringLiteral("output set-point 0x01B8")));
    QVERIFY(log.contains(QStringLiteral("measured current 19.98 mA")));
}

void TestCalCurr::savedCurrentBounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("request"); // empty: refused
    const QString refused = QString();
    QTest::newRow("empty") << QString() << refused;
    QTest::newRow("1.99") << dec("1.99") << refused;
    QTest::newRow("2") << "2"
                       << "01 06 00 0A 00 C8 A8 5E";
    QTest::newRow("4") << "4"
                       << "01 06 00 0A 01 90 A8 34";
    QTest::newRow("25") << "25"
                        << "01 06 00 0A 09 C4 AE 0B";
    QTest::newRow("25.01") << dec("25.01") << refused;
}

void TestCalCurr::savedCurrentBounds()
{
    QFETCH(QString, text);
    QFETCH(QString, request);
    QVERIFY(rig_.connect(sim_, {}));
    // Puts the two windows in the state a click on the chooser would leave, without sending
    // anything, so the list holds just the frames of the save.
    Form3->setEnabled(false);
    Form4->show();
    editCurr()->setText(text);
    click(Form4, "Button1");
    // A refused value leaves everything as it was: the window stays up for another try, the
    // chooser stays disabled and no frame goes out.
    if (request.isEmpty()) {
        QCOMPARE(rig_.events(), QStringList{"info:Введите действительное значение тока правильно"});
        QVERIFY(Form4->isVisible());
        QVERIFY(!Form3->isEnabled());
        QCOMPARE(sim_.requests(), QStringList());
    } else {
        QVERIFY(!Form4->isVisible());
        // The current in hundredths, for example 25 as 2500 or 09C4, followed by the end of the
        // point.
        QCOMPARE(sim_.requests(),
                 (QStringList{request, QStringLiteral("01 06 00 02 00 00 28 0A")}));
    }
}

void TestCalCurr::typedCurrent_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("request");
    // Comma and dot must both end up as the separator of the locale, and so give the same frame.
    QTest::newRow("4,02") << "4,02" << dec("4.02") << "01 06 00 0A 01 92 29 F5";
    QTest::newRow("4.02") << "4.02" << dec("4.02") << "01 06 00 0A 01 92 29 F5";
    QTest::newRow("letters dropped") << "4x"
                                     << "4"
                                     << "01 06 00 0A 01 90 A8 34";
    // The entry rule puts a 0 before a leading separator. The 0.5 that results is below 2, so
    // saving is refused.
    QTest::newRow("leading separator") << ".5" << dec("0.5") << QString();
}

// Keys typed into EditCurr pass the decimal entry rule; what it leaves is
// what is saved.
void TestCalCurr::typedCurrent()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, request);
    QVERIFY(rig_.connect(sim_, {}));
    Form3->setEnabled(false);
    Form4->show();
    Form4->activateWindow();
    // The window system activates a window in its own time. Keys played before that could miss the
    // field.
    QVERIFY(QTest::qWaitForWindowActive(Form4));
    playKeys(editCurr(), {QStringLiteral("type:") + keys});
    QCOMPARE(editCurr()->text(), text);
    click(Form4, "Button1");
    if (request.isEmpty()) {
        QCOMPARE(rig_.events(), QStringList{"info:Введите действительное значение тока правильно"});
        QCOMPARE(sim_.requests(), QStringList());
    } else {
        QCOMPARE(sim_.requests(),
                 (QStringList{request, QStringLiteral("01 06 00 02 00 00 28 0A")}));
    }
}

void TestCalCurr::pastedCurrentSendsNothing()
{
    QVERIFY(rig_.connect(sim_, {}));
    Form3->setEnabled(false);
    Form4->show();
    // setText goes past the entry rule, as pasting does.
    editCurr()->setText(QStringLiteral("4 mA"));
    click(Form4, "Button1");
    // One entry, the conversion error: no pause was noted, so no exchange was started, and the
    // message about a wrong current is not shown on top.
    QCOMPARE(rig_.events().size(), 1);
    QVERIFY(rig_.events().first().startsWith(QStringLiteral("conversion:")));
    QVERIFY(Form4->isVisible());
    QCOMPARE(sim_.requests(), QStringList());
}

// Closing without saving still ends the point with 0 in register 2. For 20 mA this takes back the
// set-point already sent; for 4 mA no set-point came before it.
void TestCalCurr::valueWindowClosedWithoutSaving_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("4 mA") << "Button1"
                          << QStringList{"01 06 00 01 04 00 DA CA", "01 06 00 02 00 00 28 0A"};
    QTest::newRow("20 mA") << "Button2"
                           << QStringList{"01 06 00 01 04 00 DA CA", "01 06 00 02 01 B8 29 E8",
                                          "01 06 00 02 00 00 28 0A"};
}

void TestCalCurr::valueWindowClosedWithoutSaving()
{
    QFETCH(QString, button);
    QFETCH(QStringList, expected);
    QVERIFY(rig_.connect(sim_, {}));
    openChooser();
    click(Form3, button.toLatin1().constData());
    QVERIFY(Form4->isVisible());
    // While the value window is open the chooser is disabled and refuses to close. Otherwise the
    // detector would go back to normal operation in the middle of a point.
    QVERIFY(!Form3->close()); // the chooser waits for the value window
    QVERIFY(Form4->close());  // its close box
    QVERIFY(Form3->isEnabled());
    QCOMPARE(sim_.requests(), expected);
    // Pauses are expected because frames were sent; a message to the operator is not.
    QVERIFY(!rig_.events().join(u'|').contains(QStringLiteral("info:")));
    // The chooser is usable again: the point can be repeated.
    click(Form3, "Button1");
    QVERIFY(Form4->isVisible());
}

void TestCalCurr::silentDetector()
{
    QVERIFY(rig_.connect(sim_, {"--silent"}));
    Form3->setEnabled(false);
    Form4->show();
    editCurr()->setText("4");
    click(Form4, "Button1");
    // The same course as for a confirmed current, with the other text: pause, message, pause.
    QCOMPARE(rig_.events(), (QStringList{"sleep 290", "info:Датчик не ответил", "sleep 290"}));
    // It goes on as after a saved current: the point ends all the same.
    QVERIFY(!Form4->isVisible());
    QVERIFY(Form3->isEnabled());
    // The simulator notes requests even when it does not answer, so both frames can be compared.
    QCOMPARE(sim_.requests(), (QStringList{"01 06 00 0A 01 90 A8 34", "01 06 00 02 00 00 28 0A"}));
}

void TestCalCurr::secondSaveDuringTheExchangeIsDropped()
{
    QVERIFY(rig_.connect(sim_, {}));
    Form3->setEnabled(false);
    Form4->show();
    editCurr()->setText("4");
    bool nestedRan = false;
    // Clicks Save again while the first save is still waiting for its answer, as an impatient
    // operator would.
    rig_.duringMessages = [&] {
        click(Form4, "Button1");
        nestedRan = true;
    };
    click(Form4, "Button1");
    // Without this the test would also pass if the hook had not run.
    QVERIFY(nestedRan);
    // One message and one pair of frames: the second click left no trace of its own.
    QCOMPARE(rig_.events().filter(QStringLiteral("info:")).size(), 1);
    QCOMPARE(sim_.requests(), (QStringList{"01 06 00 0A 01 90 A8 34", "01 06 00 02 00 00 28 0A"}));
}

// A close asked while the line is busy waits for it, then the window closes
// and sends what closing sends: neither the request nor the frame is lost.
void TestCalCurr::windowsCloseOnceTheLineIsFree()
{
    QVERIFY(rig_.connect(sim_, {}));
    // Sets up the full stack by hand, panel and chooser disabled under the value window, so that
    // each close has a window to enable.
    Form2->setEnabled(false);
    Form3->show();
    Form3->setEnabled(false);
    Form4->show();
    {
        // Stands for an exchange in progress. The end of the block frees the line.
        BusyScope busy;
        QVERIFY(!Form4->close());
        QVERIFY(Form4->isVisible());
        // Gives a waiting close the chance to run too early; it must not while the line is busy.
        QCoreApplication::processEvents();
        QVERIFY(Form4->isVisible());
    }
    // The close that waited is carried out from the event loop, hence the check that keeps trying.
    QTRY_VERIFY(!Form4->isVisible());
    QVERIFY(Form3->isEnabled());
    QCOMPARE(sim_.requests(), QStringList{"01 06 00 02 00 00 28 0A"});
    {
        BusyScope busy;
        QVERIFY(!Form3->close());
        QVERIFY(!Form3->close()); // asked twice, carried out once
        QVERIFY(Form3->isVisible());
        QVERIFY(!Form2->isEnabled());
    }
    QTRY_VERIFY(!Form3->isVisible());
    QVERIFY(Form2->isEnabled());
    // One mode frame although the chooser was asked to close twice.
    QCOMPARE(sim_.requests(), (QStringList{"01 06 00 02 00 00 28 0A", "01 06 00 01 00 00 D8 0A"}));
    // Messages carry a colon after their kind, pauses do not, so this looks for boxes alone.
    QVERIFY(rig_.events().filter(QStringLiteral(":")).isEmpty());
}

// The panel's close box clicked while the chooser's close writes register
// 1 := 0: the frame reaches the detector and its echo comes back, no box
// appears, and only then does the panel close the port.
void TestCalCurr::panelClosedDuringTheChoosersClosingWrite()
{
    QVERIFY(rig_.connect(sim_, {}));
    // The simulator is kept, but the port opened by the rig is closed so that Form1 can connect
    // through its own button.
    ClosePort();
    Form1->show();
    Form1->Button1Click();
    QVERIFY(Form2->isVisible());
    QTest::mouseClick(control<QPushButton>(Form2, "ButtonCalCur"), Qt::LeftButton);
    QVERIFY(Form3->isVisible());
    // Drops the notes made while connecting, so the checks for error and info boxes cover the
    // closing alone.
    rig_.clear();

    bool closedAtOnce = true;
    bool echoBeforePortClosed = false;
    // Watches the panel's close event. An event filter runs before the window's own handler, so it
    // sees the port as it is just before the panel closes it.
    struct CloseWatch : QObject
    {
        bool* echo;
        explicit CloseWatch(bool* e) : echo(e) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The close that is carried out, not the one that waits.
            if (e->type() == QEvent::Close && !BusyScope::busy())
                *echo = answered() && portIsOpen() &&
                        QByteArray(reinterpret_cast<const char*>(bufR), 8) ==
                            QByteArray::fromHex("010600010000D80A");
            // Lets the event through to the panel, which must still close.
            return false;
        }
    } watch(&echoBeforePortClosed);
    Form2->installEventFilter(&watch);
    // The panel is asked to close from inside the chooser's write, when the line is busy.
    rig_.duringMessages = [&] { closedAtOnce = Form2->close(); };

    QVERIFY(Form3->close());
    // Refused for the moment; the wait below sees it carried out later.
    QVERIFY(!closedAtOnce);
    QTRY_VERIFY(!Form2->isVisible());
    // The panel outlives this test, while the filter is a local variable.
    Form2->removeEventFilter(&watch);

    QVERIFY(echoBeforePortClosed);
    QVERIFY(!portIsOpen());
    QVERIFY(Form1->isEnabled());
    // Last in the list: closing the panel added no frame after the return to normal operation.
    QCOMPARE(sim_.requests().last(), QStringLiteral("01 06 00 01 00 00 D8 0A"));
    QVERIFY(sim_.log().contains(QStringLiteral("-> 01 06 00 01 00 00 D8 0A")));
    QCOMPARE(rig_.events().filter(QStringLiteral("error:")), QStringList());
    QCOMPARE(rig_.events().filter(QStringLiteral("info:")), QStringList());
}

// The whole road: connected through the connection window, the panel's
// button opens the chooser, and the range the panel read sets the 20 mA point.
void TestCalCurr::fromTheConnectedPanel()
{
    // A range other than the 4.4 set by init(), so the two cannot be confused.
    QVERIFY(rig_.connect(sim_, {"--range", "12.5"}));
    ClosePort();
    // Cleared so that the 12.5 checked below can come from nowhere but the connection.
    MainMenu::diapFloat = 0;
    Form1->show();
    Form1->Button1Click();
    QVERIFY(Form2->isVisible());
    QCOMPARE(MainMenu::diapFloat, 12.5);
    // Connecting sends requests of its own; the comparison at the end starts after them.
    const int before = sim_.requests().size();

    QTest::mouseClick(control<QPushButton>(Form2, "ButtonCalCur"), Qt::LeftButton);
    QVERIFY(Form3->isVisible());
    QVERIFY(!Form2->isEnabled());
    click(Form3, "Button2");
    QVERIFY(Form4->close());
    QVERIFY(Form3->close());
    QVERIFY(Form2->isEnabled());
    // The middle two frames are the 20 mA point: 12.5 x 100 is 1250 or 04E2, then 0 when the value
    // window closes without saving. The mode frames of the chooser enclose them.
    QCOMPARE(sim_.requests().mid(before), (QStringList{
                                              "01 06 00 01 04 00 DA CA",
                                              "01 06 00 02 04 E2 AA 83",
                                              "01 06 00 02 00 00 28 0A",
                                              "01 06 00 01 00 00 D8 0A",
                                          }));
    // The last step back: closing the panel makes the connection window usable again.
    QVERIFY(Form2->close());
    QVERIFY(Form1->isEnabled());
}

// Makes a full QApplication, which the widgets need before createWindows() can build them.
QTEST_MAIN(TestCalCurr)
#include "tst_calcurr.moc"

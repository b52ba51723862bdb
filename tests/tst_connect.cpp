// The connection window: its key filter and address check as plain
// decisions, its controls as designed, and the connection attempt end to end
// against the detector simulator on a pseudo-terminal.
#include "calcurr.h"
#include "calcurredit.h"
#include "calgas.h"
#include "calgas760l.h"
#include "connect.h"
#include "convert.h"
#include "exchange.h"
#include "func.h"
#include "keyscript.h"
#include "mainmenu.h"
#include "mainmenu760l.h"
#include "mbachange.h"
#include "netpeers.h"
#include "panelfixture.h"
#include "ptypeer.h"
#include "seams.h"
#include "simprocess.h"
#include "startup.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// The two ways a user starts an attempt. They share the connection logic but differ in what
// happens to the key afterwards, so many tests run with both.
enum class Trigger { Button, Enter };

// The font file the windows are designed with, as Wine installs it.
const QString kTahomaFile = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");

// Set in a copy of this test that runs where the Tahoma file cannot be seen.
constexpr char kTahomaHidden[] = "BGK_TEST_TAHOMA_HIDDEN";

// What a window's text is drawn in: Tahoma when its file is there, else the
// fallback, DejaVu Sans.
QString expectedFontFamily()
{
    // The file is looked for at the moment of the call, so the copy of the test that cannot see it
    // expects the fallback without any further switch.
    return QFile::exists(kTahomaFile) ? QStringLiteral("Tahoma") : QStringLiteral("DejaVu Sans");
}

// The part before the colon is the kind of message as the fixture records it; a failed conversion
// is recorded with "conversion:" instead.
const char* const kNoModel = "error:Не удалось подключиться. Проверьте настройки порта и "
                             "Modbus Адрес";

// How many identification reads (six registers from register 1) the
// simulator received; the panel that opens sends requests of its own after it.
int identificationsIn(const SimProcess& sim)
{
    // A logged request is hex bytes separated by blanks. Skipping three characters drops the
    // address byte, and the next 14 are the five bytes of function, start register and count, so
    // the count works for any detector address.
    int count = 0;
    for (const QString& request : sim.requests()) {
        if (request.mid(3, 14) == QStringLiteral("03 00 01 00 06"))
            ++count;
    }
    return count;
}

} // namespace

// The windows are global and live through the whole run, so the tests share their state. `init()`
// brings that state back to a known start before each test, and the tests then drive `Form1`
// through `attempt()` and compare the recorded messages, the progress values and the requests the
// simulator logged.
class TestConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void keyAction_data();
    void keyAction();
    void addressCheck_data();
    void addressCheck();
    void pastedTextIsAConversionError_data();
    void pastedTextIsAConversionError();

    void everyWindowExistsWithItsCaptionAndSize_data();
    void everyWindowExistsWithItsCaptionAndSize();
    void windowFontWithoutTahoma();
    void connectionWindowAsDesigned_data();
    void connectionWindowAsDesigned();
    void connectionWindowListsAndOrder();

    void keyFilterOfEditMBA();
    void everyWayOfTypingIntoEditMBA_data();
    void everyWayOfTypingIntoEditMBA();
    void refusedAddress_data();
    void refusedAddress();
    void unconvertibleAddressEndsTheHandler();
    void portThatCannotBeOpened_data();
    void portThatCannotBeOpened();
    void connectsAndOpensTheModelPanel_data();
    void connectsAndOpensTheModelPanel();
    void connectsThroughADeviceServer();
    void modelDecisionFromTheReply_data();
    void modelDecisionFromTheReply();
    void noNestedAttemptWhileOneRuns();
    void disabledConnectionWindowCannotBeClosed();
    void unfittingReplyGivesNoModel_data();
    void unfittingReplyGivesNoModel();
    void unfittingReplyFromAPeer_data();
    void unfittingReplyFromAPeer();
    void lineGoneDuringTheAttempt();
    void lineGoneUnderTheOpenPanel();

private:
    // Runs one attempt the way the user starts it. Returns how often EditMBA
    // saw Enter itself (the key was passed on).
    int attempt(Trigger trigger);
    QStringList errors() const { return fixture_.messages; }
    // What the window showed when message `index` appeared.
    QVariant noted(int index, const char* what) const
    {
        // An index or key that does not exist gives an empty variant, which reads as 0 or false.
        // Tests therefore compare the list of messages before they rely on a note.
        return fixture_.notes.value(index).value(QString::fromLatin1(what));
    }

    template <typename T> T* control(const char* name) const
    {
        // Controls are found by object name. A wrong name or type aborts the run with that name,
        // so callers can use the result without checking it.
        T* widget = Form1->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no control %s", name);
        return widget;
    }

    // Each message notes the progress bar's value, whether the progress panel
    // is shown and whether the port is open.
    PanelFixture fixture_;
    // The values the progress bar changed to, in order. Qt emits the signal only on a real change,
    // so setting the same value twice leaves one entry.
    QList<int> progress_;
};

// Needed for the test data columns that hold these enums.
Q_DECLARE_METATYPE(MbaKeyAction)
Q_DECLARE_METATYPE(AddressVerdict)
Q_DECLARE_METATYPE(Trigger)

void TestConnect::initTestCase()
{
    // In the copy started by `windowFontWithoutTahoma()` the file must really be out of sight. If
    // the mount had no effect, the copy would only repeat the ordinary check and still pass.
    if (qEnvironmentVariableIsSet(kTahomaHidden))
        QVERIFY(!QFile::exists(kTahomaFile));
    fixture_.setUp();
    fixture_.configWaitsSleep = true;
    // Evaluated when a message appears, so a test can check afterwards what the window looked like
    // at that moment. The keys must match the names passed to `noted()`; a misspelt one reads as
    // false or 0 without complaint.
    fixture_.noteWithMessage = [this] {
        return QVariantMap{{"progress", control<QProgressBar>("ProgressBar1")->value()},
                           {"progressPanelShown", control<QGroupBox>("GroupBox2")->isVisible()},
                           {"portOpen", portIsOpen()}};
    };
    // The keyboard tests depend on focus, which a window has only while it is active.
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // Connected once for the whole run; `init()` empties the list between tests.
    connect(control<QProgressBar>("ProgressBar1"), &QProgressBar::valueChanged, this,
            [this](int value) { progress_ << value; });
}

void TestConnect::cleanupTestCase() { fixture_.tearDown(); }

void TestConnect::init()
{
    // Runs before each test and each data row, so a row does not inherit messages or progress
    // values from the one before.
    fixture_.reset();
    // The search panel open: every attempt must close it again.
    auto* search = control<QPushButton>("ButtonSearch");
    // The button is a toggle: "Поиск" on it means that the panel is closed. Clicking without this
    // check would close a panel that the previous test had left open.
    if (search->text() == QStringLiteral("Поиск"))
        Form1->ButtonSearchClick();
    QCOMPARE(search->text(), QStringLiteral("Скрыть поиск"));
    QCOMPARE(Form1->width(), 549);
    // Cleared last, so that anything the steps above did to the progress bar is not counted as
    // part of the test.
    progress_.clear();
}

int TestConnect::attempt(Trigger trigger)
{
    // The events are delivered directly and the handler runs to its end before the call returns,
    // so callers can check the outcome at once. `returnPressed` comes from the line edit itself
    // and is emitted only if the window's key filter let Enter through: 0 means the filter kept
    // it, and a button click also gives 0.
    auto* edit = control<QLineEdit>("EditMBA");
    QSignalSpy enterSeen(edit, &QLineEdit::returnPressed);
    if (trigger == Trigger::Button)
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
    else // no release: after a connection the window no longer takes keys
        QTest::keyPress(edit, Qt::Key_Return);
    return enterSeen.count();
}

void TestConnect::keyAction_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<MbaKeyAction>("action");
    // Enter is recognised by its character, 13. The line feed at the end of the table, 10, is not
    // Enter and is discarded.
    QTest::newRow("Enter") << QChar(13) << MbaKeyAction::Connect;
    QTest::newRow("Backspace") << QChar(8) << MbaKeyAction::Pass;
    QTest::newRow("0") << QChar(u'0') << MbaKeyAction::Pass;
    QTest::newRow("9") << QChar(u'9') << MbaKeyAction::Pass;
    QTest::newRow("letter") << QChar(u'a') << MbaKeyAction::Discard;
    QTest::newRow("Cyrillic letter") << QChar(u'й') << MbaKeyAction::Discard;
    QTest::newRow("minus") << QChar(u'-') << MbaKeyAction::Discard;
    QTest::newRow("plus") << QChar(u'+') << MbaKeyAction::Discard;
    QTest::newRow("blank") << QChar(u' ') << MbaKeyAction::Discard;
    QTest::newRow("comma") << QChar(u',') << MbaKeyAction::Discard;
    // Unicode classes this as a digit too, so a filter based on `QChar::isDigit` would let it
    // pass. Just the ASCII digits are wanted.
    QTest::newRow("Arabic-Indic digit") << QChar(0x0663) << MbaKeyAction::Discard;
    // Ctrl+V arrives as control character 22 and is discarded like a letter, which is why the
    // keyboard shortcut does not paste.
    QTest::newRow("Ctrl+V") << QChar(22) << MbaKeyAction::Discard;
    QTest::newRow("line feed") << QChar(10) << MbaKeyAction::Discard;
}

void TestConnect::keyAction()
{
    QFETCH(QChar, key);
    QFETCH(MbaKeyAction, action);
    QCOMPARE(mbaKeyAction(key), action);
}

void TestConnect::addressCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<AddressVerdict>("verdict");
    QTest::addColumn<int>("address");
    // For an empty text the address is not compared; the 0 only fills the column.
    QTest::newRow("empty") << QString() << AddressVerdict::Empty << 0;
    QTest::newRow("1") << "1" << AddressVerdict::Valid << 1;
    QTest::newRow("247") << "247" << AddressVerdict::Valid << 247;
    // Leading zeros are ignored and the number stays decimal. 1 and 247 above are the ends of the
    // valid range; 0 and 248 below lie just outside it.
    QTest::newRow("007 is 7") << "007" << AddressVerdict::Valid << 7;
    QTest::newRow("0") << "0" << AddressVerdict::OutOfRange << 0;
    QTest::newRow("000") << "000" << AddressVerdict::OutOfRange << 0;
    QTest::newRow("248") << "248" << AddressVerdict::OutOfRange << 248;
    QTest::newRow("999") << "999" << AddressVerdict::OutOfRange << 999;
    // A sign converts, so -5 is a number out of range and not a conversion error.
    QTest::newRow("pasted negative") << "-5" << AddressVerdict::OutOfRange << -5;
    // Blanks are treated unevenly: a leading one is skipped and gives 12, while a trailing one
    // makes the conversion fail, as the next test shows.
    QTest::newRow("pasted leading blank") << " 12" << AddressVerdict::Valid << 12;
}

void TestConnect::addressCheck()
{
    QFETCH(QString, text);
    QFETCH(AddressVerdict, verdict);
    QFETCH(int, address);
    const AddressCheck check = checkAddress(text);
    QCOMPARE(check.verdict, verdict);
    // With no text there is no number to compare.
    if (verdict != AddressVerdict::Empty)
        QCOMPARE(check.address, address);
}

void TestConnect::pastedTextIsAConversionError_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << "abc";
    QTest::newRow("digit and letter") << "1a";
    // A single blank is not the same as an empty field: it gets no Empty verdict but throws like
    // any other text that is not a number.
    QTest::newRow("one blank") << " ";
    QTest::newRow("trailing blank") << "12 ";
    QTest::newRow("sign alone") << "-";
}

void TestConnect::pastedTextIsAConversionError()
{
    QFETCH(QString, text);
    // Text without a number in it leaves by exception and not as a verdict, so whoever calls
    // `checkAddress` needs a handler for it.
    QVERIFY_THROWS_EXCEPTION(ConversionError, checkAddress(text));
}

void TestConnect::everyWindowExistsWithItsCaptionAndSize_data()
{
    QTest::addColumn<QWidget*>("window");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("clientSize");
    QTest::addColumn<bool>("fixedBorder");
    // The cast is required because a value put into a column must have exactly the declared type,
    // and a pointer to the derived window class is a different one. Qt Test builds the rows after
    // `initTestCase()`, so the window pointers are already set.
    QTest::newRow("TForm1") << static_cast<QWidget*>(Form1)
                            << "Подключение к БГК ЛАВИТ-740, 760 мод.2" << QSize(278, 314) << true;
    QTest::newRow("TForm2") << static_cast<QWidget*>(Form2) << "БГК ЛАВИТ-740" << QSize(505, 350)
                            << true;
    QTest::newRow("TForm3") << static_cast<QWidget*>(Form3) << "Калибровка Тока" << QSize(375, 130)
                            << true;
    QTest::newRow("TForm4") << static_cast<QWidget*>(Form4) << "Калибровка тока" << QSize(343, 242)
                            << true;
    // The one window in the table whose border is not fixed.
    QTest::newRow("TForm5") << static_cast<QWidget*>(Form5) << "Изменение Modbus адреса и скорости"
                            << QSize(337, 265) << false;
    QTest::newRow("TForm6") << static_cast<QWidget*>(Form6) << "Калибровка по газу"
                            << QSize(488, 285) << true;
    QTest::newRow("TForm7") << static_cast<QWidget*>(Form7) << "БГК ЛАВИТ-760" << QSize(513, 325)
                            << true;
    QTest::newRow("TForm10") << static_cast<QWidget*>(Form10) << "Калибровка по газу"
                             << QSize(489, 298) << true;
}

void TestConnect::everyWindowExistsWithItsCaptionAndSize()
{
    QFETCH(QWidget*, window);
    QFETCH(QString, caption);
    QFETCH(QSize, clientSize);
    QFETCH(bool, fixedBorder);
    QVERIFY(window->isWindow());
    QCOMPARE(window->windowTitle(), caption);
    // The connection window may be widened for the search panel; its height
    // and its narrow width are the design.
    if (window == Form1)
        QCOMPARE(window->height(), clientSize.height());
    else
        QCOMPARE(window->size(), clientSize);
    // A fixed border shows as equal minimum and maximum sizes. Comparing the result with the flag
    // also catches a window that should be resizable but is not.
    QCOMPARE(window->minimumSize() == window->maximumSize(), fixedBorder);
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // The size must be set in pixels; a font given in points reports -1 here.
    QCOMPARE(window->font().pixelSize(), 11);
    // `QFontInfo` names the font actually used. The font object itself would repeat the requested
    // family even where that is not installed.
    QCOMPARE(QFontInfo(window->font()).family(), expectedFontFamily());
    // The other windows exist from the start but stay hidden until they are opened.
    QVERIFY(window == Form1 || !window->isVisible());
}

// The windows again, in a copy of this test that runs in a mount namespace
// where an empty folder hides Wine's fonts: they must fall back, not fail.
void TestConnect::windowFontWithoutTahoma()
{
    // The copy inherits this variable, so it can never start another copy of itself.
    if (qEnvironmentVariableIsSet(kTahomaHidden))
        QSKIP("this is the copy that runs without Tahoma");
    if (!QFile::exists(kTahomaFile))
        QSKIP("Tahoma is not installed: the windows above already show the fallback");
    // The folder is the source of the mount and is deleted when this object goes out of scope, so
    // it has to stay alive until the child has ended.
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kTahomaHidden), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The checks on the output below look for messages that `unshare` and `mount` print as errors,
    // so both channels have to arrive in one text.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // `unshare -rm` gives the child its own user and mount namespaces, so it may mount as root
    // there and the real font folder is untouched. The shell receives the empty folder as $0, the
    // font folder as $1, this program as $2 and the test function as $3. `exec` replaces the
    // shell, so the exit code seen here is that of the test.
    child.start(QStringLiteral("unshare"),
                {"-rm", "sh", "-c", "mount --bind \"$0\" \"$1\" && exec \"$2\" \"$3\"",
                 empty.path(), QFileInfo(kTahomaFile).absolutePath(),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("everyWindowExistsWithItsCaptionAndSize")});
    if (!child.waitForStarted())
        QSKIP("unshare cannot be run here");
    // The limit is five minutes, in milliseconds.
    QVERIFY(child.waitForFinished(300000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    // A system that forbids namespaces or mounts says so at the very start of the output, and the
    // test is skipped. A failure with different output comes from the test in the copy and has to
    // fail here as well.
    if (child.exitCode() != 0 && (output.startsWith(QStringLiteral("unshare:")) ||
                                  output.startsWith(QStringLiteral("mount:"))))
        QSKIP(qPrintable("this system does not let a test hide a file: " + output));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
    // Exit code 0 alone would not show that the windows were looked at, so the pass line of the
    // first row is required too.
    QVERIFY2(output.contains(QStringLiteral(
                 "PASS   : TestConnect::everyWindowExistsWithItsCaptionAndSize(TForm1)")),
             qPrintable(output));
}

void TestConnect::connectionWindowAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("place"); // labels: size of their text, width/height 0
    QTest::addColumn<QString>("text");
    // Object names are plain ASCII, but the texts are Cyrillic and must be decoded as UTF-8.
    // Positions count from the parent, not from the window.
    const auto row = [](const char* name, const char* parent, QRect place, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << place
                            << QString::fromUtf8(text);
    };
    row("GroupBox1", "TForm1", {8, 8, 265, 201}, "Настройки порта");
    row("Label1", "GroupBox1", {133, 35, 0, 0}, "Порт:");
    row("ComboBoxPort", "GroupBox1", {168, 32, 57, 22}, "Com4");
    row("Label2", "GroupBox1", {110, 75, 0, 0}, "Скорость:");
    row("ComboBoxspeed", "GroupBox1", {168, 72, 57, 22}, "19200");
    row("Label3", "GroupBox1", {115, 115, 0, 0}, "СтопБит:");
    row("ComboBoxbit", "GroupBox1", {168, 112, 57, 22}, "1");
    row("Label4", "GroupBox1", {110, 155, 0, 0}, "Четность:");
    row("ComboBoxPar", "GroupBox1", {168, 152, 57, 22}, "чет");
    row("Label5", "TForm1", {50, 227, 0, 0}, "Modbus адрес устройства:");
    row("EditMBA", "TForm1", {191, 224, 84, 21}, "1");
    row("Button1", "TForm1", {191, 251, 82, 25}, "Подключить");
    row("ButtonSearch", "TForm1", {191, 282, 82, 25}, "Поиск");
    // The progress panel lies over the port settings and the buttons, which is why it must be
    // hidden while nothing runs.
    row("GroupBox2", "TForm1", {6, 8, 267, 305}, "");
    row("Label6", "GroupBox2", {110, 200, 0, 0}, "Ждите...");
    row("ProgressBar1", "GroupBox2", {12, 252, 237, 32}, "");
    // It starts at x 279, just beyond the narrow width of 278, so it comes into view only when the
    // window is widened to 549.
    row("GroupBox3", "TForm1", {279, 14, 265, 293}, "");
}

void TestConnect::connectionWindowAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    // The window as a fresh start shows it: narrow, "Поиск".
    Form1->ButtonSearchClick();

    QWidget* widget = Form1->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(widget->pos(), place.topLeft());
    // A width of 0 in the table marks a label, whose size depends on the font and therefore can't
    // be given as a fixed number.
    if (place.width() > 0)
        QCOMPARE(widget->size(), place.size());
    else
        QCOMPARE(widget->size(), widget->sizeHint()); // a label as large as its text

    // Each kind of control keeps its text under another property. The progress bar matches none of
    // the branches, so only its place is checked.
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(box->title(), text);
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        QCOMPARE(combo->currentText(), text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(edit->text(), text);
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), text);

    // Inside the narrow client area only what belongs to the connection.
    const QRect inWindow(widget->mapTo(Form1, QPoint(0, 0)), widget->size());
    // Positions are converted to window coordinates first: the port list at 168 inside a box at 8
    // sits at 176. GroupBox3 is the one control expected outside the narrow area.
    QCOMPARE(Form1->rect().contains(inWindow), name != QStringLiteral("GroupBox3"));
    // Only the progress panel and what is inside it is hidden when idle.
    QCOMPARE(widget->isVisible(),
             name != QStringLiteral("GroupBox2") && parentName != QStringLiteral("GroupBox2"));
}

void TestConnect::connectionWindowListsAndOrder()
{
    for (const char* name : {"ComboBoxPort", "ComboBoxspeed", "ComboBoxbit", "ComboBoxPar"})
        QVERIFY2(!control<QComboBox>(name)->isEditable(), name); // pick from the list only
    const auto items = [this](const char* name) {
        QStringList list;
        auto* combo = control<QComboBox>(name);
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    };
    // The order of the entries matters as much as their texts, because the port settings checked
    // below carry the position in the list and not the text.
    QCOMPARE(items("ComboBoxPort"),
             (QStringList{"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8", "Com9"}));
    QCOMPARE(items("ComboBoxspeed"),
             (QStringList{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
    QCOMPARE(items("ComboBoxbit"), (QStringList{"1", "1,5", "2"}));
    QCOMPARE(items("ComboBoxPar"), (QStringList{"нет", "нечет", "чет"}));

    // The defaults are what Openport applies: Com4, 19200, one stop bit, even.
    const PortSettings settings = Form1->portSettings();
    // Positions count from 0: 3 is "Com4", 4 is "19200", 0 is one stop bit and 2 is "чет".
    // Inserting an entry would change the meaning of these numbers.
    QCOMPARE(settings.port, 3);
    QCOMPARE(settings.speed, 4);
    QCOMPARE(settings.stopBits, 0);
    QCOMPARE(settings.parity, 2);

    QCOMPARE(control<QLineEdit>("EditMBA")->maxLength(), 3);
    QCOMPARE(control<QProgressBar>("ProgressBar1")->minimum(), 0);
    QCOMPARE(Form1->pos(), QPoint(460, 300));

    // Tab goes through the settings, the address, then the two buttons.
    const QStringList expected{"ComboBoxPort", "ComboBoxspeed", "ComboBoxbit", "ComboBoxPar",
                               "EditMBA",      "Button1",       "ButtonSearch"};
    QWidget* w = control<QComboBox>("ComboBoxPort");
    QStringList order{w->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        w = w->nextInFocusChain();
        // The focus chain also contains labels, boxes and hidden controls that Tab skips, so they
        // are skipped here too. The chain is circular and holds controls that qualify, so the
        // inner loop comes to an end.
        while (!w->isVisible() || w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, expected);
}

void TestConnect::keyFilterOfEditMBA()
{
    auto* edit = control<QLineEdit>("EditMBA");
    edit->clear();
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    edit->setFocus();
    // Put on the clipboard so that a paste that gets through becomes visible: after "12" it would
    // make "129", and the "123" expected below could not come about.
    QApplication::clipboard()->setText(QStringLiteral("9"));
    // None of these may reach the field, neither letters nor the signs and blank that the
    // conversion itself would accept in front of a number.
    QTest::keyClicks(edit, QStringLiteral("a- +,x"));
    QCOMPARE(edit->text(), QString());
    QTest::keyClicks(edit, QStringLiteral("1b2"));
    QCOMPARE(edit->text(), QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); // no paste from the keyboard
    QTest::keyClicks(edit, QStringLiteral("34"));          // the fourth digit is refused
    QCOMPARE(edit->text(), QStringLiteral("123"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("12"));
    // The caret stands behind the 2 and moves between the two digits, so the next Backspace
    // removes the 1 and leaves "2".
    QTest::keyClick(edit, Qt::Key_Left); // caret keys still move
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("2"));
    QTest::keyClick(edit, Qt::Key_Tab); // and Tab still leaves the field
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>("Button1"));
    // None of these keys may have started an attempt.
    QVERIFY(fixture_.messages.isEmpty());
    QVERIFY(progress_.isEmpty());
}

void TestConnect::everyWayOfTypingIntoEditMBA_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");
    const auto row = [](const char* name, const char* initial, const QStringList& script,
                        const char* text, const QStringList& messages = {}) {
        QTest::newRow(name) << QString::fromUtf8(initial) << script << QString::fromUtf8(text)
                            << messages;
    };
    // The scripts are played by `playKeys`. Alt combinations, AltGr and composed text reach a
    // field by other routes than a plain key press, so each route gets rows of its own.
    row("Alt with letters", "", {"key:Alt+A", "key:Alt+B"}, "");
    row("Alt with minus", "", {"key:Alt+-"}, "");
    row("AltGr combination", "", {"altgr:€", "altgr:@"}, "");
    row("AltGr as Ctrl+Alt", "", {"ctrlalt:@", "ctrlalt:\\"}, "");
    row("dead acute and e", "", {"preedit:´", "ime:é"}, "");
    row("Compose, minus, minus, point", "", {"ime:—"}, "");
    // Composed text is filtered character by character: the digits of "1é2—" stay and the rest is
    // dropped, instead of refusing the whole text.
    row("digits among composed characters", "", {"ime:1é2—"}, "12");
    // "12" has room for one more digit, so the 3 is taken and the 4 is lost.
    row("composed digits respect the three places", "12", {"ime:34"}, "123");
    row("a letter keeps what was there", "12", {"key:Alt+A", "ime:é"}, "12");
    row("digits", "", {"type:1", "type:2"}, "12");
    row("digits after an Alt letter", "", {"key:Alt+A", "type:7"}, "7");
    row("Backspace", "123", {"key:Backspace"}, "12");
    // Two digits go while the key is held, so repeated key events must pass the filter as well.
    row("Backspace held down", "123", {"hold:Backspace:1"}, "1");
    row("Delete", "123", {"caret:0", "key:Delete"}, "23");
    row("Ctrl+V does not paste", "", {"clip:9", "key:Ctrl+V"}, "");
    // This paste is not filtered and leaves "4x" in the field. It is how text that does not
    // convert can get there, and why the address check must cope with it.
    row("Shift+Insert pastes", "", {"paste:4x"}, "4x");
    row("Enter still connects", "", {"type:248", "key:Return"}, "248",
        {"error:Неправильный Modbus адрес"});
    // The keypad key has a key code of its own in Qt, separate from Return, and must lead to the
    // same attempt. The field is empty, so the message asks for an address.
    row("keypad Enter still connects", "", {"key:Enter"}, "", {"error:Введите Modbus адрес"});
}

void TestConnect::everyWayOfTypingIntoEditMBA()
{
    QFETCH(QString, initial);
    QFETCH(QStringList, script);
    QFETCH(QString, text);
    QFETCH(QStringList, messages);
    auto* edit = control<QLineEdit>("EditMBA");
    // Setting the text from code does not go through the key filter, so a row can start from any
    // content.
    edit->setText(initial);
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    edit->setFocus();

    playKeys(edit, script);

    QCOMPARE(edit->text(), text);
    QCOMPARE(errors(), messages);
    // Even the rows that end with Enter are refused at the address check, before the progress bar
    // moves.
    QVERIFY(progress_.isEmpty());
}

void TestConnect::refusedAddress_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Each text runs once with either trigger, since the refusal has to look the same from both.
    for (Trigger trigger : {Trigger::Button, Trigger::Enter}) {
        const char* via = trigger == Trigger::Button ? "button" : "Enter";
        QTest::addRow("empty, %s", via) << trigger << QString() << "Введите Modbus адрес";
        QTest::addRow("0, %s", via) << trigger << "0"
                                    << "Неправильный Modbus адрес";
        QTest::addRow("248, %s", via) << trigger << "248"
                                      << "Неправильный Modbus адрес";
    }
}

void TestConnect::refusedAddress()
{
    QFETCH(Trigger, trigger);
    QFETCH(QString, text);
    QFETCH(QString, message);
    control<QLineEdit>("EditMBA")->setText(text);

    const int enterPassedOn = attempt(trigger);

    QCOMPARE(errors(), QStringList{"error:" + message});
    QVERIFY(progress_.isEmpty()); // the port was not touched
    QVERIFY(!portIsOpen());
    // `init()` left the search panel open, so the narrow width and the button text prove that an
    // attempt closes it even when the address is refused.
    QCOMPARE(Form1->width(), 278);
    QCOMPARE(control<QPushButton>("ButtonSearch")->text(), QStringLiteral("Поиск"));
    QVERIFY(Form1->isEnabled());
    // After a refusal the key goes on to the field; after a successful connection it does not.
    QCOMPARE(enterPassedOn, trigger == Trigger::Enter ? 1 : 0);
}

void TestConnect::unconvertibleAddressEndsTheHandler()
{
    control<QLineEdit>("EditMBA")->setText(QStringLiteral("1x")); // as pasted
    attempt(Trigger::Button);
    // The exception leaves the handler and is recorded as a conversion message, not as one of the
    // handler's own refusals. The checks below show that it escaped before the progress panel was
    // shown or the port touched, so nothing is left half done.
    QCOMPARE(errors(), QStringList{"conversion:'1x' is not a valid integer value"});
    QVERIFY(progress_.isEmpty());
    QVERIFY(!control<QGroupBox>("GroupBox2")->isVisible());
    QVERIFY(!portIsOpen());
    QVERIFY(Form1->isEnabled());

    // The program goes on: the next attempt runs.
    control<QLineEdit>("EditMBA")->setText(QStringLiteral("0"));
    attempt(Trigger::Enter);
    QCOMPARE(fixture_.messages.size(), 2);
    QCOMPARE(fixture_.messages.last(), QStringLiteral("error:Неправильный Modbus адрес"));
}

void TestConnect::portThatCannotBeOpened_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::newRow("button") << Trigger::Button;
    QTest::newRow("Enter") << Trigger::Enter;
}

void TestConnect::portThatCannotBeOpened()
{
    QFETCH(Trigger, trigger);
    // The variable tells which device stands behind "Com4", the entry selected by default. This
    // path does not exist, so opening it fails.
    qputenv("BGK_COM4", "/nonexistent/com4");
    for (int round = 0; round < 2; ++round) { // a second attempt is possible at once
        fixture_.clearMessages();
        progress_.clear();
        const int enterPassedOn = attempt(trigger);
        QCOMPARE(errors(), QStringList{"error:Не удалось открыть порт"});
        // A full attempt goes on to 3, 7 and 0. Here the bar stops at 2, and the next round still
        // records both values because going back from 2 to 1 is a change.
        QCOMPARE(progress_, (QList<int>{1, 2}));
        // The box appears while the attempt is still under way. The next checks show that the
        // panel is taken down only afterwards.
        QVERIFY(noted(0, "progressPanelShown").toBool()); // Openport's own message
        QVERIFY(!control<QGroupBox>("GroupBox2")->isVisible());
        QVERIFY(control<QPushButton>("ButtonSearch")->isVisible());
        QVERIFY(control<QLabel>("Label5")->isVisible());
        QVERIFY(Form1->isEnabled());
        QCOMPARE(enterPassedOn, trigger == Trigger::Enter ? 1 : 0);
    }
}

void TestConnect::connectsAndOpensTheModelPanel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("simAddress");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("request"); // the identification request on the line
    const auto row = [](const char* name, const char* model, const char* simAddress,
                        const char* text, Trigger trigger, const char* request) {
        QTest::newRow(name) << QString::fromLatin1(model) << QString::fromLatin1(simAddress)
                            << QString::fromLatin1(text) << trigger << QString::fromLatin1(request);
    };
    // The request is address, function 03, start register 0001, count 0006 and the Modbus checksum
    // with its low byte first. Address 247 is F7.
    row("740 at 1, button", "740", "1", "1", Trigger::Button, "01 03 00 01 00 06 94 08");
    row("760 at 1, Enter", "760", "1", "1", Trigger::Enter, "01 03 00 01 00 06 94 08");
    row("740 at 247, Enter", "740", "247", "247", Trigger::Enter, "F7 03 00 01 00 06 80 9E");
    row("760 at 247, button", "760", "247", "247", Trigger::Button, "F7 03 00 01 00 06 80 9E");
    // The field keeps "007" as typed; the address byte on the line shows the converted 07.
    row("007 is 7", "740", "7", "007", Trigger::Button, "07 03 00 01 00 06 94 6E");
}

void TestConnect::connectsAndOpensTheModelPanel()
{
    QFETCH(QString, model);
    QFETCH(QString, simAddress);
    QFETCH(QString, text);
    QFETCH(Trigger, trigger);
    QFETCH(QString, request);
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", model, "--address", simAddress}));
    control<QLineEdit>("EditMBA")->setText(text);
    QWidget* panel = model == QStringLiteral("740") ? static_cast<QWidget*>(Form2) : Form7;
    QWidget* other = panel == Form2 ? static_cast<QWidget*>(Form7) : Form2;

    const int enterPassedOn = attempt(trigger);

    QVERIFY2(fixture_.messages.isEmpty(), qPrintable(errors().join(u'\n')));
    // The whole course of an attempt; the final 0 puts the bar back for the next one.
    QCOMPARE(progress_, (QList<int>{1, 2, 3, 7, 0}));
    QVERIFY(panel->isVisible());
    QVERIFY(!other->isVisible());
    QVERIFY(!Form1->isEnabled());
    QVERIFY(portIsOpen()); // for the panel's own requests
    // Enter was consumed by the connection, so the field never saw it.
    QCOMPARE(enterPassedOn, 0);
    // Only the first request belongs to the attempt; the panel that opened has already sent its
    // own after it.
    QCOMPARE(sim.requests().value(0), request);
    QVERIFY(!control<QGroupBox>("GroupBox2")->isVisible());
    QVERIFY(control<QPushButton>("ButtonSearch")->isVisible());
    QVERIFY(control<QLabel>("Label5")->isVisible());
    QCOMPARE(Form1->width(), 278);
    QCOMPARE(control<QPushButton>("ButtonSearch")->text(), QStringLiteral("Поиск"));

    // Closing the panel gives the connection window back and frees the port.
    panel->close();
    QVERIFY(!panel->isVisible());
    QVERIFY(Form1->isEnabled());
    QVERIFY(!portIsOpen());
}

// "Com4" mapped to a serial device server in front of the simulator: the
// same attempt opens the 740 panel over the network.
void TestConnect::connectsThroughADeviceServer()
{
    SimProcess sim;
    // The simulator has to run first, because the server is started on its link path and
    // `BGK_COM4` can only then be given the server's address.
    QVERIFY(sim.start({"--model", "740", "--address", "1"}));
    Ser2net server;
    QVERIFY(server.start(sim.linkPath()));
    qputenv("BGK_COM4", server.raw().toLocal8Bit());
    control<QLineEdit>("EditMBA")->setText("1");
    attempt(Trigger::Button);
    QVERIFY2(fixture_.messages.isEmpty(), qPrintable(errors().join(u'\n')));
    QVERIFY(Form2->isVisible());
    QVERIFY(!Form1->isEnabled());
    QCOMPARE(sim.requests().value(0), QStringLiteral("01 03 00 01 00 06 94 08"));
    // The panel has read its configuration through the same connection.
    QVERIFY(sim.requests().size() >= 4);
    Form2->close();
    QVERIFY(Form1->isEnabled());
    QVERIFY(!portIsOpen());
}

void TestConnect::modelDecisionFromTheReply_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("panel"); // empty: no detector identified
    // Register 6 of a model 760 is its live concentration; 0x046A there
    // makes a reply with both model codes.
    QTest::newRow("both codes: the 740 test comes first")
        << QStringList{"--model", "760", "--set", "6=0x046A"} << Trigger::Button << "TForm2";
    QTest::newRow("760 code with 0x046B in register 6")
        << QStringList{"--model", "760", "--set", "6=0x046B"} << Trigger::Enter << "TForm7";
    QTest::newRow("register 1 is 0x0489")
        << QStringList{"--model", "760", "--set", "1=0x0489"} << Trigger::Button << "";
    QTest::newRow("no detector, button") << QStringList{"--silent"} << Trigger::Button << "";
    QTest::newRow("no detector, Enter") << QStringList{"--silent"} << Trigger::Enter << "";
    // The request goes to address 1, the one in the field, and a detector at address 2 does not
    // answer it.
    QTest::newRow("detector at another address")
        << QStringList{"--model", "740", "--address", "2"} << Trigger::Enter << "";
}

void TestConnect::modelDecisionFromTheReply()
{
    QFETCH(QStringList, simArgs);
    QFETCH(Trigger, trigger);
    QFETCH(QString, panel);
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, simArgs));

    const int enterPassedOn = attempt(trigger);

    // The bar runs through the same values with and without a detector, so this says only that the
    // attempt was completed. The panels and messages below tell the outcomes apart.
    QCOMPARE(progress_, (QList<int>{1, 2, 3, 7, 0}));
    // A failed identification is not repeated.
    QCOMPARE(identificationsIn(sim), 1);
    if (panel.isEmpty()) // nothing follows a failed identification
        QCOMPARE(sim.requests().size(), 1);
    QCOMPARE(Form2->isVisible(), panel == QStringLiteral("TForm2"));
    QCOMPARE(Form7->isVisible(), panel == QStringLiteral("TForm7"));
    // The connection window is disabled exactly when a panel has opened.
    QCOMPARE(Form1->isEnabled(), panel.isEmpty());
    if (panel.isEmpty()) {
        QCOMPARE(errors(), QStringList{"error:Не удалось подключиться. Проверьте настройки "
                                       "порта и Modbus Адрес"});
        // The window is restored before the message, the port closed after it.
        QCOMPARE(noted(0, "progress").toInt(), 0);
        QVERIFY(!noted(0, "progressPanelShown").toBool());
        // The message box comes up with the port still open, so the port stays taken until the
        // user closes the box.
        QVERIFY(noted(0, "portOpen").toBool());
        QVERIFY(!portIsOpen());
        QCOMPARE(enterPassedOn, trigger == Trigger::Enter ? 1 : 0);
    } else {
        QVERIFY2(fixture_.messages.isEmpty(), qPrintable(errors().join(u'\n')));
        QVERIFY(portIsOpen());
        QCOMPARE(enterPassedOn, 0);
    }
}

void TestConnect::noNestedAttemptWhileOneRuns()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "740"}));
    int panelShows = 0;
    // Counts how often the panel is shown. Returning false hands the events on, so the panel
    // behaves as usual.
    struct ShowCounter : QObject
    {
        int* count;
        explicit ShowCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                ++*count;
            return false;
        }
    } counter(&panelShows);
    Form2->installEventFilter(&counter);

    // The keyboard focus stays on the field under the progress panel; Enter
    // and a click arrive while the attempt lets messages through.
    auto* edit = control<QLineEdit>("EditMBA");
    auto* button = control<QPushButton>("Button1");
    bool delivered = false;
    // Called while the attempt waits for the reply, the moment at which a second attempt could be
    // started from inside the first.
    fixture_.duringExchange = [&] {
        delivered = control<QGroupBox>("GroupBox2")->isVisible();
        // Both are delivered straight to the controls, so the progress panel lying over them does
        // not stop them; the program itself has to refuse.
        QTest::keyClick(edit, Qt::Key_Return);
        button->click();
    };
    attempt(Trigger::Button);
    Form2->removeEventFilter(&counter);

    // Without this the test would also pass if the key and the click had never arrived during the
    // attempt.
    QVERIFY(delivered);
    QVERIFY2(fixture_.messages.isEmpty(), qPrintable(errors().join(u'\n')));
    QCOMPARE(progress_, (QList<int>{1, 2, 3, 7, 0}));
    // A nested attempt would show up as a second identification here or as a second showing of the
    // panel below.
    QCOMPARE(identificationsIn(sim), 1);
    QCOMPARE(panelShows, 1);
    QVERIFY(Form2->isVisible());
    QVERIFY(!Form1->isEnabled());
}

void TestConnect::disabledConnectionWindowCannotBeClosed()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "760", "--address", "12"}));
    control<QLineEdit>("EditMBA")->setText(QStringLiteral("12"));
    attempt(Trigger::Button);
    QVERIFY(Form7->isVisible());
    QVERIFY(!Form1->isEnabled());

    // With the panel open, a close request to the connection window (which
    // would end the program) is ignored.
    QVERIFY(!Form1->close());
    QVERIFY(Form1->isVisible());
    QVERIFY(Form7->isVisible());
    QVERIFY(portIsOpen());

    // A disabled panel cannot be closed either; enabled again, it can.
    Form7->setEnabled(false);
    QVERIFY(!Form7->close());
    QVERIFY(Form7->isVisible());
    // A refused close must not run the clean-up either: the connection window stays disabled as
    // long as the panel is open.
    QVERIFY(!Form1->isEnabled());
    Form7->setEnabled(true);
    QVERIFY(Form7->close());
    QVERIFY(Form1->isEnabled());
    QVERIFY(!portIsOpen());
}

// Replies that do not answer the identification request identify nothing,
// whatever model code they happen to carry.
void TestConnect::unfittingReplyGivesNoModel_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<Trigger>("trigger");
    QTest::newRow("740, corrupted checksum") << QStringList{"--bad-crc"} << Trigger::Button;
    QTest::newRow("760, corrupted checksum")
        << QStringList{"--model", "760", "--bad-crc"} << Trigger::Enter;
    QTest::newRow("740, one byte short") << QStringList{"--short", "1"} << Trigger::Button;
    QTest::newRow("740, two bytes short") << QStringList{"--short", "2"} << Trigger::Enter;
    QTest::newRow("760, one byte short")
        << QStringList{"--model", "760", "--short", "1"} << Trigger::Button;
    // The reply itself is correct but comes after the program has stopped waiting for it, so it
    // counts as no answer.
    QTest::newRow("740, 600 ms late") << QStringList{"--late", "600"} << Trigger::Button;
}

void TestConnect::unfittingReplyGivesNoModel()
{
    QFETCH(QStringList, simArgs);
    QFETCH(Trigger, trigger);
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, simArgs));

    const int enterPassedOn = attempt(trigger);

    QCOMPARE(errors(), QStringList{kNoModel});
    QCOMPARE(progress_, (QList<int>{1, 2, 3, 7, 0}));
    QVERIFY(!Form2->isVisible());
    QVERIFY(!Form7->isVisible());
    QVERIFY(Form1->isEnabled());
    QVERIFY(!portIsOpen());
    QCOMPARE(enterPassedOn, trigger == Trigger::Enter ? 1 : 0);
    // An unusable reply does not make the program ask again.
    QCOMPARE(sim.requests().size(), 1);
    // The wait is needed because a late reply may be logged after the attempt has ended. The check
    // separates these rows from a simulator that stayed silent.
    QTRY_VERIFY(sim.log().contains(QStringLiteral("-> "))); // it did answer, unusably
}

void TestConnect::unfittingReplyFromAPeer_data()
{
    QTest::addColumn<QByteArray>("reply");
    // Each of these carries the model 740 code 04 6A in bytes 13 and 14.
    QTest::newRow("from address 2") << QByteArray::fromHex("02030c00000000000000001234046a1628");
    QTest::newRow("function 04") << QByteArray::fromHex("01040c00000000000000001234046a53ee");
    // Six registers take twelve bytes, so a count of 0A does not fit the request.
    QTest::newRow("byte count 10") << QByteArray::fromHex("01030a00000000000000001234046a5cef");
    QTest::newRow("17 random bytes") << QByteArray::fromHex("5a17c300010203040506070809046a1122");
    // An exception reply repeats the function with its top bit set, so 03 becomes 83, and is only
    // five bytes long.
    QTest::newRow("exception reply") << QByteArray::fromHex("018302c0f1");
}

void TestConnect::unfittingReplyFromAPeer()
{
    QFETCH(QByteArray, reply);
    PtyPeer peer;
    QVERIFY(peer.isOpen());
    // A scripted peer takes the simulator's place here, since it can send any bytes, including
    // replies that no detector would give.
    qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
    peer.script({{reply, 0}});

    attempt(Trigger::Button);

    QCOMPARE(errors(), QStringList{kNoModel});
    QVERIFY(!Form2->isVisible());
    QVERIFY(Form1->isEnabled());
    QVERIFY(!portIsOpen());
    QCOMPARE(peer.requests(), QList<QByteArray>{QByteArray::fromHex("0103000100069408")});
}

// The line goes away after the request went out: the attempt says so once
// and ends with the port closed; the next attempt tries the port anew.
void TestConnect::lineGoneDuringTheAttempt()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "740"}));
    bool stopped = false;
    // The fixture's own hook is kept and called from the replacement, so whatever it does during
    // an exchange goes on.
    const auto recorder = seams::hooks().processMessages;
    seams::hooks().processMessages = [&] {
        // The line is cut only once the simulator has logged the request. Sending has then
        // succeeded, and the failure falls into the wait for the reply. `stopped` makes this
        // happen once, although the hook is called many times.
        if (!stopped && portIsOpen() && sim.log().contains(QStringLiteral("<- 01 03 00 01"))) {
            stopped = true;
            sim.stop();
        }
        recorder();
    };

    attempt(Trigger::Button);
    // The replacement refers to local variables, so it must be gone before the function returns.
    // It is removed before the first check, because a failing check returns at once.
    seams::hooks().processMessages = recorder;

    QVERIFY(stopped);
    QCOMPARE(errors(), QStringList{"error:Нет ответа, not  Readfile "});
    QCOMPARE(ExitProcedure, true);
    // The attempt breaks off at 3 and never reaches the steps that follow the reply.
    QCOMPARE(progress_, (QList<int>{1, 2, 3}));
    QVERIFY(!portIsOpen());
    QVERIFY(!Form2->isVisible());
    QVERIFY(Form1->isEnabled());
    QVERIFY(!control<QGroupBox>("GroupBox2")->isVisible());
    QVERIFY(control<QPushButton>("ButtonSearch")->isVisible());

    fixture_.clearMessages();
    progress_.clear();
    attempt(Trigger::Enter);
    // The device disappeared with the simulator, so this attempt fails one step earlier, at
    // opening. The different message shows that the port was really tried again.
    QCOMPARE(errors(), QStringList{"error:Не удалось открыть порт"});
    QCOMPARE(progress_, (QList<int>{1, 2}));
}

// Under an open panel the detector's line goes away: the next exchange
// reports it and finds no port from then on, instead of reading zeros.
void TestConnect::lineGoneUnderTheOpenPanel()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "740"}));
    attempt(Trigger::Button);
    QVERIFY(Form2->isVisible());
    QVERIFY2(fixture_.messages.isEmpty(), qPrintable(errors().join(u'\n')));

    sim.stop();
    // True means failure here. This first call still has an open port, notices that the line is
    // gone and closes it.
    QCOMPARE(readRegisters(1, 0, 1), true);
    QCOMPARE(errors(), QStringList{"error:Нет ответа, not  Readfile "});
    QVERIFY(!portIsOpen());
    // The second call fails for another reason: there is no port any more. It adds a message of
    // its own, which makes two in all.
    QCOMPARE(readRegisters(1, 0, 1), true);
    QCOMPARE(fixture_.messages.size(), 2);
}

// The windows need a full `QApplication`, unlike tests that use the seams without any widgets.
QTEST_MAIN(TestConnect)
#include "tst_connect.moc"

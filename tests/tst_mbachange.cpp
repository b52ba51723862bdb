// The interface settings dialog: its key filter, refusals and interface word as plain decisions,
// its controls as designed, and saves end to end through the connection window and a model panel,
// against the detector simulator and against a scripted line on a pseudo-terminal.
#include "connect.h"
#include "convert.h"
#include "func.h"
#include "mainmenu.h"
#include "mainmenu760l.h"
#include "marking.h"
#include "mbachange.h"
#include "panelfixture.h"
#include "ptypeer.h"
#include "seams.h"
#include "simprocess.h"
#include "startup.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// QByteArray::fromHex skips characters that are no hex digits, so a blank may set a checksum
// apart: "0106000001 5489A5" gives the 8 bytes 01 06 00 00 01 54 89 A5.
QByteArray bytes(const char* hex) { return QByteArray::fromHex(hex); }

// A colour a person calls yellow: strong red and green, little blue.
bool yellowish(const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() < 120; }

// How many pixels of a control, as it is painted now, are yellow.
int yellowPixels(QWidget* control)
{
    // grab() renders the widget with its present style and palette and gives device pixels: on a
    // display scaled by 2, a control of 111 x 21 comes out as 222 x 42. A count is therefore only
    // comparable with a size taken from grab() as well, not with widget->size().
    const QImage image = control->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += yellowish(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

} // namespace

// Drives the program's shared windows: Form1 the connection window, Form2 and Form7 the panels of
// the 740 and 760 models, Form5 the dialog. Qt Test runs init() before each data row, and the
// tests lean on that reset, since addresses, selections, change flags and collected messages
// outlive a test function. The usual path is connectWindow(), openDialog(), typeAddress() or
// pick(), then a click on Button1. After that the requests on the line, the messages, the visible
// windows and Form1's settings are compared.
class TestMbaChange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once for each
    // row built there. Renaming one of a pair without the other leaves the test without its
    // columns.
    void keyFilter_data();
    void keyFilter();
    void interfaceWord_data();
    void interfaceWord();
    void refusals_data();
    void refusals();
    void pastedTextIsAConversionError();

    void dialogAsDesigned_data();
    void dialogAsDesigned();
    void listsAndTabOrder();
    void typingIntoTheAddressField();
    void opensWithTheConnectionSettings_data();
    void opensWithTheConnectionSettings();
    void onlyTheUsersChangesCount_data();
    void onlyTheUsersChangesCount();
    void changedControlsArePaintedYellow_data();
    void changedControlsArePaintedYellow();

    void saveChangesTheDetector_data();
    void saveChangesTheDetector();
    void addressCheckOfTheSave_data();
    void addressCheckOfTheSave();
    void pastedAddressSendsNothing();
    void nothingChangedSendsNothing();
    void failedSave_data();
    void failedSave();
    void echoDecidesTheSave_data();
    void echoDecidesTheSave();
    void closeBoxSendsNothing_data();
    void closeBoxSendsNothing();
    void noSpeedOrParityToSend_data();
    void noSpeedOrParityToSend();
    void secondClickWhileSavingDoesNothing();
    void closingEnablesBothPanels();

private:
    // Connects through the connection window to the detector on the line the environment names
    // for Com4; returns the panel that opened, or null.
    FormWindow* connectWindow(const QString& address);
    // The panel's "Изменить": the dialog opens and the panel waits for it.
    void openDialog(FormWindow* panel);
    void typeAddress(const QString& text);
    // The user picks entry `item` of a list with the keyboard.
    void pick(const char* comboName, int item);
    // The messages shown since the last clearing, in order, with their kind in front: "info:",
    // "error:" or "conversion:". The kind is part of the comparisons, so an error shown as a mere
    // information fails them.
    QStringList texts() const { return fixture_.messages; }
    // Whether `what` ("dialogOpen", "panelOpen") was open when message `index` was shown.
    bool noted(int index, const char* what) const
    {
        // value() gives an empty map for an index beyond the end, and an unknown key gives false.
        // A message that never came or a misspelt key thus fails a check instead of crashing the
        // run.
        return fixture_.notes.value(index).value(QString::fromLatin1(what)).toBool();
    }
    // Sends a command to the simulator's control pipe and waits until it took it.
    bool control(SimProcess& sim, const QString& command);

    template <typename T> T* dialogControl(const char* name) const
    {
        // Searches the shared Form5, not a TForm5 made inside a test. Callers use the pointer
        // unchecked, and QVERIFY cannot stand in a function that returns a value, so a wrong name
        // or type ends the whole run with qFatal.
        T* widget = Form5->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no control %s", name);
        return widget;
    }

    // Each message notes whether the dialog and a panel were open.
    PanelFixture fixture_;
    // Holds the simulator's control pipe for failedSave(). The directory goes with the test
    // object, after the last test has run.
    QTemporaryDir controlDir_;
};

// Lets the enum serve as a column type in refusals_data() and be fetched again with QFETCH. It has
// to stand at global scope, ahead of those uses.
Q_DECLARE_METATYPE(SaveRefusal)

void TestMbaChange::initTestCase()
{
    fixture_.setUp();
    fixture_.configWaitsSleep = true;
    // The windows are sampled at the moment of the message, because after a save they are closed
    // and the order could no longer be told. The keys are the strings that noted() looks up.
    fixture_.noteWithMessage = [] {
        return QVariantMap{{"dialogOpen", Form5->isVisible()},
                           {"panelOpen", Form2->isVisible() || Form7->isVisible()}};
    };
    // A failure here in initTestCase() keeps all the test functions from running.
    QVERIFY(controlDir_.isValid());
}

void TestMbaChange::cleanupTestCase() { fixture_.tearDown(); }

void TestMbaChange::init()
{
    // The idle connection window with its defaults, whatever a failed check left open.
    fixture_.reset();
}

// Speed and parity come from what Form1 holds at the time, so a test that needs others than the
// defaults sets them before calling this. The outcome is judged by which panel is visible as soon
// as the handler returns. If no panel opened, the result is null, and callers check it before
// going on.
FormWindow* TestMbaChange::connectWindow(const QString& address)
{
    Form1->setAddressText(address);
    Form1->Button1Click();
    if (Form2->isVisible())
        return Form2;
    if (Form7->isVisible())
        return Form7;
    return nullptr;
}

// A failed QVERIFY in here leaves only this helper; the test is marked as failed, but its
// remaining lines still run.
void TestMbaChange::openDialog(FormWindow* panel)
{
    auto* change = panel->findChild<QPushButton*>(QStringLiteral("ButtonChangeMBA"));
    if (change != nullptr) {
        QTest::mouseClick(change, Qt::LeftButton);
    } else {
        // For a panel without the button, the two effects its click must have are produced by
        // hand: the dialog is shown and the panel disabled. The checks below hold for both ways.
        Form5->show();
        panel->setEnabled(false);
    }
    QVERIFY(Form5->isVisible());
    QVERIFY(!panel->isEnabled());
    // setFocus() only gives a control the keyboard focus once its window is active, and
    // typeAddress() and pick() build on that.
    Form5->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form5));
}

// Replaces the address by key presses, so the text passes the key filter and counts as the user's
// change even when it ends up the same: "1" cleared and typed again as "1" is a change. An empty
// text just leaves the field empty.
void TestMbaChange::typeAddress(const QString& text)
{
    auto* edit = dialogControl<QLineEdit>("EditMBAChange");
    edit->setFocus();
    // Puts the cursor behind the last character without selecting anything. Three Backspaces then
    // empty the field whatever it held, as it takes at most 3 characters; for "12" the third has
    // no effect.
    edit->end(false);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void TestMbaChange::pick(const char* comboName, int item)
{
    // Keys are used instead of setCurrentIndex() because a combo box reports only a user's choice
    // as activated, and the dialog counts only those.
    auto* combo = dialogControl<QComboBox>(comboName);
    combo->setFocus();
    // Home goes to entry 0 from any start, also from no selection, and each Down moves on by one.
    // Picking the entry already selected therefore still passes through others: from 2 to 2 runs
    // 2, 0, 1, 2 and counts as a change. Only picking 0 while 0 is selected moves nothing.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < item; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentIndex(), item);
}

bool TestMbaChange::control(SimProcess& sim, const QString& command)
{
    return sim.control(command);
}

void TestMbaChange::keyFilter_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<bool>("passes");
    for (char digit = '0'; digit <= '9'; ++digit)
        QTest::addRow("digit %c", digit) << QChar(digit) << true;
    // Backspace arrives as character 8 and has to pass, or the field could not be corrected. The
    // other control characters are held back, among them 22, which Ctrl+V produces.
    QTest::newRow("Backspace") << QChar(8) << true;
    QTest::newRow("Enter") << QChar(13) << false;
    QTest::newRow("Tab") << QChar(9) << false;
    QTest::newRow("Escape") << QChar(27) << false;
    QTest::newRow("Ctrl+V") << QChar(22) << false;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("Cyrillic letter") << QChar(u'ж') << false;
    QTest::newRow("minus") << QChar(u'-') << false;
    QTest::newRow("blank") << QChar(u' ') << false;
    QTest::newRow("point") << QChar(u'.') << false;
    // QChar::isDigit() would accept this one, and isNumber() the superscript two as well. Both
    // rows hold the filter to the plain range '0' to '9'.
    QTest::newRow("Arabic-Indic digit") << QChar(0x0661) << false;
    QTest::newRow("superscript two") << QChar(0x00B2) << false;
}

void TestMbaChange::keyFilter()
{
    QFETCH(QChar, key);
    QFETCH(bool, passes);
    QCOMPARE(mbaChangeKeyPasses(key), passes);
}

// The high byte of the word is the address. In the low byte the upper four bits are the parity
// item plus 4, the lower four the speed item plus 1. For 12, item 0, item 0 that is 12 * 256 + 4 *
// 16 + 1 = 3137, or 0x0C41.
void TestMbaChange::interfaceWord_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("speedItem");
    QTest::addColumn<int>("parityItem");
    QTest::addColumn<int>("word");
    QTest::newRow("1, 9600, не четн") << 1 << 3 << 1 << 0x0154;
    QTest::newRow("1, 9600, четн") << 1 << 3 << 2 << 0x0164;
    QTest::newRow("5, 19200, четн") << 5 << 4 << 2 << 0x0565;
    QTest::newRow("12, 1200, нет") << 12 << 0 << 0 << 0x0C41;
    // The largest address sets the top bit of the word. The result must come out as a positive
    // number, since a negative 16-bit value would not equal 0xF747.
    QTest::newRow("247, 57600, нет") << 247 << 6 << 0 << 0xF747;
    // The same settings appear again in echoDecidesTheSave_data(), where this word gives a request
    // whose checksum is zero.
    QTest::newRow("224, 1200, четн") << 224 << 0 << 2 << 0xE061;
    QTest::newRow("100, 38400, не четн") << 100 << 5 << 1 << 0x6456;
}

void TestMbaChange::interfaceWord()
{
    QFETCH(int, address);
    QFETCH(int, speedItem);
    QFETCH(int, parityItem);
    QFETCH(int, word);
    QCOMPARE(int(newInterfaceWord(address, speedItem, parityItem)), word);
}

// The rows fix the order of the decisions as well as their results: the address is judged first,
// then whether anything changed, then the speed, then the parity. Where several things are wrong,
// only the first is reported.
void TestMbaChange::refusals_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("speedItem");
    QTest::addColumn<int>("parityItem");
    QTest::addColumn<SaveRefusal>("refusal");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("information");
    const QString bad = QStringLiteral("Неправильно введен Modbus адрес");
    QTest::newRow("empty") << "" << true << 4 << 2 << SaveRefusal::EmptyAddress
                           << "Введите Modbus адрес" << true;
    // An empty or bad address is refused even when nothing was changed, so this test has to come
    // before the one for changes.
    QTest::newRow("empty, nothing changed")
        << "" << false << 4 << 2 << SaveRefusal::EmptyAddress << "Введите Modbus адрес" << true;
    QTest::newRow("0") << "0" << true << 4 << 2 << SaveRefusal::BadAddress << bad << false;
    QTest::newRow("000") << "000" << true << 4 << 2 << SaveRefusal::BadAddress << bad << false;
    QTest::newRow("248") << "248" << true << 4 << 2 << SaveRefusal::BadAddress << bad << false;
    QTest::newRow("248, nothing changed")
        << "248" << false << 4 << 2 << SaveRefusal::BadAddress << bad << false;
    QTest::newRow("1") << "1" << true << 4 << 2 << SaveRefusal::None << "" << false;
    QTest::newRow("247") << "247" << true << 0 << 0 << SaveRefusal::None << "" << false;
    // Leading zeros are allowed, as the text is judged by its number: "057" is 57, within 1 to
    // 247, while "000" above is 0 and refused.
    QTest::newRow("057") << "057" << true << 6 << 1 << SaveRefusal::None << "" << false;
    QTest::newRow("nothing changed")
        << "12" << false << 4 << 2 << SaveRefusal::NothingChanged << "" << false;
    // With nothing changed there is nothing to send, so the missing speed does not matter and no
    // message is due.
    QTest::newRow("nothing changed, no speed")
        << "12" << false << -1 << 2 << SaveRefusal::NothingChanged << "" << false;
    QTest::newRow("no speed") << "12" << true << -1 << 2 << SaveRefusal::NoSpeed
                              << "Выберите скорость" << false;
    // Item 7 exists in the connection window but not in the dialog, whose last entry is item 6,
    // 57600. It counts as no speed chosen.
    QTest::newRow("speed item of 115200")
        << "12" << true << 7 << 2 << SaveRefusal::NoSpeed << "Выберите скорость" << false;
    QTest::newRow("no parity") << "12" << true << 4 << -1 << SaveRefusal::NoParity
                               << "Выберите паритет" << false;
    QTest::newRow("neither: the speed first")
        << "12" << true << -1 << -1 << SaveRefusal::NoSpeed << "Выберите скорость" << false;
    QTest::newRow("bad address before no speed")
        << "0" << true << -1 << -1 << SaveRefusal::BadAddress << bad << false;
}

void TestMbaChange::refusals()
{
    QFETCH(QString, address);
    QFETCH(bool, changed);
    QFETCH(int, speedItem);
    QFETCH(int, parityItem);
    QFETCH(SaveRefusal, refusal);
    QFETCH(QString, message);
    QFETCH(bool, information);
    // The reason is decided first, and the text and the kind of message are both derived from it.
    // In these rows only the empty address is an information; the reasons without a text are not
    // shown at all.
    QCOMPARE(saveRefusal(address, changed, speedItem, parityItem), refusal);
    QCOMPARE(refusalMessage(refusal), message);
    QCOMPARE(refusalIsInformation(refusal), information);
}

// The key filter sees only keys, so other characters can still get into the field by pasting. The
// remaining arguments are good ones, which leaves the text as the sole cause of the exception. A
// blank is not taken for an empty field: it fails to convert.
void TestMbaChange::pastedTextIsAConversionError()
{
    for (const char* text : {"1x", "abc", " ", "-"})
        QVERIFY_THROWS_EXCEPTION(ConversionError,
                                 saveRefusal(QString::fromLatin1(text), true, 4, 2));
}

void TestMbaChange::dialogAsDesigned_data()
{
    QTest::addColumn<QString>("name");
    // Given as x, y, width and height. A width of 0 tells dialogAsDesigned() to compare with the
    // size hint, because the size of a text depends on the fonts of the machine.
    QTest::addColumn<QRect>("place"); // labels: as large as their text, size left 0
    QTest::addColumn<QString>("text");
    // Goes through UTF-8 for the Cyrillic captions. For the two combo boxes the text is not
    // compared; their rows check that nothing is selected.
    const auto row = [](const char* name, QRect place, const char* text) {
        QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf8(text);
    };
    row("Label1", {128, 26, 0, 0}, "Modbus адрес:");
    row("EditMBAChange", {112, 45, 111, 21}, "");
    row("Label2", {136, 90, 0, 0}, "Скорость:");
    row("ComboBox1", {112, 109, 111, 22}, "");
    row("Label3", {141, 144, 0, 0}, "Паритет:");
    row("ComboBox2", {112, 163, 111, 22}, "");
    row("Button1", {120, 210, 103, 33}, "Сохранить");
}

void TestMbaChange::dialogAsDesigned()
{
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    // A dialog as start-up creates it, before its first showing.
    TForm5 fresh;
    QCOMPARE(fresh.windowTitle(), QStringLiteral("Изменение Modbus адреса и скорости"));
    QCOMPARE(fresh.size(), QSize(337, 265));
    // A window of fixed size would have equal minimum and maximum sizes.
    QVERIFY(fresh.minimumSize() != fresh.maximumSize()); // the sizeable border
    QVERIFY(!(fresh.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(fresh.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(fresh.font().pixelSize(), 11);
    QCOMPARE(fresh.font().family(), designFontFamily());

    QWidget* widget = fresh.findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    // Positions are relative to the parent, so the designed coordinates only mean something if the
    // control sits directly in the dialog.
    QCOMPARE(widget->parentWidget(), &fresh);
    QCOMPARE(widget->pos(), place.topLeft());
    if (place.width() > 0)
        QCOMPARE(widget->size(), place.size());
    else
        QCOMPARE(widget->size(), widget->sizeHint());
    // The type of the control found decides which property stands for its text, so one table
    // serves all four kinds.
    if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        QCOMPARE(combo->currentIndex(), -1); // no selection at design
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(edit->text(), text);
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), text);
}

// The order of the entries is part of the contract: tests and program hand around item numbers,
// not texts. 9600 is item 3 and 19200 item 4, the same numbers as in the connection window, and
// the interface word is computed from them.
void TestMbaChange::listsAndTabOrder()
{
    TForm5 fresh;
    const auto items = [&fresh](const char* name) {
        auto* combo = fresh.findChild<QComboBox*>(QString::fromLatin1(name));
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return std::make_pair(list, combo->isEditable());
    };
    QCOMPARE(items("ComboBox1"),
             std::make_pair(QStringList{"1200", "2400", "4800", "9600", "19200", "38400", "57600"},
                            false));
    QCOMPARE(items("ComboBox2"), std::make_pair(QStringList{"нет", "не четн", "четн"}, false));
    // Three characters are enough for the highest address, 247.
    QCOMPARE(fresh.findChild<QLineEdit*>(QStringLiteral("EditMBAChange"))->maxLength(), 3);

    const QStringList expected{"EditMBAChange", "Button1", "ComboBox1", "ComboBox2"};
    // Tab order is read from the focus chain, beginning at the address field. The chain also
    // contains widgets that take no focus, such as the labels, and those are skipped. The save
    // button comes before the two lists.
    QWidget* w = fresh.findChild<QLineEdit*>(QStringLiteral("EditMBAChange"));
    QStringList order{w->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, expected);
}

void TestMbaChange::typingIntoTheAddressField()
{
    Form5->show();
    Form5->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form5));
    auto* edit = dialogControl<QLineEdit>("EditMBAChange");
    // The address the reset connection window holds, taken over when the dialog was shown.
    QCOMPARE(edit->text(), QStringLiteral("1"));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString());
    // Of these seven characters only 1 and 2 get through, in the order typed.
    QTest::keyClicks(edit, QStringLiteral("a-1 x2,"));
    QCOMPARE(edit->text(), QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_Return); // discarded: it saves nothing
    QTest::keyClick(edit, Qt::Key_B, Qt::AltModifier);
    QTest::keyClicks(edit, QStringLiteral("34")); // a fourth digit does not fit
    QCOMPARE(edit->text(), QStringLiteral("123"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("12"));
    // Neither Return nor Alt+B may start a save: either would have shown a message or closed the
    // dialog.
    QVERIFY(fixture_.messages.isEmpty());
    QVERIFY(Form5->isVisible());
    QVERIFY(MBAChange::MBACh);
}

void TestMbaChange::opensWithTheConnectionSettings_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("speedItem");
    QTest::addColumn<int>("parityItem");
    QTest::addColumn<QString>("speedShown"); // empty: no selection
    QTest::addColumn<QString>("parityShown");
    QTest::newRow("defaults") << "1" << 4 << 2 << "19200"
                              << "четн";
    QTest::newRow("1200, нет") << "247" << 0 << 0 << "1200"
                               << "нет";
    QTest::newRow("57600, не четн") << "12" << 6 << 1 << "57600"
                                    << "не четн";
    // "007" must appear just as it stands in the connection window, without being turned into "7".
    // Speed item 7 has no counterpart in the list, so the list shows no selection instead of a
    // neighbouring speed.
    QTest::newRow("115200 has no entry") << "007" << 7 << 2 << ""
                                         << "четн";
}

void TestMbaChange::opensWithTheConnectionSettings()
{
    QFETCH(QString, address);
    QFETCH(int, speedItem);
    QFETCH(int, parityItem);
    QFETCH(QString, speedShown);
    QFETCH(QString, parityShown);
    auto* edit = dialogControl<QLineEdit>("EditMBAChange");
    auto* speed = dialogControl<QComboBox>("ComboBox1");
    auto* parity = dialogControl<QComboBox>("ComboBox2");
    auto* save = dialogControl<QPushButton>("Button1");

    // An earlier opening left every control changed.
    Form5->show();
    Form5->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form5));
    // These values differ from the defaults and from what the second opening must show, so that
    // anything left over from this first opening is caught below.
    typeAddress(QStringLiteral("99"));
    pick("ComboBox1", 2);
    pick("ComboBox2", 0);
    QVERIFY(hasChangeMark(edit) && hasChangeMark(speed) && hasChangeMark(parity));
    QVERIFY(save->isEnabled());
    Form5->close();

    // Set while the dialog is closed: the dialog has to read the connection window at its next
    // showing, not keep what it read before.
    Form1->setAddressText(address);
    Form1->setSpeedItem(speedItem);
    Form1->setParityItem(parityItem);
    Form5->show();

    QCOMPARE(edit->text(), address);
    QCOMPARE(speed->currentText(), speedShown);
    QCOMPARE(speed->currentIndex(), speedShown.isEmpty() ? -1 : speedItem);
    QCOMPARE(parity->currentText(), parityShown);
    QVERIFY(!save->isEnabled());
    // The casts give the list one element type, without which the loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(speed),
                       static_cast<QWidget*>(parity)}) {
        QVERIFY2(!hasChangeMark(w), qPrintable(w->objectName()));
        // The mark is checked twice, as the state hasChangeMark() reports and as pixels, since a
        // cleared mark could still leave the old colour painted.
        QCOMPARE(yellowPixels(w), 0);
    }
    // The flags are shared by all openings. One left set would make the next save announce a
    // change the user never made.
    QVERIFY(!MBAChange::MBACh);
    QVERIFY(!MBAChange::SpeedCh);
    QVERIFY(!MBAChange::ParCh);
    QVERIFY(fixture_.messages.isEmpty());
}

void TestMbaChange::onlyTheUsersChangesCount_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("address") << "EditMBAChange";
    QTest::newRow("speed") << "ComboBox1";
    QTest::newRow("parity") << "ComboBox2";
}

void TestMbaChange::onlyTheUsersChangesCount()
{
    QFETCH(QString, control);
    Form5->show();
    Form5->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form5));
    auto* speed = dialogControl<QComboBox>("ComboBox1");
    auto* parity = dialogControl<QComboBox>("ComboBox2");

    // Selections made by code are no change.
    speed->setCurrentIndex(1);
    parity->setCurrentIndex(0);
    QVERIFY(!MBAChange::SpeedCh);
    QVERIFY(!MBAChange::ParCh);
    QVERIFY(!dialogControl<QPushButton>("Button1")->isEnabled());

    // The user's change, even back to the value the dialog opened with.
    if (control == QStringLiteral("EditMBAChange")) {
        typeAddress(QStringLiteral("1"));
        QCOMPARE(dialogControl<QLineEdit>("EditMBAChange")->text(), QStringLiteral("1"));
    } else if (control == QStringLiteral("ComboBox1")) {
        // Items 4 and 2 are the defaults the dialog opened with. The user's choice counts as a
        // change by having been made, not by comparison with the opening value.
        pick("ComboBox1", 4);
    } else {
        pick("ComboBox2", 2);
    }
    // Exactly one flag may be set, the one of the control that was used; the other two must stay
    // clear.
    QCOMPARE(MBAChange::MBACh, control == QStringLiteral("EditMBAChange"));
    QCOMPARE(MBAChange::SpeedCh, control == QStringLiteral("ComboBox1"));
    QCOMPARE(MBAChange::ParCh, control == QStringLiteral("ComboBox2"));
    QVERIFY(dialogControl<QPushButton>("Button1")->isEnabled());
    for (const char* name : {"EditMBAChange", "ComboBox1", "ComboBox2"})
        QCOMPARE(hasChangeMark(dialogControl<QWidget>(name)), control == QLatin1String(name));
}

// The same three controls are used, so the rows are shared; the column name "control" has to fit
// both tests.
void TestMbaChange::changedControlsArePaintedYellow_data() { onlyTheUsersChangesCount_data(); }

void TestMbaChange::changedControlsArePaintedYellow()
{
    QFETCH(QString, control);
    Form5->show();
    Form5->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form5));
    QWidget* widget = dialogControl<QWidget>(control.toLatin1().constData());
    // Shows that the yellow counted later comes from the change and not from the style or the
    // focus.
    QCOMPARE(yellowPixels(widget), 0);
    if (control == QStringLiteral("EditMBAChange"))
        typeAddress(QStringLiteral("5"));
    else
        pick(control.toLatin1().constData(), 1);
    // Most of the control's face, not a thin line of it.
    const QSize size = widget->grab().size();
    // A control of 111 x 21 pixels has 2331, so more than 777 must be yellow. A frame or an
    // underline in yellow would stay below that, while text, arrow and shading still have room.
    QVERIFY2(yellowPixels(widget) > size.width() * size.height() / 3,
             qPrintable(QString::number(yellowPixels(widget))));
}

void TestMbaChange::saveChangesTheDetector_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("simAddress");
    QTest::addColumn<int>("speedItem");  // of the connection window
    QTest::addColumn<int>("parityItem"); // of the connection window
    QTest::addColumn<QString>("typed");  // empty: the address is not touched
    QTest::addColumn<int>("pickSpeed");  // -1: not picked
    QTest::addColumn<int>("pickParity");
    // A Modbus write of one register: address, function 06, register 0000, the interface word,
    // then the checksum with its low byte first. The address is the one the detector has now, as
    // it does not know the new one yet: "01 06 00 00 0C 41 4C FA" tells detector 1 to become 12.
    QTest::addColumn<QString>("request");
    QTest::addColumn<QStringList>("infos");
    QTest::addColumn<int>("newAddress");
    QTest::addColumn<int>("newSpeedItem");
    QTest::addColumn<int>("newParityItem");
    for (const char* model : {"740", "760"}) {
        QTest::addRow("%s: 1, не четн, 9600", model)
            << model << 1 << 3 << 2 << "" << 3 << 1 << "01 06 00 00 01 54 89 A5"
            << QStringList{"Скорость изменена успешно =9600", "Паритет изменен успешно =не четн"}
            << 1 << 3 << 1;
        QTest::addRow("%s: address 1 to 12", model)
            << model << 1 << 4 << 2 << "12" << 0 << 0 << "01 06 00 00 0C 41 4C FA"
            << QStringList{"Modbus адрес изменен успешно =12", "Скорость изменена успешно =1200",
                           "Паритет изменен успешно =нет"}
            << 12 << 0 << 0;
        // Controls left alone add the value the dialog opened with: 19200 stays as the final 5 in
        // 05 65, with only the 6 for the picked parity being new. Only what the user changed is
        // announced.
        QTest::addRow("%s: parity only at 5, 19200", model)
            << model << 5 << 4 << 0 << "" << -1 << 2 << "05 06 00 00 05 65 4B 35"
            << QStringList{"Паритет изменен успешно =четн"} << 5 << 4 << 2;
        // The highest address, with speed item 6 and parity item 1 kept: F7 for 247, then 5 and 7.
        QTest::addRow("%s: address 1 to 247, speed kept", model)
            << model << 1 << 6 << 1 << "247" << -1 << -1 << "01 06 00 00 F7 57 8E 04"
            << QStringList{"Modbus адрес изменен успешно =247"} << 247 << 6 << 1;
    }
}

void TestMbaChange::saveChangesTheDetector()
{
    QFETCH(QString, model);
    QFETCH(int, simAddress);
    QFETCH(int, speedItem);
    QFETCH(int, parityItem);
    QFETCH(QString, typed);
    QFETCH(int, pickSpeed);
    QFETCH(int, pickParity);
    QFETCH(QString, request);
    QFETCH(QStringList, infos);
    QFETCH(int, newAddress);
    QFETCH(int, newSpeedItem);
    QFETCH(int, newParityItem);

    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(
        sim, {"--model", model, "--address", QString::number(simAddress)}));
    // Has to precede connectWindow(), and it is also what the dialog shows when it opens.
    Form1->setSpeedItem(speedItem);
    Form1->setParityItem(parityItem);
    FormWindow* panel = connectWindow(QString::number(simAddress));
    QVERIFY(panel != nullptr);
    // The cast gives both branches one type, as the two panels are of different classes.
    QCOMPARE(panel, model == QStringLiteral("740") ? static_cast<FormWindow*>(Form2) : Form7);
    openDialog(panel);

    if (!typed.isEmpty())
        typeAddress(typed);
    if (pickSpeed >= 0)
        pick("ComboBox1", pickSpeed);
    if (pickParity >= 0)
        pick("ComboBox2", pickParity);
    // The identification and the panel's own reads are on the record already; only requests from
    // this index on belong to the save.
    const int sentBefore = sim.requests().size();
    // The outcome is read straight after this line, so the exchange with the detector and the
    // closing of the windows must be finished when the click returns.
    QTest::mouseClick(dialogControl<QPushButton>("Button1"), Qt::LeftButton);

    const QStringList sent = sim.requests().mid(sentBefore);
    QCOMPARE(sent, QStringList{request});
    QStringList expected;
    for (const QString& info : infos)
        expected << QStringLiteral("info:") + info;
    QCOMPARE(texts(), expected);
    // The messages come while the dialog and the panel are still open.
    for (int i = 0; i < fixture_.messages.size(); ++i)
        QVERIFY(noted(i, "dialogOpen") && noted(i, "panelOpen"));
    // A save that succeeded ends the connection: the open line still works with the old settings,
    // so dialog, panel and port are closed and Form1 gets the new ones to connect with.
    QVERIFY(!Form5->isVisible());
    QVERIFY(!Form2->isVisible());
    QVERIFY(!Form7->isVisible());
    QVERIFY(Form1->isEnabled());
    QVERIFY(!portIsOpen());
    QCOMPARE(Form1->addressText(), QString::number(newAddress));
    QCOMPARE(Form1->portSettings().speed, newSpeedItem);
    QCOMPARE(Form1->portSettings().parity, newParityItem);

    // The detector answers at its new address, and the connection window reaches it there.
    fixture_.clearMessages();
    const int reconnectFrom = sim.requests().size();
    // Uses the address the save wrote into Form1, so a wrong entry there shows up as a failed
    // connection.
    QCOMPARE(connectWindow(Form1->addressText()), panel);
    QVERIFY2(fixture_.messages.isEmpty(), qPrintable(texts().join(u'\n')));
    const QString identification = sim.requests().value(reconnectFrom);
    // The first two characters are the address byte in hex: "0C" is 12 and "F7" is 247. Had no
    // request gone out, value() would give an empty string, which converts to 0 and matches no
    // row.
    QCOMPARE(identification.left(2).toInt(nullptr, 16), newAddress);

    // Opened again after the save, the dialog shows the new settings, unchanged.
    openDialog(panel);
    auto* edit = dialogControl<QLineEdit>("EditMBAChange");
    auto* speed = dialogControl<QComboBox>("ComboBox1");
    auto* parity = dialogControl<QComboBox>("ComboBox2");
    QCOMPARE(edit->text(), QString::number(newAddress));
    QCOMPARE(speed->currentIndex(), newSpeedItem);
    QCOMPARE(parity->currentIndex(), newParityItem);
    QVERIFY(!dialogControl<QPushButton>("Button1")->isEnabled());
    for (QWidget* w :
         {static_cast<QWidget*>(edit), static_cast<QWidget*>(speed), static_cast<QWidget*>(parity)})
        QCOMPARE(yellowPixels(w), 0);
}

void TestMbaChange::addressCheckOfTheSave_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: accepted and saved
    // Both panels open the same dialog, and a refusal must leave whichever one opened it waiting.
    for (const char* model : {"740", "760"}) {
        QTest::addRow("%s: 0", model) << model << "0"
                                      << "error:Неправильно введен Modbus адрес";
        QTest::addRow("%s: 000", model) << model << "000"
                                        << "error:Неправильно введен Modbus адрес";
        QTest::addRow("%s: 248", model) << model << "248"
                                        << "error:Неправильно введен Modbus адрес";
        QTest::addRow("%s: empty", model) << model << ""
                                          << "info:Введите Modbus адрес";
        QTest::addRow("%s: 1", model) << model << "1"
                                      << "";
        QTest::addRow("%s: 247", model) << model << "247"
                                        << "";
    }
}

void TestMbaChange::addressCheckOfTheSave()
{
    QFETCH(QString, model);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    SimProcess sim;
    // Address 3 appears in no row, so accepted values are real changes and a refused one can be
    // told from the address still in use.
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", model, "--address", "3"}));
    FormWindow* panel = connectWindow(QStringLiteral("3"));
    QVERIFY(panel != nullptr);
    openDialog(panel);
    typeAddress(typed);
    // The text stays as typed; "000" is judged at the save and not altered while typing.
    QCOMPARE(dialogControl<QLineEdit>("EditMBAChange")->text(), typed);
    const int sentBefore = sim.requests().size();

    QTest::mouseClick(dialogControl<QPushButton>("Button1"), Qt::LeftButton);

    const QStringList sent = sim.requests().mid(sentBefore);
    if (message.isEmpty()) {
        QCOMPARE(sent.size(), 1);
        // Speed and parity are the defaults, items 4 and 2, which give 65. The address is padded
        // to two hex digits: 1 becomes "01" and 247 becomes "F7" after toUpper(). The checksum is
        // left out of the comparison, hence startsWith.
        QVERIFY(sent.first().startsWith(QStringLiteral("03 06 00 00 %1 65")
                                            .arg(typed.toInt(), 2, 16, QLatin1Char('0'))
                                            .toUpper()));
        QCOMPARE(texts(), QStringList{"info:Modbus адрес изменен успешно =" + typed});
        QVERIFY(!Form5->isVisible());
        QCOMPARE(Form1->addressText(), typed);
    } else {
        // Refused: nothing sent, the dialog waits for a better address.
        QVERIFY(sent.isEmpty());
        QCOMPARE(texts(), QStringList{message});
        QVERIFY(Form5->isVisible());
        QVERIFY(!panel->isEnabled());
        // Unlike a save that got no proper answer, a refused one keeps the connection, so the user
        // can correct the field and click again.
        QVERIFY(portIsOpen());
        QCOMPARE(Form1->addressText(), QStringLiteral("3"));
        QVERIFY(dialogControl<QPushButton>("Button1")->isEnabled());
    }
}

void TestMbaChange::pastedAddressSendsNothing()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "740"}));
    FormWindow* panel = connectWindow(QStringLiteral("1"));
    QVERIFY(panel != nullptr);
    openDialog(panel);
    // setText() passes by the key filter. It must also enable the button, since a mouse click on a
    // disabled one does nothing and the message expected below would never come.
    dialogControl<QLineEdit>("EditMBAChange")->setText(QStringLiteral("1x")); // as pasted
    const int sentBefore = sim.requests().size();
    QTest::mouseClick(dialogControl<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(texts(), QStringList{"conversion:'1x' is not a valid integer value"});
    QCOMPARE(sim.requests().size(), sentBefore);
    QVERIFY(Form5->isVisible());
    QVERIFY(portIsOpen());

    // The program goes on: a good address then saves.
    fixture_.clearMessages();
    typeAddress(QStringLiteral("2"));
    QTest::mouseClick(dialogControl<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(texts(), QStringList{"info:Modbus адрес изменен успешно =2"});
    // Counted from before the first attempt, so the one request is the good save, and the failed
    // conversion has added none.
    QCOMPARE(sim.requests().mid(sentBefore).size(), 1);
}

void TestMbaChange::nothingChangedSendsNothing()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "760"}));
    FormWindow* panel = connectWindow(QStringLiteral("1"));
    QVERIFY(panel != nullptr);
    openDialog(panel);
    // A disabled button swallows mouse clicks, which is why the handler is called directly below.
    QVERIFY(!dialogControl<QPushButton>("Button1")->isEnabled());
    const int sentBefore = sim.requests().size();
    // Even if the handler runs, there is nothing to save.
    Form5->Button1Click();
    QVERIFY(fixture_.messages.isEmpty());
    QCOMPARE(sim.requests().size(), sentBefore);
    QVERIFY(Form5->isVisible());
    QVERIFY(panel->isVisible());
}

void TestMbaChange::failedSave_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("faultArgs"); // from the start
    // Given only after connecting, because the same fault during identification would keep the
    // panel from opening and the save would not be reached.
    QTest::addColumn<QString>("command");       // to the control pipe once connected
    for (const char* model : {"740", "760"}) {
        QTest::addRow("%s: silent", model) << model << QStringList{} << "silent on";
        QTest::addRow("%s: answers late", model) << model << QStringList{} << "late 1500";
        QTest::addRow("%s: checksum corrupted", model) << model << QStringList{} << "bad-crc on";
        // The two short answers differ in what is left: with one byte gone there is still half a
        // checksum, with two gone the data is whole but has none. Neither may count as an echo.
        QTest::addRow("%s: last byte missing", model) << model << QStringList{} << "short 1";
        QTest::addRow("%s: checksum missing", model) << model << QStringList{} << "short 2";
    }
}

void TestMbaChange::failedSave()
{
    QFETCH(QString, model);
    QFETCH(QStringList, faultArgs);
    QFETCH(QString, command);
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim,
                                      QStringList{"--model", model, "--address", "7", "--control",
                                                  controlDir_.filePath(QStringLiteral("control"))} +
                                          faultArgs));
    // Neither setting is a default, so the final check can tell settings that were kept from
    // settings that were reset.
    Form1->setSpeedItem(3);
    Form1->setParityItem(0);
    FormWindow* panel = connectWindow(QStringLiteral("7"));
    QVERIFY(panel != nullptr);
    if (!command.isEmpty())
        QVERIFY(control(sim, command));
    // The fault is active from here on, so opening and filling the dialog must not depend on
    // answers from the detector.
    openDialog(panel);
    typeAddress(QStringLiteral("21"));
    pick("ComboBox1", 5);
    pick("ComboBox2", 1);
    const int sentBefore = sim.requests().size();

    QTest::mouseClick(dialogControl<QPushButton>("Button1"), Qt::LeftButton);

    // Address 21 is 15 in hex, speed item 5 gives 6 and parity item 1 gives 5: the word 15 56.
    // There is one request only: the program does not repeat it by itself, whatever went wrong
    // with the answer.
    QCOMPARE(sim.requests().mid(sentBefore), QStringList{"07 06 00 00 15 56 07 02"});
    QCOMPARE(texts(), QStringList{"error:Не удалось изменить ModBus адрес,повторите попытку"});
    QVERIFY(noted(0, "dialogOpen"));
    // Without a proper echo it is not known which settings the detector has now, so the connection
    // is given up and the user has to connect again.
    QVERIFY(!Form5->isVisible());
    QVERIFY(!panel->isVisible());
    QVERIFY(Form1->isEnabled());
    QVERIFY(!portIsOpen());
    // The connection window keeps the settings the detector had.
    QCOMPARE(Form1->addressText(), QStringLiteral("7"));
    QCOMPARE(Form1->portSettings().speed, 3);
    QCOMPARE(Form1->portSettings().parity, 0);
}

void TestMbaChange::echoDecidesTheSave_data()
{
    QTest::addColumn<QString>("address");  // the detector's, in the connection window
    QTest::addColumn<QByteArray>("ident"); // its identification reply
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("speedItem");
    QTest::addColumn<int>("parityItem");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("echo");
    QTest::addColumn<bool>("saved");
    // A reply with function 03 and a byte count of 0C, so 12 data bytes, then the checksum. The
    // second one differs in the address byte and thus also in its checksum.
    const QByteArray ident1 = bytes("01030C0000000000000000123404 6A5529");
    const QByteArray ident3 = bytes("03030C0000000000000000123404 6AD728");
    const QByteArray request1 = bytes("0106000001 5489A5");
    // This request's checksum bytes are both 0, like those of an echo that never came.
    const QByteArray request3 = bytes("03060000E0610000");
    const auto row = [](const char* name, const char* address, const QByteArray& ident,
                        const char* typed, int speed, int parity, const QByteArray& request,
                        const QByteArray& echo, bool saved) {
        QTest::newRow(name) << QString::fromLatin1(address) << ident << QString::fromLatin1(typed)
                            << speed << parity << request << echo << saved;
    };
    row("whole echo", "1", ident1, "1", 3, 1, request1, request1, true);
    // The request's checksum bytes on other bytes: the echo's own checksum
    // is wrong, so it is no echo.
    row("echo with another address byte", "1", ident1, "1", 3, 1, request1,
        bytes("0206000001 5489A5"), false);
    // The new address byte here is 02 instead of 01 and the low byte 64 instead of 54, still under
    // the old checksum.
    row("echo with another value", "1", ident1, "1", 3, 1, request1, bytes("0106000002 6489A5"),
        false);
    // Modbus reports an exception by setting the top bit of the function, so 06 becomes 86.
    row("exception code in place of the function", "1", ident1, "1", 3, 1, request1,
        bytes("0186000001 5489A5"), false);
    // One wrong bit in either checksum byte is enough for a refusal, so both bytes have to be
    // compared: 88 for 89 here, A4 for A5 in the next row.
    row("checksum low byte differs", "1", ident1, "1", 3, 1, request1, bytes("0106000001 5488A5"),
        false);
    row("checksum high byte differs", "1", ident1, "1", 3, 1, request1, bytes("0106000001 5489A4"),
        false);
    row("silence", "1", ident1, "1", 3, 1, request1, QByteArray(), false);
    row("zero checksum, whole echo", "3", ident3, "224", 0, 2, request3, request3, true);
    // In a buffer filled with zeros, silence looks like a matching checksum of 0. The number of
    // bytes received has to decide.
    row("zero checksum, silence", "3", ident3, "224", 0, 2, request3, QByteArray(), false);
    // Six bytes lack both checksum bytes and seven lack the last. What is missing would be 0, just
    // the value expected, so again only the length gives them away.
    row("zero checksum, six bytes", "3", ident3, "224", 0, 2, request3, request3.left(6), false);
    row("zero checksum, seven bytes", "3", ident3, "224", 0, 2, request3, request3.left(7), false);
}

void TestMbaChange::echoDecidesTheSave()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, ident);
    QFETCH(QString, typed);
    QFETCH(int, speedItem);
    QFETCH(int, parityItem);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, echo);
    QFETCH(bool, saved);
    PtyPeer peer;
    QVERIFY(peer.isOpen());
    // Has to be set before connecting, as the program takes the path of the line from this
    // variable.
    qputenv("BGK_COM4", peer.slavePath().toLocal8Bit());
    // The panel's own reads find a silent line, and it says so.
    peer.script({{ident, 0}});
    FormWindow* panel = connectWindow(address);
    QCOMPARE(panel, static_cast<FormWindow*>(Form2));
    QCOMPARE(texts(), QStringList{"error:Датчик не ответил"});
    // Without this the panel's message would stand in front of those of the save.
    fixture_.clearMessages();
    // Loaded only after the panel has finished its reads, so that the echo is the answer to the
    // save and not used up by an earlier request.
    peer.script({{echo, 0}});
    const int sentBefore = peer.requests().size();
    openDialog(panel);
    typeAddress(typed);
    pick("ComboBox1", speedItem);
    pick("ComboBox2", parityItem);

    QTest::mouseClick(dialogControl<QPushButton>("Button1"), Qt::LeftButton);

    QCOMPARE(peer.requests().mid(sentBefore), QList<QByteArray>{request});
    if (saved) {
        // One message each for address, speed and parity, as all three controls were operated.
        // This holds for the row that types "1" over "1" too.
        QCOMPARE(fixture_.messages.size(), 3);
        QCOMPARE(texts().first(), "info:Modbus адрес изменен успешно =" + typed);
        QCOMPARE(Form1->addressText(), typed);
        QCOMPARE(Form1->portSettings().speed, speedItem);
        QCOMPARE(Form1->portSettings().parity, parityItem);
    } else {
        QCOMPARE(texts(), QStringList{"error:Не удалось изменить ModBus адрес,повторите попытку"});
        QCOMPARE(Form1->addressText(), address);
        // The defaults of the connection window, which the failed save must not replace by the
        // picked items.
        QCOMPARE(Form1->portSettings().speed, 4);
        QCOMPARE(Form1->portSettings().parity, 2);
    }
    QVERIFY(!Form5->isVisible());
    QVERIFY(!panel->isVisible());
    QVERIFY(!portIsOpen());
}

void TestMbaChange::closeBoxSendsNothing_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("740") << "740";
    QTest::newRow("760") << "760";
}

void TestMbaChange::closeBoxSendsNothing()
{
    QFETCH(QString, model);
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", model, "--address", "9"}));
    FormWindow* panel = connectWindow(QStringLiteral("9"));
    QVERIFY(panel != nullptr);
    openDialog(panel);
    // All three controls are changed first, so that there would be something to send if closing
    // the dialog saved.
    typeAddress(QStringLiteral("10"));
    pick("ComboBox1", 1);
    pick("ComboBox2", 1);
    const int sentBefore = sim.requests().size();

    QVERIFY(Form5->close());

    QCOMPARE(sim.requests().size(), sentBefore);
    QVERIFY(fixture_.messages.isEmpty());
    QVERIFY(!Form5->isVisible());
    // The user is back on the panel with the connection as it was: it is usable again, while the
    // connection window stays disabled for as long as a panel is open.
    QVERIFY(panel->isVisible());
    QVERIFY(panel->isEnabled());
    QVERIFY(!Form1->isEnabled());
    QVERIFY(portIsOpen());
    QCOMPARE(Form1->addressText(), QStringLiteral("9"));
    QCOMPARE(Form1->portSettings().speed, 4);

    // The panel can be closed again, and the detector is where it was.
    QVERIFY(panel->close());
    QVERIFY(Form1->isEnabled());
    // The detector still answers at 9, so the typed 10 never reached it.
    QCOMPARE(connectWindow(QStringLiteral("9")), panel);
}

void TestMbaChange::noSpeedOrParityToSend_data()
{
    QTest::addColumn<int>("speedItem");  // of the connection window
    QTest::addColumn<int>("parityItem"); // of the connection window
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("pickSpeed");
    QTest::addColumn<int>("pickParity");
    QTest::addColumn<QString>("request");
    // The request is the one after the missing entry was picked: speed item 3 gives 4 and the kept
    // parity item 2 gives 6, so 64. In the other row parity item 1 gives 5 with speed item 3 kept,
    // so 54.
    QTest::newRow("115200") << 7 << 2 << "Выберите скорость" << 3 << -1
                            << "01 06 00 00 01 64 89 B1";
    QTest::newRow("no parity") << 3 << -1 << "Выберите паритет" << -1 << 1
                               << "01 06 00 00 01 54 89 A5";
}

void TestMbaChange::noSpeedOrParityToSend()
{
    QFETCH(int, speedItem);
    QFETCH(int, parityItem);
    QFETCH(QString, message);
    QFETCH(int, pickSpeed);
    QFETCH(int, pickParity);
    QFETCH(QString, request);
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "740"}));
    Form1->setSpeedItem(speedItem);
    Form1->setParityItem(parityItem);
    FormWindow* panel = connectWindow(QStringLiteral("1"));
    QVERIFY(panel != nullptr);
    openDialog(panel);
    // A setting the dialog cannot show leaves its list without a selection, which is what makes
    // the save refuse.
    if (speedItem == 7)
        QCOMPARE(dialogControl<QComboBox>("ComboBox1")->currentIndex(), -1);
    if (parityItem == -1)
        QCOMPARE(dialogControl<QComboBox>("ComboBox2")->currentIndex(), -1);
    // Makes the address count as changed. With nothing changed the save would end before looking
    // at speed and parity, and no message would come.
    typeAddress(QStringLiteral("1"));
    const int sentBefore = sim.requests().size();

    QTest::mouseClick(dialogControl<QPushButton>("Button1"), Qt::LeftButton);

    QCOMPARE(texts(), QStringList{"error:" + message});
    QCOMPARE(sim.requests().size(), sentBefore);
    QVERIFY(Form5->isVisible());
    QVERIFY(portIsOpen());

    // With the missing entry picked, the save goes out.
    fixture_.clearMessages();
    if (pickSpeed >= 0)
        pick("ComboBox1", pickSpeed);
    if (pickParity >= 0)
        pick("ComboBox2", pickParity);
    QTest::mouseClick(dialogControl<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(sim.requests().mid(sentBefore), QStringList{request});
    // One for the address typed above and one for the entry picked afterwards.
    QCOMPARE(fixture_.messages.size(), 2);
    QVERIFY(!Form5->isVisible());
}

void TestMbaChange::secondClickWhileSavingDoesNothing()
{
    SimProcess sim;
    QVERIFY(PanelFixture::startAsCom4(sim, {"--model", "760", "--address", "4"}));
    FormWindow* panel = connectWindow(QStringLiteral("4"));
    QVERIFY(panel != nullptr);
    openDialog(panel);
    pick("ComboBox2", 1);
    auto* save = dialogControl<QPushButton>("Button1");
    const int sentBefore = sim.requests().size();
    // Both start as false, so a callback that never runs fails the test. They are checked after
    // the click, because a QVERIFY inside the lambda would only leave the lambda.
    bool clicked = false;
    bool closeRefused = false;
    // Runs in the middle of the click below, while the save waits for the answer. It refers to
    // local variables of this function, so it is only good while this function runs.
    fixture_.duringExchange = [&] {
        // click() does nothing on a disabled button. Noting that it was enabled proves the second
        // click reached the handler, so it is the handler that has to ignore it.
        clicked = save->isVisible() && save->isEnabled();
        save->click();
        // Nor does the close box while the detector's answer is awaited.
        closeRefused = !Form5->close() && Form5->isVisible() && !panel->isEnabled();
    };

    QTest::mouseClick(save, Qt::LeftButton);

    QVERIFY(clicked);
    QVERIFY(closeRefused);
    // One request for two clicks. Parity item 1 gives 5 and the kept speed item 4 gives 5, so the
    // word is 04 55.
    QCOMPARE(sim.requests().mid(sentBefore), QStringList{"04 06 00 00 04 55 4B 60"});
    QCOMPARE(texts(), QStringList{"info:Паритет изменен успешно =не четн"});
    QVERIFY(!Form5->isVisible());
    QVERIFY(!portIsOpen());
}

// Closing the dialog enables both panels without asking which of them opened it. It must not show
// them, since here neither was open.
void TestMbaChange::closingEnablesBothPanels()
{
    Form2->setEnabled(false);
    Form7->setEnabled(false);
    Form5->show();
    QVERIFY(Form5->close());
    QVERIFY(Form2->isEnabled());
    QVERIFY(Form7->isEnabled());
    QVERIFY(!Form2->isVisible());
    QVERIFY(!Form7->isVisible());
    QVERIFY(fixture_.messages.isEmpty());
}

// Creates the QApplication before the test object, as widgets need one. The moc output is included
// after it because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestMbaChange)
#include "tst_mbachange.moc"

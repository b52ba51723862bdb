// The one key-press mechanism of the filtered fields: which character a key
// press types, and that every typed character, from a key or from an input
// method, passes the handler before it reaches a real QLineEdit.
#include "keypress.h"
#include "keyscript.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// Each field test makes a window through freshField(), attaches a handler, plays a script with
// playKeys() and compares what the handler was given with what the field holds. typedCharacters()
// needs no window: it maps hand-made key events directly. Qt Test calls cleanup() after each test
// function and each data row, so a window does not outlive its row.
class TestKeyPress : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void typedCharacters_data();
    void typedCharacters();
    void everyTypedCharacterPassesTheHandler_data();
    void everyTypedCharacterPassesTheHandler();
    void copyOnlyWhenTheHandlerLetsCtrlCThrough();
    void compositionInProgressIsLeftAlone();
    void keyUpOncePerRelease();

private:
    QLineEdit* freshField();

    QWidget* window_ = nullptr;
};

// Runs after a failed check too, since QCOMPARE and QVERIFY just return from the test function.
// The window takes its layout and line edit with it.
void TestKeyPress::cleanup()
{
    delete window_;
    // Without this, a following row that makes no window would delete the previous one again.
    window_ = nullptr;
}

// The returned field belongs to window_, so the caller must not delete it. Call this once per
// test: a second call would overwrite window_, and cleanup() would then delete just the newer
// window.
QLineEdit* TestKeyPress::freshField()
{
    window_ = new QWidget;
    auto* layout = new QVBoxLayout(window_);
    auto* edit = new QLineEdit(window_);
    layout->addWidget(edit);
    window_->show();
    window_->activateWindow();
    // A field gets real keyboard focus only in an active window. A timeout merely warns, so a
    // failure further on may have this as its cause.
    if (!QTest::qWaitForWindowActive(window_))
        qWarning("the test window is not active");
    edit->setFocus();
    return edit;
}

void TestKeyPress::typedCharacters_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text"); // as the keyboard reports it
    QTest::addColumn<QString>("typed");
    const auto row = [](const char* name, int key, Qt::KeyboardModifiers modifiers,
                        const QString& text, const QString& typed) {
        QTest::newRow(name) << key << modifiers << text << typed;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    row("letter", Qt::Key_A, none, "a", "a");
    row("capital", Qt::Key_A, Qt::ShiftModifier, "A", "A");
    row("digit", Qt::Key_7, none, "7", "7");
    row("keypad digit", Qt::Key_7, Qt::KeypadModifier, "7", "7");
    row("keypad separator", Qt::Key_Comma, Qt::KeypadModifier, ",", ",");
    row("Cyrillic letter", Qt::Key_unknown, none, "ж", "ж");
    row("Alt with a letter", Qt::Key_A, Qt::AltModifier, "a", "a");
    row("Alt with minus", Qt::Key_Minus, Qt::AltModifier, "-", "-");
    row("AltGr as X11 reports it", Qt::Key_E, Qt::GroupSwitchModifier, "€", "€");
    // Ctrl and Alt together count as AltGr: the text "@" is typed, unlike Ctrl alone, which yields
    // a control character in the rows below.
    row("AltGr as Ctrl+Alt", Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@", "@");
    row("composed by dead keys", Qt::Key_unknown, none, "é", "é");
    row("two characters at once", Qt::Key_unknown, none, "12", "12");
    row("Backspace", Qt::Key_Backspace, none, "\b", "\b");
    row("Backspace without text", Qt::Key_Backspace, none, "", "\b");
    row("Enter", Qt::Key_Return, none, "\r", "\r");
    row("keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r");
    row("Ctrl+C", Qt::Key_C, Qt::ControlModifier, "\x03", "\x03");
    row("Ctrl+V without text", Qt::Key_V, Qt::ControlModifier, "", "\x16");
    // With Ctrl, alone or with Shift, the character comes from the key and not from the text: it
    // is the letter's place in the alphabet. X is the 24th letter, hence 0x18; V is the 22nd,
    // hence 0x16.
    row("Ctrl+X with its letter", Qt::Key_X, Qt::ControlModifier, "x", "\x18");
    row("Ctrl+Shift+V", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "", "\x16");
    row("Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, "", "\x7f");
    row("Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, "", "\n");
    row("Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, "", "");
    // Delete, Escape and Tab carry a text but type nothing, so a handler is not asked about them.
    // The 0x7f expected for Ctrl+Backspace must not be confused with this text of Delete.
    row("Delete", Qt::Key_Delete, none, "\x7f", "");
    row("Escape", Qt::Key_Escape, none, "\x1b", "");
    row("Tab", Qt::Key_Tab, none, "\t", "");
    row("Left", Qt::Key_Left, none, "", "");
    row("Home", Qt::Key_Home, none, "", "");
    row("Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier, "", "");
    row("Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier, "", "");
    row("Shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", "");
}

void TestKeyPress::typedCharacters()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, typed);
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    // The leading :: is needed: inside the class the plain name finds the test slot, which hides
    // the free function.
    QCOMPARE(::typedCharacters(event), typed);
}

void TestKeyPress::everyTypedCharacterPassesTheHandler_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("seen"); // by the handler, in order
    const auto row = [](const char* name, const char* initial, int maxLength,
                        const QStringList& script, const char* text, const char* seen) {
        QTest::newRow(name) << QString::fromUtf8(initial) << maxLength << script
                            << QString::fromUtf8(text) << QString::fromUtf8(seen);
    };
    // The handler under test: "a" becomes "b", "é" becomes "e", "x", "€",
    // "—" and Ctrl+V are discarded, everything else is kept.
    row("kept characters", "", 10, {"type:12"}, "12", "12");
    row("a replaced character is inserted", "", 10, {"type:1a"}, "1b", "1a");
    row("a discarded character", "", 10, {"type:x"}, "", "x");
    row("Alt with a letter", "", 10, {"key:Alt+X"}, "", "x");
    row("Alt with a replaced letter", "", 10, {"key:Alt+A"}, "b", "a");
    row("Alt with minus", "", 10, {"key:Alt+-"}, "-", "-");
    row("AltGr, discarded", "", 10, {"altgr:€"}, "", "€");
    row("AltGr, kept", "", 10, {"altgr:@"}, "@", "@");
    row("AltGr as Ctrl+Alt", "", 10, {"ctrlalt:@"}, "@", "@");
    row("replacing the selection", "123", 10, {"select:0:3", "type:a"}, "b", "a");
    // The handler is asked even when the field is full: "a" is seen, but its "b" finds no room.
    row("replacing within the maximum length", "12", 2, {"type:a"}, "12", "a");
    row("Backspace kept", "12", 10, {"key:Backspace"}, "1", "\b");
    row("Ctrl+V discarded", "", 10, {"clip:99", "key:Ctrl+V"}, "", "\x16");
    row("Shift+Insert pastes unfiltered", "", 10, {"paste:xa"}, "xa", "");
    row("menu paste unfiltered", "", 10, {"menupaste:xa"}, "xa", "");
    row("Delete is the field's", "12", 10, {"caret:0", "key:Delete"}, "2", "");
    row("committed and replaced", "", 10, {"ime:é"}, "e", "é");
    row("committed and discarded", "", 10, {"ime:—"}, "", "—");
    // Each committed character is judged on its own: 1 stays, a turns into b, x and — drop out, 2
    // stays, which leaves "1b2".
    row("committed one after the other", "", 10, {"ime:1ax—2"}, "1b2", "1ax—2");
    row("committed within the maximum length", "1", 2, {"ime:aa"}, "1b", "aa");
    row("committed over a selection", "123", 10, {"select:1:1", "ime:a"}, "1b3", "a");
    row("composition cleared by a discarded commit", "", 10, {"preedit:´", "ime:—"}, "", "—");
}

void TestKeyPress::everyTypedCharacterPassesTheHandler()
{
    QFETCH(QString, initial);
    QFETCH(int, maxLength);
    QFETCH(QStringList, script);
    QFETCH(QString, text);
    QFETCH(QString, seen);
    QLineEdit* edit = freshField();
    edit->setMaxLength(maxLength);
    edit->setText(initial);
    QString handled;
    attachKeyPress(edit, [&handled](QChar& key) {
        // Logged before the change below, so the log holds "a" where the field gets "b".
        handled += key;
        if (key == u'a')
            key = u'b';
        else if (key == u'é')
            key = u'e';
        else if (key == u'x' || key == u'€' || key == u'—' || key == QChar(22))
            key = QChar();
    });

    playKeys(edit, script);

    QCOMPARE(edit->text(), text);
    QCOMPARE(handled, seen);
    QVERIFY(!edit->acceptDrops()); // text comes by typing or pasting only
}

void TestKeyPress::copyOnlyWhenTheHandlerLetsCtrlCThrough()
{
    QLineEdit* edit = freshField();
    bool copyAllowed = false;
    attachKeyPress(edit, [&copyAllowed](QChar& key) {
        if (key == QChar(3) && !copyAllowed)
            key = QChar();
    });
    edit->setText(QStringLiteral("42"));
    edit->selectAll();
    // A known text on the clipboard makes a suppressed copy visible: it must still be there after
    // the first Ctrl+C.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    playKeys(edit, {"key:Ctrl+C"});
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

    copyAllowed = true;
    edit->selectAll();
    playKeys(edit, {"key:Ctrl+C"});
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("42"));
}

void TestKeyPress::compositionInProgressIsLeftAlone()
{
    QLineEdit* edit = freshField();
    QString handled;
    attachKeyPress(edit, [&handled](QChar& key) {
        handled += key;
        key = QChar();
    });
    // A dead key shows its accent until the next key completes it; only the
    // committed character is typed.
    playKeys(edit, {"preedit:´"});
    QCOMPARE(handled, QString());
    playKeys(edit, {"ime:é"});
    QCOMPARE(handled, QStringLiteral("é"));
    // The handler drops whatever it gets, so an empty field shows that the commit obeyed it and
    // was not inserted by the field on its own.
    QCOMPARE(edit->text(), QString());
}

void TestKeyPress::keyUpOncePerRelease()
{
    QLineEdit* edit = freshField();
    QList<int> released;
    QString text;
    attachKeyUp(edit, [&](int key) {
        released << key;
        text = edit->text();
    });
    // Four entries, five releases: the held Backspace counts once despite its repeats, and
    // Shift+Left reports Left before Shift.
    playKeys(edit, {"hold:Backspace:5", "type:7", "key:Shift+Left", "key:End"});
    QCOMPARE(released,
             (QList<int>{Qt::Key_Backspace, Qt::Key_7, Qt::Key_Left, Qt::Key_Shift, Qt::Key_End}));

    // Repeats that Qt does not mark: a release and a press at one time.
    released.clear();
    // Backspace removes the 7 typed above. The 8 goes in three times, the press and two repeats,
    // and 9 follows, giving "8889", yet each key reports one release.
    playKeys(edit, {"xhold:Backspace:5", "xhold:8:2", "type:9"});
    QCOMPARE(released, (QList<int>{Qt::Key_Backspace, Qt::Key_8, Qt::Key_9}));
    QCOMPARE(edit->text(), QStringLiteral("8889"));

    // A commit of an input method counts as one release, after the text is in.
    released.clear();
    playKeys(edit, {"ime:8"});
    QCOMPARE(released, QList<int>{Qt::Key_unknown});
    QCOMPARE(text, QStringLiteral("88898"));
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it;
// without it the class's meta-object would be undefined at link time.
QTEST_MAIN(TestKeyPress)
#include "tst_keypress.moc"

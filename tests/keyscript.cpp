/*
 * Plays a list of "kind:argument" steps into a line edit, strictly in order. Ordinary clicks go
 * through QTest, while held keys are built by hand because their repeat flag and timestamps
 * matter. Other steps send input method events or call the field and the clipboard directly. Text,
 * caret, selection and clipboard carry over from step to step, so a step depends on those before
 * it. An unknown kind ends the program.
 */
#include "keyscript.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>

namespace {

void sendKey(QLineEdit* edit, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             const QString& text, bool autoRepeat, quint64 timestamp = 0)
{
    QKeyEvent event(type, key, modifiers, text, autoRepeat);
    event.setTimestamp(timestamp);
    // Marks the event as coming from the window system. Otherwise spontaneous() would report it as
    // sent by the application itself.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(edit, &event);
}

// The text a key event carries besides its code: Key_V gives "v", or "V" with Shift, and Home
// gives none. Ctrl and Alt do not change it, and Shift changes only letters, so Shift+1 still
// gives "1".
QString textOf(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Backspace)
        return QStringLiteral("\b");
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QStringLiteral("\r");
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        QChar c(key);
        return QString(modifiers & Qt::ShiftModifier ? c.toUpper() : c.toLower());
    }
    return QString();
}

void clickSequence(QLineEdit* edit, const QString& sequence)
{
    const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::PortableText);
    if (keys.isEmpty())
        qFatal("unknown key sequence %s", qPrintable(sequence));
    // Only the first combination of a sequence is clicked: of "Ctrl+K, Ctrl+B" just Ctrl+K.
    const QKeyCombination combination = keys[0];
    const int key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(key), textOf(key, modifiers), modifiers);
}

void typeCharacter(QLineEdit* edit, QChar c)
{
    // Qt's codes for printable ASCII keys equal the character, with letters under their capitals:
    // "c" becomes Key_A + 2 = Key_C and "5" is Key_5. Other characters, such as "é", travel as
    // Key_unknown with their text.
    const char16_t u = c.unicode();
    int key = Qt::Key_unknown;
    if (u >= u'a' && u <= u'z')
        key = Qt::Key_A + (u - u'a');
    else if (u >= 0x20 && u < 0x7F)
        key = u;
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(key), QString(c), Qt::NoModifier);
}

void commit(QLineEdit* edit, const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

void preedit(QLineEdit* edit, const QString& text)
{
    QInputMethodEvent event(text, {});
    QApplication::sendEvent(edit, &event);
}

} // namespace

void playKeys(QLineEdit* edit, const QStringList& script)
{
    for (const QString& step : script) {
        // Only the first colon splits the step, so "paste:a:b" pastes "a:b".
        const int colon = step.indexOf(u':');
        const QString kind = step.left(colon);
        const QString arg = step.mid(colon + 1);
        if (kind == u"type") {
            for (const QChar c : arg)
                typeCharacter(edit, c);
        } else if (kind == u"key") {
            clickSequence(edit, arg);
        } else if (kind == u"altgr") {
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, arg, Qt::GroupSwitchModifier);
        } else if (kind == u"ctrlalt") {
            // The key code is Q whatever the character, so only the text tells what was typed.
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Q, arg,
                                Qt::ControlModifier | Qt::AltModifier);
        } else if (kind == u"ime") {
            commit(edit, arg);
        } else if (kind == u"preedit") {
            preedit(edit, arg);
        } else if (kind == u"hold") {
            const QStringList parts = arg.split(u':');
            const QKeyCombination combination =
                QKeySequence::fromString(parts.at(0), QKeySequence::PortableText)[0];
            const int key = combination.key();
            const QString text = textOf(key, Qt::NoModifier);
            // A missing count reads as 0, which leaves a plain press and release. With 3 the field
            // gets eight events: the press, three release and press pairs, and the last release.
            const int repeats = parts.value(1).toInt();
            // X11's auto-repeat: a release and a press for every repeat, both
            // marked as repeats, then the real release.
            sendKey(edit, QEvent::KeyPress, key, Qt::NoModifier, text, false);
            for (int i = 0; i < repeats; ++i) {
                sendKey(edit, QEvent::KeyRelease, key, Qt::NoModifier, text, true);
                sendKey(edit, QEvent::KeyPress, key, Qt::NoModifier, text, true);
            }
            sendKey(edit, QEvent::KeyRelease, key, Qt::NoModifier, text, false);
        } else if (kind == u"xhold") {
            const QStringList parts = arg.split(u':');
            const int key =
                QKeySequence::fromString(parts.at(0), QKeySequence::PortableText)[0].key();
            const QString text = textOf(key, Qt::NoModifier);
            const int repeats = parts.value(1).toInt();
            // The same as X11 sends it, with Qt not marking the repeats: each
            // repeat is a release and a press at the same server time.
            static quint64 serverTime = 100000;
            // The clock is static, so a later hold never goes back in time. In the first one, with
            // 3 repeats, the press is at 101000, the pairs are at 101040, 101080 and 101120, and
            // the last release is at 101160.
            serverTime += 1000;
            sendKey(edit, QEvent::KeyPress, key, Qt::NoModifier, text, false, serverTime);
            for (int i = 0; i < repeats; ++i) {
                serverTime += 40;
                sendKey(edit, QEvent::KeyRelease, key, Qt::NoModifier, text, false, serverTime);
                sendKey(edit, QEvent::KeyPress, key, Qt::NoModifier, text, false, serverTime);
            }
            // The last release gets a time of its own that no press shares, which sets it apart
            // from a repeat.
            serverTime += 40;
            sendKey(edit, QEvent::KeyRelease, key, Qt::NoModifier, text, false, serverTime);
            // The field takes a release as final once no press follows it
            // for a moment: let that moment pass, as a user would, and let
            // the field see that it has passed even when this process did
            // not run for a while meanwhile.
            QTest::qWait(150);
            QCoreApplication::processEvents();
        } else if (kind == u"release") {
            const QKeyCombination combination =
                QKeySequence::fromString(arg, QKeySequence::PortableText)[0];
            sendKey(edit, QEvent::KeyRelease, combination.key(), combination.keyboardModifiers(),
                    textOf(combination.key(), combination.keyboardModifiers()), false);
        } else if (kind == u"clip") {
            // The clipboard belongs to the application and keeps this text for later steps, until
            // another one replaces it.
            QApplication::clipboard()->setText(arg);
        } else if (kind == u"caret") {
            edit->setCursorPosition(arg.toInt());
        } else if (kind == u"select") {
            const QStringList parts = arg.split(u':');
            // Start and length, counted from 0: "select:1:2" in "12,5" selects "2,".
            edit->setSelection(parts.at(0).toInt(), parts.at(1).toInt());
        } else if (kind == u"paste") {
            QApplication::clipboard()->setText(arg);
            // Goes through the field's key handling, whereas "menupaste" below calls paste() with
            // no key event at all.
            clickSequence(edit, QStringLiteral("Shift+Insert"));
        } else if (kind == u"menupaste") {
            QApplication::clipboard()->setText(arg);
            edit->paste();
        } else {
            qFatal("unknown step %s", qPrintable(step));
        }
    }
}

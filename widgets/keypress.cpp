#include "keypress.h"

#include "convert.h"

#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QTimer>

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kEnter = 13;
constexpr char16_t kCtrlBackspace = 127;
// How long a release waits for the press that would make it an auto-repeat.
constexpr int kRepeatPairMs = 25;

bool printable(QChar c) { return c.isPrint() || c.isSurrogate(); }

// The key press that types `c` into a line edit by itself: a plain key for a
// printable character, Backspace and Enter for theirs, Ctrl with a letter
// for the control characters, so that the field does what it does with that
// key (Ctrl+C copies). Returns false for a character no key types.
bool keyTyping(QChar c, int& key, Qt::KeyboardModifiers& modifiers)
{
    const char16_t u = c.unicode();
    modifiers = Qt::NoModifier;
    if (u == kBackspace) {
        key = Qt::Key_Backspace;
    } else if (u == kEnter) {
        key = Qt::Key_Return;
    } else if (u == kLineFeed) {
        key = Qt::Key_Return;
        modifiers = Qt::ControlModifier;
    } else if (u == kCtrlBackspace) {
        key = Qt::Key_Backspace;
        modifiers = Qt::ControlModifier;
    } else if (u >= 1 && u <= 26) {
        key = Qt::Key_A + (u - 1);
        modifiers = Qt::ControlModifier;
    } else if (printable(c)) {
        if (u >= u'a' && u <= u'z')
            key = Qt::Key_A + (u - u'a');
        else if (u >= 0x20 && u < 0x7F)
            key = u; // Qt's key codes of the other ASCII characters are the codes
        else
            key = Qt::Key_unknown;
    } else {
        return false;
    }
    return true;
}

class KeyPressFilter : public QObject
{
public:
    KeyPressFilter(QLineEdit* edit, KeyPressHandler handler)
        : QObject(edit), edit_(edit), handler_(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != edit_ || forwarding_)
            return false;
        if (event->type() == QEvent::KeyPress)
            return keyPress(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::InputMethod)
            return inputMethod(static_cast<QInputMethodEvent*>(event));
        return false;
    }

private:
    // What the handler leaves of `c`; null when it discards it. A handler
    // that fails discards the character.
    QChar filtered(QChar c)
    {
        QChar key = c;
        bool done = false;
        guarded([&] {
            handler_(key);
            done = true;
        });
        return done ? key : QChar();
    }

    void forward(QEvent* event)
    {
        forwarding_ = true;
        QCoreApplication::sendEvent(edit_, event);
        forwarding_ = false;
    }

    void typeKey(const QString& text)
    {
        int key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers;
        if (text.size() == 1 && !keyTyping(text.at(0), key, modifiers))
            return;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        forward(&press);
    }

    bool keyPress(QKeyEvent* event)
    {
        const QString typed = typedCharacters(*event);
        if (typed.isEmpty())
            return false; // a key that types nothing: the field's own business

        const Qt::KeyboardModifiers chord =
            Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (typed.size() == 1 && !(event->modifiers() & chord)) {
            const QChar key = filtered(typed.at(0));
            if (key == typed.at(0))
                return false; // the field types it as it always does
            if (!key.isNull())
                typeKey(QString(key));
            event->accept();
            return true;
        }

        // Several characters, or a chord that the field would not turn into
        // this character by itself: type what the handler leaves, one
        // character after the other, so that each sees the text before it.
        QString pending;
        for (const QChar c : typed) {
            const QChar key = filtered(c);
            if (key.isNull())
                continue;
            pending += key;
            if (!key.isHighSurrogate()) {
                typeKey(pending);
                pending.clear();
            }
        }
        event->accept();
        return true;
    }

    bool inputMethod(QInputMethodEvent* event)
    {
        const QString commit = event->commitString();
        if (commit.isEmpty())
            return false;
        // A single character is filtered here, several one by one below.
        const QChar single = commit.size() == 1 ? filtered(commit.at(0)) : QChar();
        if (commit.size() == 1 && single == commit.at(0))
            return false; // the field takes it as it is

        // Commit what the handler leaves one character at a time, so that
        // each sees the text before it, then the composition that follows
        // the commit, if any. The field holds text only: a control character
        // left by the handler has no place in it.
        int replacementStart = event->replacementStart();
        int replacementLength = event->replacementLength();
        QString pending;
        for (const QChar c : commit) {
            const QChar key = commit.size() == 1 ? single : filtered(c);
            if (key.isNull() || !printable(key))
                continue;
            pending += key;
            if (key.isHighSurrogate())
                continue;
            QInputMethodEvent one;
            one.setCommitString(pending, replacementStart, replacementLength);
            replacementStart = replacementLength = 0;
            pending.clear();
            forward(&one);
        }
        QInputMethodEvent rest(event->preeditString(), event->attributes());
        rest.setCommitString(QString(), replacementStart, replacementLength);
        forward(&rest);
        event->accept();
        return true;
    }

    QLineEdit* edit_;
    KeyPressHandler handler_;
    bool forwarding_ = false;
};

class KeyUpFilter : public QObject
{
public:
    KeyUpFilter(QLineEdit* edit, KeyUpHandler handler)
        : QObject(edit), edit_(edit), handler_(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != edit_ || forwarding_)
            return false;
        switch (event->type()) {
        case QEvent::KeyRelease: {
            const auto* release = static_cast<QKeyEvent*>(event);
            if (release->isAutoRepeat())
                return false;
            flush();
            if (release->timestamp() == 0) {
                released(release->key());
                return false;
            }
            // The keyboard's auto-repeat sends a release and a press of the
            // same key at the same server time, the press a moment after the
            // release, and Qt does not always see the pair in time to mark
            // it. What comes next in the field decides at once; when nothing
            // does, the release stands after a moment far shorter than any
            // repeat interval.
            pending_ = {release->key(), release->timestamp(), ++generation_, true};
            const quint64 generation = generation_;
            QTimer::singleShot(kRepeatPairMs, this, [this, generation] {
                if (pending_.waiting && pending_.generation == generation)
                    flush();
            });
            return false;
        }
        case QEvent::KeyPress: {
            const auto* press = static_cast<QKeyEvent*>(event);
            if (pending_.waiting && press->key() == pending_.key &&
                press->timestamp() == pending_.timestamp) {
                pending_.waiting = false; // held down, not released
                return false;
            }
            flush();
            return false;
        }
        case QEvent::InputMethod: {
            flush();
            if (static_cast<QInputMethodEvent*>(event)->commitString().isEmpty())
                return false;
            // The keys of a composition go to the input method, and their
            // releases need not reach the field: the commit stands for the
            // release of the last one.
            forwarding_ = true;
            QCoreApplication::sendEvent(edit_, event);
            forwarding_ = false;
            released(Qt::Key_unknown);
            return true;
        }
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Hide: flush(); return false;
        default: return false;
        }
    }

private:
    struct Release
    {
        int key = 0;
        quint64 timestamp = 0;
        quint64 generation = 0;
        bool waiting = false;
    };

    void released(int key)
    {
        guarded([this, key] { handler_(key); });
    }

    void flush()
    {
        if (!pending_.waiting)
            return;
        pending_.waiting = false;
        released(pending_.key);
    }

    QLineEdit* edit_;
    KeyUpHandler handler_;
    bool forwarding_ = false;
    Release pending_;
    quint64 generation_ = 0;
};

} // namespace

QString typedCharacters(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers mods = event.modifiers();
    // Ctrl with Alt is AltGr on some keyboards: it types the layout's character.
    const bool control = (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier);
    switch (event.key()) {
    case Qt::Key_Backspace: return QString(QChar(control ? kCtrlBackspace : kBackspace));
    case Qt::Key_Return:
    case Qt::Key_Enter: return QString(QChar(control ? kLineFeed : kEnter));
    default: break;
    }
    if (control) {
        const int key = event.key();
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QString(QChar(key - Qt::Key_A + 1));
        return QString();
    }
    const QString text = event.text();
    for (const QChar c : text) {
        if (!printable(c))
            return QString(); // Delete, Escape, Tab: keys, not characters
    }
    return text;
}

void attachKeyPress(QLineEdit* edit, KeyPressHandler handler)
{
    // Text dropped with the mouse is neither typed nor pasted.
    edit->setAcceptDrops(false);
    edit->installEventFilter(new KeyPressFilter(edit, std::move(handler)));
}

void attachKeyUp(QLineEdit* edit, KeyUpHandler handler)
{
    edit->installEventFilter(new KeyUpFilter(edit, std::move(handler)));
}

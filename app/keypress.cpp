/*
 * Puts an event filter on an edit field: a key press carrying exactly one character goes to the
 * handler, and the event reaches the field only if the handler leaves that character unchanged.
 */
#include "keypress.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace {

// First cut: plain key presses only.
class KeyPressFilter : public QObject
{
public:
    KeyPressFilter(QLineEdit* edit, KeyPressHandler handler)
        : QObject(edit), handler_(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Keys without text, such as the arrows, go straight to the field.
        if (text.size() != 1)
            return false;
        QChar key = text.at(0);
        handler_(key);
        if (key == text.at(0))
            return false;
        event->accept();
        return true;
    }

private:
    KeyPressHandler handler_;
};

} // namespace

void attachKeyPress(QLineEdit* edit, KeyPressHandler handler)
{
    // The edit is the filter's parent and deletes it.
    edit->installEventFilter(new KeyPressFilter(edit, std::move(handler)));
}

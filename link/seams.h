// The few places where the tool touches the person in front of it or the
// clock: message boxes, letting the user interface process pending messages,
// and the fixed sleeps. Production code calls these functions only; the
// windows install the real message boxes, tests install recorders.
#pragma once

#include <functional>

#include <QString>

namespace seams {

struct Hooks
{
    // Error box: caption "Ошибка", OK, no icon, no owner window.
    std::function<void(const QString& text)> errorBox;
    // The same box with a reason beneath the message (its informative
    // text). By default the message goes to errorBox and the reason to stderr.
    std::function<void(const QString& text, const QString& reason)> errorBoxWithReason;
    // Information box: caption is the application title, OK.
    std::function<void(const QString& text)> infoBox;
    // A question with "Да" and "Нет", caption the application title: true
    // for "Да". By default the text goes to stderr and the answer is "Нет".
    std::function<bool(const QString& text)> questionBox;
    // Default error report of a handler ended by a failed number conversion.
    std::function<void(const QString& text)> conversionError;
    // Let the user interface process pending messages (UI thread only).
    std::function<void()> processMessages;
    // A plain blocking sleep.
    std::function<void(int ms)> sleep;
};

// The hooks in force. Defaults: message boxes go to stderr, messages are
// processed with QCoreApplication::processEvents, sleeps really sleep.
Hooks& hooks();
// Restore the defaults.
void resetHooks();

void errorBox(const QString& text);
void errorBoxWithReason(const QString& text, const QString& reason);
void infoBox(const QString& text);
bool questionBox(const QString& text);
void conversionError(const QString& text);
// Does nothing when called from any thread but the user-interface thread.
void processMessages();
void sleep(int ms);

// The default implementations, for hooks that want to add to them.
void defaultProcessMessages();
void defaultSleep(int ms);

} // namespace seams

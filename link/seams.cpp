/*
 * Routes message boxes, event processing and sleeps through one process-wide table of replaceable
 * functions. The free functions look the table up on each call, so a newly installed hook takes
 * effect at once. The defaults write to the Qt warning log, answer questions with false, and
 * really sleep.
 */
#include "seams.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>

namespace seams {

namespace {

Hooks makeDefaults()
{
    Hooks h;
    h.errorBox = [](const QString& text) { qWarning().noquote() << "Ошибка:" << text; };
    h.errorBoxWithReason = [](const QString& text, const QString& reason) {
        // Looked up when the box is shown, so a replaced errorBox still receives the text; calling
        // hooks() while makeDefaults() runs would re-enter the static's initialisation.
        hooks().errorBox(text);
        if (!reason.isEmpty())
            qWarning().noquote() << reason;
    };
    h.infoBox = [](const QString& text) { qWarning().noquote() << text; };
    h.questionBox = [](const QString& text) {
        qWarning().noquote() << text;
        return false;
    };
    h.conversionError = [](const QString& text) { qWarning().noquote() << text; };
    h.processMessages = defaultProcessMessages;
    h.sleep = defaultSleep;
    return h;
}

// False also when no application object exists, which turns event processing into a no-op.
bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace

Hooks& hooks()
{
    static Hooks h = makeDefaults();
    return h;
}

// Assigns into the same object, so references obtained from hooks() stay valid.
void resetHooks() { hooks() = makeDefaults(); }

void errorBox(const QString& text) { hooks().errorBox(text); }
void errorBoxWithReason(const QString& text, const QString& reason)
{
    hooks().errorBoxWithReason(text, reason);
}
void infoBox(const QString& text) { hooks().infoBox(text); }
bool questionBox(const QString& text) { return hooks().questionBox(text); }
void conversionError(const QString& text) { hooks().conversionError(text); }

void processMessages()
{
    // The worker of the address search runs the same exchanges; only the
    // user-interface thread may pump its messages.
    if (onUiThread())
        hooks().processMessages();
}

void sleep(int ms) { hooks().sleep(ms); }

void defaultProcessMessages()
{
    // Checked again because a custom hook may call this directly, bypassing processMessages().
    if (onUiThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void defaultSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace seams

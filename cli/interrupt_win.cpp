// The console's control events: Ctrl+C, Ctrl+Break and the console closed
// (or the session ending). They come on a thread of their own; the commands
// look at the counters between detectors. Ctrl+C and Ctrl+Break are taken
// as they come; after the others Windows ends the process once the handler
// returns, so the handler waits there, up to the time Windows allows, for
// the run to end in order.
#include "interrupt.h"

#include <QProcess>

#include <atomic>
#include <cstdlib>
#include <string>

#include <windows.h>

namespace {

std::atomic<int> requests{0};
std::atomic<DWORD> firstEvent{MAXDWORD};
HANDLE runEnded = nullptr;

// Windows gives a console program 5 s after the console is closed.
constexpr DWORD kCloseWaitMs = 4500;

BOOL WINAPI onControl(DWORD event);

// A request passed on by a survey's parent: an event named after the
// worker's process. A console control event would reach the worker only
// when both share a console, which a run from a script may not have.
// One event per key, so that the worker's reasons name the key pressed.
std::wstring stopEventName(DWORD pid, DWORD event)
{
    return std::wstring(event == CTRL_C_EVENT ? L"Local\\bgk-stop-c-" : L"Local\\bgk-stop-")
           + std::to_wstring(pid);
}

HANDLE stopEvents[2] = {nullptr, nullptr}; // Ctrl+C, Ctrl+Break

DWORD WINAPI waitForStop(LPVOID)
{
    for (;;) {
        const DWORD which = ::WaitForMultipleObjects(2, stopEvents, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0)
            onControl(CTRL_C_EVENT);
        else if (which == WAIT_OBJECT_0 + 1)
            onControl(CTRL_BREAK_EVENT);
        else
            return 0;
    }
}

void markEnded()
{
    if (runEnded != nullptr)
        ::SetEvent(runEnded);
}

BOOL WINAPI onControl(DWORD event)
{
    DWORD none = MAXDWORD;
    firstEvent.compare_exchange_strong(none, event);
    ++requests;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    ::WaitForSingleObject(runEnded, kCloseWaitMs);
    return TRUE;
}

} // namespace

namespace interrupts {

void install()
{
    runEnded = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atexit(markEnded);
    ::SetConsoleCtrlHandler(onControl, TRUE);
    const DWORD self = ::GetCurrentProcessId();
    stopEvents[0] = ::CreateEventW(nullptr, FALSE, FALSE, stopEventName(self, CTRL_C_EVENT).c_str());
    stopEvents[1] = ::CreateEventW(nullptr, FALSE, FALSE, stopEventName(self, CTRL_BREAK_EVENT).c_str());
    if (stopEvents[0] != nullptr && stopEvents[1] != nullptr) {
        if (HANDLE thread = ::CreateThread(nullptr, 0, waitForStop, nullptr, 0, nullptr))
            ::CloseHandle(thread);
    }
    // The survey's workers end with this process however it ends: they are
    // in its job, which ends when the last handle to it, this process's,
    // is gone.
    if (HANDLE job = ::CreateJobObjectW(nullptr, nullptr)) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits) ||
            !::AssignProcessToJobObject(job, ::GetCurrentProcess()))
            ::CloseHandle(job);
    }
}

int count() { return requests; }

// As on POSIX: Ctrl+C is SIGINT (130), Ctrl+Break a request to terminate
// (143), the console gone a hang-up (129).
int status()
{
    switch (firstEvent.load()) {
    case MAXDWORD: return 0;
    case CTRL_C_EVENT: return 130;
    case CTRL_BREAK_EVENT: return 143;
    default: return 129;
    }
}

const char* name()
{
    switch (firstEvent.load()) {
    case MAXDWORD: return "";
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    // Words, not names: translated where they are said (Text::tr).
    case CTRL_CLOSE_EVENT: return QT_TRANSLATE_NOOP("bgk", "console closed");
    default: return QT_TRANSLATE_NOOP("bgk", "session ending");
    }
}

// A pipe whose reader has gone shows only when it is written to.
bool outputGone() { return false; }

// A process group of its own: a Ctrl+C at the console reaches the worker
// once, through its parent, which passes it on.
void prepareWorker(QProcess& worker)
{
    worker.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NEW_PROCESS_GROUP;
    });
}

void forward(QProcess& worker)
{
    // A worker just started may not have made its event yet.
    const DWORD pid = DWORD(worker.processId());
    const DWORD key = firstEvent.load() == CTRL_C_EVENT ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
    for (int tries = 0; tries < 100 && worker.state() == QProcess::Running; ++tries) {
        if (HANDLE stop = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, stopEventName(pid, key).c_str())) {
            ::SetEvent(stop);
            ::CloseHandle(stop);
            return;
        }
        worker.waitForFinished(20);
    }
}

} // namespace interrupts

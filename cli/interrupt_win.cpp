#include "interrupt.h"

#include <QProcess>

#include <windows.h>

#include <atomic>

namespace {

std::atomic<int> requests{0};
std::atomic<int> firstStatus{0};
std::atomic<const char*> firstName{""};

// Runs on a thread of its own that the system starts: only the counters.
// For the console's closing the system ends the program once this returns
// (after a few seconds at most), so that request is only noted, as a SIGHUP.
BOOL WINAPI onConsoleEvent(DWORD type)
{
    int status = 0;
    const char* name = "";
    switch (type) {
    case CTRL_C_EVENT: status = 130; name = "Ctrl+C"; break;
    case CTRL_BREAK_EVENT: status = 130; name = "Ctrl+Break"; break;
    case CTRL_CLOSE_EVENT: status = 129; name = "console closed"; break;
    default: return FALSE;
    }
    int none = 0;
    if (firstStatus.compare_exchange_strong(none, status))
        firstName = name;
    ++requests;
    return TRUE;
}

} // namespace

namespace interrupts {

void install() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

int count() { return requests; }

int status() { return firstStatus; }

const char* name() { return firstName; }

// A pipe whose reader has gone shows only when it is written to.
bool outputGone() { return false; }

void prepareWorker(QProcess& worker)
{
    // A group of its own: Ctrl+C at the console reaches it once, through
    // its parent, which passes it on as Ctrl+Break.
    worker.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NEW_PROCESS_GROUP;
    });
}

void forward(QProcess& worker)
{
    ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, DWORD(worker.processId()));
}

} // namespace interrupts

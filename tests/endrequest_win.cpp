/*
 * Acts out a log-off for one process by sending messages to its visible top-level windows.
 * Requests to another process and to this one both go through endSession, which fails when no such
 * window is found. The request's id is ignored, as there is one way to end.
 */
#include "endrequest.h"

#include <windows.h>

namespace {

QList<HWND> topLevelWindows(DWORD pid)
{
    struct Search
    {
        DWORD pid;
        QList<HWND> found;
    } search{pid, {}};
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && ::IsWindowVisible(hwnd))
                s->found << hwnd;
            // TRUE continues the enumeration, since a process may own several windows.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What Windows does at log-off: asks every top-level window, then tells
// them whether the session ends.
bool endSession(DWORD pid)
{
    const QList<HWND> windows = topLevelWindows(pid);
    if (windows.isEmpty())
        return false;
    bool agreed = true;
    for (HWND hwnd : windows) {
        DWORD_PTR answer = 0;
        // Zero means the send failed or timed out, so a silent window does not count as a refusal.
        if (::SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000,
                                  &answer) != 0 &&
            answer == FALSE)
            agreed = false;
    }
    for (HWND hwnd : windows) {
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(hwnd, WM_ENDSESSION, agreed, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000,
                              &answer);
    }
    return true;
}

} // namespace

QList<EndRequest> systemEndRequests() { return {{QStringLiteral("the session ends"), 1}}; }

bool sendEndRequest(qint64 pid, int) { return endSession(DWORD(pid)); }

void sendOwnEndRequest() { endSession(::GetCurrentProcessId()); }

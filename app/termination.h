// How the system asks the program to end, one implementation per system
// (termination_posix.cpp, termination_win.cpp). The request is carried out
// on the user-interface thread.
#pragma once

#include <functional>

struct TerminationHooks
{
    // Begins the ending in order; it is done at once when the line is free.
    std::function<void()> request;
    // Whether the program has ended in order (the windows closed).
    std::function<bool()> ended;
    // Whether an exchange with the detector holds the line now.
    std::function<bool()> lineBusy;
};

// POSIX: SIGTERM, SIGINT and SIGHUP. Windows: the session ending (log-off,
// shut-down). Windows ends the process as soon as it has answered
// WM_ENDSESSION, so the program ends in order before that answer; a request
// that comes while an exchange holds the line cannot wait there, and so
// holds the session's end back (with the reason shown) until the exchange
// and the ending are done.
void routeSystemTermination(const TerminationHooks& hooks);

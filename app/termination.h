// How the system asks the program to end, one implementation per system
// (termination_posix.cpp, termination_win.cpp): `request` is then called on
// the user-interface thread, which ends the program in order.
#pragma once

#include <functional>

// POSIX: SIGTERM, SIGINT and SIGHUP. Windows: the session ending (log-off,
// shut-down), after which Windows ends the process as soon as the program
// says it is done, so the request is carried out before that answer.
void routeSystemTermination(std::function<void()> request);

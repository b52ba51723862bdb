// How the system asks a running program to end, for the tests of the
// ending: a signal on POSIX (endrequest_posix.cpp), the session's end on
// Windows (endrequest_win.cpp: WM_QUERYENDSESSION, then WM_ENDSESSION, to
// the program's top-level windows, as Windows sends them at log-off).
#pragma once

#include <QList>
#include <QString>

struct EndRequest
{
    QString name; // "SIGTERM", "the session ends"
    int id = 0;
};

// Every way this system asks a program to end; the first is the usual one.
QList<EndRequest> systemEndRequests();
// Asks the process `pid` to end. False when it could not be asked.
bool sendEndRequest(qint64 pid, int id);
// Asks this process to end, from where it is now (inside an exchange).
void sendOwnEndRequest();

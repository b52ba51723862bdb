/*
 * Ends a process with signals: the id in each request is the signal number given to kill.
 */
#include "endrequest.h"

#include <csignal>

QList<EndRequest> systemEndRequests()
{
    return {{QStringLiteral("SIGTERM"), SIGTERM},
            {QStringLiteral("SIGINT"), SIGINT},
            {QStringLiteral("SIGHUP"), SIGHUP}};
}

bool sendEndRequest(qint64 pid, int id) { return ::kill(pid_t(pid), id) == 0; }

void sendOwnEndRequest() { std::raise(SIGTERM); }

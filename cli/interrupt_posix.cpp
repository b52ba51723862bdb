#include "interrupt.h"

#include <QProcess>

#include <csignal>

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t requests = 0;
volatile std::sig_atomic_t firstSignal = 0;

// Only async-signal-safe work: the commands look at the counters.
void onRequest(int signo)
{
    if (firstSignal == 0)
        firstSignal = signo;
    requests = requests + 1;
}

} // namespace

namespace interrupts {

void install()
{
    struct sigaction action = {};
    action.sa_handler = onRequest;
    sigemptyset(&action.sa_mask);
    // Reads and sleeps on the line go on after the handler: the exchange
    // under way is finished, not cut.
    action.sa_flags = SA_RESTART;
    for (const int signo : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signo, &action, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

int count() { return requests; }

int status() { return firstSignal == 0 ? 0 : 128 + firstSignal; }

const char* name()
{
    switch (firstSignal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "";
    }
}

bool outputGone()
{
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLERR) != 0;
}

void prepareWorker(QProcess& worker)
{
    const pid_t parent = ::getpid();
    worker.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended before the line above took effect.
        if (::getppid() != parent)
            ::raise(SIGTERM);
    });
}

// The first request's own signal: the worker's reasons name the key pressed
// (SIGINT for Ctrl+C), as this program's do.
void forward(QProcess& worker)
{
    const qint64 pid = worker.processId();
    if (pid > 0)
        ::kill(pid_t(pid), firstSignal != 0 ? int(firstSignal) : SIGTERM);
}

} // namespace interrupts

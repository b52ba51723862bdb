/*
 * Implements the TCP connection on BSD sockets, non-blocking from the start, with poll() for every
 * timed wait. connect() goes through the resolved addresses under one deadline and keeps the first
 * socket that connects. receive() and send() close the socket themselves when the connection ends
 * and leave the reason in endReason_, which stays readable until the next connect(). Callers
 * therefore check isOpen() or the result after each call.
 */
#include "netsocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

NetFailureKind kindOf(int err)
{
    switch (err) {
    case ECONNREFUSED: return NetFailureKind::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return NetFailureKind::Unreachable;
    case ETIMEDOUT: return NetFailureKind::TimedOut;
    default: return NetFailureKind::Other;
    }
}

// 0 is no errno value; receive() passes it when the far end closed in the normal way.
QString endText(int err)
{
    switch (err) {
    case 0: return QStringLiteral("the server closed the connection");
    case ECONNRESET: return QStringLiteral("the connection was reset");
    case ETIMEDOUT: return QStringLiteral("the connection timed out (keepalive)");
    case EPIPE: return QStringLiteral("the server closed the connection");
    default: return QString::fromLocal8Bit(std::strerror(err));
    }
}

// The first probe goes out after 10 s of silence and 3 are sent 5 s apart: 10 + 3 * 5 = 25 s until
// the connection is given up.
void keepAlive(int fd)
{
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // A server that vanished without a word is found within about half a
    // minute, not the system's two hours.
    const int idle = 10, interval = 5, count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

} // namespace

struct NetSocket::System
{
    int fd = -1;
};

NetSocket::NetSocket() : sys_(std::make_unique<System>()) {}

// Defined here and not in the header, because unique_ptr can destroy System only where the type is
// complete.
NetSocket::~NetSocket() { close(); }

bool NetSocket::isOpen() const { return sys_->fd >= 0; }

// Can be called repeatedly: -1 marks the socket as closed, so a descriptor number the system has
// given out again is not closed by mistake. endReason_ is left as it is.
void NetSocket::close()
{
    if (sys_->fd >= 0)
        ::close(sys_->fd);
    sys_->fd = -1;
}

bool NetSocket::connect(const QString& host, std::uint16_t port, int timeoutMs, NetFailure& why)
{
    using Clock = std::chrono::steady_clock;
    close();
    endReason_.clear();
    why = NetFailure();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    const int rc = ::getaddrinfo(name.constData(), service.constData(), &hints, &list);
    if (rc != 0) {
        why.kind = NetFailureKind::NoHost;
        why.detail = QString::fromLocal8Bit(::gai_strerror(rc));
        return false;
    }
    // The clock starts after the name lookup, so a slow resolver is not held to timeoutMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    why.kind = NetFailureKind::TimedOut;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        // Non-blocking, so that connect() returns at once and poll() can limit the wait.
        // Close-on-exec keeps the connection out of programs started from this one.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                a->ai_protocol);
        if (fd < 0)
            continue;
        int err = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - Clock::now())
                                      .count();
                pollfd p{fd, POLLOUT, 0};
                // With 3000 ms in all and a first address that refuses after 20 ms, the second has
                // 2980 ms. With no time left, poll() is skipped and the address counts as timed
                // out.
                const int n = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
                if (n <= 0) {
                    err = ETIMEDOUT;
                } else {
                    // poll() tells that the connect has finished, not that it worked; SO_ERROR
                    // holds the outcome, 0 for success.
                    socklen_t len = sizeof err;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                }
            }
        }
        if (err == 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            keepAlive(fd);
            sys_->fd = fd;
            ::freeaddrinfo(list);
            // Wipes the failure left by addresses tried before this one.
            why = NetFailure();
            return true;
        }
        ::close(fd);
        // Each failure replaces the one before, so the caller hears of the last address tried.
        why.kind = kindOf(err);
        why.detail = QString::fromLocal8Bit(std::strerror(err));
        if (Clock::now() >= deadline)
            break;
    }
    ::freeaddrinfo(list);
    return false;
}

int NetSocket::receive(std::uint8_t* dst, int max)
{
    if (sys_->fd < 0)
        return -1;
    // Without this test recv() would return 0 for an empty buffer, which below means that the far
    // end has closed.
    if (max <= 0)
        return 0;
    const ssize_t n = ::recv(sys_->fd, dst, static_cast<size_t>(max), 0);
    if (n > 0)
        return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    // The text is made before close(), which may change errno.
    endReason_ = endText(n == 0 ? 0 : errno);
    close();
    return -1;
}

// timeoutMs limits each wait for room, not the whole call. A count below n with the socket still
// open means that such a wait brought no room.
int NetSocket::send(const std::uint8_t* src, int n, int timeoutMs)
{
    int done = 0;
    while (sys_->fd >= 0 && done < n) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; the default SIGPIPE would
        // end the program.
        const ssize_t w = ::send(sys_->fd, src + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            endReason_ = endText(errno);
            close();
            break;
        }
        pollfd p{sys_->fd, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            break;
    }
    return done;
}

// Returns at once on a closed socket. Whether data, the end or just the timeout came is not told:
// the next receive() shows it.
void NetSocket::waitReadable(int timeoutMs)
{
    if (sys_->fd < 0)
        return;
    pollfd p{sys_->fd, POLLIN, 0};
    ::poll(&p, 1, timeoutMs);
}

int NetSocket::roundTripMs() const
{
    if (sys_->fd < 0)
        return -1;
    tcp_info info{};
    socklen_t len = sizeof info;
    if (::getsockopt(sys_->fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
        return -1;
    // The kernel counts in microseconds; rounding up makes 1001 into 2 ms and keeps a short round
    // trip from becoming 0.
    return static_cast<int>((info.tcpi_rtt + 999) / 1000);
}

/*
 * Implements the same TCP connection on Winsock, which has to be started before the first socket
 * call. connect() tries the resolved addresses under one deadline, using select() for the outcome
 * of each, while later waits go through WSAPoll(). Errors come from WSAGetLastError() and are
 * turned into the shared failure kinds and end texts. As soon as receive() or send() finds the
 * connection ended, it stores the reason in endReason_ and closes the socket, so the reason can be
 * read afterwards.
 */
#include "netsocket.h"

#include <chrono>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>

namespace {

// Winsock is started once for the program and left running.
bool winsockStarted()
{
    // The static runs the start once, even with several threads calling. A failed start is
    // remembered as well and not tried again.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

QString systemText(int err)
{
    // FormatMessageW allocates the buffer itself and stores its address here, hence the odd cast
    // in the call; LocalFree() below gives it back. If the system has no text, the pointer stays
    // null and the bare number is shown.
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // System messages end with a line break, which trimmed() takes off so that the text fits
    // inside a sentence.
    QString s = text != nullptr ? QString::fromWCharArray(text).trimmed() : QString::number(err);
    if (text != nullptr)
        ::LocalFree(text);
    return s;
}

NetFailureKind kindOf(int err)
{
    switch (err) {
    case WSAECONNREFUSED: return NetFailureKind::Refused;
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH:
    case WSAENETDOWN:
    case WSAEHOSTDOWN: return NetFailureKind::Unreachable;
    case WSAETIMEDOUT: return NetFailureKind::TimedOut;
    default: return NetFailureKind::Other;
    }
}

// Gets 0 from receive() when the far end closed in the normal way, since Winsock sets no error for
// that.
QString endText(int err)
{
    switch (err) {
    case 0:
    case WSAESHUTDOWN: return QStringLiteral("the server closed the connection");
    case WSAECONNRESET:
    case WSAECONNABORTED: return QStringLiteral("the connection was reset");
    case WSAETIMEDOUT: return QStringLiteral("the connection timed out (keepalive)");
    default: return systemText(err);
    }
}

// SIO_KEEPALIVE_VALS takes milliseconds: 10000 is the silence before the first probe, 5000 the gap
// between probes.
void keepAlive(SOCKET s)
{
    const BOOL on = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    // As on Linux: a server gone without a word is found in about half a minute.
    tcp_keepalive k{1, 10000, 5000};
    DWORD returned = 0;
    ::WSAIoctl(s, SIO_KEEPALIVE_VALS, &k, sizeof k, nullptr, 0, &returned, nullptr, nullptr);
}

// Waits for `events` (POLLRDNORM, POLLWRNORM) on one socket.
int waitFor(SOCKET s, SHORT events, int timeoutMs, SHORT* revents = nullptr)
{
    // A positive result can also mean an error or a hangup on the socket. The callers then go on
    // to recv() or send(), which gives the actual error.
    WSAPOLLFD p{s, events, 0};
    const int n = ::WSAPoll(&p, 1, timeoutMs);
    if (revents != nullptr)
        *revents = p.revents;
    return n;
}

} // namespace

// SOCKET is an unsigned type, so a test for below zero would never hold; INVALID_SOCKET marks the
// closed state.
struct NetSocket::System
{
    SOCKET s = INVALID_SOCKET;
};

NetSocket::NetSocket() : sys_(std::make_unique<System>()) {}

NetSocket::~NetSocket() { close(); }

bool NetSocket::isOpen() const { return sys_->s != INVALID_SOCKET; }

// Safe to repeat, since the handle is set to INVALID_SOCKET. endReason_ is kept, as receive() and
// send() store it just before they call this.
void NetSocket::close()
{
    if (sys_->s != INVALID_SOCKET)
        ::closesocket(sys_->s);
    sys_->s = INVALID_SOCKET;
}

bool NetSocket::connect(const QString& host, std::uint16_t port, int timeoutMs, NetFailure& why)
{
    using Clock = std::chrono::steady_clock;
    close();
    endReason_.clear();
    why = NetFailure();
    // Comes before the lookup because GetAddrInfoW needs a started Winsock as well.
    if (!winsockStarted()) {
        why.kind = NetFailureKind::Other;
        why.detail = QStringLiteral("Winsock did not start");
        return false;
    }
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* list = nullptr;
    // The wide form takes the host name as Unicode, independent of the system's code page.
    const std::wstring name = host.toStdWString();
    const std::wstring service = std::to_wstring(port);
    const int rc = ::GetAddrInfoW(name.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        why.kind = NetFailureKind::NoHost;
        why.detail = systemText(rc);
        return false;
    }
    // Shared by all addresses and started after the lookup, whose time is therefore not counted.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    why.kind = NetFailureKind::TimedOut;
    for (ADDRINFOW* a = list; a != nullptr; a = a->ai_next) {
        // The flag keeps child processes from inheriting the connection and holding it open after
        // it is closed here.
        const SOCKET s = ::WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                      WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET)
            continue;
        // Must come before connect(), which would otherwise block for as long as the system likes,
        // past the deadline.
        u_long nonBlocking = 1;
        ::ioctlsocket(s, FIONBIO, &nonBlocking);
        int err = 0;
        if (::connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
            err = ::WSAGetLastError();
            // Winsock reports a connect under way as WSAEWOULDBLOCK, where POSIX has EINPROGRESS.
            // Any other error is final for this address.
            if (err == WSAEWOULDBLOCK) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - Clock::now())
                                      .count();
                // A refused connect shows as an exception on Windows, not as writable.
                fd_set writable, failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(s, &writable);
                FD_SET(s, &failed);
                // timeval wants seconds and microseconds apart: 2980 ms left become 2 s and 980000
                // us. With no time left both are 0, and select() only looks without waiting.
                timeval tv{static_cast<long>(left > 0 ? left / 1000 : 0),
                           static_cast<long>(left > 0 ? (left % 1000) * 1000 : 0)};
                // The first argument is ignored by Winsock.
                const int n = ::select(0, nullptr, &writable, &failed, &tv);
                if (n <= 0) {
                    err = WSAETIMEDOUT;
                } else {
                    int soError = 0;
                    int len = sizeof soError;
                    ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
                    // If the socket is in the failed set but SO_ERROR gives 0, the error would
                    // read as success below, so a refusal is put in its place.
                    err = FD_ISSET(s, &failed) && soError == 0 ? WSAECONNREFUSED : soError;
                }
            }
        }
        if (err == 0) {
            const BOOL on = TRUE;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
            keepAlive(s);
            sys_->s = s;
            ::FreeAddrInfoW(list);
            // Clears what earlier addresses left in `why`, so success comes with kind None.
            why = NetFailure();
            return true;
        }
        ::closesocket(s);
        // Overwritten by each address that fails, so the last one tried is reported.
        why.kind = kindOf(err);
        why.detail = systemText(err);
        if (Clock::now() >= deadline)
            break;
    }
    ::FreeAddrInfoW(list);
    return false;
}

int NetSocket::receive(std::uint8_t* dst, int max)
{
    if (sys_->s == INVALID_SOCKET)
        return -1;
    // A read of 0 bytes could give 0, which below stands for the end of the connection.
    if (max <= 0)
        return 0;
    const int n = ::recv(sys_->s, reinterpret_cast<char*>(dst), max, 0);
    if (n > 0)
        return n;
    // The error is fetched at once, before close() or another Winsock call can replace it.
    const int err = n == 0 ? 0 : ::WSAGetLastError();
    if (n < 0 && (err == WSAEWOULDBLOCK || err == WSAEINTR))
        return 0;
    endReason_ = endText(err);
    close();
    return -1;
}

// Gives the count that left, which is below n when the connection ended or no room came. The
// timeout applies anew to each wait, so the whole call can take longer than timeoutMs.
int NetSocket::send(const std::uint8_t* src, int n, int timeoutMs)
{
    int done = 0;
    while (sys_->s != INVALID_SOCKET && done < n) {
        const int w = ::send(sys_->s, reinterpret_cast<const char*>(src + done), n - done, 0);
        if (w > 0) {
            done += w;
            continue;
        }
        const int err = ::WSAGetLastError();
        if (err != WSAEWOULDBLOCK && err != WSAEINTR) {
            endReason_ = endText(err);
            close();
            break;
        }
        // On a timeout the socket is left open; NetLine::write() tells this case from a lost
        // connection by isOpen().
        if (waitFor(sys_->s, POLLWRNORM, timeoutMs) <= 0)
            break;
    }
    return done;
}

// A closed socket returns at once without using up the time. The result of the wait is dropped, as
// the next receive() finds out what happened.
void NetSocket::waitReadable(int timeoutMs)
{
    if (sys_->s == INVALID_SOCKET)
        return;
    waitFor(sys_->s, POLLRDNORM, timeoutMs);
}

// With -1 here, NetLine::addedReplyMs() works from the connect time alone: 40 ms gives 2 * 40 + 50
// = 130 ms.
int NetSocket::roundTripMs() const
{
    // Windows tells a connection's round trip only from Windows 10 on
    // (SIO_TCP_INFO); the connect time stands in for it everywhere.
    return -1;
}

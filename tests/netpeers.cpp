/*
 * Sets up the far ends that network tests talk to, all on the loopback address. Two are child
 * processes, ser2net and a Python Modbus server, whose start() returns true only once their ports
 * accept connections. The other two run on a thread inside the test: one answers RFC 2217
 * negotiation with fixed values, the other relays to an upstream port and spoils chosen replies.
 * These listen before their thread starts, so a client can connect as soon as start() returns.
 * Their stop() raises a flag, joins the thread and only then closes the listener.
 */
#include "netpeers.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtDebug>

#include <chrono>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef MBTCPSERVER
#error "MBTCPSERVER must name tests/mbtcpserver.py (see tests/CMakeLists.txt)"
#endif

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The caller owns the returned descriptor and must close it; -1 means nobody accepted.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void stopProcess(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    // A polite request first, so the process can end in its own way, and a kill after 3 seconds.
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

// A socket listening on 127.0.0.1 at a free port, which `port` gets; -1
// when there is none.
int listenOnLoopback(int& port)
{
    // Port 0 asks the kernel for a free port, which getsockname() reads back. From listen() on the
    // kernel queues clients, even before anyone calls accept.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

} // namespace

// Closes the socket before returning, so that the server started next can bind the port itself.
// Nothing reserves the number in between.
int freeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool waitAccepting(int port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const int fd = connectTo(port);
        // The probe is a real connection and is closed at once, as it would otherwise occupy a
        // server that admits one client at a time.
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

bool Ser2net::start(const QString& device)
{
    // Two doors to the same device: raw_ passes bare bytes, rfc2217_ adds telnet with control of
    // the line's settings.
    raw_ = freeTcpPort();
    rfc2217_ = freeTcpPort();
    const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Only the loopback address; the line's settings are ser2net's defaults
    // until a master sets them through RFC 2217.
    f.write(QStringLiteral("%YAML 1.1\n---\n"
                           "connection: &raw\n"
                           "  accepter: tcp,127.0.0.1,%1\n"
                           "  connector: serialdev,%3,19200e81,local\n"
                           "  options:\n    max-connections: 1\n"
                           "connection: &rfc2217\n"
                           "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                           "  connector: serialdev,%3,19200e81,local\n"
                           "  options:\n    max-connections: 1\n")
                .arg(raw_)
                .arg(rfc2217_)
                .arg(device)
                .toUtf8());
    // Puts the buffered text into the file before ser2net reads it.
    f.close();
    // It says it cannot start mDNS, which nothing here asks of it.
    process_.setStandardErrorFile(QProcess::nullDevice());
    // With -n ser2net stays in the foreground, so process_ remains the server itself and stop()
    // can end it.
    process_.start(QStringLiteral("ser2net"),
                   {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), config,
                    QStringLiteral("-P"), dir_.filePath(QStringLiteral("ser2net.pid"))});
    if (!process_.waitForStarted(5000))
        return false;
    return waitAccepting(raw_, 5000) && waitAccepting(rfc2217_, 5000);
}

void Ser2net::stop() { stopProcess(process_); }

bool PyModbusServer::start(const QList<int>& units)
{
    port_ = freeTcpPort();
    QStringList args{QStringLiteral(MBTCPSERVER), QString::number(port_)};
    // The script gets the port first, then the units: port 40001 with units 1 and 5 gives "40001 1
    // 5".
    for (int u : units)
        args << QString::number(u);
    // Lets the server's error messages appear among those of the test.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(5000))
        return false;
    return waitAccepting(port_, 10000);
}

void PyModbusServer::stop() { stopProcess(process_); }

bool StubbornRfc2217::start(bool refuse)
{
    refuse_ = refuse;
    listen_ = listenOnLoopback(port_);
    if (listen_ < 0)
        return false;
    thread_ = std::thread([this] {
        int client = -1;
        std::vector<std::uint8_t> in;
        while (!stop_) {
            // poll() skips a negative descriptor and leaves its revents at 0, so the array needs
            // no special case while no client is connected.
            pollfd fds[2] = {{listen_, POLLIN, 0}, {client, POLLIN, 0}};
            ::poll(fds, 2, 5);
            if (fds[0].revents & POLLIN) {
                // One client at a time: a new one replaces the old.
                if (client >= 0)
                    ::close(client);
                client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                in.clear();
            }
            if (client < 0 || !(fds[1].revents & (POLLIN | POLLHUP)))
                continue;
            std::uint8_t buf[256];
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(client);
                client = -1;
                continue;
            }
            in.insert(in.end(), buf, buf + n);
            std::vector<std::uint8_t> out;
            // IAC WILL COM-PORT-OPTION, and each IAC SB 44 code ... IAC SE.
            for (std::size_t i = 0; i + 2 < in.size(); ++i) {
                if (in[i] != 0xFF)
                    continue;
                // The offer FF FB 2C is answered with FF FD 2C (DO), or with FF FE 2C (DONT) when
                // refusing.
                if (in[i + 1] == 0xFB && in[i + 2] == 44)
                    out.insert(out.end(), {0xFF, std::uint8_t(refuse_ ? 0xFE : 0xFD), 44});
                // An RFC 2217 server answers command n with n + 100. The values do not depend on
                // the request: command 1 is answered by 101 with 00 00 25 80, which is 9600 baud,
                // even if the client asked for 19200.
                if (in[i + 1] == 0xFA && in[i + 2] == 44 && i + 3 < in.size() && !refuse_) {
                    const std::uint8_t code = in[i + 3];
                    out.insert(out.end(), {0xFF, 0xFA, 44, std::uint8_t(code + 100)});
                    if (code == 1)
                        out.insert(out.end(), {0x00, 0x00, 0x25, 0x80});
                    else if (code == 2)
                        out.push_back(8);
                    else
                        out.push_back(1);
                    out.insert(out.end(), {0xFF, 0xF0});
                }
            }
            in.clear();
            if (!out.empty())
                (void)!::send(client, out.data(), out.size(), MSG_NOSIGNAL);
        }
        if (client >= 0)
            ::close(client);
    });
    return true;
}

void StubbornRfc2217::stop()
{
    stop_ = true;
    // There is no thread to join if start() could not get a listener.
    if (thread_.joinable())
        thread_.join();
    if (listen_ >= 0)
        ::close(listen_);
    listen_ = -1;
}

bool FaultProxy::start(int upstreamPort)
{
    upstreamPort_ = upstreamPort;
    listen_ = listenOnLoopback(port_);
    if (listen_ < 0)
        return false;
    // Cleared again here, so the proxy can be started anew after stop().
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void FaultProxy::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    // Looked at only after the join, since run() may itself have closed the listener and set it to
    // -1.
    if (listen_ >= 0)
        ::close(listen_);
    listen_ = -1;
}

// Requests pass straight through, while replies are gathered until the upstream has been quiet for
// 20 ms and then treated as a whole. A pending fault is applied to one such reply and is used up
// by it. Everything local here belongs to this thread; the test reaches it through the members.
void FaultProxy::run()
{
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    int client = -1, upstream = -1;
    // reply collects what the upstream is still sending; held is a finished reply that Merge keeps
    // back for the next one.
    std::vector<std::uint8_t> reply, held;
    Clock::time_point lastByte;
    struct Later
    {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Later> later;
    const auto closeBoth = [&] {
        if (client >= 0)
            ::close(client);
        if (upstream >= 0)
            ::close(upstream);
        client = upstream = -1;
        // A half-gathered reply goes with its connection, so its bytes cannot lead the next
        // client's first reply.
        reply.clear();
    };
    const auto sendAll = [&](const std::vector<std::uint8_t>& b) {
        // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and by
        // default end the test program.
        if (client >= 0 && !b.empty())
            (void)!::send(client, b.data(), b.size(), MSG_NOSIGNAL);
    };
    while (!stop_) {
        pollfd fds[3] = {{listen_, POLLIN, 0}, {client, POLLIN, 0}, {upstream, POLLIN, 0}};
        ::poll(fds, 3, 5);
        const Clock::time_point now = Clock::now();
        if (fds[0].revents & POLLIN) {
            const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                closeBoth();
                client = c;
                upstream = connectTo(upstreamPort_);
                // Turns off the joining of small writes, so the single bytes of Split are not held
                // back to be sent together.
                const int on = 1;
                ::setsockopt(client, IPPROTO_TCP, 1 /* TCP_NODELAY */, &on, sizeof on);
                ++connections_;
            }
        }
        std::uint8_t buf[512];
        if (client >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0) {
                closeBoth();
            } else {
                // A request with 0x06 as its second byte moves the fault waiting in onWrite_ to
                // fault_. The exchange empties onWrite_, so later requests pass unharmed. It
                // happens before the request is forwarded, in time for the reply.
                if (n >= 2 && buf[1] == 0x06 && onWrite_ != Fault::None)
                    fault_ = onWrite_.exchange(Fault::None);
                if (upstream >= 0)
                    (void)!::send(upstream, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
            }
        }
        if (upstream >= 0 && (fds[2].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = ::recv(upstream, buf, sizeof buf, 0);
            if (n <= 0) {
                closeBoth();
            } else {
                reply.insert(reply.end(), buf, buf + n);
                lastByte = now;
            }
        }
        // Must stand before the continue below, as delayed replies fall due in rounds where no new
        // reply is ready.
        for (auto it = later.begin(); it != later.end();) {
            if (it->due <= now) {
                sendAll(it->bytes);
                it = later.erase(it);
            } else {
                ++it;
            }
        }
        // The 5 ms poll brings the loop back here without new data. Pieces arriving at 0 and 12 ms
        // therefore count as one reply, passed on some 20 ms after the second.
        if (reply.empty() || now - lastByte < milliseconds(20))
            continue;
        std::vector<std::uint8_t> r;
        r.swap(reply);
        const Fault f = fault_.exchange(Fault::None);
        // Closing the listener turns away new connections, while the current one lives on until
        // the fault itself or a peer ends it.
        if (f != Fault::None && thenRefuse_ && listen_ >= 0) {
            ::close(listen_); // refused from now on
            listen_ = -1;
        }
        switch (f) {
        case Fault::None:
            // A reply kept by Merge leaves in the same send as the next one: 8 and 7 bytes go out
            // as 15.
            if (!held.empty()) {
                held.insert(held.end(), r.begin(), r.end());
                sendAll(held);
                held.clear();
            } else {
                sendAll(r);
            }
            break;
        case Fault::Split:
            for (std::uint8_t b : r) {
                sendAll({b});
                // The loop serves nothing else meanwhile: a reply of 8 bytes takes at least 24 ms.
                std::this_thread::sleep_for(milliseconds(3));
            }
            break;
        case Fault::Merge: held = r; break;
        // Queued instead of slept through, so a later request can be answered before this reply
        // leaves.
        case Fault::Delay: later.push_back({now + milliseconds(1500), r}); break;
        case Fault::Drop:
            // Half is rounded down: of 7 bytes the client gets 3, then the connection ends.
            sendAll(std::vector<std::uint8_t>(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(r.size() / 2)));
            closeBoth();
            break;
        case Fault::Reset: {
            // Lingering for zero seconds makes close() send a reset instead of an orderly end, and
            // the reply is never passed on. It has to be set before closeBoth().
            const linger l{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            closeBoth();
            break;
        }
        }
    }
    closeBoth();
}

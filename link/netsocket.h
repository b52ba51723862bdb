// A TCP connection for a line over the network: one class, one
// implementation per system (netsocket_posix.cpp on BSD sockets,
// netsocket_win.cpp on Winsock), chosen by the build. Non-blocking after
// the connect, TCP_NODELAY (a request goes out at once, not after Nagle's
// wait) and keepalive on; the system's errors turned into a few kinds.
#pragma once

#include <cstdint>
#include <memory>

#include <QString>

enum class NetFailureKind {
    None,
    NoHost,      // the name does not resolve
    Refused,     // nothing listens there, or the server turned the connection away
    Unreachable, // no route to the host, or the network is down
    TimedOut,    // no answer to the connect in time
    Other,
};

struct NetFailure
{
    NetFailureKind kind = NetFailureKind::None;
    QString detail; // the system's own words
};

class NetSocket
{
public:
    NetSocket();
    ~NetSocket();
    NetSocket(const NetSocket&) = delete;
    NetSocket& operator=(const NetSocket&) = delete;

    // Tries each address of `host` in turn, each within what is left of
    // timeoutMs.
    bool connect(const QString& host, std::uint16_t port, int timeoutMs, NetFailure& why);
    bool isOpen() const;
    void close();

    // What has arrived, up to max bytes, without waiting: the count, 0 when
    // nothing is there now, -1 when the connection has ended (and is closed;
    // endReason() says how).
    int receive(std::uint8_t* dst, int max);
    // Sends all n bytes, waiting up to timeoutMs for room: the count sent.
    // A connection that ended on the way is closed (isOpen() says so).
    int send(const std::uint8_t* src, int n, int timeoutMs);
    // Waits up to timeoutMs for something to read or for the end.
    void waitReadable(int timeoutMs);
    // The system's smoothed round trip of this connection in ms, -1 where
    // the system does not tell.
    int roundTripMs() const;
    // How the connection ended: closed by the far end, reset, timed out.
    QString endReason() const { return endReason_; }

private:
    struct System;
    std::unique_ptr<System> sys_;
    QString endReason_;
};

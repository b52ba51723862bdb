// What carries a line: the serial port, a raw TCP socket to a serial device
// server, the same with RFC 2217, a Modbus TCP gateway. The port layer holds
// one of these and never asks which: each one takes the RTU request frame
// the layer writes and gives back the RTU reply bytes, adding only its own
// framing and its own time. Reads never block.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

struct PortSettings;

class LineTransport
{
public:
    virtual ~LineTransport() = default;

    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Applies the line settings where the transport can (a serial port, a
    // device server through RFC 2217).
    virtual void configure(const PortSettings& settings) = 0;

    virtual int bytesWaiting() = 0;
    // Reads what is there, up to max bytes, without waiting. -1 on error.
    virtual int readAvailable(std::uint8_t* dst, int max) = 0;
    // Sends one request frame, giving up after timeoutMs if it is not taken.
    virtual void write(const std::uint8_t* src, int n, int timeoutMs) = 0;
    // Throws away what came before the next request (late or surplus bytes).
    virtual void discardInput() = 0;
    virtual void waitReadable(int timeoutMs) = 0;
    // The line is gone for good: the port layer closes it. A network line
    // that drops reconnects at the next request instead and is never lost.
    virtual bool lost() const = 0;

    // Time the transport adds to the detectors' reply wait: the network's
    // round trip and a device server's buffering. 0 for a serial port.
    virtual int addedReplyMs() const { return 0; }
    // What went wrong at the transport during the last request and its
    // reply, in words ("the connection dropped"); empty when nothing did.
    virtual QString fault() const { return QString(); }
    // Whether the last request may have reached the line although its
    // exchange failed at the transport (the connection dropped after it
    // went out): its outcome cannot be known.
    virtual bool sentThenDropped() const { return false; }
    // Things the user should know about the line, each said once: settings
    // a device server refused, a gateway that waits longer than the tool.
    virtual QStringList takeNotices() { return QStringList(); }
};

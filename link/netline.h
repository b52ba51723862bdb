// A line over the network behind the port seam: a serial device server in
// raw TCP mode, the same with RFC 2217, or a Modbus TCP gateway. The port
// layer writes RTU request frames and reads RTU replies as from a serial
// port; this adds the network's framing and time, and keeps the connection:
// a dropped one ends the exchange under way as no reply, and the next
// request connects again. A request is sent once: never again because the
// connection was made anew.
#pragma once

#include "func.h"
#include "netaddress.h"
#include "netframing.h"
#include "netsocket.h"
#include "transport.h"

#include <chrono>

class NetLine : public LineTransport
{
public:
    // netTimeoutMs: the time added to the reply wait; -1 to take it from
    // the connect time and the connection's round trip.
    NetLine(const NetAddress& address, int netTimeoutMs);
    ~NetLine() override;

    // Connects (3 s at most). False with the reason, naming the address,
    // in `failure`.
    bool open(QString* failure);

    bool isOpen() const override { return open_; }
    void close() override;
    void configure(const PortSettings& settings) override;
    int bytesWaiting() override;
    int readAvailable(std::uint8_t* dst, int max) override;
    void write(const std::uint8_t* src, int n, int timeoutMs) override;
    void discardInput() override;
    void waitReadable(int timeoutMs) override;
    bool lost() const override { return false; }
    int addedReplyMs() const override;
    QString fault() const override { return fault_; }
    bool sentThenDropped() const override { return sentThenDropped_; }
    QStringList takeNotices() override;

    static constexpr int kConnectMs = 3000;

private:
    using Clock = std::chrono::steady_clock;

    bool connectNow(QString* failure);
    bool connectOnce(QString* failure, bool* closedAtOnce);
    void pump();
    void connectionEnded();
    void takeTelnet();
    void takeMbap(const MbapFrame& frame);
    void negotiate(const PortSettings& settings);
    void sendRaw(const Bytes& bytes, const char* what);
    QString name() const { return address_.text(); }

    NetAddress address_;
    int netTimeoutMs_;
    NetSocket socket_;
    bool open_ = false;
    int connectMs_ = 0;
    Clock::time_point connectedAt_;

    RtuStreamReader rtu_;
    MbapReader mbap_;
    TelnetDecoder telnet_;
    Bytes ready_; // the reply, for the port layer
    std::uint8_t request_[8] = {};
    std::uint16_t transaction_ = 0;
    bool waiting_ = false; // a request is out and its reply not yet in
    Clock::time_point sentAt_;

    QString fault_;
    bool sentThenDropped_ = false;
    bool garbled_ = false;
    QStringList notices_;
    bool gatewayLateSaid_ = false;

    // RFC 2217: what was asked and what the server answered (-1: nothing).
    bool settingsAsked_ = false;
    PortSettings settings_;
    int answers_[4] = {-1, -1, -1, -1};
    bool comPortRefused_ = false;
};

// The simulator as a Modbus TCP gateway in front of its detectors: libmodbus's
// TCP server takes the masters' requests; each goes, as an RTU frame to the
// unit id's address, onto the simulated line, and the detector's reply comes
// back with the request's MBAP header. A request the line leaves unanswered
// gets the gateway's exception 0x0B once the gateway's own wait is over, as
// a real gateway answers it. One master at a time, one request at a time.
#pragma once

#include <modbus/modbus.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "bus.h"

namespace sim {

class Gateway
{
public:
    Gateway(int lineFd, int waitMs, TrafficLog& log) : lineFd_(lineFd), waitMs_(waitMs), log_(log) {}
    ~Gateway();

    // Listens on 127.0.0.1:port (0: a free one). False with the reason.
    bool listen(int port, std::string& error);
    int port() const { return port_; }

    // The descriptors to poll: the listening socket, or the master's.
    int pollFd() const;
    int msUntilDue(Clock::time_point now) const;
    // A master connects or sends; the line's reply is read or its wait ends.
    void service(bool readable, bool lineReadable, Clock::time_point now);

private:
    void takeRequest(Clock::time_point now);
    void answer(const std::vector<std::uint8_t>& pdu);
    void dropMaster();

    int lineFd_;
    int waitMs_;
    TrafficLog& log_;
    modbus_t* ctx_ = nullptr;
    int listenFd_ = -1;
    int masterFd_ = -1;
    int port_ = 0;

    bool waiting_ = false;
    std::uint8_t header_[7] = {};
    std::uint8_t function_ = 0;
    Clock::time_point deadline_;
    Clock::time_point lastByte_;
    std::vector<std::uint8_t> reply_;
};

} // namespace sim

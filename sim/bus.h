// The serial line as the detectors see it: frames cut from the byte stream
// by the silence after them, handed to the detector at the frame's address,
// and replies put back on the line, on time or as a fault mode says.
#pragma once

#include "detector.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace sim {

using Clock = std::chrono::steady_clock;

// The Modbus CRC-16 of n bytes.
std::uint16_t crc16(const std::uint8_t* data, std::size_t n);

// Every request and reply in hex, one line each with a millisecond time stamp;
// what the detectors did in between as lines starting with '#'.
class TrafficLog
{
public:
    ~TrafficLog();
    bool open(const std::string& path); // "-" for standard output
    void frame(const char* direction, const std::vector<std::uint8_t>& bytes);
    void note(const std::string& text);

private:
    void stamp();
    std::FILE* file_ = nullptr;
    bool own_ = false;
};

class Bus
{
public:
    Bus(int lineFd, int silenceMs, TrafficLog& log);

    void add(std::unique_ptr<Detector> detector);
    const std::vector<std::unique_ptr<Detector>>& detectors() const { return detectors_; }
    Detector* find(int address) const;

    // How long the main loop may sleep before service() has work; -1: until
    // the line has something.
    int msUntilDue(Clock::time_point now) const;
    // Reads what the line has, cuts frames, answers them, sends replies due.
    void service(bool lineReadable, Clock::time_point now);

private:
    void dispatch(const std::vector<std::uint8_t>& frame, Clock::time_point now);
    void send(const std::vector<std::uint8_t>& reply);

    struct Pending
    {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    int fd_;
    std::chrono::milliseconds silence_;
    TrafficLog& log_;
    std::vector<std::unique_ptr<Detector>> detectors_;
    std::vector<std::uint8_t> incoming_;
    Clock::time_point lastByte_;
    std::vector<Pending> pending_;
};

} // namespace sim

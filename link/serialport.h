// The serial port under the link: one class, one implementation per system
// (serialport_posix.cpp on termios, serialport_win.cpp on the Win32 comm
// API), chosen by the build. Opened exclusively, 8 data bits, no flow
// control; reads never block, so that the link sleeps and looks on its own
// schedule on every system.
#pragma once

#include <cstdint>
#include <memory>

#include "portfailure.h"
#include "transport.h"

#include <QString>

struct PortSettings;

class SerialPort : public LineTransport
{
public:
    SerialPort();
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens an existing serial device for reading and writing, for this
    // process alone.
    bool open(const QString& path);
    // Why the last open() failed.
    const PortFailure& failure() const { return failure_; }
    // Closes the port, giving the device back the line settings it had.
    void close() override;
    bool isOpen() const override;

    // Applies what the port accepts and ignores what it refuses.
    void configure(const PortSettings& settings) override;

    int bytesWaiting() override;
    // Reads what is there, up to max bytes, without waiting. -1 on error.
    int readAvailable(std::uint8_t* dst, int max) override;
    // Writes n bytes, giving up after timeoutMs if the line does not take them.
    void write(const std::uint8_t* src, int n, int timeoutMs) override;
    void discardInput() override;
    // Waits up to timeoutMs for something to read (or for the line to go).
    void waitReadable(int timeoutMs) override;

    // The device went away while the port was open: an adapter unplugged,
    // the far end of a pseudo-terminal closed. Every operation then fails;
    // the port stays useless until it is opened anew.
    bool lost() const override { return lost_; }

private:
    struct System; // the system's handle and what it keeps beside it
    std::unique_ptr<System> sys_;
    PortFailure failure_;
    bool lost_ = false;
};

// The device that port item `index` ("Com1" is item 0) opens when no
// BGK_COM<n> names another: /dev/ttyUSB<index> on Linux, \\.\COM<index+1>
// on Windows.
QString systemPortDevice(int index);

// What the system says of a port device now: whether it is there, and the
// adapter's name where the system keeps one ("USB-SERIAL CH340 (COM4)").
struct PortPresence
{
    bool present = false;
    QString description;
};
PortPresence portPresence(const QString& path);

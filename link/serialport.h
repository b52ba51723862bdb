// A serial port on POSIX termios: opened exclusively, raw 8-bit, no flow
// control, and non-blocking, so that the link can sleep and look on its own
// schedule instead of blocking in read().
#pragma once

#include <cstdint>

#include "portfailure.h"

#include <termios.h>

#include <QString>

struct PortSettings;

// Applies the speed, stop-bit and data-bit selections to a line-settings
// record, and makes it raw without flow control. Parity is left to
// applyParity: some ports (pseudo-terminals) refuse it, and a refusal must
// not cost the rest. Items outside a list leave that setting as it was;
// one and a half stop bits cannot be expressed in termios and are left too.
void applyLineSettings(termios& tio, const PortSettings& settings);
void applyParity(termios& tio, int parityItem);

class SerialPort
{
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens an existing terminal device for reading and writing, for this
    // process alone: TIOCEXCL keeps other programs out, and an advisory lock
    // keeps out a second copy of the tool even when it runs as root.
    bool open(const QString& path);
    // Why the last open() failed.
    const PortFailure& failure() const { return failure_; }
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Applies what the port accepts and ignores what it refuses.
    void configure(const PortSettings& settings);

    int bytesWaiting();
    // Reads what is there, up to max bytes, without waiting. -1 on error.
    int readAvailable(std::uint8_t* dst, int max);
    // Writes n bytes, giving up after timeoutMs if the line does not take them.
    void write(const std::uint8_t* src, int n, int timeoutMs);
    void discardInput();
    // Waits up to timeoutMs for something to read (or a hang-up).
    void waitReadable(int timeoutMs);
    int fd() const { return fd_; }

    // The device went away while the port was open: an adapter unplugged,
    // the far end of a pseudo-terminal closed. The terminal is hung up then
    // and answers every operation with an error or an end of file; the port
    // stays useless until it is opened anew.
    bool lost() const { return lost_; }

private:
    void noteError(int err);
    void checkHangUp();

    int fd_ = -1;
    PortFailure failure_;
    bool lost_ = false;
};

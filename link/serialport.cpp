#include "serialport.h"

#include "func.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The speed list of the connection window, item by item; B0 for no item.
speed_t speedForItem(int item)
{
    switch (item) {
    case 0: return B1200;
    case 1: return B2400;
    case 2: return B4800;
    case 3: return B9600;
    case 4: return B19200;
    case 5: return B38400;
    case 6: return B57600;
    case 7: return B115200;
    default: return B0;
    }
}

} // namespace

void applyLineSettings(termios& tio, const PortSettings& settings)
{
    // Raw bytes both ways, no echo, no line editing, no flow control.
    tio.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // The link polls a non-blocking descriptor on its own schedule.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;

    const speed_t speed = speedForItem(settings.speed);
    if (speed != B0) {
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
    }
    if (settings.stopBits == 0)
        tio.c_cflag &= ~CSTOPB;
    else if (settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
}

void applyParity(termios& tio, int parityItem)
{
    switch (parityItem) {
    case 0: tio.c_cflag &= ~(PARENB | PARODD); break;
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2:
        tio.c_cflag |= PARENB;
        tio.c_cflag &= ~PARODD;
        break;
    default: break;
    }
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const QString& path)
{
    close();
    failure_ = PortFailure();
    if (path.isEmpty()) {
        failure_ = diagnosePortFailure(path, ENOENT);
        return false;
    }
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure_ = diagnosePortFailure(path, errno);
        return false;
    }
    // Only a terminal is a serial port: never write request frames into a
    // file that a mistyped path happens to name.
    if (!::isatty(fd)) {
        ::close(fd);
        failure_ = notTerminalFailure(path);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        failure_ = diagnosePortFailure(path, err);
        return false;
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    lost_ = false;
    return true;
}

void SerialPort::close()
{
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

void SerialPort::configure(const PortSettings& settings)
{
    if (fd_ < 0)
        return;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        return;
    applyLineSettings(tio, settings);
    ::tcsetattr(fd_, TCSANOW, &tio);
    // A second step for parity: a pseudo-terminal answers EINVAL to it, and
    // that must not undo the raw mode and speed applied above.
    if (::tcgetattr(fd_, &tio) != 0)
        return;
    applyParity(tio, settings.parity);
    ::tcsetattr(fd_, TCSANOW, &tio);
}

void SerialPort::noteError(int err)
{
    if (err == EIO || err == ENXIO || err == ENODEV)
        lost_ = true;
}

// A hung-up terminal reads as an empty one (read() gives 0), so an empty
// read asks poll() whether the line is still there.
void SerialPort::checkHangUp()
{
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        lost_ = true;
}

int SerialPort::bytesWaiting()
{
    int n = 0;
    if (fd_ < 0)
        return 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) {
        noteError(errno);
        return 0;
    }
    return n;
}

int SerialPort::readAvailable(std::uint8_t* dst, int max)
{
    if (fd_ < 0)
        return -1;
    if (max <= 0)
        return 0;
    const ssize_t n = ::read(fd_, dst, static_cast<size_t>(max));
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        noteError(errno);
        return -1;
    }
    if (n == 0) {
        checkHangUp();
        return lost_ ? -1 : 0;
    }
    return static_cast<int>(n);
}

void SerialPort::write(const std::uint8_t* src, int n, int timeoutMs)
{
    int done = 0;
    while (fd_ >= 0 && done < n) {
        const ssize_t w = ::write(fd_, src + done, static_cast<size_t>(n - done));
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            noteError(errno);
            return;
        }
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            lost_ = true;
            return;
        }
    }
}

void SerialPort::discardInput()
{
    if (fd_ >= 0 && ::tcflush(fd_, TCIFLUSH) != 0)
        noteError(errno);
}

void SerialPort::waitReadable(int timeoutMs)
{
    if (fd_ < 0)
        return;
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, timeoutMs);
}

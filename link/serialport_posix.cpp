#include "serialport.h"
#include "termiossettings.h"

#include "func.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFileInfo>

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

// An error that says the device went away.
bool vanished(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

// A hung-up terminal reads as an empty one (read() gives 0), so an empty
// read asks poll() whether the line is still there.
bool hungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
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

struct SerialPort::System
{
    int fd = -1;
    // The device's settings before this port changed them, given back on
    // close: a terminal keeps its settings after the last close, and the
    // next program to open it should not find the tool's raw mode.
    termios saved{};
    bool haveSaved = false;
};

SerialPort::SerialPort() : sys_(std::make_unique<System>()) {}

SerialPort::~SerialPort() { close(); }

bool SerialPort::isOpen() const { return sys_->fd >= 0; }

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
    sys_->fd = fd;
    sys_->haveSaved = ::tcgetattr(fd, &sys_->saved) == 0;
    lost_ = false;
    return true;
}

void SerialPort::close()
{
    const int fd = sys_->fd;
    if (fd < 0)
        return;
    if (sys_->haveSaved && !lost_)
        ::tcsetattr(fd, TCSANOW, &sys_->saved);
    sys_->haveSaved = false;
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    sys_->fd = -1;
}

void SerialPort::configure(const PortSettings& settings)
{
    if (sys_->fd < 0)
        return;
    termios tio{};
    if (::tcgetattr(sys_->fd, &tio) != 0)
        return;
    applyLineSettings(tio, settings);
    ::tcsetattr(sys_->fd, TCSANOW, &tio);
    // A second step for parity: a pseudo-terminal answers EINVAL to it, and
    // that must not undo the raw mode and speed applied above.
    if (::tcgetattr(sys_->fd, &tio) != 0)
        return;
    applyParity(tio, settings.parity);
    ::tcsetattr(sys_->fd, TCSANOW, &tio);
}

int SerialPort::bytesWaiting()
{
    int n = 0;
    if (sys_->fd < 0)
        return 0;
    if (::ioctl(sys_->fd, FIONREAD, &n) != 0) {
        lost_ = lost_ || vanished(errno);
        return 0;
    }
    return n;
}

int SerialPort::readAvailable(std::uint8_t* dst, int max)
{
    if (sys_->fd < 0)
        return -1;
    if (max <= 0)
        return 0;
    const ssize_t n = ::read(sys_->fd, dst, static_cast<size_t>(max));
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return 0;
        lost_ = lost_ || vanished(errno);
        return -1;
    }
    if (n == 0) {
        lost_ = lost_ || hungUp(sys_->fd);
        return lost_ ? -1 : 0;
    }
    return static_cast<int>(n);
}

void SerialPort::write(const std::uint8_t* src, int n, int timeoutMs)
{
    int done = 0;
    while (sys_->fd >= 0 && done < n) {
        const ssize_t w = ::write(sys_->fd, src + done, static_cast<size_t>(n - done));
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            lost_ = lost_ || vanished(errno);
            return;
        }
        pollfd p{sys_->fd, POLLOUT, 0};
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
    if (sys_->fd >= 0 && ::tcflush(sys_->fd, TCIFLUSH) != 0)
        lost_ = lost_ || vanished(errno);
}

void SerialPort::waitReadable(int timeoutMs)
{
    if (sys_->fd < 0)
        return;
    pollfd p{sys_->fd, POLLIN, 0};
    ::poll(&p, 1, timeoutMs);
}

QString systemPortDevice(int index) { return QStringLiteral("/dev/ttyUSB%1").arg(index); }

PortPresence portPresence(const QString& path)
{
    PortPresence p;
    p.present = !path.isEmpty() && QFileInfo::exists(path);
    return p;
}

// The serial port on the Win32 comm API. The handle is opened without
// sharing, so a port another program holds is refused. Reads never wait
// (time-outs of MAXDWORD/0/0): the link polls on its own schedule, as it
// does on POSIX. Bytes the system handed over before the link asked for
// them wait in `pending`, because the count of bytes the driver holds
// (ClearCommError) is not reported alike by every driver.
#include "dcbsettings.h"
#include "serialport.h"

#include "func.h"

#include <setupapi.h>
#include <windows.h>

#include <chrono>
#include <vector>

#include <QRegularExpression>

namespace {

// The baud rates of the connection window's speed list, item by item.
constexpr DWORD kSpeeds[] = {CBR_1200,  CBR_2400,  CBR_4800,  CBR_9600,
                             CBR_19200, CBR_38400, CBR_57600, CBR_115200};

// A failure of a call on an open port that means the device is gone: an
// adapter pulled out answers with one of these, as Wine does for a line
// whose far end closed. Time-outs are not failures here.
bool meansVanished(DWORD error)
{
    switch (error) {
    case ERROR_IO_PENDING:
    case ERROR_TIMEOUT:
    case ERROR_SEM_TIMEOUT:
    case ERROR_COUNTER_TIMEOUT: return false;
    default: return true;
    }
}

// "COM12" is only reachable as "\\.\COM12": a bare name is given the device
// namespace prefix, a path is used as it is.
std::wstring deviceName(const QString& path)
{
    static const QRegularExpression bare(QStringLiteral("^COM[0-9]+$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString name = bare.match(path).hasMatch() ? QStringLiteral("\\\\.\\") + path : path;
    return name.toStdWString();
}

} // namespace

void applyLineSettings(DCB& dcb, const PortSettings& settings)
{
    if (settings.speed >= 0 && settings.speed < int(std::size(kSpeeds)))
        dcb.BaudRate = kSpeeds[settings.speed];
    switch (settings.parity) {
    case 0: dcb.Parity = NOPARITY; break;
    case 1: dcb.Parity = ODDPARITY; break;
    case 2: dcb.Parity = EVENPARITY; break;
    default: break;
    }
    switch (settings.stopBits) {
    case 0: dcb.StopBits = ONESTOPBIT; break;
    case 1: dcb.StopBits = ONE5STOPBITS; break;
    case 2: dcb.StopBits = TWOSTOPBITS; break;
    default: break;
    }
    dcb.ByteSize = 8;
    dcb.fBinary = TRUE;
    dcb.fParity = dcb.Parity != NOPARITY;
    // Raw bytes both ways: no handshake lines, no XON/XOFF, nothing
    // replaced or dropped, and a line error does not stop the port.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (dcb.fDtrControl == DTR_CONTROL_HANDSHAKE)
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
    if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
}

COMMTIMEOUTS immediateTimeouts(int writeTimeoutMs)
{
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = DWORD(writeTimeoutMs);
    return t;
}

struct SerialPort::System
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    // What the port had before, given back on close.
    DCB savedState{};
    COMMTIMEOUTS savedTimeouts{};
    bool haveSaved = false;
    int writeTimeoutMs = 10;
    std::vector<std::uint8_t> pending;
};

SerialPort::SerialPort() : sys_(std::make_unique<System>()) {}

SerialPort::~SerialPort() { close(); }

bool SerialPort::isOpen() const { return sys_->handle != INVALID_HANDLE_VALUE; }

bool SerialPort::open(const QString& path)
{
    close();
    failure_ = PortFailure();
    if (path.isEmpty()) {
        failure_ = diagnosePortFailure(path, ERROR_FILE_NOT_FOUND);
        return false;
    }
    const HANDLE h = ::CreateFileW(deviceName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        failure_ = diagnosePortFailure(path, int(::GetLastError()));
        return false;
    }
    // Only a serial device is a port: never write request frames into a
    // file that a mistyped name happens to open.
    DCB state{};
    state.DCBlength = sizeof state;
    if (::GetFileType(h) != FILE_TYPE_CHAR || !::GetCommState(h, &state)) {
        ::CloseHandle(h);
        failure_ = notTerminalFailure(path);
        return false;
    }
    sys_->handle = h;
    sys_->savedState = state;
    sys_->haveSaved = ::GetCommTimeouts(h, &sys_->savedTimeouts) != 0;
    sys_->pending.clear();
    sys_->writeTimeoutMs = 10;
    COMMTIMEOUTS t = immediateTimeouts(sys_->writeTimeoutMs);
    ::SetCommTimeouts(h, &t);
    lost_ = false;
    return true;
}

void SerialPort::close()
{
    const HANDLE h = sys_->handle;
    if (h == INVALID_HANDLE_VALUE)
        return;
    if (sys_->haveSaved && !lost_) {
        ::SetCommState(h, &sys_->savedState);
        ::SetCommTimeouts(h, &sys_->savedTimeouts);
    }
    sys_->haveSaved = false;
    ::CloseHandle(h);
    sys_->handle = INVALID_HANDLE_VALUE;
    sys_->pending.clear();
}

void SerialPort::configure(const PortSettings& settings)
{
    const HANDLE h = sys_->handle;
    if (h == INVALID_HANDLE_VALUE)
        return;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h, &dcb))
        return;
    const DCB reported = dcb;
    applyLineSettings(dcb, settings);
    if (::SetCommState(h, &dcb))
        return;
    // A port that refuses a setting refuses the whole record: what it
    // accepts of the rest still applies, as with a terminal that will not
    // take parity.
    PortSettings noParity = settings;
    noParity.parity = -1;
    dcb = reported;
    applyLineSettings(dcb, noParity);
    dcb.fParity = reported.fParity;
    ::SetCommState(h, &dcb);
}

namespace {

// Takes into `pending` what the system has for us now. False when the
// device is gone.
bool fetch(HANDLE h, std::vector<std::uint8_t>& pending)
{
    std::uint8_t buffer[256];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr))
            return !meansVanished(::GetLastError());
        if (n == 0) {
            // An empty read is also what a line whose far end went away
            // gives; the port's status then tells.
            DWORD errors = 0;
            COMSTAT status{};
            return ::ClearCommError(h, &errors, &status) != 0;
        }
        pending.insert(pending.end(), buffer, buffer + n);
        if (n < sizeof buffer)
            return true;
    }
}

} // namespace

int SerialPort::bytesWaiting()
{
    if (sys_->handle == INVALID_HANDLE_VALUE)
        return 0;
    if (!fetch(sys_->handle, sys_->pending))
        lost_ = true;
    return int(sys_->pending.size());
}

int SerialPort::readAvailable(std::uint8_t* dst, int max)
{
    if (sys_->handle == INVALID_HANDLE_VALUE)
        return -1;
    if (max <= 0)
        return 0;
    if (!fetch(sys_->handle, sys_->pending))
        lost_ = true;
    auto& pending = sys_->pending;
    if (pending.empty())
        return lost_ ? -1 : 0;
    const int n = std::min(max, int(pending.size()));
    std::copy(pending.begin(), pending.begin() + n, dst);
    pending.erase(pending.begin(), pending.begin() + n);
    return n;
}

void SerialPort::write(const std::uint8_t* src, int n, int timeoutMs)
{
    const HANDLE h = sys_->handle;
    if (h == INVALID_HANDLE_VALUE || n <= 0)
        return;
    if (timeoutMs != sys_->writeTimeoutMs) {
        sys_->writeTimeoutMs = timeoutMs;
        COMMTIMEOUTS t = immediateTimeouts(timeoutMs);
        ::SetCommTimeouts(h, &t);
    }
    DWORD written = 0;
    if (!::WriteFile(h, src, DWORD(n), &written, nullptr) && meansVanished(::GetLastError()))
        lost_ = true;
}

void SerialPort::discardInput()
{
    const HANDLE h = sys_->handle;
    if (h == INVALID_HANDLE_VALUE)
        return;
    sys_->pending.clear();
    if (!::PurgeComm(h, PURGE_RXCLEAR | PURGE_RXABORT) && meansVanished(::GetLastError()))
        lost_ = true;
}

void SerialPort::waitReadable(int timeoutMs)
{
    const HANDLE h = sys_->handle;
    if (h == INVALID_HANDLE_VALUE || lost_)
        return;
    if (!fetch(h, sys_->pending)) {
        lost_ = true;
        return;
    }
    if (!sys_->pending.empty() || timeoutMs <= 0)
        return;
    // One read that returns with the first byte to come, or after
    // timeoutMs with none; then reads return at once again.
    COMMTIMEOUTS t = immediateTimeouts(sys_->writeTimeoutMs);
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = DWORD(timeoutMs);
    ::SetCommTimeouts(h, &t);
    std::uint8_t byte = 0;
    DWORD n = 0;
    const bool ok = ::ReadFile(h, &byte, 1, &n, nullptr) != 0;
    const DWORD error = ok ? 0 : ::GetLastError();
    t = immediateTimeouts(sys_->writeTimeoutMs);
    ::SetCommTimeouts(h, &t);
    if (n == 1)
        sys_->pending.push_back(byte);
    else if (!ok && meansVanished(error))
        lost_ = true;
}

QString systemPortDevice(int index) { return QStringLiteral("\\\\.\\COM%1").arg(index + 1); }

namespace {

// {4D36E978-E325-11CE-BFC1-08002BE10318}: the device class of serial and
// parallel ports.
const GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// "COM4" of "\\.\COM4", "COM4" or "com4"; empty for anything else.
QString comName(const QString& path)
{
    static const QRegularExpression com(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?(COM[0-9]+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto match = com.match(path);
    return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

QString portAdapterName(const QString& com)
{
    QString found;
    const HDEVINFO set = ::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return found;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; found.isEmpty() && ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key =
            ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        wchar_t portName[64] = {};
        DWORD size = sizeof portName - sizeof(wchar_t);
        DWORD type = 0;
        const bool named =
            ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(portName),
                               &size) == ERROR_SUCCESS &&
            type == REG_SZ;
        ::RegCloseKey(key);
        if (!named || QString::fromWCharArray(portName).compare(com, Qt::CaseInsensitive) != 0)
            continue;
        wchar_t friendly[256] = {};
        if (::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(friendly),
                                                sizeof friendly - sizeof(wchar_t), nullptr))
            found = QString::fromWCharArray(friendly);
    }
    ::SetupDiDestroyDeviceInfoList(set);
    return found;
}

} // namespace

PortPresence portPresence(const QString& path)
{
    PortPresence p;
    const QString com = comName(path);
    if (com.isEmpty()) {
        // A device given by another name: there if it can be looked up.
        p.present = !path.isEmpty() &&
                    ::GetFileAttributesW(path.toStdWString().c_str()) != INVALID_FILE_ATTRIBUTES;
        return p;
    }
    wchar_t target[1024];
    p.present = ::QueryDosDeviceW(com.toStdWString().c_str(), target, 1024) != 0;
    if (!p.present) {
        // Wine knows a port whose device link came after it started only
        // when it is opened. Windows has every port in its DOS-device
        // names, so there this open is of a name that is not there, and
        // never reaches a line.
        const HANDLE h = ::CreateFileW(deviceName(com).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
        p.present = h != INVALID_HANDLE_VALUE || ::GetLastError() == ERROR_ACCESS_DENIED;
        if (h != INVALID_HANDLE_VALUE)
            ::CloseHandle(h);
    }
    if (p.present)
        p.description = portAdapterName(com);
    return p;
}

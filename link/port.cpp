// The port layer: Openport, ClosePort, writeport, readport and the waiting
// schedule of an exchange.
//
// The schedule: writeport sends the request and sleeps 290 ms, long enough
// for a detector at any line speed to have answered, so that the whole reply
// is normally waiting when readport starts; it is then taken at once. When it
// is not, readport leaves a read running under the port's time-outs (100 ms
// between bytes, 200 ms + 1 ms per byte in all) and waits 50 passes of 5 ms
// for it; what that read holds when it ends is the reply. A read still
// running after the last pass is cancelled and delivers nothing. Whatever
// comes later is thrown away before the next request goes out, and what
// comes later still meets the check below.
//
// readport checks the reply against the request still in bufT: every
// exchange sends bufT and reads its reply before the next Formin, and doing
// it here, where the bytes arrive, means no window and no search probe can
// take a reply that does not fit its request. Such a reply is treated as no
// reply at all (bufR zero, receivedCount 0, no message), the case every
// caller already handles for a silent detector. An unfitting reply that was
// waiting whole ends readport at once like a good one: nothing else is due.
#include "func.h"
#include "linetrace.h"
#include "netaddress.h"
#include "netline.h"
#include "seams.h"
#include "serialport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include <QByteArray>

std::uint8_t bufT[256];
std::uint8_t bufR[256];
bool ExitProcedure = false;
bool Fserch = false;
unsigned receivedCount = 0;
bool receivedUnfit = false;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadIntervalMs = 100;   // longest pause between two received bytes
constexpr int kReadTotalConstMs = 200; // plus 1 ms per requested byte
constexpr int kWriteTimeoutMs = 10;
constexpr int kWriteSettleMs = 290;
constexpr int kReadPassMs = 5;
constexpr int kReadPasses = 50;

SerialPort serial;
std::unique_ptr<NetLine> network;
// What carries the line opened last: the serial port, or a network line.
LineTransport* port = &serial;
QStringList notices; // said once each, for the caller to show
QString strcom; // name of the port opened last
QString openFailure; // why the last opening failed
ReplyTiming timing;
Clock::time_point requestSent;

void takeReply(const std::uint8_t* data, unsigned n)
{
    const bool fits = replyFitsRequest(bufT, data, n);
    linetrace::received(data, n, fits);
    if (!fits) {
        receivedUnfit = n > 0;
        return;
    }
    std::memcpy(bufR, data, n);
    receivedCount = n;
}

// The read left running when a reply was not complete at the start.
struct PendingRead
{
    bool active = false;
    unsigned want = 0;
    unsigned got = 0;
    long totalMs = 0;
    std::uint8_t data[256] = {};
    Clock::time_point start;
    Clock::time_point lastByte;

    // The read's whole time is the line's usual one unless a longer wait for
    // the first byte was asked.
    void begin(unsigned n, long firstByteMs = 0)
    {
        active = true;
        want = n;
        got = 0;
        totalMs = std::max(kReadTotalConstMs + static_cast<long>(n) + port->addedReplyMs(), firstByteMs);
        start = Clock::now();
        lastByte = start;
    }

    // Takes what has arrived; when the read has ended, its bytes go to bufR
    // if they answer the request.
    void poll()
    {
        if (!active)
            return;
        const int n = port->readAvailable(data + got, static_cast<int>(want - got));
        if (port->lost()) {
            active = false;
            return;
        }
        const Clock::time_point now = Clock::now();
        if (n > 0) {
            got += static_cast<unsigned>(n);
            lastByte = now;
        }
        const auto since = [now](Clock::time_point t) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(now - t).count();
        };
        const bool ended = n < 0 || got == want ||
                           (got > 0 && since(lastByte) >= kReadIntervalMs + port->addedReplyMs()) ||
                           since(start) >= totalMs;
        if (ended) {
            takeReply(data, got);
            active = false;
        }
    }

    // What a cancelled read had received is lost.
    void cancel() { active = false; }
};

PendingRead pending;

// A port whose device went away is closed: from then on the layer behaves as
// with no port, and the final read of readport says so.
void closeIfLost()
{
    if (port->lost())
        ClosePort();
}

} // namespace

QString portName(int index)
{
    if (index < 0 || index > 8)
        return QString();
    return QStringLiteral("Com%1").arg(index + 1);
}

QString portDevicePath(int index)
{
    if (index < 0 || index > 8)
        return QString();
    const QByteArray override = qgetenv(QStringLiteral("BGK_COM%1").arg(index + 1).toLatin1());
    if (!override.isEmpty())
        return QString::fromLocal8Bit(override);
    return systemPortDevice(index);
}

bool portIsOpen() { return port->isOpen(); }

QString lastOpenFailure() { return openFailure; }

bool Openport(const PortSettings& settings)
{
    ClosePort();
    ExitProcedure = false;
    openFailure.clear();
    strcom = portName(settings.port);
    const QString path = settings.device.isEmpty() ? portDevicePath(settings.port) : settings.device;
    QString reason;
    bool opened = false;
    if (looksLikeNetAddress(path)) {
        const std::optional<NetAddress> address = parseNetAddress(path, &reason);
        if (address) {
            network = std::make_unique<NetLine>(*address, settings.netTimeoutMs);
            port = network.get();
            opened = network->open(&reason);
        }
    } else {
        port = &serial;
        opened = serial.open(path);
        if (!opened)
            reason = portFailureText(serial.failure());
    }
    if (!opened) {
        openFailure = reason;
        linetrace::note(QStringLiteral("%1 %2 not opened: %3")
                            .arg(strcom, path, QString(reason).replace(u'\n', u' ')));
        if (!Fserch)
            seams::errorBoxWithReason(QStringLiteral("Не удалось открыть порт"), reason);
        ExitProcedure = true;
        return ExitProcedure;
    }
    linetrace::note(QStringLiteral("%1 %2 opened").arg(strcom, path));
    port->configure(settings);
    notices << port->takeNotices();
    return ExitProcedure;
}

void ClosePort()
{
    pending.cancel();
    if (port->isOpen())
        linetrace::note(QStringLiteral("%1 closed").arg(strcom));
    port->close();
    if (port == network.get()) {
        notices << network->takeNotices();
        port = &serial;
        network.reset();
    }
}

QString lineFault() { return port->fault(); }

bool lastRequestOutcomeUnknown() { return port->sentThenDropped(); }

QStringList takeLineNotices()
{
    notices << port->takeNotices();
    QStringList n;
    n.swap(notices);
    return n;
}

void writeport(const std::uint8_t* A, unsigned kolbyte)
{
    for (unsigned i = 0; i < kolbyte; ++i)
        seams::processMessages();
    // A late or surplus reply to an earlier request must not be read as the
    // answer to this one.
    if (linetrace::active() && port->isOpen()) {
        std::uint8_t late[256];
        const int n = port->readAvailable(late, sizeof late);
        linetrace::discarded(late, n > 0 ? unsigned(n) : 0);
    }
    port->discardInput();
    port->write(A, static_cast<int>(kolbyte), kWriteTimeoutMs);
    if (port->isOpen())
        linetrace::sent(A, kolbyte);
    closeIfLost();
    seams::processMessages();
    requestSent = Clock::now();
    if (!timing.early)
        seams::sleep(kWriteSettleMs);
}

void setReplyTiming(const ReplyTiming& t) { timing = t; }

ReplyTiming replyTiming() { return timing; }

namespace {

// The early mode of readport: the same read, watched until it has ended
// (whole, or cut off between bytes) or until nothing came in time.
void readEarly(unsigned kolbyte2)
{
    const int added = port->addedReplyMs();
    const auto deadline = requestSent + std::chrono::milliseconds(timing.timeoutMs + added);
    pending.begin(kolbyte2, timing.timeoutMs + added);
    while (pending.active) {
        pending.poll();
        closeIfLost();
        if (!pending.active || !port->isOpen())
            break;
        if (pending.got == 0 && Clock::now() >= deadline)
            break;
        port->waitReadable(kReadPassMs);
    }
    pending.cancel();
    seams::processMessages();
    if (!port->isOpen() && !Fserch) {
        seams::errorBox(QStringLiteral("Нет ответа, not  Readfile "));
        ExitProcedure = true;
    }
}

} // namespace

bool readport(unsigned kolbyte2)
{
    if (kolbyte2 > sizeof bufR)
        kolbyte2 = sizeof bufR;
    ExitProcedure = false;
    receivedCount = 0;
    receivedUnfit = false;
    for (std::uint8_t& b : bufR) {
        b = 0;
        seams::processMessages();
    }

    if (timing.early) {
        readEarly(kolbyte2);
        return ExitProcedure;
    }

    unsigned koln = 0;
    if (port->isOpen()) {
        pending.begin(kolbyte2);
        if (static_cast<unsigned>(port->bytesWaiting()) >= kolbyte2) {
            const int n = port->readAvailable(pending.data, static_cast<int>(kolbyte2));
            if (n == static_cast<int>(kolbyte2)) {
                takeReply(pending.data, kolbyte2);
                koln = kolbyte2;
                pending.cancel();
            } else if (n > 0) {
                pending.got = static_cast<unsigned>(n);
                pending.lastByte = Clock::now();
            }
        }
        closeIfLost();
    }
    seams::processMessages();

    for (int pass = 0; pass < kReadPasses; ++pass) {
        seams::sleep(kReadPassMs);
        // A complete reply that was waiting is taken as it is, whatever its
        // last two bytes hold.
        if (koln == kolbyte2)
            return ExitProcedure;
        pending.poll();
        closeIfLost();
    }
    // A line over the network adds its own time to the detectors' wait, for
    // the read still under way.
    const auto networkEnd = Clock::now() + std::chrono::milliseconds(port->addedReplyMs());
    while (pending.active && port->isOpen() && Clock::now() < networkEnd) {
        port->waitReadable(kReadPassMs);
        pending.poll();
    }
    // A read cut off by the last pass delivers nothing.
    if (pending.active)
        linetrace::received(pending.data, pending.got, false);
    pending.cancel();
    seams::processMessages();

    // The final read: of nothing on an open port, refused without one.
    if (!port->isOpen() && !Fserch) {
        seams::errorBox(QStringLiteral("Нет ответа, not  Readfile "));
        ExitProcedure = true;
    }
    return ExitProcedure;
}

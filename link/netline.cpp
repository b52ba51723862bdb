/*
 * Carries RTU request and reply frames over a TCP connection for a port layer that polls as on a
 * serial port: as plain bytes, through telnet with RFC 2217, or as Modbus TCP. write() wraps a
 * request, connects again if the connection has gone, and sets waiting_. pump() then drains the
 * socket, unwraps what came and puts a finished reply in ready_, from where readAvailable() hands
 * it out. No thread is started, so input moves only inside these calls. open_ outlives a dropped
 * socket, which is what lets the next write() reconnect. Trouble with an exchange goes to fault_,
 * lasting conditions to notices_.
 */
#include "netline.h"

#include "linetrace.h"
#include "seams.h"

#include <algorithm>

namespace {

const char* schemeName(NetScheme s)
{
    switch (s) {
    case NetScheme::RawTcp: return "tcp";
    case NetScheme::Rfc2217: return "rfc2217";
    case NetScheme::ModbusTcp: return "mbtcp";
    }
    return "";
}

// The detail comes with its own brackets and leading blank, or as nothing, so one pattern serves
// both cases. Name and detail go in with a single arg() call, so a percent sign and digit inside
// the name are not taken for a place marker.
QString failureText(const QString& name, const NetFailure& why)
{
    const QString detail = why.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why.detail);
    switch (why.kind) {
    case NetFailureKind::NoHost:
        return QStringLiteral("%1: the host name does not resolve%2").arg(name, detail);
    case NetFailureKind::Refused:
        return QStringLiteral("%1: the connection was refused: nothing listens there, or the "
                              "server takes no further master%2")
            .arg(name, detail);
    case NetFailureKind::Unreachable:
        return QStringLiteral("%1: the host cannot be reached%2").arg(name, detail);
    // The system's words are left out here; the limit is told instead, 3000 / 1000 = 3 s.
    case NetFailureKind::TimedOut:
        return QStringLiteral("%1: no answer to the connection within %2 s")
            .arg(name)
            .arg(NetLine::kConnectMs / 1000);
    case NetFailureKind::Other:
    case NetFailureKind::None: break;
    }
    return QStringLiteral("%1: cannot connect%2").arg(name, detail);
}

// The line settings as RFC 2217 codes them.
int baudForItem(int item)
{
    // The item is an index: 3 gives 9600. RFC 2217 sends the speed itself, not a code for it. An
    // item outside the list gives -1, which makes negotiate() leave the setting out. The 8 in the
    // test must follow the length of the list.
    static const int bauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return item >= 0 && item < 8 ? bauds[item] : -1;
}
int parityCode(int item) { return item == 0 ? 1 : item == 1 ? 2 : item == 2 ? 3 : -1; }
// Items and codes do not run in step: item 1 is code 3 (1.5 stop bits) and item 2 is code 2 (2
// stop bits).
int stopCode(int item) { return item == 0 ? 1 : item == 1 ? 3 : item == 2 ? 2 : -1; }
// Also words what the server reports, so it knows mark and space, which parityCode() never asks
// for, and shows an unknown code as its number.
QString parityText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("none");
    case 2: return QStringLiteral("odd");
    case 3: return QStringLiteral("even");
    case 4: return QStringLiteral("mark");
    case 5: return QStringLiteral("space");
    default: return QString::number(code);
    }
}
QString stopText(int code)
{
    return code == 1 ? QStringLiteral("1") : code == 2 ? QStringLiteral("2")
           : code == 3 ? QStringLiteral("1.5")
                       : QString::number(code);
}

// Meant for 0x0A and 0x0B alone: any other code would get the words for 0x0B, so callers test the
// code first.
QString gatewayException(std::uint8_t code)
{
    return code == 0x0A
               ? QStringLiteral("the gateway has no path to the detector (its exception 0x0A)")
               : QStringLiteral("the gateway got no reply from the detector (its exception 0x0B)");
}

} // namespace

NetLine::NetLine(const NetAddress& address, int netTimeoutMs)
    : address_(address), netTimeoutMs_(netTimeoutMs)
{
}

NetLine::~NetLine() { close(); }

// After a second try that works, `failure` may still hold the words of the first, so callers go by
// the return value.
bool NetLine::connectNow(QString* failure)
{
    // A server that has just let the last master go (this program's own
    // connection a moment ago, say) may still count it: one more try after
    // a pause before another master is named.
    bool closedAtOnce = false;
    // Only a close during the look after the connect earns a second try. A refused or timed out
    // connect ends here with its reason, without another wait of up to kConnectMs.
    if (connectOnce(failure, &closedAtOnce) || !closedAtOnce)
        return socket_.isOpen();
    linetrace::note(QStringLiteral("%1: closed at once, trying again").arg(name()));
    seams::sleep(300);
    return connectOnce(failure, &closedAtOnce);
}

// One connect, the look for an early close, and the telnet opening. closedAtOnce is set on an
// early close and otherwise left alone, so the caller must start it at false.
bool NetLine::connectOnce(QString* failure, bool* closedAtOnce)
{
    // The measured time includes the name lookup and any addresses that failed before one
    // answered, so connectMs_ can be well above a round trip.
    const Clock::time_point start = Clock::now();
    NetFailure why;
    if (!socket_.connect(address_.host, address_.port, kConnectMs, why)) {
        if (failure != nullptr)
            *failure = failureText(name(), why);
        return false;
    }
    connectMs_ = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    // Half a frame or half a telnet command from the last connection must not be joined to the
    // first bytes of this one.
    mbap_.clear();
    telnet_ = TelnetDecoder();
    rtu_.takeAll();
    ready_.clear();
    // A server that has a master already may take the connection and close
    // it at once (ser2net, most device servers): look before the first
    // request, long enough for its close to come back.
    const int lookMs = std::clamp(2 * connectMs_ + 100, 100, 500);
    // A connect of 20 ms gives a look of 2 * 20 + 100 = 140 ms; from 200 ms on it is held at 500
    // ms.
    connectedAt_ = Clock::now();
    Clock::time_point until = connectedAt_ + std::chrono::milliseconds(lookMs);
    Bytes said;
    while (Clock::now() < until) {
        // Short waits let the loop see its deadline, which may move while it runs.
        socket_.waitReadable(10);
        std::uint8_t buf[256];
        const int n = socket_.receive(buf, sizeof buf);
        // receive() has closed the socket already. What the server said before that is quoted in
        // the failure, on one line and cut to 80 characters.
        if (n < 0) {
            *closedAtOnce = true;
            const QString words = QString::fromLatin1(
                reinterpret_cast<const char*>(said.data()), static_cast<int>(said.size())).simplified();
            if (failure != nullptr)
                *failure = QStringLiteral("%1: the server took the connection and closed it at once: "
                                          "another master holds the line%2")
                               .arg(name(), words.isEmpty() ? QString()
                                                            : QStringLiteral(" (it said \"%1\")").arg(words.left(80)));
            return false;
        }
        // A raw line says nothing unasked: words from the server are most
        // likely its refusal, with the close to follow.
        if (n > 0 && said.empty() && address_.scheme != NetScheme::Rfc2217)
            until = connectedAt_ + std::chrono::milliseconds(500);
        said.insert(said.end(), buf, buf + n);
        // Keeps a server that talks without pause from filling memory: with 256 bytes a round, at
        // most 1280 are held.
        if (said.size() > 1024)
            break;
    }
    if (address_.scheme == NetScheme::Rfc2217) {
        // The server's own offers come first; data before any request is
        // nobody's reply.
        linetrace::transport("RX", "telnet", said.data(), static_cast<unsigned>(said.size()));
        // Takes the plain data found between the telnet commands and is then dropped; the commands
        // stay queued in telnet_ for takeTelnet().
        Bytes stale;
        telnet_.feed(said.data(), said.size(), stale);
        // Binary both ways (no CR/NUL games with the frames' bytes) and the
        // COM port option for the line settings.
        sendRaw({telnet::IAC, telnet::WILL, telnet::BINARY, telnet::IAC, telnet::DO, telnet::BINARY,
                 telnet::IAC, telnet::WILL, telnet::COM_PORT_OPTION},
                "telnet");
        // Runs after the offers above have gone out, because takeTelnet() leaves a server's DO or
        // WILL for these options unanswered.
        takeTelnet();
    } else if (!said.empty()) {
        linetrace::discarded(said.data(), static_cast<unsigned>(said.size()));
    }
    linetrace::note(QStringLiteral("%1 connected in %2 ms, reply wait +%3 ms")
                        .arg(name())
                        .arg(connectMs_)
                        .arg(addedReplyMs()));
    return true;
}

// An earlier connection is closed first, so open() can be called again. It does not send line
// settings: configure() does that once the connection is there.
bool NetLine::open(QString* failure)
{
    close();
    if (!connectNow(failure))
        return false;
    open_ = true;
    return true;
}

// Clearing open_ is the difference from a dropped connection: write() then returns without sending
// instead of connecting again. fault_ and notices_ are kept and can still be read.
void NetLine::close()
{
    socket_.close();
    open_ = false;
    waiting_ = false;
    ready_.clear();
}

int NetLine::addedReplyMs() const
{
    // Zero counts as a given time, so nothing is added then; only a negative value leads to the
    // estimate.
    if (netTimeoutMs_ >= 0)
        return netTimeoutMs_;
    // Twice the longer of the connect and the measured round trip (a reply
    // may wait for a retransmission), and what a device server takes to
    // pack the serial bytes into a segment.
    const int rtt = std::max(connectMs_, socket_.roundTripMs());
    // A connect of 20 ms and a round trip of 35 ms give 2 * 35 + 50 = 120 ms. When roundTripMs()
    // gives -1, max() falls back on the connect time. The cap is reached at 2475 ms.
    return std::min(2 * rtt + 50, 5000);
}

// For telnet commands and settings only. Requests are sent by write() itself, which has to know
// how many bytes left.
void NetLine::sendRaw(const Bytes& bytes, const char* what)
{
    linetrace::transport("TX", what, bytes.data(), static_cast<unsigned>(bytes.size()));
    socket_.send(bytes.data(), static_cast<int>(bytes.size()), 1000);
    if (!socket_.isOpen())
        connectionEnded();
}

// The settings are kept even when they can't be sent now, because write() negotiates them again
// after each reconnect it makes.
void NetLine::configure(const PortSettings& settings)
{
    settings_ = settings;
    settingsAsked_ = true;
    if (address_.scheme == NetScheme::Rfc2217 && socket_.isOpen())
        negotiate(settings);
}

// Blocks until the answers are in, the server refuses, the connection ends or the time is up.
// write() calls it with waiting_ off, so line bytes that pump() reads meanwhile are not taken for
// a reply.
void NetLine::negotiate(const PortSettings& settings)
{
    using namespace rfc2217;
    // Answers from an earlier negotiation would otherwise count as answers to this one.
    std::fill(std::begin(answers_), std::end(answers_), -1);
    struct Asked
    {
        std::uint8_t code;
        int value;
        int width;
    };
    const Asked asked[] = {{SET_BAUDRATE, baudForItem(settings.speed), 4},
                           {SET_DATASIZE, 8, 1},
                           {SET_PARITY, parityCode(settings.parity), 1},
                           {SET_STOPSIZE, stopCode(settings.stopBits), 1}};
    int expected = 0;
    for (const Asked& a : asked) {
        // A setting without a code is neither sent nor counted; counting it would hold the loop
        // below until its deadline.
        if (a.value < 0)
            continue;
        sendRaw(setting(a.code, static_cast<std::uint32_t>(a.value), a.width), "rfc2217");
        ++expected;
    }
    // Each setting is answered with the value the server now has.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(1000 + 2 * connectMs_);
    const auto answered = [this] {
        return static_cast<int>(std::count_if(std::begin(answers_), std::end(answers_),
                                              [](int v) { return v >= 0; }));
    };
    while (socket_.isOpen() && !comPortRefused_ && answered() < expected && Clock::now() < until) {
        socket_.waitReadable(10);
        // pump() passes the telnet commands to takeTelnet(), which fills answers_ or sets
        // comPortRefused_ and so ends this loop.
        pump();
    }
    QStringList differ;
    for (const Asked& a : asked) {
        if (a.value < 0)
            continue;
        // The codes run from 1 to 4 in the order speed, data size, parity, stop size, so code - 1
        // serves as index here and in names.
        const int got = answers_[a.code - 1];
        const auto text = [&a](int v) {
            return a.code == SET_PARITY ? parityText(v) : a.code == SET_STOPSIZE ? stopText(v)
                                                                                 : QString::number(v);
        };
        static const char* const names[] = {"speed", "data bits", "parity", "stop bits"};
        if (got < 0)
            differ << QStringLiteral("%1 %2: no answer").arg(QLatin1String(names[a.code - 1]), text(a.value));
        else if (got != a.value)
            differ << QStringLiteral("%1 %2: it has %3")
                          .arg(QLatin1String(names[a.code - 1]), text(a.value), text(got));
    }
    // notices_ may still hold entries nobody has taken; only those added below are traced.
    const int before = notices_.size();
    // Tested first, because after a refusal the settings would just be listed one by one as
    // unanswered.
    if (comPortRefused_)
        notices_ << QStringLiteral("%1: the device server refuses RFC 2217: the line keeps the "
                                   "settings the server has for it, not those asked")
                        .arg(name());
    else if (!differ.isEmpty())
        notices_ << QStringLiteral("%1: the device server did not take the line settings asked (%2)")
                        .arg(name(), differ.join(QStringLiteral("; ")));
    for (int i = before; i < notices_.size(); ++i)
        linetrace::note(notices_[i]);
}

// Works off the queued telnet commands: setting answers go to answers_, a refusal of the COM port
// option to comPortRefused_, and other options are declined.
void NetLine::takeTelnet()
{
    using namespace telnet;
    TelnetDecoder::Command c;
    while (telnet_.next(c)) {
        if (c.verb == SB && c.option == COM_PORT_OPTION && !c.payload.empty()) {
            // The server answers with the request's code plus SERVER_OFFSET, so the difference is
            // the code that was asked. Other notifications fall outside 1 to 4 and are passed
            // over.
            const int code = c.payload[0] - rfc2217::SERVER_OFFSET;
            if (code >= 1 && code <= 4) {
                // The value comes high byte first: 00 00 25 80 gives 0x2580 = 9600.
                int v = 0;
                for (std::size_t i = 1; i < c.payload.size(); ++i)
                    v = (v << 8) | c.payload[i];
                // An answer without a value is stored as 0: it ends the wait, and since 0 is never
                // asked for, it is reported as a difference.
                answers_[code - 1] = c.payload.size() > 1 ? v : 0;
            }
            continue;
        }
        if (c.option == COM_PORT_OPTION && (c.verb == DONT || c.verb == WONT)) {
            comPortRefused_ = true;
            continue;
        }
        if (c.option == COM_PORT_OPTION || c.option == BINARY)
            continue; // agreed, or the server's own offer of what was asked
        // Nothing else is wanted: say no to every other option offered.
        if (c.verb == DO)
            sendRaw({IAC, WONT, c.option}, "telnet");
        else if (c.verb == WILL)
            sendRaw({IAC, DONT, c.option}, "telnet");
    }
}

// Closes the socket but leaves open_ set, so the next write() connects again. A drop with no
// request out is only traced and is no fault.
void NetLine::connectionEnded()
{
    const QString why = socket_.endReason().isEmpty() ? QStringLiteral("the connection dropped")
                                                      : socket_.endReason();
    socket_.close();
    linetrace::note(QStringLiteral("%1: %2").arg(name(), why));
    if (waiting_) {
        // The request went out; whether the detector acted on it is not known.
        waiting_ = false;
        sentThenDropped_ = true;
        fault_ = QStringLiteral("%1 before the reply came (%2)").arg(why, name());
    }
    const Bytes left = rtu_.takeAll();
    linetrace::discarded(left.data(), static_cast<unsigned>(left.size()));
}

// Sorts one Modbus TCP answer: the awaited reply goes to ready_ as an RTU frame, a gateway's own
// exception to fault_, and anything else is dropped.
void NetLine::takeMbap(const MbapFrame& f)
{
    // An exception has the top bit of the function code set and its code in the next byte: 83 0B
    // is function 3 failed with 0x0B.
    const bool exception = !f.pdu.empty() && (f.pdu[0] & 0x80) != 0 && f.pdu.size() >= 2;
    const bool gatewaySays = exception && (f.pdu[1] == 0x0A || f.pdu[1] == 0x0B);
    // The number alone is not enough: discardInput() ends the wait without changing transaction_,
    // and an answer arriving after that must not reach the next read.
    if (waiting_ && f.transaction == transaction_) {
        waiting_ = false;
        // These two codes come from the gateway and not the detector, so no reply is passed on.
        // Other exceptions go to the port layer as normal frames.
        if (gatewaySays) {
            fault_ = gatewayException(f.pdu[1]);
            linetrace::note(QStringLiteral("%1: %2").arg(name(), fault_));
            return;
        }
        const Bytes rtu = rtuFromMbap(f);
        ready_.insert(ready_.end(), rtu.begin(), rtu.end());
        return;
    }
    linetrace::note(QStringLiteral("%1: transaction %2 is not the one waited for (%3): dropped")
                        .arg(name())
                        .arg(f.transaction)
                        .arg(waiting_ ? QString::number(transaction_) : QStringLiteral("none")));
    // An answer to a request the tool stopped waiting for: the gateway waits
    // for its detectors longer than the tool does.
    const bool ours = f.transaction == transaction_ || std::uint16_t(transaction_ - f.transaction) < 16;
    // The last 16 numbers count as ours, across the wrap too: with transaction_ at 2, an answer to
    // 65535 is 3 back in 16 bits. The notice is given once in the life of the object.
    if (ours && !gatewayLateSaid_) {
        gatewayLateSaid_ = true;
        notices_ << QStringLiteral("%1: the gateway answered a request after the tool had stopped "
                                   "waiting for it%2: its own wait for a detector is longer than "
                                   "the tool's; set the gateway's wait shorter, or give a longer "
                                   "--net-timeout")
                        .arg(name(), gatewaySays ? QStringLiteral(" (%1)").arg(gatewayException(f.pdu[1]))
                                                 : QString());
        linetrace::note(notices_.last());
    }
}

// Moves all that has arrived from the socket to ready_, without waiting. bytesWaiting(),
// readAvailable(), discardInput() and negotiate() rely on it to see new input.
void NetLine::pump()
{
    std::uint8_t buf[1024];
    // At most 64 rounds of 1024 bytes, so a peer that sends without end can't hold the caller
    // here.
    for (int i = 0; i < 64 && socket_.isOpen(); ++i) {
        const int n = socket_.receive(buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            connectionEnded();
            break;
        }
        linetrace::transport("RX", schemeName(address_.scheme), buf, static_cast<unsigned>(n));
        if (address_.scheme == NetScheme::ModbusTcp) {
            mbap_.feed(buf, static_cast<std::size_t>(n));
            MbapFrame f;
            while (mbap_.next(f))
                takeMbap(f);
            // Closing the socket also ends the loop, and write() connects again when it finds it
            // closed.
            if (mbap_.broken()) {
                // Its frames are lost in the stream: start again at the next request.
                fault_ = QStringLiteral("%1: what came is not Modbus TCP").arg(name());
                waiting_ = false;
                socket_.close();
                linetrace::note(fault_);
                mbap_.clear();
            }
            continue;
        }
        Bytes data;
        if (address_.scheme == NetScheme::Rfc2217) {
            telnet_.feed(buf, static_cast<std::size_t>(n), data);
            takeTelnet();
        } else {
            data.assign(buf, buf + n);
        }
        rtu_.feed(data.data(), data.size());
    }
    // Modbus TCP replies were handled frame by frame above. Without a request out, RTU bytes stay
    // in rtu_ until they are discarded.
    if (address_.scheme == NetScheme::ModbusTcp || !waiting_)
        return;
    const Bytes frame = rtu_.takeFrame();
    const Bytes dropped = rtu_.takeDropped();
    if (!dropped.empty()) {
        garbled_ = true;
        linetrace::discarded(dropped.data(), static_cast<unsigned>(dropped.size()));
    }
    // waiting_ goes off only with a whole frame. After garbled bytes it stays on, so a good frame
    // behind them can still be delivered.
    if (!frame.empty()) {
        waiting_ = false;
        ready_.insert(ready_.end(), frame.begin(), frame.end());
    } else if (garbled_) {
        fault_ = QStringLiteral("bytes that make no reply came (%1)").arg(name());
    }
}

int NetLine::bytesWaiting()
{
    pump();
    return static_cast<int>(ready_.size());
}

// Gives the count copied, 0 when nothing is there yet, and -1 when the line is closed or the
// connection is gone. Bytes already in ready_ are handed out first, even after a drop.
int NetLine::readAvailable(std::uint8_t* dst, int max)
{
    if (!open_)
        return -1;
    pump();
    const int n = std::min(max, static_cast<int>(ready_.size()));
    if (n <= 0)
        // A dropped connection ends the read at once: no reply is coming.
        return socket_.isOpen() ? 0 : -1;
    std::copy(ready_.begin(), ready_.begin() + n, dst);
    ready_.erase(ready_.begin(), ready_.begin() + n);
    return n;
}

// pump() comes first so that input still in the socket is thrown away too. With waiting_ off, an
// answer that comes later is no longer taken as a reply.
void NetLine::discardInput()
{
    pump();
    waiting_ = false;
    Bytes late = rtu_.takeAll();
    late.insert(late.end(), ready_.begin(), ready_.end());
    ready_.clear();
    linetrace::discarded(late.data(), static_cast<unsigned>(late.size()));
}

// A reply in ready_ would not make the socket readable, so it has to be looked for first. With the
// socket closed the time is slept instead, which keeps a polling caller from spinning.
void NetLine::waitReadable(int timeoutMs)
{
    if (!ready_.empty())
        return;
    if (socket_.isOpen())
        socket_.waitReadable(timeoutMs);
    else
        seams::sleep(timeoutMs);
}

// Sends one request and returns without waiting for the reply. The state of the last exchange is
// cleared first, so fault() and sentThenDropped() speak of this one.
void NetLine::write(const std::uint8_t* src, int n, int /*timeoutMs*/)
{
    fault_.clear();
    sentThenDropped_ = false;
    garbled_ = false;
    waiting_ = false;
    // request_ takes exactly 8 bytes, so a shorter frame is not sent at all.
    if (!open_ || n < 8)
        return;
    std::copy(src, src + 8, request_);
    rtu_.setRequest(request_);
    // Counted once per request and not per attempt; after 65535 it goes on at 0.
    ++transaction_;
    Bytes wire;
    const char* what = schemeName(address_.scheme);
    switch (address_.scheme) {
    case NetScheme::RawTcp: wire.assign(src, src + n); break;
    // 0xFF starts a command in telnet, so a frame holding that byte can't go out as it is.
    case NetScheme::Rfc2217: wire = telnetEscape(src, static_cast<std::size_t>(n)); break;
    case NetScheme::ModbusTcp: wire = mbapRequest(transaction_, src, static_cast<std::size_t>(n)); break;
    }
    // At most one attempt to connect again per request, and the request goes
    // out on it only if it never left on the connection that went: a frame
    // is never sent twice.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!socket_.isOpen()) {
            QString why;
            if (!connectNow(&why)) {
                fault_ = QStringLiteral("cannot connect again: %1").arg(why);
                linetrace::note(fault_);
                return;
            }
            linetrace::note(QStringLiteral("%1: connected again").arg(name()));
            // The settings were negotiated on the connection that went, so they are asked for
            // again before the request goes out.
            if (address_.scheme == NetScheme::Rfc2217 && settingsAsked_)
                negotiate(settings_);
        }
        if (address_.scheme != NetScheme::RawTcp)
            linetrace::transport("TX", what, wire.data(), static_cast<unsigned>(wire.size()));
        sentAt_ = Clock::now();
        const int sent = socket_.send(wire.data(), static_cast<int>(wire.size()), 1000);
        if (sent == static_cast<int>(wire.size())) {
            waiting_ = true;
            return;
        }
        // sent > 0 means part of the frame left; an open socket with nothing sent means there was
        // no room in time. Only a closed socket with 0 bytes sent may go round again.
        if (sent > 0 || socket_.isOpen()) {
            // Part of it went, or it could not go whole: the stream is no
            // longer in step, and what the detector makes of it is unknown.
            sentThenDropped_ = true;
            fault_ = QStringLiteral("the request did not go out whole (%1)").arg(name());
            socket_.close();
            linetrace::note(fault_);
            return;
        }
        // Nothing of it left: the connection had gone before it.
        linetrace::note(QStringLiteral("%1: %2").arg(name(), socket_.endReason()));
    }
}

// The swap empties the list, so each notice is handed out once.
QStringList NetLine::takeNotices()
{
    QStringList n;
    n.swap(notices_);
    return n;
}

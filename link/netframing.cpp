/*
 * Cuts protocol frames out of byte streams that arrive in arbitrary pieces, and builds the bytes
 * that go the other way. The readers work alike: feed() adds what came, and a take or next call
 * hands out one complete unit and leaves an incomplete one for later. The RTU reader must know the
 * request first, since an RTU reply carries no overall length. MBAP replies are turned back into
 * RTU frames with a fresh checksum, so both kinds can be handled alike afterwards. All state lives
 * in the reader objects, without any locking.
 */
#include "netframing.h"

#include <algorithm>

namespace {

constexpr std::size_t kMaxHeld = 4096; // no reply is this long: the rest is noise
constexpr std::size_t kExceptionLength = 5;

// The lower bound is the shortest frame there can be: address, function and two checksum bytes.
bool crcHolds(const std::uint8_t* frame, std::size_t n) { return n >= 4 && n <= 256 && modbusCrc16(frame, n) == 0; }

void appendCrc(Bytes& frame)
{
    // Low byte first, the order under which the CRC over the whole frame comes out as 0.
    const std::uint16_t crc = modbusCrc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

} // namespace

std::uint16_t modbusCrc16(const std::uint8_t* data, std::size_t n)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

unsigned expectedReplyLength(const std::uint8_t* request)
{
    if (request[1] != 0x03)
        return 8;
    const unsigned count = static_cast<unsigned>(request[4]) << 8 | request[5];
    // Capped at 256, the longest frame crcHolds() accepts; a count above 125 therefore never waits
    // for more than that.
    return std::min(5 + 2 * count, 256u);
}

void RtuStreamReader::setRequest(const std::uint8_t* request)
{
    std::copy(request, request + 8, request_);
    haveRequest_ = true;
}

void RtuStreamReader::feed(const std::uint8_t* data, std::size_t n)
{
    buf_.insert(buf_.end(), data, data + n);
    // On overflow the oldest bytes go, since the reply being waited for is at the end. They move
    // to dropped_ so the trace can still show them.
    if (buf_.size() > kMaxHeld) {
        const auto cut = static_cast<std::ptrdiff_t>(buf_.size() - kMaxHeld);
        dropped_.insert(dropped_.end(), buf_.begin(), buf_.begin() + cut);
        buf_.erase(buf_.begin(), buf_.begin() + cut);
    }
}

// Tries every byte equal to the request's address as a frame start; the function byte after it
// sets the length, and the checksum decides. For a read of 2 registers from address 1, the bytes
// 00 01 03 04 give no frame yet: 00 is dropped and the other three are held, because 9 are needed.
// An empty result means that more must be fed.
Bytes RtuStreamReader::takeFrame()
{
    if (!haveRequest_)
        return Bytes();
    const std::size_t want = expectedReplyLength(request_);
    const std::uint8_t address = request_[0];
    const std::uint8_t function = request_[1];
    // The last whole frame is taken: a late reply to an earlier request can
    // only come before the reply to this one, never after it.
    std::size_t at = 0, length = 0, keep = buf_.size();
    for (std::size_t i = 0; i < buf_.size(); ++i) {
        if (buf_[i] != address)
            continue;
        const std::size_t left = buf_.size() - i;
        if (left < 2) {
            keep = std::min(keep, i); // the function code is still to come
            break;
        }
        std::size_t n = 0;
        if (buf_[i + 1] == (function | 0x80))
            n = kExceptionLength;
        else if (buf_[i + 1] == function)
            n = want;
        else
            continue;
        if (left < n) {
            // Only the earliest possible start is remembered. The search goes on, because the
            // address value may be a chance byte in front of a shorter or later frame.
            keep = std::min(keep, i); // may be the start of a reply
            continue;
        }
        if (crcHolds(&buf_[i], n)) {
            at = i;
            length = n;
            // A complete frame makes the unfinished starts before it meaningless.
            keep = buf_.size();
            // Jumps over the frame, so that data bytes inside it that look like an address are not
            // tried as starts.
            i += n - 1;
        }
    }
    Bytes frame;
    std::size_t cut = keep == buf_.size() ? buf_.size() : keep;
    if (length > 0) {
        frame.assign(buf_.begin() + static_cast<std::ptrdiff_t>(at),
                     buf_.begin() + static_cast<std::ptrdiff_t>(at + length));
        // Earlier frames passed over for this one are dropped here too, together with any noise
        // before it.
        dropped_.insert(dropped_.end(), buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(at));
        // What follows the frame waits for the next request's discard.
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(at + length));
        return frame;
    }
    // No frame yet: bytes that can start none are dropped, a possible start kept.
    dropped_.insert(dropped_.end(), buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(cut));
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(cut));
    return frame;
}

Bytes RtuStreamReader::takeDropped()
{
    Bytes d;
    d.swap(dropped_);
    return d;
}

Bytes RtuStreamReader::takeAll()
{
    // The dropped bytes stood in front of those still held, so this order is the order of arrival.
    Bytes all = takeDropped();
    all.insert(all.end(), buf_.begin(), buf_.end());
    buf_.clear();
    return all;
}

Bytes mbapRequest(std::uint16_t transaction, const std::uint8_t* rtu, std::size_t n)
{
    // The RTU frame without its checksum: unit id, then the PDU.
    const std::size_t body = n >= 2 ? n - 2 : 0;
    // The length field counts the unit id and the PDU: an 8-byte RTU frame leaves 6 bytes after
    // the header fields, 12 in total. The transaction number is how a caller can match the reply.
    Bytes out{static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction & 0xFF),
              0, 0, static_cast<std::uint8_t>(body >> 8), static_cast<std::uint8_t>(body & 0xFF)};
    out.insert(out.end(), rtu, rtu + body);
    return out;
}

Bytes rtuFromMbap(const MbapFrame& frame)
{
    Bytes rtu{frame.unit};
    rtu.insert(rtu.end(), frame.pdu.begin(), frame.pdu.end());
    appendCrc(rtu);
    return rtu;
}

void MbapReader::feed(const std::uint8_t* data, std::size_t n)
{
    // After a bad header nothing more is kept until clear(), since no later byte could be placed
    // in a frame.
    if (!broken_)
        buf_.insert(buf_.end(), data, data + n);
}

// Leaves an incomplete frame untouched in the buffer. A false result has two meanings, more bytes
// needed or stream lost, and broken() tells them apart.
bool MbapReader::next(MbapFrame& frame)
{
    constexpr std::size_t kHeader = 7;
    if (broken_ || buf_.size() < kHeader)
        return false;
    const unsigned protocol = static_cast<unsigned>(buf_[2]) << 8 | buf_[3];
    const unsigned length = static_cast<unsigned>(buf_[4]) << 8 | buf_[5];
    // The length counts the unit id and the PDU: a PDU is 1 to 253 bytes.
    if (protocol != 0 || length < 2 || length > 254) {
        broken_ = true;
        buf_.clear();
        return false;
    }
    // The length starts counting at byte 6, the unit id. A reply with two registers has length 7
    // and takes 13 bytes, of which 6 are the PDU; rtuFromMbap() makes 9 bytes of it.
    if (buf_.size() < 6 + length)
        return false;
    frame.transaction = static_cast<std::uint16_t>(buf_[0] << 8 | buf_[1]);
    frame.unit = buf_[6];
    frame.pdu.assign(buf_.begin() + kHeader, buf_.begin() + static_cast<std::ptrdiff_t>(6 + length));
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(6 + length));
    return true;
}

void MbapReader::clear()
{
    buf_.clear();
    broken_ = false;
}

Bytes telnetEscape(const std::uint8_t* data, std::size_t n)
{
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(data[i]);
        if (data[i] == telnet::IAC)
            out.push_back(telnet::IAC);
    }
    return out;
}

// A state machine over single bytes whose state outlives the call, so a command split between two
// reads is still put together. Data bytes go out at once, while commands queue up for next().
void TelnetDecoder::feed(const std::uint8_t* in, std::size_t n, Bytes& data)
{
    using namespace telnet;
    constexpr std::size_t kMaxPayload = 256;
    // Both limits bound memory against a server that sends without end. Commands beyond 64 are
    // lost until next() makes room, and surplus payload is skipped while parsing goes on.
    constexpr std::size_t kMaxCommands = 64;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        switch (state_) {
        case State::Data:
            if (b == IAC)
                state_ = State::Iac;
            else
                data.push_back(b);
            break;
        case State::Iac:
            if (b == IAC) {
                // A doubled 0xFF is one data byte, the reverse of telnetEscape().
                data.push_back(b);
                state_ = State::Data;
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                current_ = Command{b, 0, {}};
                state_ = State::Verb;
            } else if (b == SB) {
                current_ = Command{SB, 0, {}};
                state_ = State::SbOption;
            } else {
                state_ = State::Data; // NOP, GA and the like carry nothing for us
            }
            break;
        case State::Verb:
            current_.option = b;
            if (commands_.size() < kMaxCommands)
                commands_.push_back(current_);
            state_ = State::Data;
            break;
        case State::SbOption:
            current_.option = b;
            state_ = State::Sb;
            break;
        case State::Sb:
            if (b == IAC)
                state_ = State::SbIac;
            else if (current_.payload.size() < kMaxPayload)
                current_.payload.push_back(b);
            break;
        case State::SbIac:
            if (b == SE) {
                if (commands_.size() < kMaxCommands)
                    commands_.push_back(current_);
                state_ = State::Data;
            } else {
                // Inside a subnegotiation a doubled IAC is one payload byte. An IAC before any
                // byte other than SE is skipped with that byte, and the payload goes on.
                if (b == IAC && current_.payload.size() < kMaxPayload)
                    current_.payload.push_back(b);
                state_ = State::Sb;
            }
            break;
        }
    }
}

bool TelnetDecoder::next(Command& command)
{
    if (commands_.empty())
        return false;
    command = commands_.front();
    commands_.erase(commands_.begin());
    return true;
}

namespace rfc2217 {

// Writes the value with its high byte first, in `width` bytes; width must not exceed 4, the size
// of the value. A speed of 9600 with code 1 and width 4 gives FF FA 2C 01 00 00 25 80 FF F0.
Bytes setting(std::uint8_t code, std::uint32_t value, int width)
{
    Bytes v;
    for (int i = width - 1; i >= 0; --i)
        v.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    Bytes out{telnet::IAC, telnet::SB, telnet::COM_PORT_OPTION, code};
    // Only the value is escaped: a 0xFF in it would be read as the start of a command, while the
    // IAC bytes around it must stay single.
    const Bytes escaped = telnetEscape(v.data(), v.size());
    out.insert(out.end(), escaped.begin(), escaped.end());
    out.push_back(telnet::IAC);
    out.push_back(telnet::SE);
    return out;
}

} // namespace rfc2217

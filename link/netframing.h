// The framings of the lines over a network, as plain readers and writers of
// bytes: RTU frames cut from a TCP stream, the MBAP frames of Modbus TCP,
// and the telnet layer of RFC 2217. No sockets here: the network lines feed
// these what each read brought, in whatever pieces it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// The Modbus CRC-16 of n bytes (a whole frame with its checksum gives 0).
// Here as well as in func.h: these readers stand alone, without Qt.
std::uint16_t modbusCrc16(const std::uint8_t* data, std::size_t n);

// The length of the reply that answers the 8-byte RTU request: 5 + 2 × count
// for a read (function 03), 8 (the echo) for anything else.
unsigned expectedReplyLength(const std::uint8_t* request);

// RTU frames in a byte stream. TCP keeps no frame boundaries: one read may
// hold part of a reply, or a late reply and the next one run together. The
// reader keeps what came, and hands out the first frame in it that is a
// reply from the request's address with a checksum that holds: of the
// length the request expects, or a 5-byte exception reply. Bytes before it
// are dropped, and so are bytes that can start no such frame.
class RtuStreamReader
{
public:
    void setRequest(const std::uint8_t* request); // 8 bytes
    void feed(const std::uint8_t* data, std::size_t n);
    // A complete frame, taken out of the stream, or an empty one.
    Bytes takeFrame();
    // The bytes dropped since the last call, for the trace.
    Bytes takeDropped();
    Bytes takeAll(); // everything held, which is then dropped
    std::size_t held() const { return buf_.size(); }

private:
    std::uint8_t request_[8] = {};
    bool haveRequest_ = false;
    Bytes buf_;
    Bytes dropped_;
};

// Modbus TCP: the MBAP header (transaction id, protocol id 0, length, unit
// id) before the PDU, no checksum.
struct MbapFrame
{
    std::uint16_t transaction = 0;
    std::uint8_t unit = 0;
    Bytes pdu; // function code and data
};

// The request to a gateway for an 8-byte RTU frame: unit id = its address,
// its PDU without the checksum.
Bytes mbapRequest(std::uint16_t transaction, const std::uint8_t* rtu, std::size_t n);
// The RTU reply the detector would have sent: unit id, PDU, CRC-16.
Bytes rtuFromMbap(const MbapFrame& frame);

class MbapReader
{
public:
    void feed(const std::uint8_t* data, std::size_t n);
    // Takes the next whole frame out; false when none is whole yet.
    bool next(MbapFrame& frame);
    // A header that cannot be MBAP (protocol id not 0, a length that no
    // Modbus PDU has): the stream has lost its frames, and only a new
    // connection finds them again.
    bool broken() const { return broken_; }
    void clear();

private:
    Bytes buf_;
    bool broken_ = false;
};

// The telnet layer of RFC 2217: data bytes with 0xFF doubled, and commands
// (option negotiation, subnegotiation) in between.
namespace telnet {
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                       SE = 240;
constexpr std::uint8_t BINARY = 0, COM_PORT_OPTION = 44;
} // namespace telnet

// Data as it goes to a telnet server: every 0xFF doubled.
Bytes telnetEscape(const std::uint8_t* data, std::size_t n);

class TelnetDecoder
{
public:
    struct Command
    {
        std::uint8_t verb = 0;   // WILL, WONT, DO, DONT or SB
        std::uint8_t option = 0;
        Bytes payload;           // SB: what stood between the option and IAC SE
    };

    // Splits what came into data bytes (appended to `data`) and commands.
    void feed(const std::uint8_t* in, std::size_t n, Bytes& data);
    bool next(Command& command);

private:
    enum class State { Data, Iac, Verb, Sb, SbOption, SbIac };
    State state_ = State::Data;
    Command current_;
    std::vector<Command> commands_;
};

// An RFC 2217 setting sent by the client, and what the server answers: the
// server's codes are the client's plus 100.
namespace rfc2217 {
constexpr std::uint8_t SET_BAUDRATE = 1, SET_DATASIZE = 2, SET_PARITY = 3, SET_STOPSIZE = 4;
constexpr std::uint8_t SERVER_OFFSET = 100;
Bytes setting(std::uint8_t code, std::uint32_t value, int width); // IAC SB 44 code value IAC SE
} // namespace rfc2217

// The unit Func: the one serial port of the program, its send and receive
// buffers, the request frame with its checksum, and the conversions between
// numbers and register bytes.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

// Process-wide state of the link. One exchange at a time uses it.
extern std::uint8_t bufT[256]; // send buffer, a request frame in bytes 0..7
extern std::uint8_t bufR[256]; // receive buffer, a reply from byte 0
extern bool ExitProcedure;     // the last Openport or readport failed
extern bool Fserch;            // an address search runs: no message boxes
// How many bytes of a reply that answers its request the last readport
// received: 0 when nothing came, or nothing that fits the request in bufT.
// Lets callers tell a missing reply from one that happens to hold zeros.
extern unsigned receivedCount;
// Whether the last readport received bytes that do not answer the request
// (read as no reply all the same): tells a garbled line from a silent one.
extern bool receivedUnfit;

// The four selections of the connection window that Openport applies:
// item numbers of the port, speed, stop-bit and parity lists, -1 for none.
struct PortSettings
{
    int port = 3;     // "Com1".."Com9" -> 0..8
    int speed = 4;    // 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200
    int stopBits = 0; // 1, 1.5, 2
    int parity = 2;   // none, odd, even
    // A device path that replaces the mapping of `port` (the command-line
    // program names its lines this way); empty for the windows.
    QString device;
    // For a line over the network: milliseconds added to the reply wait,
    // -1 to take them from the connection's own round trip.
    int netTimeoutMs = -1;
};

// How readport waits for a reply. The windows keep the detectors' schedule
// (290 ms after the request, then up to 250 ms). The early mode sends the
// same frames but skips the wait after the request, takes a reply as soon
// as the bytes expected of a fitting one are in, and gives up when no byte
// has come `timeoutMs` after the request went out (a reply under way gets
// the port's 100 ms between bytes to go on).
struct ReplyTiming
{
    bool early = false;
    int timeoutMs = 100;
};
void setReplyTiming(const ReplyTiming& timing);
ReplyTiming replyTiming();

// Device path of port item `index` ("Com1" is item 0): the path in
// BGK_COM<index+1> when that variable is set, else the system's own device
// for it (/dev/ttyUSB<index>; \\.\COM<index+1> on Windows).
QString portDevicePath(int index);
// "Com1".."Com9" for items 0..8.
QString portName(int index);

bool Openport(const PortSettings& settings);
// Why the last Openport failed, in words (see portfailure.h); empty after
// one that opened.
QString lastOpenFailure();
void ClosePort();
bool portIsOpen();
// What went wrong at a network line's transport during the last exchange
// ("the server closed the connection before the reply came"), empty when
// nothing did or the line is a serial port.
QString lineFault();
// Whether the last request may have reached the detector although the
// connection dropped before its reply: what it changed is unknown.
bool lastRequestOutcomeUnknown();
// What the line has to say once (settings a device server did not take, a
// gateway that waits longer than the tool), taken and cleared.
QStringList takeLineNotices();
void writeport(const std::uint8_t* A, unsigned kolbyte);
bool readport(unsigned kolbyte2);

// Frames
std::uint16_t CRC16(std::uint8_t bdar, std::uint8_t edar, const std::uint8_t* dar);
void Formin(std::uint8_t adr, std::uint8_t comand, std::uint8_t b3, std::uint8_t b4,
            std::uint8_t b5, std::uint8_t b6);
// Whether `length` reply bytes answer the 8-byte request frame `request`.
// A read (function 03) is answered from the request's address with function
// 03, a byte count of twice the registers asked and those registers, under
// a CRC-16 that holds. A write (any other request) is answered only by its
// exact echo, all 8 bytes equal: a valid frame for the same register with
// another value says the detector holds something else, not that it took
// the value sent. An exception reply (function code with the top bit set)
// answers nothing.
bool replyFitsRequest(const std::uint8_t* request, const std::uint8_t* reply, unsigned length);

// Encodings
std::int32_t HexToInt(const QString& str);
int TwoByteToInt(std::uint8_t w1, std::uint8_t w2);
std::uint8_t byteToHalfByte1(std::uint8_t bb);
std::uint8_t byteToHalfByte2(std::uint8_t bb);
std::uint8_t FloatToByte1(double c1);
std::uint8_t FloatToByte2(double c2);
// The low 16 bits of c * 100 rounded half to even: the word FloatToByte1/2 split.
std::uint16_t floatToWord(double c);
// "LV" and high word * 65536 + low word as a signed 32-bit decimal.
QString serialNumberText(std::uint16_t highWord, std::uint16_t lowWord);

// Holding registers of the two detector models, the command values the tool
// writes to them, the reply lengths, and the interface word of register 0.
#pragma once

#include <cstdint>

namespace modbus {
constexpr std::uint8_t ReadHolding = 0x03;
constexpr std::uint8_t WriteSingle = 0x06;
constexpr int MinAddress = 1;
constexpr int MaxAddress = 247;
// A read of n registers is answered with 5 + 2n bytes; a write is echoed.
constexpr unsigned readReplyLength(unsigned count) { return 5 + 2 * count; }
constexpr unsigned WriteReplyLength = 8;
// Register first + k of a read starting at `first` stands in bytes 3+2k, 4+2k.
constexpr unsigned registerByte(unsigned k) { return 3 + 2 * k; }
} // namespace modbus

// Register 0 of both models.
constexpr std::uint8_t MBAWord = 0;

namespace m740 {
constexpr std::uint8_t MBAWord = 0;
constexpr std::uint8_t ModeWord = 1; // command: current-output calibration or normal
constexpr std::uint8_t ConcWord = 2; // live concentration x100; commands
constexpr std::uint8_t diapWord = 4; // range upper limit x100
constexpr std::uint8_t numLo = 5;
constexpr std::uint8_t numHi = 6;
constexpr std::uint8_t MagCal = 7;    // x100
constexpr std::uint8_t Limit1 = 8;    // x100
constexpr std::uint8_t Limit2 = 9;    // x100
constexpr std::uint8_t CurrWord = 10; // measured output current x100, mA
constexpr std::uint8_t LastRegister = 10;

constexpr std::uint16_t ModelCode = 0x046A; // serial number high word
constexpr std::uint16_t ModeCurrentCalibration = 0x0400;
constexpr std::uint16_t ModeNormal = 0x0000;
constexpr std::uint16_t ZeroCalibration = 0xBBBB;
} // namespace m740

namespace m760 {
constexpr std::uint8_t MBAWord = 0;
constexpr std::uint8_t numHi = 1;
constexpr std::uint8_t numLo = 2;
constexpr std::uint8_t ConcWord = 6; // per-mille of the range; commands
constexpr std::uint8_t diapWord = 8; // range upper limit x100
constexpr std::uint8_t Limit1 = 9;   // per-mille of the range
constexpr std::uint8_t Limit2 = 10;  // per-mille of the range
constexpr std::uint8_t MagCal = 11;  // per-mille of the range
constexpr std::uint8_t LastRegister = 11;

constexpr std::uint16_t ModelCode = 0x0488; // serial number high word
constexpr std::uint16_t ZeroCalibration = 0xAAAA;
} // namespace m760

// Identification: one read of six registers from register 1.
namespace ident {
constexpr std::uint8_t FirstRegister = 1;
constexpr std::uint8_t Count = 6;
constexpr unsigned ReplyLength = modbus::readReplyLength(Count); // 17
} // namespace ident

enum class Model { None, M740, M760 };

// Which detector answered the identification read, from the reply bytes:
// the model 740 code in register 6 wins over the model 760 code in register 1.
Model identifyModel(const std::uint8_t* reply);

// Register 0: address in the high byte, parity code and speed code in the
// high and low nibble of the low byte.
struct InterfaceWord
{
    std::uint8_t address = 0;
    std::uint8_t parityCode = 0; // 4 none, 5 odd, 6 even
    std::uint8_t speedCode = 0;  // 1..7 = 1200..57600
};

InterfaceWord splitInterfaceWord(std::uint8_t highByte, std::uint8_t lowByte);
std::uint16_t joinInterfaceWord(const InterfaceWord& word);

// Speed code 1..7 <-> line speed; 0 for a code or speed without a match
// (no code stands for 115200).
int baudForSpeedCode(int code);
int speedCodeForBaud(int baud);
// Speed code <-> item of the connection window's speed list (code 1 is
// item 0, "1200"); -1 where there is none.
int speedItemForCode(int code);
int speedCodeForItem(int item);
// Parity code 4, 5, 6 <-> item 0, 1, 2 of the parity list; -1 otherwise.
int parityItemForCode(int code);
int parityCodeForItem(int item);

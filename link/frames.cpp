// The 8-byte Modbus RTU request frame and its checksum.
#include "func.h"

#include <cstring>

// Both bounds are indexes into dar and both are included. A range that ends before it begins
// returns the start value 0xFFFF.
std::uint16_t CRC16(std::uint8_t bdar, std::uint8_t edar, const std::uint8_t* dar)
{
    std::uint16_t crc = 0xFFFF;
    if (edar < bdar)
        return crc;
    // The counter is wider than the bounds: an 8-bit one would wrap at edar = 255 and never end
    // the loop.
    for (unsigned i = bdar; i <= edar; ++i) {
        crc ^= dar[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void Formin(std::uint8_t adr, std::uint8_t comand, std::uint8_t b3, std::uint8_t b4,
            std::uint8_t b5, std::uint8_t b6)
{
    std::uint8_t work[8] = {adr, comand, b3, b4, b5, b6, 0, 0};
    const std::uint16_t crc = CRC16(0, 5, work);
    // Modbus sends its checksum low byte first.
    work[6] = static_cast<std::uint8_t>(crc & 0xFF);
    work[7] = static_cast<std::uint8_t>(crc >> 8);
    // Only the first 8 bytes of bufT change; what stood behind them stays.
    std::memcpy(bufT, work, sizeof work);
}

bool replyFitsRequest(const std::uint8_t* request, const std::uint8_t* reply, unsigned length)
{
    constexpr std::uint8_t kReadHolding = 0x03;
    constexpr unsigned kEchoLength = 8;

    unsigned expected = kEchoLength;
    if (request[1] == kReadHolding) {
        const unsigned count = static_cast<unsigned>(request[4]) << 8 | request[5];
        // Address, function, byte count and two checksum bytes surround the registers: 2 registers
        // make 9 bytes.
        expected = 5 + 2 * count;
    }
    // The length is settled before any reply byte is read. The 256 limit also lets length - 1 fit
    // the 8-bit index of CRC16 below.
    if (length != expected || expected > 256)
        return false;
    if (reply[1] & 0x80) // an exception reply
        return false;
    if (request[1] != kReadHolding)
        return std::memcmp(reply, request, kEchoLength) == 0;
    // The low count byte is enough here: the length limit above allows at most 125 registers, so
    // request[4] is 0.
    if (reply[0] != request[0] || reply[1] != kReadHolding || reply[2] != 2 * request[5])
        return false;
    // The CRC-16 run over a whole frame, its own checksum included, ends at 0.
    return CRC16(0, static_cast<std::uint8_t>(length - 1), reply) == 0;
}

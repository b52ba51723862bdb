/*
 * Translates register contents into model, address, parity and speed, and back, with no shared
 * state. The code and item conversions check their own limits and report a missing match as 0 or
 * -1.
 */
#include "registers.h"

// Reads as far as reply[14] without a length check, so the buffer must hold 15 bytes. An all-zero
// reply gives None.
Model identifyModel(const std::uint8_t* reply)
{
    // Register 6 of the reply stands in bytes 13 and 14, register 1 in 3 and 4.
    if (reply[13] == (m740::ModelCode >> 8) && reply[14] == (m740::ModelCode & 0xFF))
        return Model::M740;
    if (reply[3] == (m760::ModelCode >> 8) && reply[4] == (m760::ModelCode & 0xFF))
        return Model::M760;
    return Model::None;
}

InterfaceWord splitInterfaceWord(std::uint8_t highByte, std::uint8_t lowByte)
{
    InterfaceWord w;
    w.address = highByte;
    w.parityCode = static_cast<std::uint8_t>(lowByte >> 4);
    w.speedCode = static_cast<std::uint8_t>(lowByte & 0x0F);
    return w;
}

std::uint16_t joinInterfaceWord(const InterfaceWord& word)
{
    // The masks keep an oversized code out of its neighbour's bits. Address 1, parity code 4 and
    // speed code 4 give 0x0144.
    const unsigned low = (word.parityCode & 0x0F) * 16u + (word.speedCode & 0x0F);
    return static_cast<std::uint16_t>(word.address * 256u + low);
}

int baudForSpeedCode(int code)
{
    static const int bauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600};
    return code >= 1 && code <= 7 ? bauds[code - 1] : 0;
}

int speedCodeForBaud(int baud)
{
    // Searching through baudForSpeedCode() keeps a single table for both directions.
    for (int code = 1; code <= 7; ++code)
        if (baudForSpeedCode(code) == baud)
            return code;
    return 0;
}

int speedItemForCode(int code) { return code >= 1 && code <= 7 ? code - 1 : -1; }

int speedCodeForItem(int item) { return item >= 0 && item <= 6 ? item + 1 : 0; }

int parityItemForCode(int code) { return code >= 4 && code <= 6 ? code - 4 : -1; }

int parityCodeForItem(int item) { return item >= 0 && item <= 2 ? item + 4 : 0; }

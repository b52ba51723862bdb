// The exchange every window makes with a detector: build the request, send
// it, let pending messages through, collect the reply, let them through
// again. Windows call these; none writes the steps out again.
#pragma once

#include <cstdint>
#include <functional>

// Reads `count` registers from `first`. Returns ExitProcedure (true: the
// port layer failed). The reply stays in bufR; a reply that did not come
// reads as zeros.
bool readRegisters(std::uint8_t address, std::uint8_t first, std::uint8_t count);
// Writes one register; the detector's echo stays in bufR. Returns ExitProcedure.
bool writeRegister(std::uint8_t address, std::uint8_t reg, std::uint16_t value);
// The identification read: six registers from register 1.
bool readIdentification(std::uint8_t address);

// Whether the detector answered the last exchange: a reply that fits its
// request arrived, for a write its exact echo. Without one bufR is zero and
// nothing in it is a value the detector gave.
bool answered();

// Register k (counting from 0) of the last read reply in bufR.
std::uint16_t replyRegister(unsigned k);
// Whether the echo in bufR carries the checksum bytes of the request in bufT:
// byte 7 alone, or bytes 6 and 7. A reply shorter than an echo never matches.
bool echoChecksumHighMatches();
bool echoChecksumMatches();

// Held by every handler that talks to a detector, from its start until it
// returns. Pending messages are processed in the middle of an exchange, so a
// click, key or timer tick can arrive then; its handler finds the line busy
// and returns at once instead of starting a second exchange.
class BusyScope
{
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // False when another handler already holds the line: return at once.
    explicit operator bool() const { return owner_; }
    static bool busy();

    // For work that outlives its handler (the address search worker).
    static bool tryAcquire();
    static void release();

    // Runs `action` on the user-interface thread once no exchange holds the
    // line: at once when it is free, otherwise soon after the holder has let
    // go. Actions run in the order asked, each when the line is free; none is
    // dropped. A window closed while an exchange lets messages through, and
    // the program's end, wait this way: the port stays open under the
    // exchange, and what the exchange was sending reaches the detector.
    static void whenFree(std::function<void()> action);

private:
    bool owner_;
};

// libFuzzer: Modbus TCP replies (MBAP) and the telnet layer of RFC 2217 read
// from a stream in pieces, each after a length byte. A frame taken is whole
// (its PDU as long as its header says), its RTU form carries a checksum that
// holds, and a broken stream stays broken until cleared.
#include "netframing.h"

#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MbapReader mbap;
    TelnetDecoder telnet;
    Bytes plain;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        const std::uint8_t* piece = data + at + 1;
        at += 1 + n;
        mbap.feed(piece, n);
        MbapFrame f;
        const bool wasBroken = mbap.broken();
        while (mbap.next(f)) {
            check(!f.pdu.empty() && f.pdu.size() <= 253);
            const Bytes rtu = rtuFromMbap(f);
            check(rtu.size() == f.pdu.size() + 3);
            check(modbusCrc16(rtu.data(), rtu.size()) == 0);
        }
        check(!wasBroken || mbap.broken());

        telnet.feed(piece, n, plain);
        TelnetDecoder::Command cmd;
        while (telnet.next(cmd))
            check(cmd.payload.size() <= 256);
        // Data escaped for a telnet server reads back as it was.
        const Bytes escaped = telnetEscape(piece, n);
        TelnetDecoder again;
        Bytes back;
        again.feed(escaped.data(), escaped.size(), back);
        check(back == Bytes(piece, piece + n));
    }
    return 0;
}

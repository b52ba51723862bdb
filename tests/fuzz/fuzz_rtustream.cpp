// libFuzzer: RTU replies read from a TCP stream. The input is a request (its
// first 8 bytes: address, function 03 or 06 by the low bit of the second,
// register, count) and then pieces of a stream, each after a length byte.
// Whatever comes, a frame handed out is a reply from the request's address
// of the expected length (or an exception) whose checksum holds, and the
// reader holds a bounded number of bytes.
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
    if (size < 8)
        return 0;
    std::uint8_t request[8];
    for (int i = 0; i < 8; ++i)
        request[i] = data[i];
    request[1] = (request[1] & 1) ? 0x06 : 0x03;
    const std::uint16_t c = modbusCrc16(request, 6);
    request[6] = static_cast<std::uint8_t>(c & 0xFF);
    request[7] = static_cast<std::uint8_t>(c >> 8);
    const std::size_t want = expectedReplyLength(request);

    RtuStreamReader reader;
    reader.setRequest(request);
    std::size_t at = 8;
    while (at < size) {
        const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
        reader.feed(data + at + 1, n);
        at += 1 + n;
        const Bytes frame = reader.takeFrame();
        if (!frame.empty()) {
            check(frame.size() == want || (frame.size() == 5 && frame[1] == (request[1] | 0x80)));
            check(frame[0] == request[0]);
            check(modbusCrc16(frame.data(), frame.size()) == 0);
        }
        reader.takeDropped();
        check(reader.held() <= 4096 + 256);
    }
    reader.takeAll();
    check(reader.held() == 0);
    return 0;
}

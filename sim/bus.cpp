/*
 * Plays the detectors' side of a Modbus RTU serial line and logs the traffic. The owner's loop
 * asks msUntilDue how long to wait, then calls service, which collects bytes until the line falls
 * silent and hands them on as one frame. dispatch lets the addressed detector handle it, bends the
 * reply according to that detector's faults, and sends it or queues it for later. Collected bytes
 * and queued replies live in the Bus between calls, so service must also be called when only time
 * has passed.
 */
#include "bus.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <unistd.h>

namespace sim {

// The Modbus checksum, worked bit by bit from the low end. In a frame its low byte goes first, so
// the high byte is the last one on the wire.
std::uint16_t crc16(const std::uint8_t* data, std::size_t n)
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

namespace {

constexpr std::size_t kWriteEchoLength = 8;
constexpr std::uint8_t kWriteSingle = 0x06;

// Turns the echo of a write into a frame for the same register with the
// lowest other value whose checksum ends in the same byte as the echo's:
// for the 740's zero command 01 06 00 02 BB BB 1A 89 that is
// 01 06 00 02 00 FB 69 89.
void otherValueSameChecksumEnd(std::vector<std::uint8_t>& echo)
{
    // Relies on the caller having checked the length: the whole echo is copied into an eight-byte
    // array, and bytes 4 to 7 are read as value and checksum.
    const std::uint16_t sent = static_cast<std::uint16_t>(echo[4] << 8 | echo[5]);
    const std::uint8_t last = echo[7];
    std::uint8_t frame[kWriteEchoLength];
    std::copy(echo.begin(), echo.end(), frame);
    for (unsigned value = 0; value <= 0xFFFF; ++value) {
        if (value == sent)
            continue;
        frame[4] = static_cast<std::uint8_t>(value >> 8);
        frame[5] = static_cast<std::uint8_t>(value & 0xFF);
        const std::uint16_t crc = crc16(frame, 6);
        // The new checksum is valid for the new value, so a receiver that looks only at the
        // checksum, or only at its last byte, accepts the frame. Comparing the value shows the
        // difference.
        if ((crc >> 8) != last)
            continue;
        frame[6] = static_cast<std::uint8_t>(crc & 0xFF);
        frame[7] = last;
        std::copy(std::begin(frame), std::end(frame), echo.begin());
        return;
    }
}

} // namespace

// Standard output is not owned and stays open for the rest of the program.
TrafficLog::~TrafficLog()
{
    if (own_ && file_)
        std::fclose(file_);
}

// A named file is emptied first. After a failed open file_ is null, and frame and note then do
// nothing.
bool TrafficLog::open(const std::string& path)
{
    if (path == "-") {
        file_ = stdout;
        own_ = false;
        return true;
    }
    file_ = std::fopen(path.c_str(), "w");
    own_ = file_ != nullptr;
    return file_ != nullptr;
}

// Writes local time such as 12:34:56.007 without a line end. It does not test file_ itself, so
// callers must do so first.
void TrafficLog::stamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    std::fprintf(file_, "%s.%03ld", text, ms);
}

void TrafficLog::frame(const char* direction, const std::vector<std::uint8_t>& bytes)
{
    if (!file_)
        return;
    stamp();
    std::fprintf(file_, " %s", direction);
    for (std::uint8_t b : bytes)
        std::fprintf(file_, " %02X", b);
    std::fputc('\n', file_);
    // Flushed line by line, so the log can be followed while the program runs.
    std::fflush(file_);
}

void TrafficLog::note(const std::string& text)
{
    if (!file_)
        return;
    stamp();
    std::fprintf(file_, " # %s\n", text.c_str());
    std::fflush(file_);
}

Bus::Bus(int lineFd, int silenceMs, TrafficLog& log) : fd_(lineFd), silence_(silenceMs), log_(log)
{
}

// The bus takes ownership. If two detectors share an address, find returns the one added first,
// and the other is reached only by broadcasts.
void Bus::add(std::unique_ptr<Detector> detector) { detectors_.push_back(std::move(detector)); }

Detector* Bus::find(int address) const
{
    for (const auto& d : detectors_) {
        if (d->address() == address)
            return d.get();
    }
    return nullptr;
}

// Returns -1 when nothing is awaited, 0 when something is already due, and otherwise the time to
// the nearer of two events: the silence that ends the incoming frame or the earliest queued reply.
int Bus::msUntilDue(Clock::time_point now) const
{
    using std::chrono::milliseconds;
    bool any = false;
    Clock::time_point next = Clock::time_point::max();
    if (!incoming_.empty()) {
        next = lastByte_ + silence_;
        any = true;
    }
    for (const Pending& p : pending_) {
        next = std::min(next, p.due);
        any = true;
    }
    if (!any)
        return -1;
    if (next <= now)
        return 0;
    // Rounded up, so that the loop does not wake a moment too early and spin.
    return static_cast<int>(std::chrono::ceil<milliseconds>(next - now).count());
}

void Bus::service(bool lineReadable, Clock::time_point now)
{
    if (lineReadable) {
        std::uint8_t buf[256];
        ssize_t n;
        // Reads until nothing is left, so the descriptor must not block when empty, or the loop
        // would hang here and hold up queued replies.
        while ((n = ::read(fd_, buf, sizeof buf)) > 0) {
            incoming_.insert(incoming_.end(), buf, buf + n);
            lastByte_ = now;
        }
        // No Modbus frame is this long: a stream without pauses is noise.
        if (incoming_.size() > 2 * MODBUS_RTU_MAX_ADU_LENGTH) {
            log_.note("line noise: " + std::to_string(incoming_.size()) + " bytes dropped");
            incoming_.clear();
        }
    }
    // Silence is the only frame boundary. With a silence of 5 ms, bytes read at 100 ms are
    // dispatched by the first call at 105 ms or later, unless more arrive and restart the wait.
    if (!incoming_.empty() && now - lastByte_ >= silence_) {
        std::vector<std::uint8_t> frame;
        // The swap leaves incoming_ empty for the next frame and guarantees dispatch at least one
        // byte, which it needs to read the address.
        frame.swap(incoming_);
        dispatch(frame, now);
    }
    // A short delay may be queued after a long one, so the queue is put in order of due time
    // before its front is tested. Replies due at the same moment keep their order of queuing.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    while (!pending_.empty() && pending_.front().due <= now) {
        send(pending_.front().bytes);
        pending_.erase(pending_.begin());
    }
}

void Bus::dispatch(const std::vector<std::uint8_t>& frame, Clock::time_point now)
{
    log_.frame("<-", frame);
    std::vector<std::string> notes;
    const int address = frame[0];
    if (address == MODBUS_BROADCAST_ADDRESS) {
        // Every detector acts on a broadcast and none answers it.
        for (const auto& d : detectors_)
            d->handle(frame, notes);
        for (const std::string& n : notes)
            log_.note(n);
        return;
    }
    Detector* d = find(address);
    if (!d) {
        log_.note("no detector at address " + std::to_string(address));
        return;
    }
    // The detector acts before any fault is applied: a silent one has still handled the command,
    // and only its answer is withheld.
    std::vector<std::uint8_t> reply = d->handle(frame, notes);
    for (const std::string& n : notes)
        log_.note(n);
    if (reply.empty())
        return;

    const Faults& f = d->faults;
    const std::string who = std::to_string(d->model()) + "@" + std::to_string(d->address());
    if (f.silent) {
        log_.note(who + ": silent, no reply");
        return;
    }
    // Only the eight-byte echo of a single write is altered; other replies pass unchanged.
    if (f.wrongEcho && reply.size() == kWriteEchoLength && reply[1] == kWriteSingle) {
        otherValueSameChecksumEnd(reply);
        log_.note(who + ": write answered with another value");
    }
    // Must come before the cut below, while the last two bytes are still the checksum.
    if (f.badCrc && reply.size() >= 2) {
        reply[reply.size() - 2] ^= 0xFF;
        reply[reply.size() - 1] ^= 0xFF;
        log_.note(who + ": checksum corrupted");
    }
    if (f.shortBy > 0) {
        // An eight-byte reply with shortBy 3 keeps five bytes; with shortBy 8 or more nothing is
        // left and nothing is sent.
        reply.resize(reply.size() > static_cast<std::size_t>(f.shortBy) ? reply.size() - f.shortBy
                                                                        : 0);
        log_.note(who + ": reply cut short by " + std::to_string(f.shortBy) + " bytes");
        if (reply.empty())
            return;
    }
    // Comes last, so the queued bytes already carry the other faults. The delay runs from the
    // moment of dispatch, and a later request does not cancel the queued reply.
    if (f.lateMs > 0) {
        log_.note(who + ": reply held back " + std::to_string(f.lateMs) + " ms");
        pending_.push_back({now + std::chrono::milliseconds(f.lateMs), std::move(reply)});
        return;
    }
    send(reply);
}

void Bus::send(const std::vector<std::uint8_t>& reply)
{
    std::size_t done = 0;
    while (done < reply.size()) {
        const ssize_t n = ::write(fd_, reply.data() + done, reply.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A line that takes no more bytes ends the sending rather than holding up the loop;
            // the rest is dropped, not queued.
            break;
        }
    }
    // Logs what was really written: if 3 of 8 bytes went out, those three are shown and the note
    // below counts 5 dropped.
    log_.frame("->", std::vector<std::uint8_t>(reply.begin(), reply.begin() + done));
    if (done < reply.size())
        log_.note("line full: " + std::to_string(reply.size() - done) + " reply bytes dropped");
}

} // namespace sim

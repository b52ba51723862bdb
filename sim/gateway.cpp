/*
 * Turns a TCP master's requests into RTU frames on the line and the line's bytes back into TCP
 * answers. service() accepts a master when there is none; while waiting_ is set it gathers reply_
 * until the line falls quiet or deadline_ passes; otherwise takeRequest() reads the next query.
 * header_ and function_ are kept from that query until answer() uses them. listen() must have
 * succeeded before service() is called.
 */
#include "gateway.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

// The silence that ends a reply on the simulated line.
constexpr auto kReplyEnd = std::chrono::milliseconds(15);

// Continues after partial writes and interruptions and stops at other errors. MSG_NOSIGNAL makes a
// closed peer an error return, not a SIGPIPE.
void writeAll(int fd, const std::uint8_t* data, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::send(fd, data + done, n - done, MSG_NOSIGNAL);
        if (w > 0)
            done += static_cast<std::size_t>(w);
        else if (w < 0 && errno == EINTR)
            continue;
        else
            break;
    }
}

} // namespace

Gateway::~Gateway()
{
    // Comes first because dropMaster() still uses ctx_.
    dropMaster();
    if (ctx_) {
        modbus_free(ctx_);
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

bool Gateway::listen(int port, std::string& error)
{
    ctx_ = modbus_new_tcp("127.0.0.1", port);
    if (!ctx_) {
        error = "libmodbus could not set up a TCP server";
        return false;
    }
    modbus_set_indication_timeout(ctx_, 1, 0);
    listenFd_ = modbus_tcp_listen(ctx_, 1);
    if (listenFd_ < 0) {
        error = std::string("cannot listen on 127.0.0.1:") + std::to_string(port) + ": " +
                modbus_strerror(errno);
        return false;
    }
    ::fcntl(listenFd_, F_SETFD, FD_CLOEXEC);
    // With port 0 the kernel picks the port, so the real number is read back from the socket.
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    return true;
}

// While a master is connected the listening socket is not polled, so a second master waits in its
// backlog.
int Gateway::pollFd() const { return masterFd_ >= 0 ? masterFd_ : listenFd_; }

int Gateway::msUntilDue(Clock::time_point now) const
{
    if (!waiting_)
        return -1;
    Clock::time_point next = deadline_;
    if (!reply_.empty())
        next = std::min(next, lastByte_ + kReplyEnd);
    if (next <= now)
        return 0;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and make the main loop spin.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

void Gateway::dropMaster()
{
    if (masterFd_ >= 0) {
        ::close(masterFd_);
        log_.note("gateway: master gone");
    }
    masterFd_ = -1;
    waiting_ = false;
    if (ctx_)
        modbus_set_socket(ctx_, -1);
}

void Gateway::service(bool readable, bool lineReadable, Clock::time_point now)
{
    if (readable && masterFd_ < 0) {
        int s = listenFd_;
        masterFd_ = modbus_tcp_accept(ctx_, &s);
        if (masterFd_ >= 0) {
            ::fcntl(masterFd_, F_SETFD, FD_CLOEXEC);
            log_.note("gateway: master connected");
        }
        return;
    }
    if (lineReadable) {
        std::uint8_t buf[512];
        ssize_t n;
        // Bytes that come when no request is open are read and thrown away, so a late reply is not
        // taken for the next one's.
        while ((n = ::read(lineFd_, buf, sizeof buf)) > 0) {
            if (waiting_) {
                reply_.insert(reply_.end(), buf, buf + n);
                lastByte_ = now;
            }
        }
    }
    if (waiting_) {
        // The line's reply is whole when it has been quiet a while and its
        // checksum holds; a broken one is no reply, as for a real gateway.
        if (!reply_.empty() && now - lastByte_ >= kReplyEnd) {
            // Address, function and checksum make four bytes at least. The CRC over a frame
            // including its own checksum is 0 when intact, and the first byte must be the unit id
            // asked for.
            if (reply_.size() >= 4 && crc16(reply_.data(), reply_.size()) == 0 &&
                reply_[0] == header_[6]) {
                waiting_ = false;
                answer(std::vector<std::uint8_t>(reply_.begin() + 1, reply_.end() - 2));
                return;
            }
            // The request stays open after this, so a good reply can still arrive before the
            // deadline.
            log_.note("gateway: the line's reply is broken, dropped");
            reply_.clear();
        }
        if (now >= deadline_) {
            waiting_ = false;
            log_.note("gateway: no reply within its wait, exception 0x0B");
            answer({static_cast<std::uint8_t>(function_ | 0x80), 0x0B});
        }
        return;
    }
    if (readable && masterFd_ >= 0)
        takeRequest(now);
}

void Gateway::takeRequest(Clock::time_point now)
{
    std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    const int length = modbus_receive(ctx_, query);
    if (length <= 0) {
        dropMaster();
        return;
    }
    // Seven header bytes and a function code are the least that can be forwarded.
    if (length < 8)
        return;
    std::memcpy(header_, query, sizeof header_);
    function_ = query[7];
    // The RTU frame to the unit id's address: unit id, PDU, checksum.
    std::vector<std::uint8_t> frame(query + 6, query + length);
    const std::uint16_t crc = crc16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    log_.frame("mbap in", std::vector<std::uint8_t>(query, query + length));
    reply_.clear();
    writeAll(lineFd_, frame.data(), frame.size());
    waiting_ = true;
    deadline_ = now + std::chrono::milliseconds(waitMs_);
}

void Gateway::answer(const std::vector<std::uint8_t>& pdu)
{
    if (masterFd_ < 0)
        return;
    std::vector<std::uint8_t> adu(header_, header_ + 7);
    // The length field counts the unit id and the PDU: reading one register gives a PDU of 4 bytes
    // and a length of 5.
    const std::size_t len = pdu.size() + 1;
    adu[4] = static_cast<std::uint8_t>(len >> 8);
    adu[5] = static_cast<std::uint8_t>(len & 0xFF);
    adu.insert(adu.end(), pdu.begin(), pdu.end());
    log_.frame("mbap out", adu);
    writeAll(masterFd_, adu.data(), adu.size());
}

} // namespace sim

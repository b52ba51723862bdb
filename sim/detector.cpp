/*
 * Builds a detector from a libmodbus RTU slave, a block of holding registers and a private socket
 * pair, and answers one frame at a time. create() fills the registers, handle() pushes a frame in
 * at busEnd_, has libmodbus read it at ctxEnd_, chooses between exception, read and write, and
 * collects the reply at busEnd_. The live concentration exists twice: liveBase_ is the set value,
 * and its register is recomputed from it before a read. A write reaches the register through
 * libmodbus first; afterWrite() then gives it its effect or puts the old word back.
 */
#include "detector.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

namespace {

// The values follow the field order of ModelMap: conc is register 2, range 4, mode 1, current 10.
// Registers 3, 5 and 6 can be read but are not in the writable list, so writing them gets an
// exception.
const ModelMap map740{
    740, 11, 0x046A, 6, 5, 2, 4, 7, 8, 9, 1, 10, 0xBBBB, false, {0, 1, 2, 4, 7, 8, 9, 10}};
// Mode and current are -1, which no register number from a request equals, so their branches in
// afterWrite() do not run for this model.
const ModelMap map760{
    760, 12, 0x0488, 1, 2, 6, 8, 11, 9, 10, -1, -1, 0xAAAA, true, {0, 6, 8, 9, 10, 11}};

std::string hex4(unsigned v)
{
    char s[8];
    std::snprintf(s, sizeof s, "0x%04X", v & 0xFFFF);
    return s;
}

const char* parityName(int code)
{
    switch (code) {
    case 4: return "none";
    case 5: return "odd";
    case 6: return "even";
    default: return "?";
    }
}

// Inverse of speedCode() in main.cpp: code 5 picks bauds[4], 19200. The range check keeps the
// index inside the table; other codes give 0.
int baudForCode(int code)
{
    static const int bauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600};
    return code >= 1 && code <= 7 ? bauds[code - 1] : 0;
}

// Polling should show the value move a little, the way a real sensor's
// reading wanders: up to five steps above the set value and back.
unsigned driftSteps(unsigned reads)
{
    // Ten reads make one period: 0, 1, 2, 3, 4, 5, 4, 3, 2, 1. For k = 7 the result is 10 - 7 = 3.
    const unsigned k = reads % 10;
    return k <= 5 ? k : 10 - k;
}

} // namespace

const ModelMap* ModelMap::forModel(int model)
{
    if (model == 740)
        return &map740;
    if (model == 760)
        return &map760;
    return nullptr;
}

std::string Faults::describe() const
{
    std::string s;
    if (silent)
        s += " silent";
    if (lateMs > 0)
        s += " late " + std::to_string(lateMs) + " ms";
    if (badCrc)
        s += " bad-crc";
    if (shortBy > 0)
        s += " short by " + std::to_string(shortBy);
    if (wrongEcho)
        s += " wrong-echo";
    return s.empty() ? "none" : s.substr(1);
}

Detector::Detector(const ModelMap& map) : map_(map) {}

// Tests each resource because create() may give up halfway and drop a partly built detector.
// modbus_free() does not close the socket it was given, so ctxEnd_ is closed here.
Detector::~Detector()
{
    if (ctx_)
        modbus_free(ctx_);
    if (mapping_)
        modbus_mapping_free(mapping_);
    if (ctxEnd_ >= 0)
        ::close(ctxEnd_);
    if (busEnd_ >= 0)
        ::close(busEnd_);
}

// The order of the steps matters: the mapping must exist before reg() is used, the range must be
// stored before values that encode() scales by it, and raw values come last so that they override
// the rest. An early return destroys the partly built detector.
std::unique_ptr<Detector> Detector::create(const DetectorSetup& setup, std::string& error)
{
    const ModelMap* map = ModelMap::forModel(setup.model);
    if (!map) {
        error = "unknown model " + std::to_string(setup.model);
        return nullptr;
    }
    if (setup.address < 1 || setup.address > 247) {
        error = "address " + std::to_string(setup.address) + " is outside 1..247";
        return nullptr;
    }
    std::unique_ptr<Detector> d(new Detector(*map));
    d->address_ = setup.address;
    d->drift_ = setup.drift;

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        error = "socketpair failed";
        return nullptr;
    }
    d->ctxEnd_ = ends[0];
    d->busEnd_ = ends[1];
    ::fcntl(d->busEnd_, F_SETFL, O_NONBLOCK);

    // The context never opens a device: its line is the socket pair.
    d->ctx_ = modbus_new_rtu("/dev/null", 19200, 'E', 8, 1);
    // Holding registers are the one table requested, starting at 0, so a register number is also
    // its index in tab_registers.
    d->mapping_ = modbus_mapping_new_start_address(0, 0, 0, 0, 0, map->registerCount, 0, 0);
    if (!d->ctx_ || !d->mapping_) {
        error = "libmodbus could not set up a slave";
        return nullptr;
    }
    modbus_set_socket(d->ctx_, d->ctxEnd_);
    modbus_set_slave(d->ctx_, setup.address);
    // A whole frame is already waiting when the context reads it; a frame cut
    // short must not hold up the line. Its exception replies that flush the
    // line first wait the response time-out: keep that short too.
    modbus_set_byte_timeout(d->ctx_, 0, 2000);
    modbus_set_indication_timeout(d->ctx_, 0, 50000);
    modbus_set_response_timeout(d->ctx_, 0, 1000);

    // Address in the high byte, parity code in bits 4 to 7, speed code in bits 0 to 3: address 1,
    // parity 6, speed 5 give 0x0165.
    d->reg(0) =
        static_cast<std::uint16_t>(setup.address << 8 | setup.parityCode << 4 | setup.speedCode);
    d->reg(map->numHi) = map->modelCode;
    d->reg(map->numLo) = setup.serialLo;
    struct
    {
        int reg;
        double value;
        bool isRange;
    } const values[] = {{map->range, setup.range, true},
                        {map->limit1, setup.limit1, false},
                        {map->limit2, setup.limit2, false},
                        {map->magCal, setup.magCal, false}};
    for (const auto& v : values) {
        std::uint16_t word = 0;
        if (!d->encode(v.value, v.isRange, word, error)) {
            return nullptr;
        }
        d->reg(v.reg) = word;
    }
    if (!d->setConcentration(setup.conc, error)) {
        return nullptr;
    }
    // Register 11 passes on a 760, which has 12 registers, and fails on a 740, which has 11. A raw
    // word for register 0 can also move the detector to another address.
    for (const auto& r : setup.raw) {
        if (!d->setRegister(r.first, r.second)) {
            error = "register " + std::to_string(r.first) + " does not exist on a model " +
                    std::to_string(map->model);
            return nullptr;
        }
    }
    return d;
}

std::string Detector::describe() const
{
    const long serial = static_cast<long>(mapping_->tab_registers[map_.numHi]) * 65536 +
                        mapping_->tab_registers[map_.numLo];
    return "model " + std::to_string(map_.model) + " at address " + std::to_string(address_) +
           ", serial LV" + std::to_string(static_cast<std::int32_t>(serial));
}

// Range and 740 values are x100; 760 thresholds and concentrations are
// per-mille of the range currently in the detector.
bool Detector::encode(double percentVol, bool isRange, std::uint16_t& word,
                      std::string& error) const
{
    double v;
    if (isRange || !map_.perMille) {
        v = percentVol * 100.0;
    } else {
        // The range register holds %vol x100. With 440 in it, a threshold of 0.88 %vol becomes
        // 0.88 * 1000 / 4.40 = 200 per-mille.
        const double range = mapping_->tab_registers[map_.range] / 100.0;
        if (range <= 0) {
            error = "per-mille values need a range above 0";
            return false;
        }
        v = percentVol * 1000.0 / range;
    }
    // A plain cast would cut off the fraction: 0.29 * 100 is slightly below 29 in binary and would
    // become 28.
    v = std::nearbyint(v); // to the even neighbour on a half
    // Written as a negated condition so that NaN, which fails both comparisons, is refused too.
    if (!(v >= 0 && v <= 65535)) {
        error = "value " + std::to_string(percentVol) + " %vol does not fit a register";
        return false;
    }
    word = static_cast<std::uint16_t>(v);
    return true;
}

// Writes from inside the simulator, not from the line: the writable list and the calibration
// commands do not apply. The live base and the slave address are kept in step with the word, since
// refreshLive() would otherwise overwrite a new concentration.
bool Detector::setRegister(int r, std::uint16_t value)
{
    if (r < 0 || r >= map_.registerCount)
        return false;
    if (r == map_.conc) {
        liveBase_ = value;
        liveReads_ = 0;
    }
    if (r == 0 && (value >> 8) >= 1 && (value >> 8) <= 247) {
        address_ = value >> 8;
        modbus_set_slave(ctx_, address_);
    }
    reg(r) = value;
    return true;
}

bool Detector::setConcentration(double percentVol, std::string& error)
{
    std::uint16_t word = 0;
    if (!encode(percentVol, false, word, error))
        return false;
    return setRegister(map_.conc, word);
}

// Starts from liveBase_ and not from the register, so the drift does not add up: with a base of
// 200, the third read gives 202. The sum is capped at 0xFFFF so that it cannot wrap to a small
// value.
void Detector::refreshLive()
{
    unsigned v = liveBase_;
    if (drift_)
        v += driftSteps(liveReads_);
    reg(map_.conc) = static_cast<std::uint16_t>(std::min(v, 0xFFFFu));
    ++liveReads_;
}

void Detector::drain(int fd)
{
    std::uint8_t junk[256];
    while (::recv(fd, junk, sizeof junk, MSG_DONTWAIT) > 0) {
    }
}

std::vector<std::uint8_t> Detector::takeReply()
{
    std::vector<std::uint8_t> reply;
    std::uint8_t buf[MODBUS_RTU_MAX_ADU_LENGTH];
    ssize_t n;
    while ((n = ::recv(busEnd_, buf, sizeof buf, MSG_DONTWAIT)) > 0)
        reply.insert(reply.end(), buf, buf + n);
    return reply;
}

std::vector<std::uint8_t> Detector::handle(const std::vector<std::uint8_t>& frame,
                                           std::vector<std::string>& notes)
{
    // Bytes left from an earlier exchange would otherwise come back in front of this reply.
    drain(busEnd_);
    if (::send(busEnd_, frame.data(), frame.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(frame.size()))
        return {};
    std::uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH];
    const int length = modbus_receive(ctx_, req);
    // Saved at once, because the recv() calls in drain() overwrite errno.
    const int err = errno;
    // Whatever lies beyond the frame libmodbus parsed is line noise.
    drain(ctxEnd_);
    if (length <= 0) {
        notes.push_back(std::to_string(map_.model) + "@" + std::to_string(address_) +
                        ": request ignored (" + modbus_strerror(err) + ")");
        return {};
    }

    const int function = req[1];
    const int first = req[2] << 8 | req[3];
    const int count = req[4] << 8 | req[5];
    const auto& w = map_.writable;
    if (function != MODBUS_FC_READ_HOLDING_REGISTERS &&
        function != MODBUS_FC_WRITE_SINGLE_REGISTER) {
        modbus_reply_exception(ctx_, req, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
    } else if (function == MODBUS_FC_WRITE_SINGLE_REGISTER &&
               std::find(w.begin(), w.end(), first) == w.end()) {
        modbus_reply_exception(ctx_, req, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    } else if (function == MODBUS_FC_READ_HOLDING_REGISTERS) {
        // The drift advances just for reads that cover the live value and lie inside the map. On a
        // 740, registers 0 to 10 qualify; a count of 12 from 0 gets an exception and leaves the
        // counter alone.
        if (first <= map_.conc && map_.conc < first + count && first + count <= map_.registerCount)
            refreshLive();
        modbus_reply(ctx_, req, length, mapping_);
    } else {
        // modbus_reply() stores the new word and builds the echo in one step, so the old word must
        // be taken before it.
        const std::uint16_t before = reg(first);
        modbus_reply(ctx_, req, length, mapping_);
        afterWrite(first, reg(first), before, notes);
    }
    return takeReply();
}

void Detector::afterWrite(int r, std::uint16_t value, std::uint16_t before,
                          std::vector<std::string>& notes)
{
    const std::string who = std::to_string(map_.model) + "@" + std::to_string(address_) + ": ";
    const bool calibratingOutput = map_.mode >= 0 && reg(map_.mode) == 0x0400;
    if (r == 0) {
        const int newAddress = value >> 8;
        const int parity = value >> 4 & 0xF;
        const int speed = value & 0xF;
        // The register already holds the refused word, so the old one is put back; address_ and
        // the slave address have not changed yet.
        if (newAddress < 1 || newAddress > 247) {
            reg(0) = before;
            notes.push_back(who + "interface word " + hex4(value) + " refused: address " +
                            std::to_string(newAddress) + " is outside 1..247");
            return;
        }
        address_ = newAddress;
        modbus_set_slave(ctx_, address_);
        notes.push_back(who + "interface word " + hex4(value) + ": address " +
                        std::to_string(newAddress) + ", parity " + parityName(parity) + ", speed " +
                        std::to_string(baudForCode(speed)) + " (codes " + std::to_string(parity) +
                        ", " + std::to_string(speed) + ")");
    } else if (r == map_.conc && calibratingOutput) {
        // In this mode the value is an output set-point, so liveBase_ stays as it is.
        notes.push_back(who + "output set-point " + hex4(value));
    } else if (r == map_.conc && value == map_.zeroCommand) {
        // Must be tested before the span branch, which would take 0xBBBB as a concentration of
        // 48059.
        liveBase_ = 0;
        liveReads_ = 0;
        notes.push_back(who + "zero calibration");
    } else if (r == map_.conc) {
        liveBase_ = value;
        liveReads_ = 0;
        notes.push_back(who + "span calibration at " + std::to_string(value) +
                        (map_.perMille ? " per-mille of the range" : " (x100 %vol)"));
    } else if (r == map_.mode) {
        const char* what = value == 0x0400 ? "current-output calibration"
                           : value == 0    ? "normal operation"
                                           : "unknown mode";
        notes.push_back(who + "mode " + hex4(value) + ": " + what);
    } else if (r == map_.current) {
        char mA[32];
        std::snprintf(mA, sizeof mA, "%.2f mA", value / 100.0);
        notes.push_back(who + "measured current " + mA);
    } else {
        notes.push_back(who + "register " + std::to_string(r) + " := " + std::to_string(value));
    }
    // After a zero command the register still holds the command word; this replaces it with the
    // live value, 0.
    if (r == map_.conc && !calibratingOutput)
        reg(r) = liveBase_;
}

} // namespace sim

// detector-sim: one or several model 740 / model 760 gas detectors on a
// serial line, for running, showing and testing the service tool without
// hardware. See usage() for the options and the control commands.
#include "bus.h"
#include "gateway.h"
#include "detector.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The defaults quoted in this text are set in Options and in run(), so a change there needs one
// here as well.
void usage(std::FILE* out)
{
    std::fputs("Usage: detector-sim [options]\n"
               "Simulates model 740 / model 760 gas detectors, Modbus RTU slaves, on a\n"
               "pseudo-terminal it creates (or on a serial device with --port).\n"
               "\n"
               "Detectors:\n"
               "  --model 740|760         model of the detector (default 740)\n"
               "  --address N             its Modbus address, 1..247 (default 1)\n"
               "  --device MODEL:ADDR     a detector on the line; repeat for several on one\n"
               "                          bus (instead of --model/--address)\n"
               "  --serial WORD           serial number low word, decimal or 0x.. (default\n"
               "                          0x1234; each further detector gets the next one)\n"
               "  --range %VOL            range upper limit (default 4.40)\n"
               "  --limit1 %VOL           threshold 1 (default 740: 0.44, 760: 0.88)\n"
               "  --limit2 %VOL           threshold 2 (default 740: 0.88, 760: 1.76)\n"
               "  --magcal %VOL           magnetic-calibration concentration (default 2.20)\n"
               "  --conc %VOL             live concentration (default 0)\n"
               "  --drift                 the live concentration wanders a few steps from\n"
               "                          one read to the next\n"
               "  --set REG=VALUE         put a raw value into a register of every detector\n"
               "\n"
               "Line:\n"
               "  --port PATH             serve this serial device instead of a pseudo-terminal\n"
               "  --link PATH             symlink to the tool's end of the pseudo-terminal\n"
               "  --speed BAUD            1200..57600 (default 19200): register 0, and the\n"
               "                          device's speed with --port\n"
               "  --parity none|odd|even  (default even), likewise\n"
               "  --stop-bits 1|2         stop bits of the device with --port (default 1)\n"
               "  --gateway PORT          be a Modbus TCP gateway on 127.0.0.1:PORT (0: a free\n"
               "                          port, printed) in front of the detectors: unit id =\n"
               "                          address; the pseudo-terminal is then not served\n"
               "  --gateway-wait MS       how long the gateway waits for a detector before its\n"
               "                          exception 0x0B (default 500)\n"
               "\n"
               "Faults (for every detector):\n"
               "  --silent                never answer\n"
               "  --late MS               answer MS milliseconds late\n"
               "  --bad-crc               answer with a corrupted checksum\n"
               "  --short N               leave the last N bytes off every reply\n"
               "  --wrong-echo            answer a write with a valid frame for the same\n"
               "                          register but another value, not with its echo\n"
               "\n"
               "Control and log:\n"
               "  --log FILE              every request and reply in hex with a time stamp\n"
               "                          (\"-\": standard output)\n"
               "  --control FIFO          make a named pipe that takes commands, one a line:\n"
               "                            [@ADDR] silent on|off    [@ADDR] late MS\n"
               "                            [@ADDR] bad-crc on|off   [@ADDR] short N\n"
               "                            [@ADDR] wrong-echo on|off\n"
               "                            [@ADDR] normal           [@ADDR] conc %VOL\n"
               "                            [@ADDR] set REG VALUE\n"
               "                            quit (end, as on SIGTERM)\n"
               "                          @ADDR picks the detector at that address, else all\n"
               "\n"
               "  --ready FILE            make FILE once it answers (for a caller that cannot\n"
               "                          read its output)\n"
               "\n"
               "It prints the line's path and 'ready' when it answers; SIGINT or SIGTERM\n"
               "ends it and removes the link and the control pipe.\n",
               out);
}

// Turns a signal into a readable descriptor: onSignal() writes to the second end and run() polls
// the first. A signal that arrives just before poll() is therefore not missed, since the byte is
// already waiting in the pipe.
int selfPipe[2] = {-1, -1};

// Runs in signal context, so it does no more than call write(), which is async-signal-safe. The
// pipe is non-blocking, so a full one cannot hang the handler, and the byte that would be lost
// does not matter because one is enough to end the loop.
void onSignal(int)
{
    // The interrupted code may be about to look at errno, and write() can change it.
    const int saved = errno;
    const char c = 1;
    (void)!::write(selfPipe[1], &c, 1);
    errno = saved;
}

// Accepts the text only if the whole of it is a number within low..high; on failure out keeps its
// value. Base 0 lets the prefix choose the base, so "0x10" is 16 and "010" is 8. errno is cleared
// first because strtol() sets it on overflow but does not reset it on success.
bool parseLong(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Accepts a decimal comma as well as a point.
bool parseDouble(const char* text, double& out)
{
    // The program sets no locale, so strtod() expects a point; "2,20" is turned into "2.20" in a
    // copy.
    std::string s(text);
    for (char& c : s) {
        if (c == ',')
            c = '.';
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // Refuses empty text, numbers out of range and trailing characters, as in "2.2%".
    if (errno != 0 || end == s.c_str() || *end != '\0')
        return false;
    out = v;
    return true;
}

// The code is the position in the table plus one, so 19200 gives 5. 0 means the speed is not
// supported, and parseOptions() relies on that to refuse it. The table must match the one in
// baudForCode() in detector.cpp.
int speedCode(long baud)
{
    static const long bauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600};
    for (int i = 0; i < 7; ++i) {
        if (bauds[i] == baud)
            return i + 1;
    }
    return 0;
}

// "8=0x58" gives register 8 and value 88. The limit of 255 is a rough one, because the model is
// not known here; Detector::setRegister() refuses registers that the model lacks. The control
// command "set" uses this function too, after joining its two words with '='.
bool parseRegisterValue(const std::string& text, std::pair<int, std::uint16_t>& out)
{
    const auto eq = text.find('=');
    long r = 0, v = 0;
    if (eq == std::string::npos || !parseLong(text.substr(0, eq).c_str(), 0, 255, r) ||
        !parseLong(text.substr(eq + 1).c_str(), 0, 0xFFFF, v))
        return false;
    out = {static_cast<int>(r), static_cast<std::uint16_t>(v)};
    return true;
}

// The optional fields tell "not given" from a given value: the threshold defaults depend on the
// model of each detector, and --model or --address must be noticed when combined with --device. A
// gatewayPort of -1 means no gateway, while 0 asks for a free port.
struct Options
{
    std::vector<std::pair<int, int>> devices; // model, address
    std::optional<int> model, address;
    long serial = 0x1234;
    std::optional<double> range, limit1, limit2, magCal;
    double conc = 0;
    bool drift = false;
    std::vector<std::pair<int, std::uint16_t>> raw;
    std::string port, link, logPath, control, ready;
    long speed = 19200;
    char parity = 'E';
    int stopBits = 1;
    int gatewayPort = -1;
    int gatewayWaitMs = 500;
    sim::Faults faults;
};

// Returns false so that a function with a bool result can report and give up in one statement.
bool fail(const std::string& message)
{
    std::fprintf(stderr, "detector-sim: %s\n", message.c_str());
    return false;
}

// The same for run(), whose result is the exit status.
int failed(const std::string& message)
{
    fail(message);
    return 1;
}

// False means that a message has been printed and the program should stop. --help returns true at
// once, so the options after it and the checks at the end are skipped.
bool parseOptions(int argc, char** argv, Options& o, bool& help)
{
    // The numbers start above the range of character codes, so none of them can be mistaken for
    // the '?' that getopt_long() returns for an error.
    enum {
        Model = 1000,
        Address,
        Device,
        Serial,
        Range,
        Limit1,
        Limit2,
        MagCal,
        Conc,
        Drift,
        Set,
        Port,
        Link,
        Speed,
        Parity,
        StopBits,
        Silent,
        Late,
        BadCrc,
        WrongEcho,
        Short,
        Log,
        Gateway,
        GatewayWait,
        Control,
        Ready,
        Help
    };
    static const option longOptions[] = {{"model", required_argument, nullptr, Model},
                                         {"address", required_argument, nullptr, Address},
                                         {"device", required_argument, nullptr, Device},
                                         {"serial", required_argument, nullptr, Serial},
                                         {"range", required_argument, nullptr, Range},
                                         {"limit1", required_argument, nullptr, Limit1},
                                         {"limit2", required_argument, nullptr, Limit2},
                                         {"magcal", required_argument, nullptr, MagCal},
                                         {"conc", required_argument, nullptr, Conc},
                                         {"drift", no_argument, nullptr, Drift},
                                         {"set", required_argument, nullptr, Set},
                                         {"port", required_argument, nullptr, Port},
                                         {"link", required_argument, nullptr, Link},
                                         {"speed", required_argument, nullptr, Speed},
                                         {"parity", required_argument, nullptr, Parity},
                                         {"stop-bits", required_argument, nullptr, StopBits},
                                         {"silent", no_argument, nullptr, Silent},
                                         {"late", required_argument, nullptr, Late},
                                         {"bad-crc", no_argument, nullptr, BadCrc},
                                         {"short", required_argument, nullptr, Short},
                                         {"wrong-echo", no_argument, nullptr, WrongEcho},
                                         {"log", required_argument, nullptr, Log},
                                         {"gateway", required_argument, nullptr, Gateway},
                                         {"gateway-wait", required_argument, nullptr, GatewayWait},
                                         {"control", required_argument, nullptr, Control},
                                         {"ready", required_argument, nullptr, Ready},
                                         {"help", no_argument, nullptr, Help},
                                         {nullptr, 0, nullptr, 0}};

    int c;
    long n = 0;
    double d = 0;
    while ((c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1) {
        // optarg is null for options without an argument, and a std::string must not be built from
        // a null pointer.
        const std::string arg = optarg ? optarg : "";
        switch (c) {
        case Model:
            // The range check alone would let through the numbers between the two models, 750 for
            // example.
            if (!parseLong(optarg, 740, 760, n) || (n != 740 && n != 760))
                return fail("--model takes 740 or 760");
            o.model = static_cast<int>(n);
            break;
        case Address:
            if (!parseLong(optarg, 1, 247, n))
                return fail("--address takes 1..247");
            o.address = static_cast<int>(n);
            break;
        case Device: {
            // In "740:2" the part before the colon is the model and the part after it the address.
            // Both are checked before the pair is stored, so devices holds nothing half parsed.
            const auto colon = arg.find(':');
            long m = 0;
            if (colon == std::string::npos ||
                !parseLong(arg.substr(0, colon).c_str(), 740, 760, m) || (m != 740 && m != 760) ||
                !parseLong(arg.substr(colon + 1).c_str(), 1, 247, n))
                return fail("--device takes MODEL:ADDRESS, e.g. 740:2");
            o.devices.emplace_back(static_cast<int>(m), static_cast<int>(n));
            break;
        }
        case Serial:
            if (!parseLong(optarg, 0, 0xFFFF, o.serial))
                return fail("--serial takes 0..65535");
            break;
        // The five options share the parsing and the check for a negative number; c then tells
        // which field gets the value.
        case Range:
        case Limit1:
        case Limit2:
        case MagCal:
        case Conc:
            if (!parseDouble(optarg, d) || d < 0)
                return fail("a concentration takes a number of %vol, 0 or more");
            if (c == Range)
                o.range = d;
            else if (c == Limit1)
                o.limit1 = d;
            else if (c == Limit2)
                o.limit2 = d;
            else if (c == MagCal)
                o.magCal = d;
            else
                o.conc = d;
            break;
        case Drift: o.drift = true; break;
        case Set: {
            std::pair<int, std::uint16_t> r;
            if (!parseRegisterValue(arg, r))
                return fail("--set takes REGISTER=VALUE");
            o.raw.push_back(r);
            break;
        }
        case Port: o.port = arg; break;
        case Link: o.link = arg; break;
        case Speed:
            // The numeric range is just a first filter; speedCode() decides, since a speed without
            // a code could not be written into register 0.
            if (!parseLong(optarg, 1, 1000000, o.speed) || speedCode(o.speed) == 0)
                return fail("--speed takes 1200, 2400, 4800, 9600, 19200, 38400 or 57600");
            break;
        case Parity:
            if (arg == "none" || arg == "N")
                o.parity = 'N';
            else if (arg == "odd" || arg == "O")
                o.parity = 'O';
            else if (arg == "even" || arg == "E")
                o.parity = 'E';
            else
                return fail("--parity takes none, odd or even");
            break;
        case StopBits:
            if (!parseLong(optarg, 1, 2, n))
                return fail("--stop-bits takes 1 or 2");
            o.stopBits = static_cast<int>(n);
            break;
        case Silent: o.faults.silent = true; break;
        case Late:
            if (!parseLong(optarg, 0, 600000, n))
                return fail("--late takes milliseconds");
            o.faults.lateMs = static_cast<int>(n);
            break;
        case BadCrc: o.faults.badCrc = true; break;
        case WrongEcho: o.faults.wrongEcho = true; break;
        case Short:
            if (!parseLong(optarg, 0, 256, n))
                return fail("--short takes a number of bytes");
            o.faults.shortBy = static_cast<int>(n);
            break;
        case Log: o.logPath = arg; break;
        case Gateway:
            if (!parseLong(optarg, 0, 65535, n))
                return fail("--gateway takes a TCP port, 0..65535");
            o.gatewayPort = static_cast<int>(n);
            break;
        case GatewayWait:
            if (!parseLong(optarg, 1, 600000, n))
                return fail("--gateway-wait takes milliseconds");
            o.gatewayWaitMs = static_cast<int>(n);
            break;
        case Control: o.control = arg; break;
        case Ready: o.ready = arg; break;
        case Help: help = true; return true;
        // getopt_long() has already printed its own message for an unknown option or a missing
        // argument.
        default: return false;
        }
    }
    if (optind < argc)
        return fail(std::string("unexpected argument ") + argv[optind]);
    if (!o.devices.empty() && (o.model || o.address))
        return fail("give either --device or --model/--address");
    // From here on devices holds at least one entry, so run() needs no separate case for a single
    // detector given by --model and --address.
    if (o.devices.empty())
        o.devices.emplace_back(o.model.value_or(740), o.address.value_or(1));
    if (!o.port.empty() && !o.link.empty())
        return fail("--link names the end of a pseudo-terminal; with --port there is none");
    return true;
}

// The line the detectors listen on. A pseudo-terminal: the master end is
// served here, and the slave end stays open for the whole run although it is
// never read, so that the tool may open and close its end as often as it
// likes without the line hanging up.
struct Line
{
    int fd = -1;
    int slaveFd = -1;
    std::string path; // what the tool opens
    modbus_t* device = nullptr;

    // A real device's descriptor belongs to the libmodbus context and is closed through it;
    // closing fd as well would close it twice. The pseudo-terminal has no context, so its
    // descriptor is closed directly.
    ~Line()
    {
        if (device) {
            modbus_close(device);
            modbus_free(device);
        } else if (fd >= 0) {
            ::close(fd);
        }
        if (slaveFd >= 0)
            ::close(slaveFd);
    }

    bool openPty()
    {
        // Raw mode from the start: otherwise the terminal layer would echo bytes back and
        // translate some of them, such as carriage return, and binary frames would be damaged.
        termios raw{};
        cfmakeraw(&raw);
        char name[256] = {};
        if (::openpty(&fd, &slaveFd, name, &raw, nullptr) != 0)
            return fail(std::string("openpty: ") + std::strerror(errno));
        path = name;
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        return true;
    }

    // libmodbus opens and sets up a real device: speed, parity, stop bits, raw.
    bool openDevice(const Options& o)
    {
        device = modbus_new_rtu(o.port.c_str(), static_cast<int>(o.speed), o.parity, 8, o.stopBits);
        if (!device || modbus_connect(device) != 0)
            return fail(o.port + ": " + modbus_strerror(errno));
        // The context is used to open, set up and close the device. The bus reads and writes
        // through this descriptor itself, which is why it is made non-blocking below.
        fd = modbus_get_socket(device);
        path = o.port;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        return true;
    }
};

// A link left behind by a simulator that was killed is replaced; anything
// else at that path is not touched.
bool makeLink(const std::string& link, const std::string& target)
{
    // lstat() looks at the link itself. stat() would follow it and fail when the old
    // pseudo-terminal is gone, and symlink() would then fail because the name is still taken.
    struct stat st;
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode))
            return fail(link + " exists and is not a symbolic link");
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0)
        return fail("cannot make " + link + ": " + std::strerror(errno));
    return true;
}

// Removes the link only if it still points to this run's line, because another simulator may have
// replaced it with its own in the meantime.
void removeLink(const std::string& link, const std::string& target)
{
    char buf[4096];
    // readlink() does not add a terminator, so the string is built from the returned length.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == target)
        ::unlink(link.c_str());
}

// Takes text commands from a named pipe and applies them to the detectors on the bus. text_ keeps
// an unfinished line from one service() call to the next, so a command may arrive in pieces. A
// "quit" just sets a flag, which the main loop asks for after service().
class Control
{
public:
    // fd_ is set only once open() has got the pipe, so a path that was refused there is not
    // deleted here.
    ~Control()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(path_.c_str());
        }
    }

    bool open(const std::string& path)
    {
        struct stat st;
        // An existing named pipe is reused, one left by an earlier run for instance; anything else
        // at the path is left alone.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISFIFO(st.st_mode))
            return fail(path + " exists and is not a named pipe");
        // The mode lets just the owner send commands. EEXIST is accepted because the check above
        // has dealt with files of other kinds.
        if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST)
            return fail("cannot make " + path + ": " + std::strerror(errno));
        // Held open for writing too, so that a writer closing it is no end of file.
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            return fail("cannot open " + path + ": " + std::strerror(errno));
        path_ = path;
        return true;
    }

    int fd() const { return fd_; }

    void service(sim::Bus& bus, sim::TrafficLog& log)
    {
        char buf[512];
        ssize_t n;
        // Reads until the pipe is empty; the descriptor is non-blocking, so the loop ends with an
        // error return and does not wait for more.
        while ((n = ::read(fd_, buf, sizeof buf)) > 0)
            text_.append(buf, static_cast<std::size_t>(n));
        std::size_t eol;
        while ((eol = text_.find('\n')) != std::string::npos) {
            const std::string line = text_.substr(0, eol);
            // The line is taken out before it is run; what follows the last newline stays for the
            // next call.
            text_.erase(0, eol + 1);
            if (line.find_first_not_of(" \t\r") != std::string::npos)
                run(line, bus, log);
        }
    }

private:
    // Carries out one command. An "@ADDR" prefix narrows the targets to one detector; without it
    // the command goes to every detector on the bus. The outcome is noted in the log, and a
    // refused command is also reported on standard error.
    void run(const std::string& line, sim::Bus& bus, sim::TrafficLog& log)
    {
        std::istringstream in(line);
        std::string word, arg, arg2;
        in >> word;
        // Checked before the address prefix, since it concerns the whole simulator and not a
        // detector. Complete lines already buffered behind it are still run.
        if (word == "quit") {
            quit_ = true;
            log.note("control: quit");
            return;
        }
        std::vector<sim::Detector*> targets;
        if (!word.empty() && word[0] == '@') {
            long address = 0;
            // The number after '@' is parsed strictly, so "@2x" counts as no detector and is not
            // read as address 2.
            sim::Detector* d = parseLong(word.c_str() + 1, 0, 255, address)
                                   ? bus.find(static_cast<int>(address))
                                   : nullptr;
            if (!d) {
                log.note("control: no detector at " + word.substr(1) + ": " + line);
                return;
            }
            targets.push_back(d);
            in >> word;
        } else {
            for (const auto& d : bus.detectors())
                targets.push_back(d.get());
        }
        in >> arg >> arg2;
        // "off" is tested separately in the chain below, so a misspelt word is refused and not
        // taken as off.
        const bool on = arg == "on";
        long n = 0;
        double v = 0;
        std::pair<int, std::uint16_t> raw;
        std::string error;
        bool ok = true;
        for (sim::Detector* d : targets) {
            // Each branch tests the command word together with its argument. A known command with
            // a bad argument therefore falls through to the last else and is refused, just like an
            // unknown command.
            if (word == "silent" && (on || arg == "off"))
                d->faults.silent = on;
            else if (word == "bad-crc" && (on || arg == "off"))
                d->faults.badCrc = on;
            else if (word == "wrong-echo" && (on || arg == "off"))
                d->faults.wrongEcho = on;
            else if (word == "late" && parseLong(arg.c_str(), 0, 600000, n))
                d->faults.lateMs = static_cast<int>(n);
            else if (word == "short" && parseLong(arg.c_str(), 0, 256, n))
                d->faults.shortBy = static_cast<int>(n);
            else if (word == "normal")
                d->faults = sim::Faults();
            else if (word == "conc" && parseDouble(arg.c_str(), v) && v >= 0)
                ok = d->setConcentration(v, error);
            else if (word == "set" && parseRegisterValue(arg + "=" + arg2, raw))
                ok = d->setRegister(raw.first, raw.second);
            else
                ok = false;
            // Stops at the first refusal; detectors earlier in the list keep the change. On a line
            // with a 760 followed by a 740, "set 11 5" reaches the 760 and is refused by the 740,
            // which has no register 11.
            if (!ok)
                break;
        }
        log.note("control: " + line +
                 (ok ? "" : " (refused" + (error.empty() ? "" : ": " + error) + ")"));
        if (!ok)
            std::fprintf(stderr, "detector-sim: control command refused: %s\n", line.c_str());
    }

public:
    bool quitRequested() const { return quit_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string text_;
    bool quit_ = false;
};

// Gives the settings in the usual short form, for example "line settings: 19200 8E1".
std::string lineSettingsText(const termios& t)
{
    static const std::pair<speed_t, int> speeds[] = {{B1200, 1200},   {B2400, 2400},
                                                     {B4800, 4800},   {B9600, 9600},
                                                     {B19200, 19200}, {B38400, 38400},
                                                     {B57600, 57600}, {B115200, 115200}};
    // Stays 0 when the speed is not in the table. The table is needed because speed_t holds a
    // constant such as B9600, which need not be the number itself.
    int baud = 0;
    for (const auto& s : speeds)
        if (s.first == cfgetospeed(&t))
            baud = s.second;
    // PARODD has a meaning only while PARENB is set, so PARENB is tested first.
    const char parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
    return "line settings: " + std::to_string(baud) + " 8" + parity + ((t.c_cflag & CSTOPB) ? "2" : "1");
}

// Sets up signals, log, line, gateway, detectors, control pipe and link in that order, announces
// itself, and then runs the poll loop until a signal, "quit" or an error. The local objects are
// destroyed in reverse order, so the log and the line outlive the bus and the gateway that use
// them.
int run(const Options& o)
{
    // From here on a signal ends the loop below, and the clean-up runs.
    if (::pipe2(selfPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return failed("pipe failed");
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    // A write to a pipe or socket whose reader has gone then returns an error and does not end the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    sim::TrafficLog log;
    if (!o.logPath.empty() && !log.open(o.logPath))
        return failed("cannot write " + o.logPath + ": " + std::strerror(errno));

    Line line;
    if (!(o.port.empty() ? line.openPty() : line.openDevice(o)))
        return 1;

    // Roughly three and a half characters of silence end a frame; never less
    // than a few milliseconds, since a pseudo-terminal or a USB adapter hands
    // bytes over in bursts.
    const int charMs = static_cast<int>(11000 / o.speed) + 1;
    // As a gateway, the detectors' line runs between the gateway and the bus
    // inside this process.
    int gatewayLine[2] = {-1, -1};
    std::unique_ptr<sim::Gateway> gateway;
    if (o.gatewayPort >= 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, gatewayLine) != 0)
            return failed(std::string("socketpair: ") + std::strerror(errno));
        // The gateway has one end of the pair and the bus the other, so what the gateway writes
        // reaches the bus as if it came over a serial line.
        gateway = std::make_unique<sim::Gateway>(gatewayLine[1], o.gatewayWaitMs, log);
        std::string error;
        if (!gateway->listen(o.gatewayPort, error))
            return failed(error);
    }
    // With a gateway the bus listens to the socket pair; line.fd is then neither polled nor read.
    const int busFd = gateway ? gatewayLine[0] : line.fd;
    // 7 * charMs / 2 is three and a half characters. At 19200 baud charMs is 0 + 1 = 1, which
    // gives 3, so the minimum of 5 ms applies; at 1200 baud it is 9 + 1 = 10, which gives 35 ms.
    sim::Bus bus(busFd, std::max(5, 7 * charMs / 2), log);

    // The same codes that parityName() in detector.cpp turns back into words.
    const int parityCode = o.parity == 'N' ? 4 : o.parity == 'O' ? 5 : 6;
    std::uint16_t serial = static_cast<std::uint16_t>(o.serial);
    for (const auto& dev : o.devices) {
        sim::DetectorSetup s;
        s.model = dev.first;
        s.address = dev.second;
        // Counts up from the --serial value, so detectors on one line have different numbers;
        // after 0xFFFF the 16-bit value goes on at 0.
        s.serialLo = serial++;
        s.range = o.range.value_or(4.40);
        // In per-mille of the default range of 4.40, the 760 thresholds 0.88 and 1.76 become 200
        // and 400; the 740 stores 0.44 and 0.88 as 44 and 88.
        s.limit1 = o.limit1.value_or(s.model == 740 ? 0.44 : 0.88);
        s.limit2 = o.limit2.value_or(s.model == 740 ? 0.88 : 1.76);
        s.magCal = o.magCal.value_or(2.20);
        s.conc = o.conc;
        s.drift = o.drift;
        s.parityCode = parityCode;
        s.speedCode = speedCode(o.speed);
        s.raw = o.raw;
        std::string error;
        std::unique_ptr<sim::Detector> d = sim::Detector::create(s, error);
        if (!d)
            return failed(error);
        // Asks the detector for its address and does not use dev.second, because a raw value for
        // register 0 given with --set may have moved it. Two detectors at one address could not be
        // told apart by bus.find().
        if (bus.find(d->address()))
            return failed("two detectors at address " + std::to_string(d->address()));
        d->faults = o.faults;
        bus.add(std::move(d));
    }

    Control control;
    if (!o.control.empty() && !control.open(o.control))
        return 1;
    // Made after the detectors are in place, so that a tool waiting for the link does not open a
    // line whose detectors could still be refused.
    if (!o.link.empty() && !makeLink(o.link, line.path))
        return 1;

    for (const auto& d : bus.detectors()) {
        std::printf("detector-sim: %s, faults: %s\n", d->describe().c_str(),
                    d->faults.describe().c_str());
        log.note(d->describe());
    }
    std::printf("detector-sim: line %s%s\n", line.path.c_str(),
                o.link.empty() ? "" : (", link " + o.link).c_str());
    if (gateway)
        std::printf("detector-sim: gateway mbtcp://127.0.0.1:%d\n", gateway->port());
    std::printf("detector-sim: ready\n");
    // Standard output is buffered in blocks when it goes to a pipe or a file, so a caller waiting
    // for "ready" would not see it without the flush.
    std::fflush(stdout);
    // Written after everything else is set up, so the file's existence tells the caller that
    // requests will be answered; bytes that arrive before the loop starts wait in the line.
    if (!o.ready.empty()) {
        std::FILE* f = std::fopen(o.ready.c_str(), "w");
        if (f == nullptr)
            return failed("cannot make " + o.ready + ": " + std::strerror(errno));
        std::fputs("ready\n", f);
        std::fclose(f);
    }

    int status = 0;
    termios seen{};
    bool haveSeen = false;
    for (;;) {
        // poll() skips entries with a negative descriptor, so a missing control pipe or gateway
        // keeps its place and the indices below stay fixed. The array is rebuilt on each pass
        // because the gateway's descriptor changes when a master comes or goes.
        pollfd fds[5] = {{selfPipe[0], POLLIN, 0}, {busFd, POLLIN, 0}, {control.fd(), POLLIN, 0},
                         {gateway ? gateway->pollFd() : -1, POLLIN, 0},
                         {gateway ? gatewayLine[1] : -1, POLLIN, 0}};
        const int count = 5;
        int wait = bus.msUntilDue(sim::Clock::now());
        if (gateway) {
            const int g = gateway->msUntilDue(sim::Clock::now());
            // -1 stands for no limit, so a plain minimum would be wrong: with -1 from the bus and
            // 12 from the gateway the wait must be 12 ms.
            wait = wait < 0 ? g : g < 0 ? wait : std::min(wait, g);
        }
        const int rc = ::poll(fds, count, wait);
        // An interrupted poll() is no failure; if the signal was one of those caught above, its
        // byte in selfPipe ends the loop on the next pass.
        if (rc < 0 && errno != EINTR) {
            status = failed(std::string("poll: ") + std::strerror(errno));
            break;
        }
        if (rc > 0 && fds[0].revents)
            break;
        // A hang-up is acted on only when there is nothing left to read, so the last bytes on the
        // line are still handled first.
        if (rc > 0 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) &&
            !(fds[1].revents & POLLIN)) {
            status = failed("the line " + line.path + " is gone");
            break;
        }
        if (rc > 0 && control.fd() >= 0 && fds[2].revents)
            control.service(bus, log);
        // Checked before the bus is served, so no further frame is answered after "quit".
        if (control.quitRequested())
            break;
        // Called on each pass, readable or not: a frame ends by silence and a delayed reply falls
        // due by the clock, and neither makes the descriptor readable.
        bus.service(rc > 0 && (fds[1].revents & POLLIN), sim::Clock::now());
        // What the bus has just written to the pair shows up in the next poll(), so the reply
        // reaches the gateway one pass later.
        if (gateway)
            gateway->service(rc > 0 && fds[3].revents != 0, rc > 0 && (fds[4].revents & POLLIN),
                             sim::Clock::now());
        // The line settings the far end of the pseudo-terminal set (a device
        // server through RFC 2217, say), as the detectors would meet them.
        termios now{};
        // Both ends of a pseudo-terminal share one set of settings, so the end kept open here
        // shows what the other side has set. A real device has no slaveFd and is skipped.
        if (line.slaveFd >= 0 && ::tcgetattr(line.slaveFd, &now) == 0 &&
            (!haveSeen || now.c_cflag != seen.c_cflag || cfgetospeed(&now) != cfgetospeed(&seen))) {
            // The first pass just records the starting settings; later passes log a change.
            if (haveSeen)
                log.note(lineSettingsText(now));
            seen = now;
            haveSeen = true;
        }
    }

    if (!o.link.empty())
        removeLink(o.link, line.path);
    // Destroyed before the socket pair is closed, since it holds one end, and before the last
    // note, so that "master gone" comes ahead of "stopped" in the log.
    gateway.reset();
    for (int fd : gatewayLine)
        if (fd >= 0)
            ::close(fd);
    log.note("stopped");
    // 0 after a signal or "quit", 1 when poll() failed or the line went away.
    return status;
}

} // namespace

// Exit status 2 stands for bad options, so a caller can tell them from a failure in run(), which
// gives 1. Help that was asked for goes to standard output and counts as success.
int main(int argc, char** argv)
{
    Options o;
    bool help = false;
    if (!parseOptions(argc, argv, o, help)) {
        std::fputs("Try detector-sim --help\n", stderr);
        return 2;
    }
    if (help) {
        usage(stdout);
        return 0;
    }
    return run(o);
}

// One simulated detector: a libmodbus RTU slave with the holding registers of
// a model 740 or model 760 and the detector's reactions to what is written.
//
// libmodbus 3.1 filters requests on one slave address and, after a request
// for another address, takes the next frame on its line for that slave's
// reply and drops it. On a bus with several detectors, or during an address
// search, that would eat requests. So each detector's context sits on its own
// socket pair: the bus hands it only the frames addressed to it, libmodbus
// checks and parses them and builds the reply, and the bus takes the reply
// back to put it on the serial line (late, corrupted or short if asked to).
#pragma once

#include <modbus/modbus.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// Register layout and encodings of one model.
struct ModelMap
{
    int model;               // 740 or 760
    int registerCount;       // registers 0 .. registerCount-1 exist
    std::uint16_t modelCode; // serial number high word
    int numHi, numLo;
    int conc;  // live concentration; calibration commands
    int range; // range upper limit x100 (%vol)
    int magCal, limit1, limit2;
    int mode;    // 740 operating mode, -1 where there is none
    int current; // 740 measured output current, -1 where there is none
    std::uint16_t zeroCommand;
    bool perMille; // concentrations in per-mille of the range, else x100
    std::vector<int> writable;

    static const ModelMap* forModel(int model);
};

// What a detector is asked to do wrong on the line.
struct Faults
{
    bool silent = false;
    int lateMs = 0;
    bool badCrc = false;
    int shortBy = 0; // bytes left off the end of each reply
    // A write is answered not by its echo but by another valid frame for the
    // same register: another value, and a checksum ending in the same byte
    // as the echo's, so that only the whole frame tells them apart.
    bool wrongEcho = false;

    std::string describe() const;
};

struct DetectorSetup
{
    int model = 740;
    int address = 1;
    std::uint16_t serialLo = 0x1234;
    double range = 0, limit1 = 0, limit2 = 0, magCal = 0, conc = 0; // %vol
    bool drift = false;
    int parityCode = 6;                             // even
    int speedCode = 5;                              // 19200
    std::vector<std::pair<int, std::uint16_t>> raw; // registers set as they are
};

class Detector
{
public:
    ~Detector();
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;

    // Null with a reason in `error` when the values do not fit the registers
    // or libmodbus cannot be set up.
    static std::unique_ptr<Detector> create(const DetectorSetup& setup, std::string& error);

    int model() const { return map_.model; }
    int address() const { return address_; }
    std::string describe() const;
    Faults faults;

    // Takes one frame addressed to this detector (or broadcast) and returns
    // the reply libmodbus built, empty for none. What the detector did goes
    // to `notes`, one line each.
    std::vector<std::uint8_t> handle(const std::vector<std::uint8_t>& frame,
                                     std::vector<std::string>& notes);

    bool setRegister(int reg, std::uint16_t value);
    // Live concentration in %vol, in the model's encoding.
    bool setConcentration(double percentVol, std::string& error);

private:
    explicit Detector(const ModelMap& map);
    bool encode(double percentVol, bool isRange, std::uint16_t& word, std::string& error) const;
    void refreshLive();
    void afterWrite(int reg, std::uint16_t value, std::uint16_t before,
                    std::vector<std::string>& notes);
    std::vector<std::uint8_t> takeReply();
    void drain(int fd);
    std::uint16_t& reg(int r) { return mapping_->tab_registers[r]; }

    const ModelMap& map_;
    int address_ = 1;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    int ctxEnd_ = -1; // the context reads requests and writes replies here
    int busEnd_ = -1; // the bus writes requests and reads replies here
    std::uint16_t liveBase_ = 0;
    bool drift_ = false;
    unsigned liveReads_ = 0; // reads of the live value since it was last set
};

} // namespace sim

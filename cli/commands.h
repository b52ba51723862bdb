// The commands of the command-line program bgk, as plain functions: the
// command line taken apart, and each command run against the link, giving
// its records, its exit status and the reasons of a failure.
#pragma once

#include "configuration.h"
#include "func.h"
#include "output.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

// Exit statuses. A run ended by a request to stop exits with 128 + the
// signal's number (130 SIGINT, 143 SIGTERM, 129 SIGHUP).
enum Status { StatusOk = 0, StatusUnconfirmed = 1, StatusUsage = 2 };

// One serial line as the options name it.
struct LineOptions
{
    QString port;          // as given: "Com4" or a device path
    PortSettings settings; // what Openport applies
    ReplyTiming timing;    // --fast, --timeout
};

struct Invocation
{
    QString command;  // scan, read, write, set-interface, survey; empty for the program's help
    bool help = false;
    bool version = false;
    OutputFormat format = OutputFormat::Table;
    QList<LineOptions> lines; // one, or several for survey
    int first = 1, last = 247;             // scan, survey
    QList<int> addresses;                  // read (one), write, set-interface (one)
    std::vector<std::pair<ConfigField, double>> values; // write
    std::optional<int> newAddress;         // set-interface
    std::optional<int> newSpeedItem;       // item of the speed list, 0..6
    std::optional<int> newParityItem;      // 0 none, 1 odd, 2 even
    bool force = false;                    // set-interface onto an address that answers;
                                           // write a threshold above the range
    bool requireJournal = false;           // a journal that cannot be written is an error
    QString traceFile;                     // --trace: every frame to this file
};

// What a command line asks for, or why it cannot be run.
struct Parsed
{
    Invocation invocation;
    QString error; // a usage error, one line
};
Parsed parseCommandLine(const QStringList& arguments); // arguments without the program name

// The --help text of the program, or of one command.
QString helpText(const QString& command);
// The --version text.
QString versionText();

// The outcome of a command.
struct Outcome
{
    int status = StatusOk;
    QStringList reasons; // one line each: the device, then what went wrong
    QString listName;    // "detectors" or "writes"
    QList<Record> records;
    bool stopped = false;    // ended early by a request to stop
    bool outputLost = false; // the output could not be written: ends the run early too
    QStringList warnings;    // what the line had to say once (a network line's notices)
    void fail(int s, const QString& reason)
    {
        status = qMax(status, s);
        reasons << reason;
    }
    // A record done: kept, and handed to the record sink at once.
    void add(const Record& r);
};

// Where each record goes as it is done (the printer of the program); false
// when it could not be printed.
using RecordSink = std::function<bool(const Record&)>;
void setRecordSink(RecordSink sink);

// Runs a parsed command. `program` is the path of this program, for the
// workers of a survey of several lines.
Outcome runCommand(const Invocation& invocation, const QString& program);

// The columns of a command's records, the same whatever was read.
QStringList columnsFor(const QString& command);

// Address lists as typed: "2", "2,5,9", "10-12", mixed; each 1..247.
std::optional<QList<int>> parseAddressList(const QString& text);
// A decimal value as typed: with a point or a comma, whatever the locale.
std::optional<double> decimalValue(const QString& text);
// "Com1".."Com9" or a device path.
LineOptions lineFor(const QString& port, const LineOptions& base);
// Items of the connection window's lists for a speed in bit/s, a parity
// word (none, odd, even) and stop bits (1, 1.5, 2); -1 when there is none.
int speedItemFor(const QString& text);
int parityItemFor(const QString& text);
int stopBitsItemFor(const QString& text);
QString parityWord(int parityCode);
QString fieldName(ConfigField field);

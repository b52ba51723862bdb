#include "commands.h"

#include "interrupt.h"
#include "seams.h"
#include "shared.h"
#include "text.h"

using namespace cli;

Outcome runCommand(const Invocation& inv, const QString& program)
{
    // No one to show an error box to: each command gives its own reasons,
    // and there are no window messages to let through. (What the journal
    // tells in its information box is the program's to say, see main.)
    seams::hooks().errorBox = [](const QString&) {};
    seams::hooks().errorBoxWithReason = [](const QString&, const QString&) {};
    seams::hooks().processMessages = [] {};

    const LineOptions& line = inv.lines.first();
    Outcome out;
    if (inv.command == QStringLiteral("scan"))
        out = runScanOrSurvey(inv, line, false);
    else if (inv.command == QStringLiteral("survey"))
        out = inv.lines.size() > 1 ? runSurveyWorkers(inv, program) : runScanOrSurvey(inv, line, true);
    else if (inv.command == QStringLiteral("read"))
        out = runRead(inv, line);
    else if (inv.command == QStringLiteral("write"))
        out = runWrite(inv, line);
    else
        out = runSetInterface(inv, line);
    // A request that came during the last detector ended nothing early, but
    // the status still tells that one came.
    if (interrupts::count() > 0 && !out.stopped) {
        out.stopped = true;
        out.status = interrupts::status();
        out.reasons << Text::tr("interrupted (%1) after the last detector")
                           .arg(Text::tr(interrupts::name()));
    }
    return out;
}

namespace {

RecordSink recordSink;

} // namespace

void setRecordSink(RecordSink sink) { recordSink = std::move(sink); }

void Outcome::add(const Record& r)
{
    records << r;
    if (recordSink && !recordSink(r))
        outputLost = true;
}

QStringList columnsFor(const QString& command)
{
    const QStringList identity{"port", "address", "model", "modification", "serial"};
    if (command == QStringLiteral("scan"))
        return identity;
    if (command == QStringLiteral("read") || command == QStringLiteral("survey"))
        return identity + QStringList{"speed", "parity", "range", "limit1", "limit2", "magcal"};
    if (command == QStringLiteral("write"))
        return identity + QStringList{"field", "before", "value", "word", "echo", "read_back", "confirmed"};
    if (command == QStringLiteral("set-interface"))
        return identity + QStringList{"new_address", "speed", "parity", "word", "confirmed"};
    return {};
}

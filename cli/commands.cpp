#include "commands.h"

#include "seams.h"
#include "shared.h"

using namespace cli;

Outcome runCommand(const Invocation& inv, const QString& program)
{
    // No one to show a message box to: each command gives its own reasons,
    // and there are no window messages to let through.
    seams::hooks().errorBox = [](const QString&) {};
    seams::hooks().errorBoxWithReason = [](const QString&, const QString&) {};
    seams::hooks().infoBox = [](const QString&) {};
    seams::hooks().processMessages = [] {};

    const LineOptions& line = inv.lines.first();
    if (inv.command == QStringLiteral("scan"))
        return runScanOrSurvey(inv, line, false);
    if (inv.command == QStringLiteral("survey"))
        return inv.lines.size() > 1 ? runSurveyWorkers(inv, program) : runScanOrSurvey(inv, line, true);
    if (inv.command == QStringLiteral("read"))
        return runRead(inv, line);
    if (inv.command == QStringLiteral("write"))
        return runWrite(inv, line);
    return runSetInterface(inv, line);
}

QString renderOutcome(const Invocation& inv, const Outcome& outcome)
{
    switch (inv.format) {
    case OutputFormat::Json:
        return renderJson(inv.command, outcome.status, outcome.reasons, outcome.listName, outcome.records);
    case OutputFormat::Csv: return renderCsv(outcome.records);
    case OutputFormat::Table: break;
    }
    return outcome.records.isEmpty() ? QString() : renderTable(outcome.records);
}

// bgk: the command-line program for a whole site of model 740 and model 760
// detectors. Each command is in a file of its own beside this one.
#include "commands.h"
#include "interrupt.h"
#include "journalseam.h"
#include "platform.h"
#include "printer.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[])
{
    interrupts::install();
    QCoreApplication app(argc, argv);
    platform::prepareConsole(false);
    const Parsed parsed = parseCommandLine(app.arguments().mid(1));
    const Invocation& inv = parsed.invocation;
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "bgk: %s\n", platform::consoleText(parsed.error).constData());
        if (inv.help)
            std::fputs(platform::consoleText(helpText(QString())).constData(), stderr);
        else
            std::fprintf(
                stderr, "'bgk %s--help' tells more.\n",
                inv.command.isEmpty() ? "" : platform::consoleText(inv.command + u' ').constData());
        return StatusUsage;
    }
    const auto outputFailed = [](const QString& reason) -> int {
        std::fprintf(stderr, "bgk: cannot write the output: %s\n", platform::consoleText(reason).constData());
        return StatusUsage;
    };
    if (inv.help) {
        const QString failure = writeStream(stdout, helpText(inv.command));
        return failure.isEmpty() ? StatusOk : outputFailed(failure);
    }
    Printer printer(inv, stdout);
    // Output that cannot be written is found before anything is sent.
    if (!printer.begin())
        return outputFailed(printer.error());
    setRecordSink([&printer](const Record& r) { return printer.add(r); });
    openJournal();
    Outcome outcome = runCommand(inv, QCoreApplication::applicationFilePath());
    closeJournal();
    printer.end(outcome);
    for (const QString& reason : outcome.reasons)
        std::fprintf(stderr, "bgk: %s\n", platform::consoleText(reason).constData());
    if (printer.failed())
        return qMax(outcome.status, outputFailed(printer.error()));
    return outcome.status;
}

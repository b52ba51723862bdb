// bgk: the command-line program for a whole site of model 740 and model 760
// detectors. Each command is in a file of its own beside this one.
#include "commands.h"
#include "interrupt.h"
#include "journalseam.h"
#include "language.h"
#include "platform.h"
#include "linetrace.h"
#include "printer.h"
#include "recordcommands.h"
#include "seams.h"
#include "text.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

int main(int argc, char* argv[])
{
    platform::prepareThreads();
    interrupts::install();
    QCoreApplication app(argc, argv);
    platform::prepareConsole(false);
    platform::markRunning();
    // One language for the whole run, before anything is said.
    if (!useLanguage(systemLanguage()))
        std::fputs("bgk: warning: the program's translations did not load\n", stderr);
    if (const std::optional<int> status = runJournalCommand(app.arguments().mid(1)))
        return *status;
    if (const std::optional<int> status = runRecordsCommand(app.arguments().mid(1), QDate::currentDate()))
        return *status;
    const Parsed parsed = parseCommandLine(app.arguments().mid(1));
    const Invocation& inv = parsed.invocation;
    if (!parsed.error.isEmpty()) {
        sayError(parsed.error);
        if (inv.help)
            platform::print(stderr, helpText(QString()));
        else
            platform::print(stderr,
                            Text::tr("'%1' tells more.")
                                    .arg(inv.command.isEmpty()
                                             ? QStringLiteral("bgk --help")
                                             : QStringLiteral("bgk %1 --help").arg(inv.command)) +
                                u'\n');
        return StatusUsage;
    }
    if (inv.version) {
        const QString failure = writeStream(stdout, versionText());
        return failure.isEmpty() ? StatusOk : outputFailed(failure);
    }
    if (inv.help) {
        const QString failure = writeStream(stdout, helpText(inv.command));
        return failure.isEmpty() ? StatusOk : outputFailed(failure);
    }
    // A journal that cannot be written is said before anything is sent.
    const QString journalProblem = openJournal(inv.requireJournal);
    if (!journalProblem.isEmpty()) {
        if (inv.requireJournal) {
            sayError(journalProblem);
            closeJournal();
            return StatusUsage;
        }
        sayWarning(journalProblem);
    }
    // Trouble the journal meets later in the run is said the same way, once.
    seams::hooks().infoBox = [told = !journalProblem.isEmpty()](const QString& text) mutable {
        if (!std::exchange(told, true))
            sayWarning(text.simplified());
    };
    Printer printer(inv, stdout);
    // Output that cannot be written is found before anything is sent.
    if (!printer.begin()) {
        closeJournal();
        return outputFailed(printer.error());
    }
    setRecordSink([&printer](const Record& r) { return printer.add(r); });
    QString traceError;
    if (!inv.traceFile.isEmpty() && !linetrace::start(inv.traceFile, &traceError)) {
        sayError(QStringLiteral("--trace %1: %2").arg(inv.traceFile, traceError));
        closeJournal();
        return StatusUsage;
    }
    Outcome outcome = runCommand(inv, QCoreApplication::applicationFilePath());
    linetrace::stop();
    for (const QString& warning : outcome.warnings)
        sayWarning(warning);
    closeJournal();
    printer.end(outcome);
    for (const QString& reason : outcome.reasons)
        sayError(reason);
    if (printer.failed())
        return qMax(outcome.status, outputFailed(printer.error()));
    if (outcome.outputLost)
        return qMax(outcome.status, outputFailed(QString::fromLocal8Bit(std::strerror(EPIPE))));
    return outcome.status;
}

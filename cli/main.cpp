// bgk: the command-line program for a whole site of model 740 and model 760
// detectors. The commands are in commands.cpp.
#include "commands.h"
#include "journalseam.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Parsed parsed = parseCommandLine(app.arguments().mid(1));
    const Invocation& inv = parsed.invocation;
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "bgk: %s\n", parsed.error.toLocal8Bit().constData());
        if (inv.help)
            std::fputs(helpText(QString()).toLocal8Bit().constData(), stderr);
        else
            std::fprintf(stderr, "'bgk %s--help' tells more.\n",
                         inv.command.isEmpty() ? "" : (inv.command + u' ').toLocal8Bit().constData());
        return StatusUsage;
    }
    if (inv.help) {
        std::fputs(helpText(inv.command).toLocal8Bit().constData(), stdout);
        return StatusOk;
    }
    openJournal();
    const Outcome outcome = runCommand(inv, QCoreApplication::applicationFilePath());
    closeJournal();
    std::fputs(renderOutcome(inv, outcome).toUtf8().constData(), stdout);
    std::fflush(stdout);
    for (const QString& reason : outcome.reasons)
        std::fprintf(stderr, "bgk: %s\n", reason.toLocal8Bit().constData());
    return outcome.status;
}

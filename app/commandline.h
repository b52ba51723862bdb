// The program's command line: --help, --version, --trace FILE, and the
// service journal's options. Every option of the program is declared here,
// in one parser.
#pragma once

#include <optional>

#include <QStringList>

struct CommandLine
{
    // Set when the program ends at once with this exit code: after --help or
    // --version, or on a command line it cannot follow.
    std::optional<int> exitCode;
    QString traceFile; // --trace
};

// Reads `arguments` (the program's own first), prints help, version or the
// error to the standard streams, and starts what the options ask for that
// needs no window (the line trace).
CommandLine applyCommandLine(const QStringList& arguments);

// Whether the command line only asks for help or the version, which are
// answered without creating the user interface (and so without a display).
bool asksOnlyForInformation(int argc, char** argv);

/*
 * Turns the argument list into a CommandLine through one parser and a fixed series of checks,
 * where the first that applies decides the outcome. An exitCode left unset means the program goes
 * on. A separate scan of the raw argv lets main choose, before any application object exists,
 * whether a user interface is needed.
 */
#include "commandline.h"

#include "journalcommand.h"
#include "linetrace.h"
#include "platform.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>

#ifndef BGK_VERSION
#define BGK_VERSION "0"
#endif

using platform::print;

CommandLine applyCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Service tool for the model 740 and model 760 gas detectors (Modbus RTU)."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Write every frame sent and received, with a millisecond time, to <file>."),
        QStringLiteral("file"));
    parser.addOption(trace);
    // The service journal's options are the journal window's to act on;
    // declared here so that help lists them and they are not refused.
    addJournalOptions(parser);

    CommandLine result;
    const QString program = arguments.isEmpty() ? QStringLiteral("BGK740L") : arguments.first();
    // parse() only reports a failure, where process() would end the program itself; the caller
    // gets exit code 2 instead.
    if (!parser.parse(arguments)) {
        print(stderr, QStringLiteral("%1: %2\n").arg(program, parser.errorText()));
        result.exitCode = 2;
        return result;
    }
    // addHelpOption returns only the -h/--help option, so --help-all, which it also registers, is
    // asked for by name. Help is tested before version, so "-h -v" prints help.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        print(stdout, parser.helpText());
        result.exitCode = 0;
        return result;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("BGK740L %1\n").arg(QStringLiteral(BGK_VERSION)));
        result.exitCode = 0;
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("%1: unexpected argument: %2\n")
                          .arg(program, parser.positionalArguments().first()));
        result.exitCode = 2;
        return result;
    }

    // Comes last, so that a refused command line starts no trace. Without --trace the value is
    // empty and nothing starts.
    result.traceFile = parser.value(trace);
    QString error;
    if (!result.traceFile.isEmpty() && !linetrace::start(result.traceFile, &error)) {
        print(stderr, QStringLiteral("%1: --trace %2: %3\n").arg(program, result.traceFile, error));
        result.exitCode = 1;
    }
    return result;
}

bool asksOnlyForInformation(int argc, char** argv)
{
    // Starts at 1 to pass over the program's name; only whole arguments match.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" ||
            arg == "--version")
            return true;
    }
    return false;
}

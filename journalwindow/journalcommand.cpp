/*
 * Declares the journal's command-line options and decides from them whether to check the chain,
 * export CSV or open the journal window. handleJournalCsv and wantsJournalWindow each parse the
 * arguments anew and rely on journalRequest to build and check the filter. An empty optional from
 * handleJournalCsv means the program goes on; a value is the status to end with.
 */
#include "journalcommand.h"

#include "columns.h"
#include "verify.h"
#include "platform.h"

#include <cstdio>

#include <QCommandLineParser>

namespace {

void printError(const QString& text)
{
    std::fputs(platform::consoleText(QStringLiteral("BGK740L: ") + text + QLatin1Char('\n')).constData(),
               stderr);
}

} // namespace

void addJournalOptions(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("journal"),
                      QStringLiteral("Open the service journal (read only) instead of the connection window.")});
    parser.addOption({QStringLiteral("journal-csv"),
                      QStringLiteral("Write the service journal as CSV to <file> (\"-\": standard output) and end."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("journal-verify"),
                      QStringLiteral("Check the service journal's chain and end: status 0 intact, 1 broken "
                                     "(the first broken event named), 2 unreadable.")});
    parser.addOption({QStringLiteral("protocol-pdf"),
                      QStringLiteral("Write the PDF of the stored protocol <number> to the file named after it "
                                     "(--protocol-pdf 2026-0001 protocol.pdf) and end."),
                      QStringLiteral("number")});
    parser.addOption({QStringLiteral("serial"),
                      QStringLiteral("Journal filter: serial numbers containing <text>, e.g. LV74060340."),
                      QStringLiteral("text")});
    parser.addOption({QStringLiteral("address"), QStringLiteral("Journal filter: Modbus address <n>."),
                      QStringLiteral("n")});
    parser.addOption({QStringLiteral("from"), QStringLiteral("Journal filter: from <date> (yyyy-MM-dd)."),
                      QStringLiteral("date")});
    parser.addOption({QStringLiteral("to"), QStringLiteral("Journal filter: up to <date> (yyyy-MM-dd)."),
                      QStringLiteral("date")});
}

// An empty result has two meanings, told apart by exitCode: left untouched, neither the window nor
// a CSV file was asked for; set to 2, a filter value was bad and has been reported. Callers must
// therefore start it at 0.
std::optional<JournalRequest> journalRequest(const QCommandLineParser& parser, int* exitCode)
{
    JournalRequest r;
    r.window = parser.isSet(QStringLiteral("journal"));
    r.csvFile = parser.value(QStringLiteral("journal-csv"));
    // An empty --journal-csv value counts as not given. Filters without either request end here
    // too, unchecked.
    if (!r.window && r.csvFile.isEmpty())
        return std::nullopt;
    r.filter.serial = parser.value(QStringLiteral("serial"));
    if (parser.isSet(QStringLiteral("address"))) {
        bool ok = false;
        r.filter.address = parser.value(QStringLiteral("address")).toInt(&ok);
        // Modbus gives single devices the addresses 1 to 247; 0 is the broadcast. ok catches text
        // that is not a number.
        if (!ok || r.filter.address < 1 || r.filter.address > 247) {
            printError(QStringLiteral("--address takes 1..247"));
            *exitCode = 2;
            return std::nullopt;
        }
    }
    for (const char* name : {"from", "to"}) {
        const QString option = QString::fromLatin1(name);
        if (!parser.isSet(option))
            continue;
        const QDate date = QDate::fromString(parser.value(option), Qt::ISODate);
        if (!date.isValid()) {
            printError(QStringLiteral("--%1 takes a date as yyyy-MM-dd").arg(option));
            *exitCode = 2;
            return std::nullopt;
        }
        (option == QLatin1String("from") ? r.filter.from : r.filter.to) = date;
    }
    return r;
}

int runJournalCsv(const JournalRequest& request)
{
    journal::Location location;
    QString error;
    if (!journal::Location::fromEnvironment(&location, &error)
        || !journal::exportCsvFile(location, request.filter, request.csvFile, &error)) {
        printError(QStringLiteral("--journal-csv %1: %2").arg(request.csvFile, error));
        return 1;
    }
    return 0;
}

// Looks at the raw arguments, so it needs no QCoreApplication. Both ways of giving the value are
// matched, "--journal-csv out.csv" and "--journal-csv=out.csv"; argv[0], the program itself, is
// skipped.
bool asksForJournalCsv(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--journal-csv" || arg.startsWith("--journal-csv=") || arg == "--journal-verify")
            return true;
    }
    return false;
}

namespace {

std::optional<JournalRequest> parseJournal(const QStringList& arguments, int* exitCode)
{
    QCommandLineParser parser;
    addJournalOptions(parser);
    // Options of the program that are not the journal's are left to it.
    parser.parse(arguments);
    return journalRequest(parser, exitCode);
}

} // namespace

std::optional<int> handleJournalCsv(const QStringList& arguments)
{
    {
        QCommandLineParser parser;
        addJournalOptions(parser);
        parser.parse(arguments);
        // The check comes before the filters are read: with --journal-verify --address 999 the
        // chain is still checked and the address is not looked at.
        if (parser.isSet(QStringLiteral("journal-verify")))
            return journal::verifyCommand(QStringLiteral("BGK740L"));
    }
    int exitCode = 0;
    const std::optional<JournalRequest> request = parseJournal(arguments, &exitCode);
    // Tested before the request, as a bad filter also leaves that empty and would otherwise let
    // the program go on.
    if (exitCode != 0)
        return exitCode;
    // --journal alone yields a request without a file and is left to wantsJournalWindow; with both
    // options given, the export wins.
    if (!request || request->csvFile.isEmpty())
        return std::nullopt;
    return runJournalCsv(*request);
}

bool wantsJournalWindow(const QStringList& arguments, journal::Filter* filter)
{
    int exitCode = 0;
    const std::optional<JournalRequest> request = parseJournal(arguments, &exitCode);
    // exitCode is not passed on here: a bad filter gives false just like no request, and
    // handleJournalCsv is where it becomes a status.
    if (!request || !request->window)
        return false;
    *filter = request->filter;
    // Has to follow the copy, which would overwrite it. The caller's filter is touched only when
    // the window is wanted.
    filter->liveReadings = false;
    return true;
}

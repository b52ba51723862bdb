// The journal's part of BGK740L's command line:
//   --journal              the journal window instead of the connection window
//   --journal-csv FILE     the journal as CSV into FILE ("-": standard output)
//   --journal-verify       the check of the journal's chain (see verify.h)
//   --serial SN, --address N, --from DATE, --to DATE
//                          the filters of both (dates as yyyy-MM-dd)
#pragma once

#include "store.h"

#include <optional>

#include <QCommandLineOption>
#include <QList>

class QCommandLineParser;

// Adds the options above to the program's parser.
void addJournalOptions(QCommandLineParser& parser);

struct JournalRequest
{
    bool window = false;
    QString csvFile;
    journal::Filter filter;
};

// Reads them from a parser that has parsed the command line; nothing when
// neither --journal nor --journal-csv is given; an exit code when the
// filters make no sense (the error printed).
std::optional<JournalRequest> journalRequest(const QCommandLineParser& parser, int* exitCode);

// Writes the CSV export of a request, needing no display; the exit code.
int runJournalCsv(const JournalRequest& request);
// Whether the command line asks for the CSV export or the check, which run
// without a display.
bool asksForJournalCsv(int argc, char** argv);

// For a program without a parser of its own: reads the journal's options
// from `arguments` (others are left alone). The exit code when the command
// line was a CSV export, a check or made no sense; nothing to go on.
std::optional<int> handleJournalCsv(const QStringList& arguments);
// Whether --journal asks for the journal window; its filters in *filter.
bool wantsJournalWindow(const QStringList& arguments, journal::Filter* filter);

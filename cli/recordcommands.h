// bgk gas, limits, settings, protocol and due: the records of visits kept in
// the service journal (records/), for a batch after a day on site and for a
// scheduled job.
#pragma once

#include <optional>

#include <QDate>
#include <QStringList>

// The exit status of a records command, or nothing when the command line
// asks for another command. `today` is the day the due list is counted on.
std::optional<int> runRecordsCommand(const QStringList& arguments, const QDate& today);
// The records commands and their summaries, for the program's help.
QStringList recordsCommandNames();
QString recordsCommandSummary(const QString& name);

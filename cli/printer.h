// Prints a command's records as they are done: the table's or CSV's heading
// first, then a row (or a JSON line) per record at once, flushed; --json
// keeps them for its one document at the end. A write that fails (a full
// disk, a closed pipe) is remembered with its reason, and nothing more is
// printed.
#pragma once

#include "commands.h"

#include <cstdio>

class Printer
{
public:
    Printer(const Invocation& invocation, std::FILE* out);

    bool begin();
    bool add(const Record& r);
    bool end(const Outcome& outcome);

    bool failed() const { return !error_.isEmpty(); }
    QString error() const { return error_; }

private:
    bool put(const QString& text);

    const Invocation& inv_;
    std::FILE* out_;
    QStringList columns_;
    QList<int> widths_;
    QList<Record> kept_;
    QString error_;
    bool progressShown_;
};

// Writes text to a standard stream and flushes it; the reason when it fails.
QString writeStream(std::FILE* stream, const QString& text);
// Says on stderr that the output cannot be written, and why; the exit status
// of that.
int outputFailed(const QString& reason);

// A line for a person on standard error: "bgk: " and the text, or
// "bgk: warning: " and the text.
void sayError(const QString& text);
void sayWarning(const QString& text);

/*
 * Sends a command's records to a stream in the format asked for. The calls go begin, then add for
 * each record, then end; the text passes through put, which keeps the first failure in error_ and
 * refuses everything after it. The functions before the class write single messages and turn
 * failures into a reason or an exit status.
 */
#include "printer.h"

#include "platform.h"
#include "text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

QString writeStream(std::FILE* stream, const QString& text)
{
    // Cleared first, so that an error left by an earlier call is not reported as this one's.
    errno = 0;
    if (platform::write(stream, text))
        return QString();
    // EIO stands in when the failure set no errno, since an empty reason would read as success.
    return QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
}

void sayError(const QString& text) { platform::print(stderr, QStringLiteral("bgk: ") + text + u'\n'); }

void sayWarning(const QString& text)
{
    platform::print(stderr, QStringLiteral("bgk: warning: ") + text + u'\n');
}

int outputFailed(const QString& reason)
{
    sayError(Text::tr("cannot write the output: %1").arg(reason));
    return StatusUsage;
}

// The invocation is kept by reference and must outlive the printer.
Printer::Printer(const Invocation& invocation, std::FILE* out)
    : inv_(invocation), out_(out), columns_(columnsFor(invocation.command)),
      progressShown_(platform::stderrIsTerminal())
{
    int portWidth = 0;
    for (const LineOptions& l : inv_.lines)
        portWidth = qMax(portWidth, int(l.port.size()));
    widths_ = tableWidths(columns_, portWidth);
}

bool Printer::put(const QString& text)
{
    if (failed())
        return false;
    // A row on a terminal goes on a line of its own, not after the progress
    // shown there.
    if (progressShown_)
        platform::rewriteLine(stderr, QString());
    error_ = writeStream(out_, text);
    return !failed();
}

bool Printer::begin()
{
    switch (inv_.format) {
    case OutputFormat::Table: return put(tableHeading(columns_, widths_));
    case OutputFormat::Csv: return put(csvHeading(columns_));
    case OutputFormat::Json:
    case OutputFormat::JsonLines: break;
    }
    return true;
}

bool Printer::add(const Record& r)
{
    switch (inv_.format) {
    case OutputFormat::Table: return put(tableRow(r, columns_, widths_));
    case OutputFormat::Csv: return put(csvRow(r, columns_));
    case OutputFormat::JsonLines: return put(jsonLine(r, columns_));
    // Nothing is written yet, so the JSON format can meet a write error only in end.
    case OutputFormat::Json: kept_ << r; break;
    }
    return !failed();
}

bool Printer::end(const Outcome& outcome)
{
    if (inv_.format != OutputFormat::Json)
        return !failed();
    // The inventory in line order, each line's detectors by address, however
    // the scan or the lines' workers came to them.
    if (inv_.command == QStringLiteral("scan") || inv_.command == QStringLiteral("survey")) {
        // The sort key is the line's position, then the address. With lines A and B, the records B
        // 1, A 5, A 2 come out as A 2, A 5, B 1. A port that matches no line gets -1 and sorts
        // first.
        const auto key = [this](const Record& r) {
            int line = -1, address = 0;
            for (const Cell& c : r) {
                if (c.key == QStringLiteral("port"))
                    for (int i = 0; i < inv_.lines.size(); ++i)
                        if (inv_.lines[i].port == c.text)
                            line = i;
                if (c.key == QStringLiteral("address"))
                    address = c.json.toInt();
            }
            return std::make_pair(line, address);
        };
        std::stable_sort(kept_.begin(), kept_.end(),
                         [&key](const Record& a, const Record& b) { return key(a) < key(b); });
    }
    return put(renderJson(inv_.command, outcome.status, outcome.reasons, outcome.listName, columns_, kept_));
}

// What the command-line program prints: records of named cells under a
// fixed set of columns per command, as an aligned table for people (in the
// locale's number format), or as CSV, JSON or JSON lines for programs (in
// the C locale, at full precision).
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

enum class OutputFormat { Table, Json, JsonLines, Csv };

// One cell: its column name, its value for JSON, its text for the table,
// and its text for CSV.
struct Cell
{
    QString key;
    QJsonValue json;
    QString text;
    QString machine;
};
using Record = QList<Cell>;

Cell textCell(const QString& key, const QString& text);
Cell intCell(const QString& key, int value);
// A %vol value. JSON and CSV carry it at full precision (15 significant
// digits) with a point; the table shows it in the general number format, or
// with two decimals where the panel shows two (per-mille values of a model
// 760), with the locale's separator.
Cell numberCell(const QString& key, double value, bool twoDecimals = false);
// "yes"/"no" in the table, true/false in CSV and JSON.
Cell boolCell(const QString& key, bool value);
// A word of the program's own (a parity "none", "odd", "even"; a model
// "unknown"): as it is in CSV and JSON, in the run's language in the table.
Cell wordCell(const QString& key, const QString& word);
// A value that is not known: null in JSON, "-" in the table, empty in CSV.
Cell noneCell(const QString& key);

// The widths of the table's columns: the heading's, or what the column
// usually holds; the port column as wide as the longest port named.
QList<int> tableWidths(const QStringList& columns, int portWidth);
// A column's heading in the table, in the run's language (CSV and JSON keep
// the column's name).
QString columnHeading(const QString& column);
// One line each, for printing as the records come.
QString tableHeading(const QStringList& columns, const QList<int>& widths);
QString tableRow(const Record& r, const QStringList& columns, const QList<int>& widths);
// RFC 4180: comma separated, a field with a comma, quote or line break quoted.
QString csvHeading(const QStringList& columns);
QString csvRow(const Record& r, const QStringList& columns);
// A record as a JSON object with every column, null for a cell it lacks.
QJsonObject jsonRecord(const Record& r, const QStringList& columns);
// One line of JSON.
QString jsonLine(const Record& r, const QStringList& columns);
// {"command": ..., "status": ..., "reasons": [...], "<listName>": [records]}
QString renderJson(const QString& command, int status, const QStringList& reasons, const QString& listName,
                   const QStringList& columns, const QList<Record>& records);

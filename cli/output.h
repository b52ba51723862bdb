// What the command-line program prints: records of named cells, shown as an
// aligned table for people, or as JSON or CSV for programs.
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

enum class OutputFormat { Table, Json, Csv };

// One cell: its column name, its value for JSON, its text for the table and CSV.
struct Cell
{
    QString key;
    QJsonValue json;
    QString text;
};
using Record = QList<Cell>;

Cell textCell(const QString& key, const QString& text);
Cell intCell(const QString& key, int value);
// A %vol value: the general number format, or two decimals where the panel
// shows two (per-mille values of a model 760); the locale's separator.
Cell numberCell(const QString& key, double value, bool twoDecimals = false);
Cell boolCell(const QString& key, bool value);
// A value that is not known: null in JSON, "-" in the table, empty in CSV.
Cell noneCell(const QString& key);

// The columns of a list of records: their keys in the order of first use.
QStringList columnsOf(const QList<Record>& records);

// An aligned table: a heading line of the column keys, one line per record.
QString renderTable(const QList<Record>& records);
// RFC 4180: comma separated, a field with a comma, quote or line break quoted.
QString renderCsv(const QList<Record>& records);
// {"command": ..., "status": ..., "reasons": [...], "<listName>": [records]}
QString renderJson(const QString& command, int status, const QStringList& reasons,
                   const QString& listName, const QList<Record>& records);

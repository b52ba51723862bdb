/*
 * Builds cells and turns records of them into text for the table, CSV and JSON. The cell builders
 * fix the JSON value, the table text and the CSV text when a cell is made, so the row functions
 * only pick one of the three. They walk the column list and look each column up in the record, so
 * a record's cells may come in any order and those under no listed column are not printed. The
 * heading and its rows line up only when both get the same columns and widths.
 */
#include "output.h"

#include "convert.h"
#include "text.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

Cell textCell(const QString& key, const QString& text) { return {key, text, text, text}; }

Cell intCell(const QString& key, int value)
{
    const QString text = QString::number(value);
    return {key, value, text, text};
}

Cell numberCell(const QString& key, double value, bool twoDecimals)
{
    // At most 15 significant digits, as the general format shows: 200 per
    // mille of 4.4 %vol is 0.88, not 0.8800000000000001.
    const QString machine = QString::number(value, 'g', 15); // always the C locale
    // The JSON number is parsed back from the rounded text, so JSON and CSV carry the same value.
    // The table's text comes from the unrounded one.
    return {key, machine.toDouble(), twoDecimals ? FloatToStrF2(value) : FloatToStr(value), machine};
}

Cell boolCell(const QString& key, bool value)
{
    return {key, value, value ? Text::tr("yes") : Text::tr("no"),
            value ? QStringLiteral("true") : QStringLiteral("false")};
}

namespace {

// The words and column names the table shows, as the translations know them.
const char* const kShownWords[] = {
    QT_TRANSLATE_NOOP("bgk", "none"),        QT_TRANSLATE_NOOP("bgk", "odd"),
    QT_TRANSLATE_NOOP("bgk", "even"),        QT_TRANSLATE_NOOP("bgk", "unknown"),
    QT_TRANSLATE_NOOP("bgk", "port"),        QT_TRANSLATE_NOOP("bgk", "address"),
    QT_TRANSLATE_NOOP("bgk", "model"),       QT_TRANSLATE_NOOP("bgk", "modification"),
    QT_TRANSLATE_NOOP("bgk", "serial"),      QT_TRANSLATE_NOOP("bgk", "speed"),
    QT_TRANSLATE_NOOP("bgk", "parity"),      QT_TRANSLATE_NOOP("bgk", "range"),
    QT_TRANSLATE_NOOP("bgk", "limit1"),      QT_TRANSLATE_NOOP("bgk", "limit2"),
    QT_TRANSLATE_NOOP("bgk", "magcal"),      QT_TRANSLATE_NOOP("bgk", "field"),
    QT_TRANSLATE_NOOP("bgk", "before"),      QT_TRANSLATE_NOOP("bgk", "value"),
    QT_TRANSLATE_NOOP("bgk", "word"),        QT_TRANSLATE_NOOP("bgk", "echo"),
    QT_TRANSLATE_NOOP("bgk", "read_back"),   QT_TRANSLATE_NOOP("bgk", "confirmed"),
    QT_TRANSLATE_NOOP("bgk", "new_address"),
};

QString shown(const QString& word)
{
    // A word outside the list comes back unchanged and untranslated, so a new column or word needs
    // an entry above to be translated.
    for (const char* w : kShownWords)
        if (word == QLatin1String(w))
            return Text::tr(w);
    return word;
}

} // namespace

Cell wordCell(const QString& key, const QString& word) { return {key, word, shown(word), word}; }

QString columnHeading(const QString& column) { return shown(column); }

// The null JSON value is what marks the cell as empty: cellOf passes over it, so the column prints
// just as if the record had no such cell.
Cell noneCell(const QString& key) { return {key, QJsonValue(QJsonValue::Null), QString(), QString()}; }

namespace {

// The cell of a record under a column; a record without it has none.
const Cell* cellOf(const Record& r, const QString& key)
{
    for (const Cell& c : r)
        if (c.key == key && !c.json.isNull())
            return &c;
    return nullptr;
}

// Quotes a field only where it needs it: 5" pipe becomes "5"" pipe".
QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    // The inner quotes are doubled before the outer pair is added; the other way round the outer
    // pair would be doubled too.
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Needs a width for each text. Justifying pads but does not cut, so a text longer than its width
// pushes the rest of its line to the right.
QString tableLine(const QStringList& texts, const QList<int>& widths, bool heading)
{
    QString text;
    for (int i = 0; i < texts.size(); ++i) {
        const QString& t = texts[i];
        // Below the heading, numbers line up on the right, words on the left.
        const bool number = !heading && t != QStringLiteral("-") && !t.isEmpty() && (t[0].isDigit() || t[0] == u'-');
        // Only the first character decides: -0.5 and a date go right, while a lone "-", which
        // stands for a missing value, goes left like a word.
        text += number ? t.rightJustified(widths[i]) : t.leftJustified(widths[i]);
        if (i + 1 < texts.size())
            text += QStringLiteral("  ");
    }
    while (text.endsWith(u' '))
        text.chop(1);
    return text + u'\n';
}

} // namespace

QList<int> tableWidths(const QStringList& columns, int portWidth)
{
    // What each column holds at most as a rule: a serial "LV" and eight
    // digits, a speed of six, a value such as 655.35.
    static const QHash<QString, int> usual{{"address", 3}, {"model", 7},    {"serial", 10}, {"speed", 6},
                                           {"parity", 4},  {"range", 6},    {"limit1", 6},  {"limit2", 6},
                                           {"magcal", 6},  {"field", 6},    {"before", 6},  {"value", 6},
                                           {"word", 5},    {"read_back", 6}, {"new_address", 3}};
    QList<int> widths;
    // A column without an entry gets 0 from the hash, so its heading sets the width. With English
    // headings "address" gets 7, not 3, and "serial" gets 10, not 6.
    for (const QString& c : columns)
        widths << qMax(int(columnHeading(c).size()),
                       c == QStringLiteral("port") ? portWidth : usual.value(c));
    return widths;
}

QString tableHeading(const QStringList& columns, const QList<int>& widths)
{
    QStringList headings;
    for (const QString& c : columns)
        headings << columnHeading(c);
    return tableLine(headings, widths, true);
}

QString tableRow(const Record& r, const QStringList& columns, const QList<int>& widths)
{
    QStringList texts;
    for (const QString& key : columns) {
        const Cell* c = cellOf(r, key);
        texts << (c ? c->text : QStringLiteral("-"));
    }
    return tableLine(texts, widths, false);
}

// The names are joined unquoted, so a column name must hold no comma, quote or line break.
QString csvHeading(const QStringList& columns) { return columns.join(u',') + u'\n'; }

QString csvRow(const Record& r, const QStringList& columns)
{
    QStringList fields;
    for (const QString& key : columns) {
        const Cell* c = cellOf(r, key);
        fields << (c ? csvField(c->machine) : QString());
    }
    return fields.join(u',') + u'\n';
}

QJsonObject jsonRecord(const Record& r, const QStringList& columns)
{
    // QJsonObject keeps its keys sorted, so the order of the columns does not show in JSON.
    QJsonObject o;
    for (const QString& key : columns) {
        const Cell* c = cellOf(r, key);
        o.insert(key, c ? c->json : QJsonValue(QJsonValue::Null));
    }
    return o;
}

QString jsonLine(const Record& r, const QStringList& columns)
{
    return QString::fromUtf8(QJsonDocument(jsonRecord(r, columns)).toJson(QJsonDocument::Compact)) + u'\n';
}

QString renderJson(const QString& command, int status, const QStringList& reasons, const QString& listName,
                   const QStringList& columns, const QList<Record>& records)
{
    QJsonArray list;
    for (const Record& r : records)
        list.append(jsonRecord(r, columns));
    QJsonObject top;
    top.insert(QStringLiteral("command"), command);
    top.insert(QStringLiteral("status"), status);
    top.insert(QStringLiteral("reasons"), QJsonArray::fromStringList(reasons));
    // Inserted last: a list named like one of the three keys above would replace it.
    top.insert(listName, list);
    return QString::fromUtf8(QJsonDocument(top).toJson(QJsonDocument::Indented));
}

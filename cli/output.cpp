#include "output.h"

#include "convert.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

Cell textCell(const QString& key, const QString& text) { return {key, text, text}; }

Cell intCell(const QString& key, int value) { return {key, value, QString::number(value)}; }

Cell numberCell(const QString& key, double value, bool twoDecimals)
{
    // At most 15 significant digits, as the general format shows: 200 per
    // mille of 4.4 %vol is 0.88, not 0.8800000000000001.
    const double shown = QString::number(value, 'g', 15).toDouble();
    return {key, shown, twoDecimals ? FloatToStrF2(value) : FloatToStr(value)};
}

Cell boolCell(const QString& key, bool value)
{
    return {key, value, value ? QStringLiteral("yes") : QStringLiteral("no")};
}

Cell noneCell(const QString& key) { return {key, QJsonValue(QJsonValue::Null), QString()}; }

QStringList columnsOf(const QList<Record>& records)
{
    QStringList columns;
    for (const Record& r : records)
        for (const Cell& c : r)
            if (!columns.contains(c.key))
                columns << c.key;
    return columns;
}

namespace {

// The cell of a record under a column; a record without it has none.
const Cell* cellOf(const Record& r, const QString& key)
{
    for (const Cell& c : r)
        if (c.key == key)
            return &c;
    return nullptr;
}

QString csvField(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString renderTable(const QList<Record>& records)
{
    const QStringList columns = columnsOf(records);
    QList<QStringList> lines{columns};
    for (const Record& r : records) {
        QStringList line;
        for (const QString& key : columns) {
            const Cell* c = cellOf(r, key);
            line << (c && !c->json.isNull() ? c->text : QStringLiteral("-"));
        }
        lines << line;
    }
    QList<int> widths(columns.size(), 0);
    for (const QStringList& line : lines)
        for (int i = 0; i < line.size(); ++i)
            widths[i] = qMax(widths[i], int(line[i].size()));
    QString out;
    for (int n = 0; n < lines.size(); ++n) {
        const QStringList& line = lines[n];
        QString text;
        for (int i = 0; i < line.size(); ++i) {
            // Below the heading, numbers line up on the right, words on the left.
            const bool number = n > 0 && line[i] != QStringLiteral("-") && !line[i].isEmpty() &&
                                (line[i][0].isDigit() || line[i][0] == u'-');
            text += number ? line[i].rightJustified(widths[i]) : line[i].leftJustified(widths[i]);
            if (i + 1 < line.size())
                text += QStringLiteral("  ");
        }
        while (text.endsWith(u' '))
            text.chop(1);
        out += text + u'\n';
    }
    return out;
}

QString renderCsv(const QList<Record>& records)
{
    const QStringList columns = columnsOf(records);
    QString out = columns.join(u',') + u'\n';
    for (const Record& r : records) {
        QStringList fields;
        for (const QString& key : columns) {
            const Cell* c = cellOf(r, key);
            fields << (c && !c->json.isNull() ? csvField(c->text) : QString());
        }
        out += fields.join(u',') + u'\n';
    }
    return out;
}

QString renderJson(const QString& command, int status, const QStringList& reasons,
                   const QString& listName, const QList<Record>& records)
{
    QJsonArray list;
    for (const Record& r : records) {
        QJsonObject o;
        for (const Cell& c : r)
            o.insert(c.key, c.json);
        list.append(o);
    }
    QJsonObject top;
    top.insert(QStringLiteral("command"), command);
    top.insert(QStringLiteral("status"), status);
    top.insert(QStringLiteral("reasons"), QJsonArray::fromStringList(reasons));
    top.insert(listName, list);
    return QString::fromUtf8(QJsonDocument(top).toJson(QJsonDocument::Indented));
}

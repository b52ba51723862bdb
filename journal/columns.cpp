#include "columns.h"

#include "store.h"

#include <cstdio>

#include <QFile>
#include <QSaveFile>

namespace journal {

namespace {

const char* const titles[ColumnCount] = {
    "Время", "Время UTC", "Событие", "Серийный номер", "Модель", "Модификация", "Адрес",
    "Порт", "Скорость", "Чётность", "Что", "Было", "Значение", "Слово", "Прочитано",
    "Итог", "Оператор", "Компьютер",
};

QString numberOrEmpty(int n)
{
    return n > 0 ? QString::number(n) : QString();
}

} // namespace

QString columnTitle(int column)
{
    return QString::fromUtf8(titles[column]);
}

QString localTimeText(const Event& e)
{
    const QDateTime local = e.time.toOffsetFromUtc(e.utcOffset);
    const int minutes = std::abs(e.utcOffset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
           + QStringLiteral(" %1%2:%3")
                 .arg(e.utcOffset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString columnText(const Event& e, int column)
{
    switch (column) {
    case LocalTimeColumn: return localTimeText(e);
    case UtcTimeColumn: return e.time.toUTC().toString(Qt::ISODateWithMs);
    case KindColumn: return kindTitle(e.kind);
    case SerialColumn: return e.context.serial;
    case ModelColumn: return e.context.model;
    case ModificationColumn: return e.context.modification;
    case AddressColumn: return numberOrEmpty(e.context.address);
    case PortColumn: return e.context.port;
    case SpeedColumn: return numberOrEmpty(e.context.speed);
    case ParityColumn: return e.context.parity;
    case FieldColumn: return e.field;
    case BeforeColumn: return e.before;
    case ValueColumn: return e.value;
    case WordColumn:
        return e.word >= 0
                   ? QStringLiteral("0x") + QString::number(e.word, 16).toUpper().rightJustified(4, QLatin1Char('0'))
                   : QString();
    case ReadBackColumn: return e.readBack;
    case OutcomeColumn: return e.outcome;
    case LoginColumn: return e.login;
    case HostColumn: return e.host;
    default: return QString();
    }
}

QByteArray csvField(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        bytes.replace('"', "\"\"");
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

bool exportCsv(Store& store, const Filter& filter, QIODevice* out, QString* error)
{
    QByteArray buffer("\xEF\xBB\xBF");
    for (int c = 0; c < ColumnCount; ++c) {
        if (c)
            buffer += ',';
        buffer += csvField(columnTitle(c));
    }
    buffer += "\r\n";
    bool written = true;
    const bool read = store.select(filter, [&](const Event& e) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (c)
                buffer += ',';
            buffer += csvField(columnText(e, c));
        }
        buffer += "\r\n";
        if (buffer.size() > (1 << 16)) {
            written = written && out->write(buffer) == buffer.size();
            buffer.clear();
        }
    });
    written = written && out->write(buffer) == buffer.size();
    if (!read) {
        *error = store.error();
        return false;
    }
    if (!written) {
        *error = out->errorString();
        return false;
    }
    return true;
}

bool exportCsvFile(const Location& location, const Filter& filter, const QString& file, QString* error)
{
    Store store(location);
    if (!store.open()) {
        *error = store.error();
        return false;
    }
    if (file == QLatin1String("-")) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly)) {
            *error = out.errorString();
            return false;
        }
        return exportCsv(store, filter, &out, error);
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    if (!exportCsv(store, filter, &out, error))
        return false;
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace journal

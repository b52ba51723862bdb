// Rows whose key the journal itself gives: a running number allocated inside
// the transaction that stores the row.
#include "store.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace journal {

namespace {

struct RowsText
{
    Q_DECLARE_TR_FUNCTIONS(Journal)
};

} // namespace

bool Store::appendNumbered(Event event, const QString& prefix, QString* number)
{
    QString given;
    QString detail;
    beforeLinking_ = [&](QList<Event>* rows) {
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        // The numbers of a series have one length until 9999: the longest,
        // then the largest text, is the largest number.
        q.prepare(QStringLiteral("SELECT field FROM events WHERE kind = ? AND substr(field, 1, ?) = ?"
                                 " ORDER BY length(field) DESC, field DESC LIMIT 1"));
        q.addBindValue(kindName(event.kind));
        q.addBindValue(int(prefix.size()));
        q.addBindValue(prefix);
        if (!q.exec()) {
            detail = q.lastError().text();
            return false;
        }
        qint64 last = 0;
        if (q.next())
            last = q.value(0).toString().mid(prefix.size()).toLongLong();
        given = prefix + QStringLiteral("%1").arg(last + 1, 4, 10, QLatin1Char('0'));
        (*rows)[0].field = given;
        return true;
    };
    const bool ok = append({event});
    beforeLinking_ = nullptr;
    if (!ok && !detail.isEmpty())
        fail(RowsText::tr("Журнал не записывается"), detail);
    if (ok)
        *number = given;
    return ok;
}

bool Store::ensureKindIndexes()
{
    if (!open_ || access_ == Access::Read)
        return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Another program making them at the same moment, or a role without
    // the right to, leaves the journal as it was: only slower.
    return q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS events_kind ON events (kind, id)"))
           && q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS events_serial_kind ON events (serial, kind, id)"));
}

} // namespace journal

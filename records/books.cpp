/*
 * Keeps gas cylinders, error limits, settings, locations and protocols as journal rows, and
 * derives visits and the fleet list from the detector rows. Nothing is changed in place: an edit
 * appends a new row with the same key in `field`, and a reader replays the rows of one kind by
 * ascending id, so the latest row of a key wins. Protocols are the exception: each gets its own
 * number, and a replacement names the old number in `before`. A failed check or store call leaves
 * its message in error_ and returns false.
 */
#include "books.h"

#include "recordstext.h"

#include "platform.h"

#include <algorithm>

#include <QJsonDocument>
#include <QSet>
#include <QSysInfo>
#include <QUuid>

namespace records {

namespace {

const QString addedText = QStringLiteral("добавлен");
const QString retiredText = QStringLiteral("списан");
const QString organisationSetting = QStringLiteral("organisation");
const QString intervalSetting = QStringLiteral("interval-months");

// A session is the stretch of readings and commands without a longer pause.
constexpr int sessionGapSeconds = 600;

QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QJsonObject objectOf(const QString& text)
{
    // Text that is not a JSON object gives an empty object, so the callers see missing members
    // rather than an error.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Kind and value are not part of the key, so a new limit for the same model and range supersedes
// the old one. For model 760, 0-5 and 0-10 are different keys and stay side by side.
QString limitKey(const Limit& l)
{
    return QStringLiteral("%1 %2-%3").arg(l.model, QString::number(l.from), QString::number(l.to));
}

// These kinds decide which detectors fleet lists and when each was last seen. Protocol and
// location rows are left out, so paperwork alone neither adds a detector nor moves its last-seen
// time.
const QList<journal::Kind> deviceKinds{
    journal::Kind::Connect,         journal::Kind::ConfigRead,         journal::Kind::ConfigWrite,
    journal::Kind::InterfaceChange, journal::Kind::CurrentCalibration, journal::Kind::GasCalibration,
    journal::Kind::LiveReading,     journal::Kind::Search,
};

} // namespace

QString Books::unknownCylinder(const QString& passport)
{
    return RecordsText::tr("Баллона %1 нет в реестре").arg(passport);
}

Books::Books(journal::Store* store) : store_(store)
{
    static thread_local QSet<QString> indexed;
    const QString where = store->location().describe();
    // The indexes are ensured once per thread and store location, which keeps later Books objects
    // cheap to create. A failure is not remembered, so the next object tries again.
    if (!indexed.contains(where) && store->ensureKindIndexes())
        indexed.insert(where);
}

bool Books::fail(const QString& message)
{
    // Nothing here clears the message on success, so it has meaning only right after a call that
    // returned false.
    error_ = message;
    return false;
}

journal::Event Books::row(journal::Kind kind) const
{
    journal::Event e;
    e.kind = kind;
    e.time = QDateTime::currentDateTimeUtc();
    // The time is stored in UTC and the local offset beside it in seconds, 10800 for UTC+3, so the
    // local time of the entry can be rebuilt.
    e.utcOffset = e.time.toLocalTime().offsetFromUtc();
    e.login = platform::loginName();
    e.host = QSysInfo::machineHostName();
    e.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return e;
}

bool Books::store(journal::Event event)
{
    if (!store_->append({event}))
        return fail(store_->error());
    return true;
}

bool Books::rowsOf(journal::Kind kind, const std::function<void(const journal::Event&)>& each)
{
    journal::Filter filter;
    filter.kinds = {kind};
    // Oldest first, so that the latest row of a key is the last one seen.
    QList<journal::Event> rows;
    // If the select fails, `each` is not called at all, even for rows already collected.
    if (!store_->select(filter, [&](const journal::Event& e) { rows << e; }))
        return fail(store_->error());
    // Ids decide the order, not times, so a computer clock set back does not let an older row win.
    std::sort(rows.begin(), rows.end(), [](const journal::Event& a, const journal::Event& b) { return a.id < b.id; });
    for (const journal::Event& e : rows)
        each(e);
    return true;
}

bool Books::addCylinder(const Cylinder& cylinder)
{
    if (cylinder.passport.trimmed().isEmpty())
        return fail(RecordsText::tr("Не указан номер паспорта баллона"));
    if (cylinder.concentration < 0 || cylinder.uncertainty < 0)
        return fail(RecordsText::tr("Концентрация и неопределённость не могут быть отрицательными"));
    if (!cylinder.expires.isValid())
        return fail(RecordsText::tr("Не указан срок годности баллона"));
    journal::Event e = row(journal::Kind::Cylinder);
    Cylinder c = cylinder;
    // Adding a passport that is already known replaces its data and also brings a retired cylinder
    // back into use, since this row becomes the latest.
    c.retired = false;
    e.field = c.passport;
    e.value = compact(c.toJson());
    e.outcome = addedText;
    return store(e);
}

bool Books::retireCylinder(const QString& passport)
{
    QList<Cylinder> all;
    if (!cylinders(&all))
        return false;
    const auto at = std::find_if(all.begin(), all.end(), [&](const Cylinder& c) { return c.passport == passport; });
    if (at == all.end())
        return fail(unknownCylinder(passport));
    if (at->retired)
        return fail(RecordsText::tr("Баллон %1 уже списан").arg(passport));
    // The new row carries the whole cylinder, not just the flag, because cylinders replaces an
    // entry entirely with its latest row.
    Cylinder c = *at;
    c.retired = true;
    journal::Event e = row(journal::Kind::Cylinder);
    e.field = passport;
    e.value = compact(c.toJson());
    e.outcome = retiredText;
    return store(e);
}

bool Books::cylinders(QList<Cylinder>* out)
{
    QMap<QString, int> at;
    QList<Cylinder> list;
    const bool ok = rowsOf(journal::Kind::Cylinder, [&](const journal::Event& e) {
        const Cylinder c = Cylinder::fromJson(objectOf(e.value));
        // The map holds each passport's position in the list, so a later row overwrites in place
        // and the order of first entry is kept: rows A, B, A give the second A, then B.
        if (at.contains(e.field)) {
            list[at[e.field]] = c;
        } else {
            at[e.field] = int(list.size());
            list << c;
        }
    });
    *out = list;
    return ok;
}

bool Books::setLimit(const Limit& limit)
{
    if (limit.model != QLatin1String("740") && limit.model != QLatin1String("760"))
        return fail(RecordsText::tr("Модель прибора: 740 или 760"));
    if (limit.from < 0 || limit.to <= limit.from)
        return fail(RecordsText::tr("Поддиапазон: от меньше до, оба не отрицательны"));
    if (limit.value <= 0)
        return fail(RecordsText::tr("Предел погрешности должен быть больше нуля"));
    journal::Event e = row(journal::Kind::Limit);
    e.field = limitKey(limit);
    e.context.model = limit.model;
    e.value = compact(QJsonObject{{"model", limit.model},
                                  {"from", limit.from},
                                  {"to", limit.to},
                                  {"kind", limitKindName(limit.kind)},
                                  {"value", limit.value}});
    e.outcome = describeLimit(limit);
    return store(e);
}

bool Books::limits(QList<Limit>* out)
{
    QMap<QString, Limit> byKey;
    QStringList order;
    const bool ok = rowsOf(journal::Kind::Limit, [&](const journal::Event& e) {
        const QJsonObject o = objectOf(e.value);
        Limit l;
        l.model = o["model"].toString();
        l.from = o["from"].toDouble();
        l.to = o["to"].toDouble();
        // A row with an unknown kind is skipped before it touches the map, so an earlier valid row
        // of the same key stays in force.
        if (!limitKindFromName(o["kind"].toString(), &l.kind))
            return;
        l.value = o["value"].toDouble();
        if (!byKey.contains(e.field))
            order << e.field;
        byKey[e.field] = l;
    });
    out->clear();
    for (const QString& key : order)
        *out << byKey[key];
    // Limits with the same model and lower bound keep the order in which their keys first
    // appeared, because the sort is stable.
    std::stable_sort(out->begin(), out->end(), [](const Limit& a, const Limit& b) {
        return a.model != b.model ? a.model < b.model : a.from < b.from;
    });
    return ok;
}

bool Books::setSetting(const QString& name, const QString& value, const QString& serial)
{
    if (name == intervalSetting) {
        bool ok = false;
        // An empty text fails the conversion, so an interval once set for a detector can be
        // replaced but not removed.
        const int months = value.trimmed().toInt(&ok);
        if (!ok || months < 1 || months > 120)
            return fail(RecordsText::tr("Интервал: целое число месяцев от 1 до 120"));
    } else if (name == organisationSetting) {
        if (!serial.isEmpty())
            return fail(RecordsText::tr("Организация задаётся для всех приборов"));
    } else {
        return fail(RecordsText::tr("Неизвестная настройка «%1»: organisation или interval-months").arg(name));
    }
    journal::Event e = row(journal::Kind::Setting);
    e.field = name;
    e.value = value.trimmed();
    e.context.serial = serial;
    return store(e);
}

bool Books::settings(Settings* out)
{
    Settings s;
    const bool ok = rowsOf(journal::Kind::Setting, [&](const journal::Event& e) {
        if (e.field == organisationSetting) {
            s.organisation = e.value;
        } else if (e.field == intervalSetting) {
            // A row without a serial sets the interval for all detectors, one with a serial only
            // that detector's; both kinds are kept apart, so their order does not matter.
            if (e.context.serial.isEmpty())
                s.intervalMonths = e.value.toInt();
            else
                s.intervalOf[e.context.serial] = e.value.toInt();
        }
    });
    *out = s;
    return ok;
}

bool Books::setLocation(const QString& serial, const QString& location)
{
    if (serial.isEmpty())
        return fail(RecordsText::tr("Не указан заводской номер прибора"));
    journal::Event e = row(journal::Kind::Location);
    e.field = serial;
    // An empty location is accepted and, as the latest row, blanks the one shown before.
    e.value = location.trimmed();
    e.context.serial = serial;
    return store(e);
}

bool Books::visit(const QString& serial, const QDateTime& from, const QDateTime& to, Visit* out)
{
    journal::Filter filter;
    filter.serial = serial;
    filter.exactSerial = true;
    filter.kinds = {journal::Kind::LiveReading, journal::Kind::GasCalibration, journal::Kind::ConfigRead};
    QList<journal::Event> all;   // newest first
    if (!store_->select(filter, [&](const journal::Event& e) {
            if (e.context.serial == serial)
                all << e;
        }))
        return fail(store_->error());
    QDateTime first = from, last = to;
    // With just one bound given, the other side stays open; the session search runs only when both
    // are missing.
    if (!from.isValid() && !to.isValid()) {
        // The latest session: back from the newest reading or command while
        // the pauses stay short.
        for (const journal::Event& e : all) {
            // Configuration reads neither start nor prolong a session.
            if (e.kind == journal::Kind::ConfigRead)
                continue;
            if (!last.isValid()) {
                last = first = e.time;
            } else if (e.time.secsTo(first) <= sessionGapSeconds) {
                first = e.time;
            } else {
                break;
            }
        }
    }
    QList<journal::Event> chosen;
    for (const journal::Event& e : all) {
        const bool inside = (!first.isValid() || e.time >= first) && (!last.isValid() || e.time <= last);
        // A configuration read from before the visit is taken too, since it can still tell how the
        // detector was set; one made after the end is not.
        if (inside || (e.kind == journal::Kind::ConfigRead && (!last.isValid() || e.time <= last)))
            chosen << e;
    }
    *out = visitFrom(chosen, serial);
    // The bounds found in the rows serve only for a side that is still open.
    out->from = first.isValid() ? first : out->from;
    out->to = last.isValid() ? last : out->to;
    return true;
}

bool Books::storeProtocol(Protocol* protocol)
{
    if (!protocol->conditions.replaces.isEmpty()) {
        StoredProtocol old;
        if (!this->protocol(protocol->conditions.replaces, &old))
            return false;
        // A replacement takes the old protocol out of force, so it must belong to the same
        // detector.
        if (old.protocol.serial != protocol->serial)
            return fail(RecordsText::tr("Протокол %1 составлен на другой прибор (%2)")
                             .arg(old.protocol.number, old.protocol.serial));
    }
    journal::Event e = row(journal::Kind::Protocol);
    protocol->madeAt = e.time;
    // The number is not known until the row is appended, so the JSON is stored without it and
    // scanProtocols fills it in from the row's `field`. If the append fails, the caller's protocol
    // is left without a number.
    protocol->number.clear();
    e.context.serial = protocol->serial;
    e.context.model = protocol->model;
    e.context.modification = protocol->modification;
    e.context.address = protocol->address;
    e.context.port = protocol->port;
    // madeAt must be set before this line, or the stored JSON would lack the time of this row.
    e.value = compact(protocol->toJson());
    e.before = protocol->conditions.replaces;
    e.outcome = verdictText(protocol->verdict);
    // protocolsInForce splits this column at the space, as in "2024-03-01 2025-03-01", and
    // compares `outcome` with the verdict texts. A change to either form must still read the rows
    // already stored.
    e.readBack = protocol->date.toString(Qt::ISODate) + QLatin1Char(' ') + protocol->nextDue.toString(Qt::ISODate);
    QString number;
    // The prefix comes from the protocol's own date, not today's: one dated in 2024 is numbered
    // under "2024-".
    if (!store_->appendNumbered(e, QString::number(protocol->date.year()) + QLatin1Char('-'), &number))
        return fail(store_->error());
    protocol->number = number;
    return true;
}

bool Books::protocols(const QString& serial, QList<StoredProtocol>* out)
{
    return scanProtocols([&](const journal::Event& e) { return serial.isEmpty() || e.context.serial == serial; }, out);
}

bool Books::scanProtocols(const std::function<bool(const journal::Event&)>& wanted, QList<StoredProtocol>* out)
{
    QList<StoredProtocol> list;
    QMap<QString, QString> replacedBy;
    const bool ok = rowsOf(journal::Kind::Protocol, [&](const journal::Event& e) {
        // Replacements are noted before the filter, so a search for a single number still learns
        // which protocol replaced it.
        if (!e.before.isEmpty())
            replacedBy[e.before] = e.field;
        if (!wanted(e))
            return;
        StoredProtocol s;
        if (!Protocol::fromJson(objectOf(e.value), &s.protocol))
            return;
        s.protocol.number = e.field;
        s.id = e.id;
        s.chain = e.chain;
        // The rows arrive oldest first, so prepending puts the newest protocol at the front.
        list.prepend(s);
    });
    // This waits for the end of the pass because a replacement is stored after the protocol it
    // replaces.
    for (StoredProtocol& s : list)
        s.replacedBy = replacedBy.value(s.protocol.number);
    *out = list;
    return ok;
}

bool Books::protocol(const QString& number, StoredProtocol* out)
{
    QList<StoredProtocol> found;
    if (!scanProtocols([&](const journal::Event& e) { return e.field == number; }, &found))
        return false;
    if (found.isEmpty())
        return fail(RecordsText::tr("Протокола %1 нет в журнале").arg(number));
    *out = found.first();
    return true;
}

bool Books::protocolsInForce(QMap<QString, ProtocolSummary>* out)
{
    // From the rows' own columns, without reading each protocol whole: the
    // newest not replaced of each detector.
    QSet<QString> replaced;
    QList<journal::Event> rows;
    if (!rowsOf(journal::Kind::Protocol, [&](const journal::Event& e) {
            if (!e.before.isEmpty())
                replaced.insert(e.before);
            rows << e;
        }))
        return false;
    out->clear();
    for (const journal::Event& e : rows) {
        // `replaced` is complete before this loop starts. If B replaces A and C replaces B, only C
        // is left.
        if (replaced.contains(e.field))
            continue;
        ProtocolSummary s;
        s.number = e.field;
        s.date = QDate::fromString(e.readBack.section(QLatin1Char(' '), 0, 0), Qt::ISODate);
        s.nextDue = QDate::fromString(e.readBack.section(QLatin1Char(' '), 1, 1), Qt::ISODate);
        // An outcome that matches neither text becomes None instead of dropping the protocol.
        s.verdict = e.outcome == verdictText(Verdict::Fit)     ? Verdict::Fit
                    : e.outcome == verdictText(Verdict::Unfit) ? Verdict::Unfit
                                                               : Verdict::None;
        out->insert(e.context.serial, s);   // oldest first: the newest stays
    }
    return true;
}

bool Books::fleet(const QDate& today, QList<FleetRow>* out)
{
    // The detector's protocol in force: its newest not replaced.
    QMap<QString, ProtocolSummary> current;
    // Protocols and locations are loaded first, so the callback below only looks them up and
    // starts no query of its own.
    if (!protocolsInForce(&current))
        return false;
    QMap<QString, QString> locations;
    if (!rowsOf(journal::Kind::Location, [&](const journal::Event& e) { locations[e.field] = e.value; }))
        return false;
    journal::Filter filter;
    filter.kinds = deviceKinds;
    filter.newestPerDetector = true;
    QList<FleetRow> rows;
    if (!store_->select(filter, [&](const journal::Event& e) {
            FleetRow r;
            r.serial = e.context.serial;
            r.model = e.context.model;
            r.address = e.context.address;
            r.port = e.context.port;
            r.host = e.host;
            r.lastSeen = e.time;
            r.location = locations.value(r.serial);
            if (current.contains(r.serial)) {
                const ProtocolSummary& p = current[r.serial];
                r.lastNumber = p.number;
                r.lastDate = p.date;
                r.lastVerdict = p.verdict;
                r.nextDue = p.nextDue;
            }
            // A detector without a protocol in force reaches statusOf with an invalid date.
            r.status = statusOf(r.nextDue, today);
            rows << r;
        }))
        return fail(store_->error());
    // Serials are compared as text, so "10" comes before "9".
    std::sort(rows.begin(), rows.end(), [](const FleetRow& a, const FleetRow& b) { return a.serial < b.serial; });
    *out = rows;
    return true;
}

} // namespace records

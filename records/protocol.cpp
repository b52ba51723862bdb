/*
 * Builds a detector's protocol from journal events and converts it to and from JSON. visitFrom
 * condenses the events into a visit of readings, commands, range and thresholds; proposePoints
 * pairs parts of that curve with cylinders; makeProtocol checks the points, which may be changed
 * by hand in between, and computes errors, limits and the verdict. Points refer to readings by
 * index, so both later steps must get the same visit. A measurement or judgement that is missing
 * stays an empty optional, distinct from zero or false.
 */
#include "protocol.h"

#include "recordstext.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QJsonArray>

namespace records {

namespace {

// The first three texts double as keys: visitFrom compares them with the field of journal rows, so
// a changed spelling would leave rows already recorded unrecognised.
const QString rangeField = QStringLiteral("Верхний предел диапазона");
const QString zeroCommand = QStringLiteral("ноль");
const QString spanCommand = QStringLiteral("концентрация");
const QString notCheckedText = QStringLiteral("не проверено");

// A value as the windows show it: decimal comma or point.
std::optional<double> shownNumber(const QString& text)
{
    return typedNumber(text);
}

// Writes UTC with milliseconds. An invalid time becomes an empty string, which timeFrom reads back
// as an invalid time, so an unset moment survives the round trip.
QString isoTime(const QDateTime& t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeFrom(const QJsonValue& v)
{
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toUTC();
}

// An empty optional becomes JSON null, so a temperature that was not entered stays distinct from 0
// degrees.
QJsonValue optionalNumber(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// Null, an absent key and a value of another type all read as empty.
std::optional<double> optionalFrom(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

QJsonObject errorsJson(const Errors& e)
{
    QJsonObject o{{"absolute", e.absoluteVol}};
    if (e.absoluteLel)
        o["lel"] = *e.absoluteLel;
    if (e.relative)
        o["relative"] = *e.relative;
    return o;
}

Errors errorsFrom(const QJsonObject& o)
{
    Errors e;
    e.absoluteVol = o["absolute"].toDouble();
    e.absoluteLel = optionalFrom(o["lel"]);
    e.relative = optionalFrom(o["relative"]);
    return e;
}

// Three states are kept: true, false, and null for a point that had no limit to be judged by.
QJsonValue withinJson(const std::optional<bool>& w)
{
    return w ? QJsonValue(*w) : QJsonValue();
}

std::optional<bool> withinFrom(const QJsonValue& v)
{
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

// The result points into the caller's list and holds only while that list lives unchanged. Null
// means the passport is not in it.
const Cylinder* findCylinder(const QList<Cylinder>& cylinders, const QString& passport)
{
    for (const Cylinder& c : cylinders)
        if (c.passport == passport)
            return &c;
    return nullptr;
}

} // namespace

// The keys must stay equal to those in fromJson and in rows already stored. An unset expiry date
// is written as an empty string and reads back as an invalid date.
QJsonObject Cylinder::toJson() const
{
    return QJsonObject{
        {"passport", passport},
        {"cylinder", cylinder},
        {"component", component},
        {"concentration", concentration},
        {"uncertainty", uncertainty},
        {"expires", expires.toString(Qt::ISODate)},
        {"zero", zero},
        {"note", note},
        {"retired", retired},
    };
}

Cylinder Cylinder::fromJson(const QJsonObject& o)
{
    Cylinder c;
    c.passport = o["passport"].toString();
    c.cylinder = o["cylinder"].toString();
    c.component = o["component"].toString();
    c.concentration = o["concentration"].toDouble();
    c.uncertainty = o["uncertainty"].toDouble();
    c.expires = QDate::fromString(o["expires"].toString(), Qt::ISODate);
    c.zero = o["zero"].toBool();
    c.note = o["note"].toString();
    c.retired = o["retired"].toBool();
    return c;
}

// Walks the detector's events once in time order, so the last known model, modification, port,
// address, range and threshold values win. An empty text or an address of 0 does not erase an
// earlier value: a model recorded once and blank in later rows is kept. Without matching events
// the visit carries only the serial.
Visit visitFrom(const QList<journal::Event>& events, const QString& serial)
{
    QList<journal::Event> own;
    for (const journal::Event& e : events)
        if (e.context.serial == serial)
            own << e;
    // Rows of the same time fall back on their id. The order matters beyond this loop: readings
    // are appended in it, and proposePoints cuts them into index ranges by command time.
    std::stable_sort(own.begin(), own.end(), [](const journal::Event& a, const journal::Event& b) {
        return a.time != b.time ? a.time < b.time : a.id < b.id;
    });
    Visit v;
    v.serial = serial;
    for (const journal::Event& e : own) {
        // Each of the detector's events stretches the period, including kinds that add nothing
        // else to the visit and readings without a number.
        if (!v.from.isValid())
            v.from = e.time;
        v.to = e.time;
        if (!e.context.model.isEmpty())
            v.model = e.context.model;
        if (!e.context.modification.isEmpty())
            v.modification = e.context.modification;
        if (!e.context.port.isEmpty())
            v.port = e.context.port;
        if (e.context.address > 0)
            v.address = e.context.address;
        switch (e.kind) {
        case journal::Kind::LiveReading:
            if (e.hasNumber)
                v.readings << Reading{e.time, e.number};
            break;
        case journal::Kind::GasCalibration:
            // The moment the command left: its outcome row follows.
            if (e.isSent() && (e.field == zeroCommand || e.field == spanCommand))
                v.commands << Visit::Command{e.time, e.field == spanCommand, e.value};
            break;
        case journal::Kind::ConfigRead:
            // A value that does not parse leaves the earlier range or threshold standing.
            if (const auto value = shownNumber(e.value)) {
                if (e.field == rangeField) {
                    v.range = *value;
                } else if (e.field.startsWith(QStringLiteral("Порог "))) {
                    // One entry per threshold name: a repeated read overwrites the value in place,
                    // so the list keeps the order in which the names first appeared.
                    auto at = std::find_if(v.thresholds.begin(), v.thresholds.end(),
                                           [&](const Visit::Threshold& t) { return t.name == e.field; });
                    if (at == v.thresholds.end())
                        v.thresholds << Visit::Threshold{e.field, *value};
                    else
                        at->value = *value;
                }
            }
            break;
        default:
            break;
        }
    }
    return v;
}

// For zero and span these are the same words as in the journal's calibration rows. JSON uses
// pointTypeName instead.
QString pointTypeText(PointType type)
{
    switch (type) {
    case PointType::Zero: return zeroCommand;
    case PointType::Span: return spanCommand;
    case PointType::Check: return QStringLiteral("проверка");
    }
    return QString();
}

// Protocol::fromJson compares with these names and takes an unknown one as a check, so renaming
// zero or span here would change the type of stored points when they are read.
QString pointTypeName(PointType type)
{
    switch (type) {
    case PointType::Zero: return QStringLiteral("zero");
    case PointType::Span: return QStringLiteral("span");
    case PointType::Check: return QStringLiteral("check");
    }
    return QString();
}

// Works in one of two ways. With commands, each gives a point whose as-found and as-left readings
// are sought before and after it. Without commands, each cylinder gives a check point, matched to
// the settled stretch nearest to it in value. A negative index means that no reading was found;
// makeProtocol refuses such a point until one is chosen.
QList<Point> proposePoints(const Visit& visit, const QList<Cylinder>& cylinders)
{
    QList<Point> points;
    const QList<Reading>& r = visit.readings;
    if (!visit.commands.isEmpty()) {
        for (int k = 0; k < visit.commands.size(); ++k) {
            const Visit::Command& c = visit.commands[k];
            // Neighbouring commands bound each search. With commands at readings 40 and 90 of 150,
            // the first looks for as-found between 0 and 40 and for as-left between 40 and 90; the
            // second uses 40 to 90 and 90 to 150. The readings between two commands thus serve as
            // the left side of one and the found side of the next.
            const int previous = k > 0 ? indexAt(r, visit.commands[k - 1].time) : 0;
            const int at = indexAt(r, c.time);
            const int next = k + 1 < visit.commands.size() ? indexAt(r, visit.commands[k + 1].time) : int(r.size());
            Point p;
            p.type = c.span ? PointType::Span : PointType::Zero;
            p.commandAt = c.time;
            p.typed = c.typed;
            p.found = lastSettled(r, previous, at, visit.range);
            p.left = firstSettled(r, at, next, visit.range);
            if (c.span) {
                const double typed = [&] {
                    QString t = c.typed;
                    return t.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
                }();
                const Cylinder* best = nullptr;
                // The nearest concentration wins: for a typed 2.5, a cylinder of 2.48 is taken
                // over one of 2.2. On a tie the earlier one in the list stays. Without any such
                // gas the passport stays empty, which makeProtocol refuses.
                for (const Cylinder& cyl : cylinders)
                    if (!cyl.zero && (!best || std::abs(cyl.concentration - typed) < std::abs(best->concentration - typed)))
                        best = &cyl;
                if (best)
                    p.passport = best->passport;
            } else {
                for (const Cylinder& cyl : cylinders)
                    if (cyl.zero) {
                        p.passport = cyl.passport;
                        break;
                    }
            }
            points << p;
        }
        return points;
    }
    // Nothing adjusted: the settled stretches of the curve, each ending at
    // its last settled reading.
    const double band = settleShare * visit.range;
    // Holds, for each stretch, the index of its last reading so far.
    QList<int> stretches;
    for (int i = 0; i < r.size(); ++i) {
        if (!settledAt(r, i, visit.range))
            continue;
        // A settled reading moves the end of the stretch when it directly follows that end and
        // differs from it by at most five bands; otherwise it opens a new stretch. Settled
        // readings 10, 11, 12, 20 and 21 of nearly equal value give the ends 12 and 21. The value
        // test separates two gases even when their settled readings are adjacent.
        if (!stretches.isEmpty() && stretches.last() == i - 1
            && std::abs(r[i].value - r[stretches.last()].value) <= 5 * band)
            stretches.last() = i;
        else
            stretches << i;
    }
    // Each stretch serves one cylinder, the zero gas choosing first.
    QList<const Cylinder*> order;
    for (const Cylinder& cyl : cylinders)
        if (cyl.zero)
            order << &cyl;
    for (const Cylinder& cyl : cylinders)
        if (!cyl.zero)
            order << &cyl;
    QList<int> taken;
    for (const Cylinder* cyl : order) {
        Point p;
        p.type = PointType::Check;
        p.passport = cyl->passport;
        // The zero gas is matched against exactly 0, whatever concentration its entry carries.
        const double target = cyl->zero ? 0.0 : cyl->concentration;
        // Takes the nearest stretch that is still free. With stretches at 0.02 and 2.47, the zero
        // gas takes the first and a 2.5 cylinder the second; a third cylinder gets no reading. If
        // the zero gas did not choose first, a weak gas could claim its stretch.
        for (int end : stretches)
            if (!taken.contains(end)
                && (p.found < 0 || std::abs(r[end].value - target) < std::abs(r[p.found].value - target)))
                p.found = end;
        // Without an adjustment there is no before and after, so one reading serves as both.
        p.left = p.found;
        if (p.found >= 0)
            taken << p.found;
        points << p;
    }
    // A point that found no stretch goes last, for the engineer to place.
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        // Points follow the curve. INT_MAX replaces a negative index, which would otherwise sort
        // to the front.
        return (a.found < 0 ? INT_MAX : a.found) < (b.found < 0 ? INT_MAX : b.found);
    });
    return points;
}

// Stops at the first obstacle, puts the reason in *refusal and leaves *protocol untouched, since
// the result is built aside and assigned only at the end. The number and madeAt are not set here.
bool makeProtocol(const Visit& visit, const QList<Point>& points, const ProtocolInput& input,
                  Protocol* protocol, QString* refusal)
{
    const auto refuse = [&](const QString& why) {
        *refusal = why;
        return false;
    };
    if (visit.readings.isEmpty())
        return refuse(RecordsText::tr("В выбранном промежутке нет показаний прибора %1").arg(visit.serial));
    // The range goes into the cylinder check, the errors and the response time below, so none of
    // them runs with zero or a negative value.
    if (visit.range <= 0)
        return refuse(RecordsText::tr("Диапазон прибора %1 не записан в журнале").arg(visit.serial));
    if (points.isEmpty())
        return refuse(RecordsText::tr("В выбранном промежутке нет ни одной точки"));
    Protocol p;
    p.date = input.date;
    p.serial = visit.serial;
    p.model = visit.model;
    p.modification = visit.modification;
    p.port = visit.port;
    p.address = visit.address;
    p.programVersion = input.programVersion;
    p.range = visit.range;
    p.from = visit.from;
    p.to = visit.to;
    p.conditions = input.conditions;
    p.intervalMonths = input.intervalMonths;
    p.curve = visit.readings;
    // Reading the first element relies on the refusal of an empty visit above.
    double highest = visit.readings.first().value;
    for (const Reading& r : visit.readings)
        highest = std::max(highest, r.value);
    QList<std::optional<bool>> leftWithin;
    for (int i = 0; i < points.size(); ++i) {
        const Point& point = points[i];
        const QString which = (point.type == PointType::Zero   ? RecordsText::tr("Точка %1 (ноль)")
                               : point.type == PointType::Span ? RecordsText::tr("Точка %1 (концентрация)")
                                                               : RecordsText::tr("Точка %1 (проверка)"))
                                  .arg(i + 1);
        if (point.passport.isEmpty())
            return refuse(RecordsText::tr("%1: не выбран баллон").arg(which));
        const Cylinder* c = findCylinder(input.cylinders, point.passport);
        if (!c)
            return refuse(RecordsText::tr("%1: баллона %2 нет в реестре").arg(which, point.passport));
        // The cylinder is judged by the protocol's date, not by the current day, and has to suit
        // the type of the point and the detector's range.
        const QString why = cylinderRefusal(c->passport, {c->concentration, c->expires, c->zero, c->retired},
                                            input.date, point.type == PointType::Span, visit.range);
        if (!why.isEmpty())
            return refuse(QStringLiteral("%1: %2").arg(which, why));
        const int count = visit.readings.size();
        // Indices may be negative or chosen by hand, so both are checked before they reach the
        // readings: with 150 readings, 0 to 149 pass. A check has its own wording because nothing
        // was adjusted.
        if (point.type == PointType::Check && (point.found < 0 || point.found >= count))
            return refuse(RecordsText::tr("%1: показание не установилось, выберите его на кривой").arg(which));
        if (point.found < 0 || point.found >= count)
            return refuse(RecordsText::tr("%1: показание до регулировки не установилось, выберите его на кривой").arg(which));
        if (point.left < 0 || point.left >= count)
            return refuse(RecordsText::tr("%1: показание после регулировки не установилось, выберите его на кривой").arg(which));
        PointResult r;
        r.type = point.type;
        r.passport = c->passport;
        r.certified = c->concentration;
        r.asFound = visit.readings[point.found].value;
        r.asLeft = visit.readings[point.left].value;
        r.foundAt = visit.readings[point.found].time;
        r.leftAt = visit.readings[point.left].time;
        r.foundByHand = point.foundByHand;
        r.leftByHand = point.leftByHand;
        r.foundErrors = errorsOf(*r.asFound, r.certified, visit.model, visit.range);
        r.leftErrors = errorsOf(*r.asLeft, r.certified, visit.model, visit.range);
        // The limit is looked up by model and certified concentration. Without one, both
        // judgements stay empty, which is not the same as a failure.
        r.limit = findLimit(input.limits, visit.model, r.certified);
        if (r.limit) {
            r.foundWithin = withinLimit(*r.foundErrors, *r.limit);
            r.leftWithin = withinLimit(*r.leftErrors, *r.limit);
        }
        // The response time is taken for gas points only, from the as-found reading.
        if (point.type != PointType::Zero)
            r.t90 = responseTime(visit.readings, point.found, visit.range);
        leftWithin << r.leftWithin;
        // Only the as-found side sets this flag, while the verdict is drawn from the as-left side.
        // A point found outside its limit and left within it sets the flag and still adds true to
        // leftWithin. An empty judgement does not set it.
        if (r.foundWithin && !*r.foundWithin)
            p.asFoundFailed = true;
        // Two points on the same gas list the cylinder once. It is stored as a copy, so the
        // protocol keeps its state at this moment even if the register changes later.
        if (!std::any_of(p.cylinders.begin(), p.cylinders.end(),
                         [&](const Cylinder& used) { return used.passport == c->passport; }))
            p.cylinders << *c;
        p.points << r;
    }
    // A threshold counts as crossed when the highest reading of the whole visit reached it,
    // equality included: with a peak of 1.2, a threshold of 1.0 is crossed and one of 2.0 is not.
    // The observed text starts as not checked for each.
    for (const Visit::Threshold& t : visit.thresholds)
        p.thresholds << ThresholdResult{t.name, t.value, highest >= t.value, notCheckedText};
    p.verdict = verdictOf(leftWithin);
    p.nextDue = nextDue(p.date, p.intervalMonths);
    *protocol = p;
    return true;
}

// Writes cylinders, points, judgements and curve in full, so fromJson restores a protocol without
// the register or a new calculation. Numbers that are missing at the top level go as null; errors,
// limit and t90 of a point are left out instead, and fromJson reads both forms as empty.
QJsonObject Protocol::toJson() const
{
    QJsonArray cyl, pts, thr, crv;
    for (const Cylinder& c : cylinders)
        cyl << c.toJson();
    for (const PointResult& r : points) {
        QJsonObject o{
            {"type", pointTypeName(r.type)},
            {"passport", r.passport},
            {"certified", r.certified},
            {"asFound", optionalNumber(r.asFound)},
            {"asLeft", optionalNumber(r.asLeft)},
            {"foundAt", isoTime(r.foundAt)},
            {"leftAt", isoTime(r.leftAt)},
            {"foundByHand", r.foundByHand},
            {"leftByHand", r.leftByHand},
            {"foundWithin", withinJson(r.foundWithin)},
            {"leftWithin", withinJson(r.leftWithin)},
        };
        if (r.foundErrors)
            o["foundErrors"] = errorsJson(*r.foundErrors);
        if (r.leftErrors)
            o["leftErrors"] = errorsJson(*r.leftErrors);
        // The limit's model is not written; fromJson fills it in from the protocol.
        if (r.limit)
            o["limit"] = QJsonObject{{"from", r.limit->from},
                                     {"to", r.limit->to},
                                     {"kind", limitKindName(r.limit->kind)},
                                     {"value", r.limit->value}};
        if (r.t90)
            o["t90"] = *r.t90;
        pts << o;
    }
    for (const ThresholdResult& t : thresholds)
        thr << QJsonObject{{"name", t.name}, {"value", t.value}, {"crossed", t.crossed}, {"observed", t.observed}};
    // Each reading is a bare pair, milliseconds since the epoch and then the value. The position
    // alone tells them apart, so the order must match fromJson.
    for (const Reading& r : curve)
        crv << QJsonArray{r.time.toMSecsSinceEpoch(), r.value};
    return QJsonObject{
        {"number", number},
        {"date", date.toString(Qt::ISODate)},
        {"madeAt", isoTime(madeAt)},
        {"serial", serial},
        {"model", model},
        {"modification", modification},
        {"port", port},
        {"address", address},
        {"programVersion", programVersion},
        {"range", range},
        {"from", isoTime(from)},
        {"to", isoTime(to)},
        {"cylinders", cyl},
        {"points", pts},
        {"thresholds", thr},
        {"temperature", optionalNumber(conditions.temperature)},
        {"pressure", optionalNumber(conditions.pressure)},
        {"humidity", optionalNumber(conditions.humidity)},
        {"technician", conditions.technician},
        {"organisation", conditions.organisation},
        {"registerEntry", conditions.registerEntry},
        {"note", conditions.note},
        {"replaces", conditions.replaces},
        {"verdict", verdict == Verdict::Fit ? "fit" : verdict == Verdict::Unfit ? "unfit" : "none"},
        {"asFoundFailed", asFoundFailed},
        {"intervalMonths", intervalMonths},
        {"nextDue", nextDue.toString(Qt::ISODate)},
        {"curve", crv},
    };
}

// Needs a serial key and an array of points; otherwise it returns false and leaves *protocol as it
// was. Other absent keys fall back to empty texts, zeros, invalid dates or empty optionals, and
// the interval to 12 months. Errors, judgements and the verdict are taken as stored, not computed
// again, so later changes to limits do not alter an old protocol.
bool Protocol::fromJson(const QJsonObject& o, Protocol* protocol)
{
    if (!o.contains("serial") || !o["points"].isArray())
        return false;
    Protocol p;
    p.number = o["number"].toString();
    p.date = QDate::fromString(o["date"].toString(), Qt::ISODate);
    p.madeAt = timeFrom(o["madeAt"]);
    p.serial = o["serial"].toString();
    p.model = o["model"].toString();
    p.modification = o["modification"].toString();
    p.port = o["port"].toString();
    p.address = o["address"].toInt();
    p.programVersion = o["programVersion"].toString();
    p.range = o["range"].toDouble();
    p.from = timeFrom(o["from"]);
    p.to = timeFrom(o["to"]);
    for (const QJsonValue& c : o["cylinders"].toArray())
        p.cylinders << Cylinder::fromJson(c.toObject());
    for (const QJsonValue& v : o["points"].toArray()) {
        const QJsonObject x = v.toObject();
        PointResult r;
        const QString type = x["type"].toString();
        r.type = type == QLatin1String("zero") ? PointType::Zero
                 : type == QLatin1String("span") ? PointType::Span
                                                 : PointType::Check;
        r.passport = x["passport"].toString();
        r.certified = x["certified"].toDouble();
        r.asFound = optionalFrom(x["asFound"]);
        r.asLeft = optionalFrom(x["asLeft"]);
        r.foundAt = timeFrom(x["foundAt"]);
        r.leftAt = timeFrom(x["leftAt"]);
        r.foundByHand = x["foundByHand"].toBool();
        r.leftByHand = x["leftByHand"].toBool();
        r.foundWithin = withinFrom(x["foundWithin"]);
        r.leftWithin = withinFrom(x["leftWithin"]);
        if (x["foundErrors"].isObject())
            r.foundErrors = errorsFrom(x["foundErrors"].toObject());
        if (x["leftErrors"].isObject())
            r.leftErrors = errorsFrom(x["leftErrors"].toObject());
        if (x["limit"].isObject()) {
            const QJsonObject l = x["limit"].toObject();
            Limit limit;
            // Relies on the protocol's model having been read above, before the points.
            limit.model = p.model;
            limit.from = l["from"].toDouble();
            limit.to = l["to"].toDouble();
            limitKindFromName(l["kind"].toString(), &limit.kind);
            limit.value = l["value"].toDouble();
            r.limit = limit;
        }
        // An absent response time stays empty and does not turn into 0.
        if (x["t90"].isDouble())
            r.t90 = x["t90"].toInt();
        p.points << r;
    }
    for (const QJsonValue& v : o["thresholds"].toArray()) {
        const QJsonObject t = v.toObject();
        p.thresholds << ThresholdResult{t["name"].toString(), t["value"].toDouble(), t["crossed"].toBool(),
                                        t["observed"].toString()};
    }
    p.conditions.temperature = optionalFrom(o["temperature"]);
    p.conditions.pressure = optionalFrom(o["pressure"]);
    p.conditions.humidity = optionalFrom(o["humidity"]);
    p.conditions.technician = o["technician"].toString();
    p.conditions.organisation = o["organisation"].toString();
    p.conditions.registerEntry = o["registerEntry"].toString();
    p.conditions.note = o["note"].toString();
    p.conditions.replaces = o["replaces"].toString();
    const QString verdict = o["verdict"].toString();
    // An unknown or absent word reads as no verdict, never as fit.
    p.verdict = verdict == QLatin1String("fit")     ? Verdict::Fit
                : verdict == QLatin1String("unfit") ? Verdict::Unfit
                                                    : Verdict::None;
    p.asFoundFailed = o["asFoundFailed"].toBool();
    p.intervalMonths = o["intervalMonths"].toInt(12);
    p.nextDue = QDate::fromString(o["nextDue"].toString(), Qt::ISODate);
    for (const QJsonValue& v : o["curve"].toArray()) {
        const QJsonArray pair = v.toArray();
        // JSON numbers are doubles. Milliseconds of present-day dates, about 1.7e12, lie far below
        // 2^53 and stay exact, whereas toInt could not hold them.
        p.curve << Reading{QDateTime::fromMSecsSinceEpoch(qint64(pair[0].toDouble()), Qt::UTC), pair[1].toDouble()};
    }
    *protocol = p;
    return true;
}

} // namespace records

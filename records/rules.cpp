/*
 * Turns live readings, limits and dates into the conclusions of a protocol, with no state kept
 * between calls. Settling is judged by one pair of helpers, which cuts a time window back from a
 * reading and measures its spread; the searches and the response time build on it. A settled value
 * then goes through errorsOf, is compared by withinLimit with the row from findLimit, and the
 * answers are gathered by verdictOf. An empty optional means "cannot be told" and is carried along
 * that path instead of counting as a pass or a failure. Readings must be ordered oldest first.
 */
#include "rules.h"

#include "recordstext.h"

#include <algorithm>
#include <cmath>

namespace records {

namespace {

// Comparisons of a computed error with a typed limit: a reading shown with
// two decimals against a limit of two decimals is within when equal.
constexpr double slack = 1e-9;

// The first reading of the window that ends at readings[end].
int windowStart(const QList<Reading>& readings, int end)
{
    // The edge is inclusive: with a reading every 2 s a full window holds 11 readings, from 0 to
    // 20 s. At the start of the list or after a gap it holds fewer.
    const QDateTime from = readings[end].time.addSecs(-settleSeconds);
    int start = end;
    while (start > 0 && readings[start - 1].time >= from)
        --start;
    return start;
}

bool settledWindow(const QList<Reading>& readings, int start, int end, double range)
{
    // A short window may still pass once it has settleCount readings, so a list that has just
    // begun can settle after six of them, about 10 s at the 2 s pace.
    if (end - start + 1 < settleCount)
        return false;
    double low = readings[start].value, high = low;
    for (int i = start + 1; i <= end; ++i) {
        low = std::min(low, readings[i].value);
        high = std::max(high, readings[i].value);
    }
    // The spread is highest minus lowest, so a slow drift counts as much as noise. For a range of
    // 5 %vol it may reach 0.05. With a range of 0 only practically equal readings pass.
    return high - low <= settleShare * range + slack;
}

} // namespace

bool settledAt(const QList<Reading>& readings, int end, double range)
{
    if (end < 0 || end >= readings.size())
        return false;
    return settledWindow(readings, windowStart(readings, end), end, range);
}

// Scans backwards, so the first hit is the latest. Limits outside the list are clamped, and an
// empty span gives -1.
int lastSettled(const QList<Reading>& readings, int from, int to, double range)
{
    from = std::max(from, 0);
    to = std::min(to, int(readings.size()));
    for (int end = to - 1; end >= from; --end) {
        const int start = windowStart(readings, end);
        // The window must not reach back past `from`, or readings from before that point would
        // help to settle what came after it.
        if (start >= from && settledWindow(readings, start, end, range))
            return end;
    }
    return -1;
}

// With continuous readings every 2 s and `from` = 10, the earliest possible answer is 20: only
// there does the 20 s window begin at index 10. Ends 10 to 19 are passed over however flat the
// curve is.
int firstSettled(const QList<Reading>& readings, int from, int to, double range)
{
    from = std::max(from, 0);
    to = std::min(to, int(readings.size()));
    for (int end = from; end < to; ++end) {
        const int start = windowStart(readings, end);
        if (start >= from && settledWindow(readings, start, end, range))
            return end;
    }
    return -1;
}

// A binary search, so it relies on the readings being in time order.
int indexAt(const QList<Reading>& readings, const QDateTime& time)
{
    const auto at = std::lower_bound(readings.begin(), readings.end(), time,
                                     [](const Reading& r, const QDateTime& t) { return r.time < t; });
    return int(at - readings.begin());
}

// For model 760, range 5, reading 2.6 and certified 2.5 the errors are 0.1 %vol, 2 %НКПР and 4 %.
// An error that would need a division by zero is left empty.
Errors errorsOf(double reading, double certified, const QString& model, double range)
{
    Errors e;
    e.absoluteVol = reading - certified;
    if (model == QLatin1String("760") && range > 0)
        e.absoluteLel = e.absoluteVol * 100.0 / range;
    if (certified > 0)
        e.relative = e.absoluteVol / certified * 100.0;
    return e;
}

QString limitKindName(LimitKind kind)
{
    switch (kind) {
    case LimitKind::AbsoluteVol: return QStringLiteral("vol");
    case LimitKind::AbsoluteLel: return QStringLiteral("lel");
    case LimitKind::Relative: return QStringLiteral("relative");
    }
    return QString();
}

// Goes through limitKindName, so the two directions cannot drift apart; a new kind must also be
// added to this list. On an unknown name *kind is left untouched.
bool limitKindFromName(const QString& name, LimitKind* kind)
{
    for (LimitKind k : {LimitKind::AbsoluteVol, LimitKind::AbsoluteLel, LimitKind::Relative}) {
        if (limitKindName(k) == name) {
            *kind = k;
            return true;
        }
    }
    return false;
}

QString describeLimit(const Limit& limit)
{
    const QString unit = limit.kind == LimitKind::AbsoluteVol   ? QStringLiteral("%об.")
                         : limit.kind == LimitKind::AbsoluteLel ? QStringLiteral("%НКПР")
                                                                : QStringLiteral("%");
    return QStringLiteral("±%1 %2").arg(number(limit.value), unit);
}

std::optional<Limit> findLimit(const QList<Limit>& table, const QString& model, double certified)
{
    std::optional<Limit> best;
    for (const Limit& l : table) {
        if (l.model != model || certified < l.from - slack || certified > l.to + slack)
            continue;
        // Strictly narrower, so of two equally wide rows the earlier in the table stays. At a
        // certified 2, rows 0–2 and 2–5 both match and 0–2 is taken.
        if (!best || l.to - l.from < best->to - best->from)
            best = l;
    }
    return best;
}

std::optional<bool> withinLimit(const Errors& errors, const Limit& limit)
{
    switch (limit.kind) {
    case LimitKind::AbsoluteVol:
        return std::abs(errors.absoluteVol) <= limit.value + slack;
    case LimitKind::AbsoluteLel:
        if (!errors.absoluteLel)
            return std::nullopt;
        return std::abs(*errors.absoluteLel) <= limit.value + slack;
    case LimitKind::Relative:
        if (!errors.relative)
            return std::nullopt;
        return std::abs(*errors.relative) <= limit.value + slack;
    }
    return std::nullopt;
}

// One failure outranks any number of unknowns: within, unknown, outside gives Unfit, while within,
// unknown gives None. No points at all give None too, not Fit.
Verdict verdictOf(const QList<std::optional<bool>>& asLeftWithin)
{
    if (asLeftWithin.isEmpty())
        return Verdict::None;
    bool unknown = false;
    for (const auto& w : asLeftWithin) {
        if (w && !*w)
            return Verdict::Unfit;
        if (!w)
            unknown = true;
    }
    return unknown ? Verdict::None : Verdict::Fit;
}

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Fit: return QString::fromUtf8(fitText);
    case Verdict::Unfit: return QString::fromUtf8(unfitText);
    case Verdict::None: return QString::fromUtf8(noVerdictText);
    }
    return QString();
}

std::optional<int> responseTime(const QList<Reading>& readings, int settled, double range)
{
    // The caller must pass the index of a settled reading; only its bounds are checked here.
    if (settled < 0 || settled >= readings.size() || range <= 0)
        return std::nullopt;
    const double band = settleShare * range;
    const double top = readings[settled].value;
    const int start = windowStart(readings, settled);
    // The level the curve held before: the last settled reading before this
    // window clearly below it.
    int before = -1;
    // Searches back from before the final window for a settled level more than 5 % of the range
    // below the top. The margin keeps a small wobble of the plateau from being taken for the start
    // of a rise.
    for (int end = start - 1; end >= 0; --end) {
        if (readings[end].value < top - 5 * band && settledAt(readings, end, range)) {
            before = end;
            break;
        }
    }
    if (before < 0)
        return std::nullopt;
    // The clock starts at the last reading in an unbroken run within one band of the base, not at
    // `before`, so time spent waiting on the old level is not counted.
    const double base = readings[before].value;
    int last = before;
    for (int i = before; i <= start; ++i) {
        if (std::abs(readings[i].value - base) <= band)
            last = i;
        else
            break;
    }
    // With range 5, base 0 and top 2.5 the mark is 2.25. If the curve was last at the base at
    // 10:00:00 and first reads 2.3 at 10:00:14, the answer is 14.
    for (int i = last + 1; i <= settled; ++i) {
        if (readings[i].value - base >= 0.9 * (top - base) - slack)
            return int(readings[last].time.secsTo(readings[i].time));
    }
    return std::nullopt;
}

// Where the target month is shorter, addMonths gives its last day: 31 January plus one month is
// the end of February.
QDate nextDue(const QDate& protocolDate, int intervalMonths)
{
    return protocolDate.addMonths(intervalMonths);
}

// Overdue has to be tested before the day count, which turns negative after the due date and would
// pass as due soon. The due day itself is still DueSoon.
Status statusOf(const std::optional<QDate>& due, const QDate& today, int soonDays)
{
    if (!due || !due->isValid())
        return Status::NoProtocol;
    if (today > *due)
        return Status::Overdue;
    if (today.daysTo(*due) <= soonDays)
        return Status::DueSoon;
    return Status::Ok;
}

QString statusText(Status status)
{
    switch (status) {
    case Status::Ok: return QStringLiteral("в норме");
    case Status::DueSoon: return QStringLiteral("срок через ≤ 30 дней");
    case Status::Overdue: return QStringLiteral("просрочен");
    case Status::NoProtocol: return QStringLiteral("нет протокола");
    }
    return QString();
}

QString statusName(Status status)
{
    switch (status) {
    case Status::Ok: return QStringLiteral("ok");
    case Status::DueSoon: return QStringLiteral("due-soon");
    case Status::Overdue: return QStringLiteral("overdue");
    case Status::NoProtocol: return QStringLiteral("no-protocol");
    }
    return QString();
}

// Reports the first reason that applies. A cylinder may be used on its expiry day, and one without
// a valid expiry date is not refused for age. With a range of 0 the concentration is not compared.
QString cylinderRefusal(const QString& passport, const CylinderUse& c, const QDate& protocolDate,
                        bool spanPoint, double range)
{
    if (c.retired)
        return RecordsText::tr("Баллон %1 списан").arg(passport);
    if (c.expires.isValid() && c.expires < protocolDate)
        return RecordsText::tr("Срок годности баллона %1 истёк %2")
            .arg(passport, c.expires.toString(QStringLiteral("dd.MM.yyyy")));
    if (spanPoint && range > 0 && c.concentration > range + slack)
        return RecordsText::tr("Концентрация баллона %1 (%2 %об.) выше диапазона прибора (%3 %об.)")
            .arg(passport, number(c.concentration), number(range));
    return QString();
}

// Two separators are refused, so "1,234.5" gives nothing, but a single comma is a decimal one:
// "1,234" is 1.234.
std::optional<double> typedNumber(const QString& text)
{
    QString t = text.trimmed();
    if (t.count(QLatin1Char('.')) + t.count(QLatin1Char(',')) > 1)
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString number(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Zeros are cut only behind a decimal point; otherwise 100 with no decimals would become 1. So
    // 2.5 goes from "2.500" to "2,5", and 3 from "3.000" to "3".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative such as -0.0004 rounds to "-0.000" and is trimmed to "-0", so this test has
    // to follow the trimming.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

} // namespace records

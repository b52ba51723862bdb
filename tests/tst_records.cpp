// The rules of a visit's paperwork: settling, errors against limits,
// verdicts, response time, due dates and statuses, cylinders refused, and
// the points proposed from what a gas-calibration window records.
#include "fleet.h"
#include "protocol.h"
#include "rules.h"

#include <QtTest>

using namespace records;

namespace {

// A fixed UTC start keeps the events, expected dates and second offsets the same in whatever time
// zone the tests run. The protocol dates below are this same day, 2 March 2026.
const QDateTime t0(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Readings every 2 s from t0, one value each.
QList<Reading> curve(const QList<double>& values)
{
    // Reading i lies at 2·i seconds, so the index and the time convert directly: reading 11 is at
    // 22 s. The expected seconds in the response-time rows rest on this spacing.
    QList<Reading> r;
    for (int i = 0; i < values.size(); ++i)
        r << Reading{t0.addSecs(2 * i), values[i]};
    return r;
}

// `count` readings span 2·(count − 1) seconds, so 11 of them cover exactly 20 s and 6 cover 10 s.
QList<double> flat(double value, int count)
{
    // The parentheses pick the size-and-value constructor; braces would ask for a list of two
    // elements.
    return QList<double>(count, value);
}

// Builds the part shared by the recorded events; the caller adds the field, value, number or
// outcome. Passing another serial gives an event of a different detector on the same line and
// address, which is how the filter by serial is tested.
journal::Event recordedAt(journal::Kind kind, int second, const QString& serial = QStringLiteral("LV1001"))
{
    journal::Event e;
    e.kind = kind;
    e.time = t0.addSecs(second);
    e.context.serial = serial;
    e.context.model = QStringLiteral("740");
    e.context.port = QStringLiteral("/dev/ttyUSB0");
    e.context.address = 7;
    // The id follows the second, so readings get 1, 3, 5 and so on. Another event at the same
    // second would get the same id unless the caller shifts it.
    e.id = second + 1;
    return e;
}

// What the gas-calibration window and the panel record: the range read, a
// reading every 2 s from `values`, and commands at the given seconds.
QList<journal::Event> recordedVisit(const QList<double>& values, const QList<QPair<int, QString>>& commands,
                                    const QString& range = QStringLiteral("5,00"))
{
    // The list is not in time order: commands are appended after the last reading although they
    // happened between readings. Code that consumes it has to go by the events' times, not their
    // positions.
    QList<journal::Event> events;
    journal::Event read = recordedAt(journal::Kind::ConfigRead, -10);
    read.field = QStringLiteral("Верхний предел диапазона");
    // The value is text as the journal holds it, with a decimal comma; "5,00" has to come out of
    // visitFrom as 5.0.
    read.value = range;
    events << read;
    journal::Event threshold = recordedAt(journal::Kind::ConfigRead, -9);
    threshold.field = QStringLiteral("Порог 1");
    threshold.value = QStringLiteral("1,5");
    events << threshold;
    for (int i = 0; i < values.size(); ++i) {
        journal::Event e = recordedAt(journal::Kind::LiveReading, 2 * i);
        e.number = values[i];
        e.hasNumber = true;
        events << e;
    }
    // An empty string stands for a zero command, other text for a span command at that
    // concentration. Each command yields two events, the sending and its outcome, which visitFrom
    // has to join into one command.
    for (const auto& [second, typed] : commands) {
        journal::Event sent = recordedAt(journal::Kind::GasCalibration, second);
        sent.field = typed.isEmpty() ? QStringLiteral("ноль") : QStringLiteral("концентрация");
        sent.value = typed;
        sent.outcome = QString::fromUtf8(journal::sentText);
        // Moves command ids clear of the readings. Without it a command at 28 s would get id 29,
        // which the reading at 28 s already has.
        sent.id += 100000;
        journal::Event done = sent;
        done.outcome = QStringLiteral("Готово");
        done.sentUid = QStringLiteral("sent");
        // The outcome comes one second after the sending, so a command at 29 s is finished at 30
        // s, the moment of the next reading.
        done.time = sent.time.addSecs(1);
        events << sent << done;
    }
    return events;
}

// The default expiry lies after the protocol date used in these tests, so a cylinder is refused
// for its age only where a test passes an earlier date.
Cylinder cylinder(const QString& passport, double concentration, bool zero = false,
                  const QDate& expires = QDate(2027, 1, 1))
{
    Cylinder c;
    c.passport = passport;
    c.component = zero ? QStringLiteral("азот") : QStringLiteral("метан");
    c.concentration = concentration;
    c.uncertainty = 0.02;
    c.expires = expires;
    c.zero = zero;
    return c;
}

} // namespace

// Qt Test runs each private slot here as a test, and a slot with the same name plus _data supplies
// its rows, one run per row. The column names and types there must match the QFETCH lines of the
// partner slot, or the run fails. The tests share no state beyond the constant start time and the
// helpers above, so their order does not matter.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void settling_data();
    void settling();
    void errorsAgainstTheLimitTable_data();
    void errorsAgainstTheLimitTable();
    void verdicts_data();
    void verdicts();
    void responseTime_data();
    void responseTime();
    void dueDatesAndStatuses_data();
    void dueDatesAndStatuses();
    void cylindersRefused_data();
    void cylindersRefused();
    void calibrationVisitProposesFoundAndLeft();
    void checkVisitWithoutAdjustment();
    void refusals_data();
    void refusals();
    void protocolSurvivesItsRow();
    void fleetFilter_data();
    void fleetFilter();
    void fleetCsvQuotesAndGuards();
};

// The rows fix three rules: the spread within the window may reach 1 % of the range, the window
// looks back 20 s from the judged reading, and at least six readings are needed.
void TestRecords::settling_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("range");
    QTest::addColumn<bool>("settled");
    // 1 % of a 5 %vol range is 0.05 %vol.
    QTest::newRow("flat over 20 s") << flat(2.0, 11) << 5.0 << true;
    // The spread is 2.05 − 2.0 = 0.05, exactly the tolerance, and still counts as settled.
    QTest::newRow("within 1 % of the range") << QList<double>{2.0, 2.02, 2.05, 2.01, 2.03, 2.0, 2.04} << 5.0 << true;
    QTest::newRow("a step beyond 1 %") << QList<double>{2.0, 2.0, 2.0, 2.0, 2.0, 2.0, 2.06} << 5.0 << false;
    // Twelve readings end at 22 s, so the window begins at 2 s and the 1.0 at 0 s falls out of it.
    QTest::newRow("an old step outside the 20 s") << (QList<double>{1.0} + flat(2.0, 11)) << 5.0 << true;
    // One reading fewer ends at 20 s; the window then reaches back to 0 s inclusive and takes in
    // the 1.0.
    QTest::newRow("a step inside the 20 s") << (QList<double>{1.0} + flat(2.0, 10)) << 5.0 << false;
    QTest::newRow("five readings are too few") << flat(2.0, 5) << 5.0 << false;
    // Six readings cover just 10 s, so a full 20 s of history is not required.
    QTest::newRow("six are enough") << flat(2.0, 6) << 5.0 << true;
    // The tolerance here is 1 % of 100, that is 1.0, equal to the spread. On a range of 5 the same
    // curve would not settle.
    QTest::newRow("a wider range settles more") << QList<double>{40, 41, 40, 41, 40, 41} << 100.0 << true;
}

void TestRecords::settling()
{
    QFETCH(QList<double>, values);
    QFETCH(double, range);
    QFETCH(bool, settled);
    const QList<Reading> r = curve(values);
    QCOMPARE(settledAt(r, int(r.size()) - 1, range), settled);
    // Searching the whole curve must land on the last reading exactly when that reading is
    // settled. In the row with a step to 2.06 the last reading fails, though reading 5 before it,
    // with six equal values, would pass.
    QCOMPARE(lastSettled(r, 0, int(r.size()), range) == int(r.size()) - 1, settled);
}

// Each row gives the three forms of one error and the limit that applies. The %НКПР form exists
// for the 760 alone, as a share of its 4.4 range: 0.1 / 4.4 is 2.27 %. The relative form divides
// by the certified value, so it is absent at zero gas.
void TestRecords::errorsAgainstTheLimitTable_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("reading");
    QTest::addColumn<double>("certified");
    QTest::addColumn<double>("absolute");
    QTest::addColumn<double>("lel");        // -1: none
    // Relative errors can be negative, such as −12.5, so −1 could not mark a missing one here.
    QTest::addColumn<double>("relative");   // -1e9: none
    QTest::addColumn<QString>("limit");     // as printed, "" when none
    QTest::addColumn<int>("within");        // 1, 0, -1 no answer

    // The table: 740 absolute %vol up to 2.5 and relative above it; 760
    // absolute %НКПР; a narrow sub-range of 740 near zero.
    QTest::newRow("740 absolute %vol within") << "740" << 5.0 << 2.1 << 2.0 << 0.1 << -1.0 << 5.0 << "±0,2 %об." << 1;
    QTest::newRow("740 absolute %vol outside") << "740" << 5.0 << 2.3 << 2.0 << 0.3 << -1.0 << 15.0 << "±0,2 %об." << 0;
    // The sign is dropped before the comparison, and an error equal to the limit is still within
    // it.
    QTest::newRow("740 at the limit's edge") << "740" << 5.0 << 1.8 << 2.0 << -0.2 << -1.0 << -10.0 << "±0,2 %об." << 1;
    // At 0.0 both the 0–2.5 and the 0–0.5 rows apply. The narrower one decides: 0.08 exceeds its
    // 0.05, though it would pass the wider row's 0.2.
    QTest::newRow("740 narrow sub-range wins") << "740" << 5.0 << 0.08 << 0.0 << 0.08 << -1.0 << -1e9 << "±0,05 %об." << 0;
    QTest::newRow("740 relative within") << "740" << 5.0 << 4.2 << 4.0 << 0.2 << -1.0 << 5.0 << "±10 %" << 1;
    QTest::newRow("740 relative outside") << "740" << 5.0 << 3.5 << 4.0 << -0.5 << -1.0 << -12.5 << "±10 %" << 0;
    QTest::newRow("760 %НКПР within") << "760" << 4.4 << 2.3 << 2.2 << 0.1 << 2.272727 << 4.545454 << "±5 %НКПР" << 1;
    QTest::newRow("760 %НКПР outside") << "760" << 4.4 << 2.5 << 2.2 << 0.3 << 6.818181 << 13.636363 << "±5 %НКПР" << 0;
    // The certified 4.4 lies above the 760's only row, which ends at 3.0. A zero error then still
    // gives no answer rather than a pass.
    QTest::newRow("limit missing") << "760" << 4.4 << 4.4 << 4.4 << 0.0 << 0.0 << 0.0 << "" << -1;
    QTest::newRow("model without a table") << "750" << 5.0 << 1.0 << 1.0 << 0.0 << -1.0 << 0.0 << "" << -1;
}

void TestRecords::errorsAgainstTheLimitTable()
{
    QFETCH(QString, model);
    QFETCH(double, range);
    QFETCH(double, reading);
    QFETCH(double, certified);
    QFETCH(double, absolute);
    QFETCH(double, lel);
    QFETCH(double, relative);
    QFETCH(QString, limit);
    QFETCH(int, within);
    // The wide 740 row stands before the narrow one, so a lookup that took the first match would
    // fail the narrow sub-range case.
    const QList<Limit> table{
        {"740", 0.0, 2.5, LimitKind::AbsoluteVol, 0.2},
        {"740", 0.0, 0.5, LimitKind::AbsoluteVol, 0.05},
        {"740", 2.5, 5.0, LimitKind::Relative, 10},
        {"760", 0.0, 3.0, LimitKind::AbsoluteLel, 5},
    };
    const Errors e = errorsOf(reading, certified, model, range);
    QVERIFY(qAbs(e.absoluteVol - absolute) < 1e-9);
    // A row that expects a %НКПР error must give a non-negative one, since a value below zero is
    // read as none.
    QCOMPARE(e.absoluteLel.has_value(), lel >= 0);
    // The tolerance is looser here because the expected percentages are written to six decimals;
    // 2.272727 differs from 0.1 / 4.4 · 100 by about 3e-7.
    if (e.absoluteLel)
        QVERIFY2(qAbs(*e.absoluteLel - lel) < 1e-5, qPrintable(QString::number(*e.absoluteLel)));
    QCOMPARE(e.relative.has_value(), relative > -1e9);
    if (e.relative)
        QVERIFY2(qAbs(*e.relative - relative) < 1e-5, qPrintable(QString::number(*e.relative)));
    // The limit is looked up by the certified concentration, not by what the detector showed, so a
    // badly wrong reading cannot choose its own limit.
    const std::optional<Limit> found = findLimit(table, model, certified);
    QCOMPARE(found ? describeLimit(*found) : QString(), limit);
    // No limit stays an empty answer, apart from false, because the verdict treats the two
    // differently.
    const std::optional<bool> w = found ? withinLimit(e, *found) : std::nullopt;
    QCOMPARE(w ? int(*w) : -1, within);
}

// The order of precedence: a point outside its limit makes the device unfit whatever the others
// say; failing that, a missing limit or an empty list gives no verdict. Fit needs at least one
// point and all of them within.
void TestRecords::verdicts_data()
{
    QTest::addColumn<QList<int>>("within");   // per point: 1, 0, -1 no limit
    QTest::addColumn<QString>("verdict");
    QTest::newRow("every point within") << QList<int>{1, 1} << QString::fromUtf8(fitText);
    QTest::newRow("one point outside") << QList<int>{1, 0} << QString::fromUtf8(unfitText);
    QTest::newRow("outside beats a missing limit") << QList<int>{-1, 0} << QString::fromUtf8(unfitText);
    QTest::newRow("a missing limit") << QList<int>{1, -1} << QString::fromUtf8(noVerdictText);
    QTest::newRow("no points") << QList<int>{} << QString::fromUtf8(noVerdictText);
}

void TestRecords::verdicts()
{
    QFETCH(QList<int>, within);
    QFETCH(QString, verdict);
    QList<std::optional<bool>> w;
    for (int x : within)
        w << (x < 0 ? std::nullopt : std::optional<bool>(x == 1));
    QCOMPARE(verdictText(verdictOf(w)), verdict);
}

// The time runs from the last reading at the base level to the first one at 90 % of the new level.
// In the first row 1.85 at 26 s is the first to reach 1.8, and 26 − 20 = 6.
void TestRecords::responseTime_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("seconds");   // -1: none
    // Base 0 held, the rise begins after reading 11 (t = 20 s); 90 % of 2.0 is 1.8.
    QTest::newRow("rise over three readings") << (flat(0.0, 11) + QList<double>{0.9, 1.6, 1.85} + flat(2.0, 11)) << 6;
    QTest::newRow("a step") << (flat(0.0, 11) + flat(2.0, 11)) << 2;
    // 1.79 at 34 s is just short of 1.8 and 1.81 at 36 s reaches it, hence 36 − 20 = 16.
    QTest::newRow("slow rise") << (flat(0.0, 11) + QList<double>{0.3, 0.6, 0.9, 1.2, 1.5, 1.7, 1.79, 1.81} + flat(2.0, 11)) << 16;
    // The curve rises from its first reading, so there is no settled base to measure from and the
    // answer is empty.
    QTest::newRow("no level before") << (QList<double>{0.5, 1.0, 1.5} + flat(2.0, 11)) << -1;
    QTest::newRow("no rise") << flat(2.0, 22) << -1;
}

void TestRecords::responseTime()
{
    QFETCH(QList<double>, values);
    QFETCH(int, seconds);
    const QList<Reading> r = curve(values);
    // The namespace must be written out: inside this slot the bare name finds the slot itself, not
    // the function under test.
    const std::optional<int> t = records::responseTime(r, int(r.size()) - 1, 5.0);
    QCOMPARE(t ? *t : -1, seconds);
    // The result is a whole number of reading intervals, as crossings are not interpolated between
    // two readings.
    if (t)
        QCOMPARE(*t % readingIntervalSeconds, 0);
}

// Rows sit on both sides of each boundary. Thirty days left already counts as due soon, the due
// day itself is not yet overdue, and the day after it is.
void TestRecords::dueDatesAndStatuses_data()
{
    QTest::addColumn<QDate>("made");
    QTest::addColumn<int>("months");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QString>("status");
    QTest::newRow("a year ahead") << QDate(2026, 3, 2) << 12 << QDate(2026, 6, 1) << QDate(2027, 3, 2) << "в норме";
    QTest::newRow("31 days left") << QDate(2026, 3, 2) << 12 << QDate(2027, 1, 30) << QDate(2027, 3, 2) << "в норме";
    QTest::newRow("30 days left") << QDate(2026, 3, 2) << 12 << QDate(2027, 1, 31) << QDate(2027, 3, 2) << "срок через ≤ 30 дней";
    QTest::newRow("due today") << QDate(2026, 3, 2) << 12 << QDate(2027, 3, 2) << QDate(2027, 3, 2) << "срок через ≤ 30 дней";
    QTest::newRow("a day late") << QDate(2026, 3, 2) << 12 << QDate(2027, 3, 3) << QDate(2027, 3, 2) << "просрочен";
    // A month after 31 January does not exist as the 31st, so the due date falls back to 28
    // February, and 1 March is already late.
    QTest::newRow("month's end") << QDate(2026, 1, 31) << 1 << QDate(2026, 3, 1) << QDate(2026, 2, 28) << "просрочен";
    QTest::newRow("six months") << QDate(2026, 8, 31) << 6 << QDate(2026, 9, 1) << QDate(2027, 2, 28) << "в норме";
    QTest::newRow("never made") << QDate() << 12 << QDate(2026, 6, 1) << QDate() << "нет протокола";
}

void TestRecords::dueDatesAndStatuses()
{
    QFETCH(QDate, made);
    QFETCH(int, months);
    QFETCH(QDate, today);
    QFETCH(QDate, due);
    QFETCH(QString, status);
    std::optional<QDate> next;
    // Without a protocol date the due date stays empty, and statusOf has to answer that there is
    // no protocol. The `due` column is not compared in that row.
    if (made.isValid()) {
        next = nextDue(made, months);
        QCOMPARE(*next, due);
    }
    QCOMPARE(statusText(statusOf(next, today)), status);
}

// The expected text is the whole message, so its date format, decimal comma and wording are part
// of the rule; an empty string means the cylinder is accepted.
void TestRecords::cylindersRefused_data()
{
    QTest::addColumn<QDate>("expires");
    QTest::addColumn<double>("concentration");
    QTest::addColumn<bool>("span");
    QTest::addColumn<bool>("retired");
    QTest::addColumn<QString>("refusal");
    const QDate day(2026, 3, 2);
    QTest::newRow("good") << day.addDays(30) << 2.0 << true << false << "";
    // The expiry date is the last usable day, not the first refused one.
    QTest::newRow("expires on the day") << day << 2.0 << true << false << "";
    QTest::newRow("expired the day before")
        << day.addDays(-1) << 2.0 << true << false << "Срок годности баллона П-1 истёк 01.03.2026";
    QTest::newRow("above the range for a span")
        << day << 5.5 << true << false << "Концентрация баллона П-1 (5,5 %об.) выше диапазона прибора (5 %об.)";
    // Gas above the range is refused just for a span adjustment; the same 5.5 on a range of 5 is
    // accepted for a check.
    QTest::newRow("above the range for a check") << day << 5.5 << false << false << "";
    QTest::newRow("retired") << day << 2.0 << true << true << "Баллон П-1 списан";
}

void TestRecords::cylindersRefused()
{
    QFETCH(QDate, expires);
    QFETCH(double, concentration);
    QFETCH(bool, span);
    QFETCH(bool, retired);
    QFETCH(QString, refusal);
    QCOMPARE(cylinderRefusal(QStringLiteral("П-1"), {concentration, expires, false, retired}, QDate(2026, 3, 2),
                             span, 5.0),
             refusal);
}

// Follows a full visit from events to protocol. The zero command at 29 s falls between the
// readings of 28 and 30 s, and the span command at 83 s between those of 82 and 84 s, so found and
// left values lie on clearly separate sides.
void TestRecords::calibrationVisitProposesFoundAndLeft()
{
    // Zero gas: the detector shows 0.04 (drifted), zero at 29 s brings 0;
    // span gas 2.0 %vol: it shows 2.31, span at 83 s brings 2.0.
    const QList<double> values = flat(0.04, 15) + flat(0.0, 12) + QList<double>{0.8, 1.9, 2.25} + flat(2.31, 12)
                           + flat(2.0, 12);
    QList<journal::Event> events = recordedVisit(values, {{29, QString()}, {83, QStringLiteral("2,00")}});
    journal::Event other = recordedAt(journal::Kind::LiveReading, 40, QStringLiteral("LV2002"));
    other.number = 4.9;
    other.hasNumber = true;
    // Put first and timed at 40 s, the foreign reading would disturb both the count and the zero
    // plateau if it were not filtered by serial.
    events.prepend(other);   // another detector's reading is left out
    const Visit visit = visitFrom(events, QStringLiteral("LV1001"));
    QCOMPARE(visit.range, 5.0);
    // The four command events must come out as two commands.
    QCOMPARE(visit.commands.size(), 2);
    QCOMPARE(visit.readings.size(), values.size());

    // The register also holds a cylinder of 4.0 that was not used; the typed "2,00" has to match
    // M-2 by concentration, and the zero command the zero gas.
    const QList<Cylinder> register_{cylinder("Z-1", 0.0, true), cylinder("M-2", 2.0), cylinder("M-4", 4.0)};
    const QList<Point> points = proposePoints(visit, register_);
    QCOMPARE(points.size(), 2);
    QCOMPARE(points[0].type, PointType::Zero);
    QCOMPARE(points[0].passport, QStringLiteral("Z-1"));
    // `found` and `left` are indices into this visit's readings, so points make sense only
    // together with the visit they were proposed from.
    QCOMPARE(visit.readings[points[0].found].value, 0.04);
    QCOMPARE(visit.readings[points[0].left].value, 0.0);
    QCOMPARE(points[1].type, PointType::Span);
    QCOMPARE(points[1].passport, QStringLiteral("M-2"));
    QCOMPARE(visit.readings[points[1].found].value, 2.31);
    QCOMPARE(visit.readings[points[1].left].value, 2.0);
    QVERIFY(visit.readings[points[1].found].time < points[1].commandAt);
    QVERIFY(visit.readings[points[1].left].time > points[1].commandAt);

    ProtocolInput input;
    input.date = QDate(2026, 3, 2);
    input.cylinders = register_;
    input.limits = {{"740", 0.0, 5.0, LimitKind::AbsoluteVol, 0.2}};
    input.intervalMonths = 6;
    Protocol p;
    QString refusal;
    QVERIFY2(makeProtocol(visit, points, input, &p, &refusal), qPrintable(refusal));
    QCOMPARE(p.points.size(), 2);
    // 2.31 − 2.0 = 0.31 is over the 0.2 limit as found, while the value left after the span is
    // exact.
    QVERIFY(qAbs(p.points[1].foundErrors->absoluteVol - 0.31) < 1e-9);
    QCOMPARE(*p.points[1].foundWithin, false);
    QCOMPARE(*p.points[1].leftWithin, true);
    // The verdict rests on the values left after adjustment, so the device is fit; the failure as
    // found is kept in a flag of its own.
    QCOMPARE(p.verdict, Verdict::Fit);
    QVERIFY(p.asFoundFailed);
    QCOMPARE(p.nextDue, QDate(2026, 9, 2));
    // Only the two cylinders behind the points enter the protocol, not the whole register of
    // three.
    QCOMPARE(p.cylinders.size(), 2);
    QCOMPARE(p.thresholds.size(), 1);
    QVERIFY(p.thresholds[0].crossed);   // 2.31 crossed 1.5
    // The span point has a settled 0 before its rise and so a response time; the zero point has no
    // rise to measure.
    QVERIFY(p.points[1].t90.has_value());
    QVERIFY(!p.points[0].t90.has_value());
}

// Without commands the points come from the plateaus in the curve. The cylinders are passed as 4,
// 2 and 0, yet the points must come back as zero, 2 and 4, the order in which the levels appear.
void TestRecords::checkVisitWithoutAdjustment()
{
    // Zero, then 2.0 %vol gas shown as 2.05, then 4.0 %vol shown as 3.5.
    const QList<double> values = flat(0.0, 12) + flat(2.05, 12) + flat(3.5, 12);
    const Visit visit = visitFrom(recordedVisit(values, {}), QStringLiteral("LV1001"));
    const QList<Cylinder> used{cylinder("M-4", 4.0), cylinder("M-2", 2.0), cylinder("Z-1", 0.0, true)};
    const QList<Point> points = proposePoints(visit, used);
    QCOMPARE(points.size(), 3);
    QCOMPARE(points[0].passport, QStringLiteral("Z-1"));
    QCOMPARE(points[1].passport, QStringLiteral("M-2"));
    QCOMPARE(points[2].passport, QStringLiteral("M-4"));
    QCOMPARE(visit.readings[points[1].found].value, 2.05);
    QCOMPARE(visit.readings[points[2].found].value, 3.5);
    ProtocolInput input;
    input.date = QDate(2026, 3, 2);
    input.cylinders = used;
    input.limits = {{"740", 0.0, 5.0, LimitKind::AbsoluteVol, 0.2}};
    Protocol p;
    QString refusal;
    QVERIFY2(makeProtocol(visit, points, input, &p, &refusal), qPrintable(refusal));
    // `leftWithin` is filled although nothing was adjusted, so a plain check can get a verdict.
    // Here 3.5 against 4.0 is off by 0.5, over the 0.2 limit, and that one point makes the device
    // unfit.
    QCOMPARE(*p.points[2].leftWithin, false);
    QCOMPARE(verdictText(p.verdict), QString::fromUtf8(unfitText));
}

// Each row breaks one condition and keeps the rest valid, so the message shows which check
// refused. Points are numbered from 1 in it: the zero gas is point 1 and M-2 is point 2.
void TestRecords::refusals_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QDate>("expires");
    QTest::addColumn<QString>("refusal");
    const QList<double> good = flat(0.0, 12) + flat(2.0, 12);
    QTest::newRow("no readings") << QList<double>{} << "5" << QDate(2027, 1, 1)
                                 << "В выбранном промежутке нет показаний прибора LV1001";
    // Text that is not a number counts as a range that was not recorded.
    QTest::newRow("range never read") << good << "?" << QDate(2027, 1, 1)
                                      << "Диапазон прибора LV1001 не записан в журнале";
    QTest::newRow("expired cylinder") << good << "5" << QDate(2026, 3, 1)
                                      << "Точка 2 (проверка): Срок годности баллона M-2 истёк 01.03.2026";
    // Alternating 1 and 2 spreads by 1.0 against a tolerance of 0.05. The point is still proposed,
    // and it is makeProtocol that refuses it for want of a settled reading.
    QTest::newRow("never settles") << (flat(0.0, 12) + QList<double>{1, 2, 1, 2, 1, 2, 1, 2}) << "5"
                                   << QDate(2027, 1, 1)
                                   << "Точка 2 (проверка): показание не установилось, выберите его на кривой";
}

void TestRecords::refusals()
{
    QFETCH(QList<double>, values);
    QFETCH(QString, range);
    QFETCH(QDate, expires);
    QFETCH(QString, refusal);
    const Visit visit = visitFrom(recordedVisit(values, {}, range), QStringLiteral("LV1001"));
    const QList<Cylinder> used{cylinder("Z-1", 0.0, true), cylinder("M-2", 2.0, false, expires)};
    const QList<Point> points = proposePoints(visit, used);
    ProtocolInput input;
    input.date = QDate(2026, 3, 2);
    input.cylinders = used;
    Protocol p;
    QString why;
    QVERIFY(!makeProtocol(visit, points, input, &p, &why));
    QCOMPARE(why, refusal);
}

// Sends a protocol to JSON and back. The single command at 53 s parts the 2.31 readings, which end
// at 52 s, from the 2.0 ones that start at 54 s.
void TestRecords::protocolSurvivesItsRow()
{
    const QList<double> values = flat(0.04, 15) + flat(2.31, 12) + flat(2.0, 12);
    const Visit visit = visitFrom(recordedVisit(values, {{53, QStringLiteral("2")}}), QStringLiteral("LV1001"));
    ProtocolInput input;
    input.date = QDate(2026, 3, 2);
    input.cylinders = {cylinder("M-2", 2.0)};
    input.limits = {{"740", 0.0, 5.0, LimitKind::Relative, 10}};
    input.conditions.temperature = 21.5;
    input.conditions.technician = QStringLiteral("Иванов И. И.");
    input.conditions.replaces = QStringLiteral("2026-0003");
    Protocol p;
    QString why;
    QVERIFY2(makeProtocol(visit, proposePoints(visit, input.cylinders), input, &p, &why), qPrintable(why));
    // The number is set after makeProtocol and before toJson, so it takes part in the round trip.
    p.number = QStringLiteral("2026-0004");
    Protocol back;
    QVERIFY(Protocol::fromJson(p.toJson(), &back));
    // Equal JSON shows that nothing written is lost on reading, but a field that toJson left out
    // would go unnoticed; the checks below look at single values for that reason.
    QCOMPARE(back.toJson(), p.toJson());
    QCOMPARE(back.curve.size(), values.size());
    QCOMPARE(*back.points[0].leftWithin, true);
    QCOMPARE(back.points[0].limit->kind, LimitKind::Relative);
    QCOMPARE(*back.conditions.temperature, 21.5);
    // A condition that was not entered must come back empty, not as 0.
    QVERIFY(!back.conditions.pressure);
}

// Text and status must both match. An empty text or a status of −1 lifts its condition, and the
// text is searched in the location and the line alike.
void TestRecords::fleetFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");   // -1: any
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("all") << "" << -1 << QStringList{"LV1", "LV2", "LV3"};
    QTest::newRow("overdue") << "" << int(Status::Overdue) << QStringList{"LV2"};
    QTest::newRow("no protocol") << "" << int(Status::NoProtocol) << QStringList{"LV3"};
    // Ignoring case has to work for Cyrillic as well: this matches both "Котельная 1" and
    // "котельная 2".
    QTest::newRow("location, any case") << "КОТЕЛЬНАЯ" << -1 << QStringList{"LV1", "LV2"};
    QTest::newRow("location and status") << "котельная" << int(Status::Ok) << QStringList{"LV1"};
    QTest::newRow("line") << "ttyUSB1" << -1 << QStringList{"LV3"};
    // "цех 3" is not found, so the text is matched as a whole and not word by word.
    QTest::newRow("nothing") << "цех 9" << -1 << QStringList{};
}

void TestRecords::fleetFilter()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QStringList, shown);
    FleetRow a, b, c;
    a.serial = "LV1", a.location = "Котельная 1", a.port = "/dev/ttyUSB0", a.status = Status::Ok;
    b.serial = "LV2", b.location = "котельная 2", b.port = "/dev/ttyUSB0", b.status = Status::Overdue;
    c.serial = "LV3", c.location = "цех 3", c.port = "/dev/ttyUSB1", c.status = Status::NoProtocol;
    QStringList found;
    // The rows are tried in a fixed order, so the comparison below also relies on `shown` being
    // listed in that order.
    for (const FleetRow& r : {a, b, c})
        if (fleetRowMatches(r, text, status < 0 ? std::nullopt : std::optional<Status>(Status(status))))
            found << r.serial;
    QCOMPARE(found, shown);
}

void TestRecords::fleetCsvQuotesAndGuards()
{
    FleetRow r;
    r.serial = "LV1";
    r.model = "740";
    // One value that needs both protections: the leading "=" would make a spreadsheet take it for
    // a formula, and the comma would split the column.
    r.location = "=цех, 3";
    r.lastNumber = "2026-0001";
    r.lastDate = QDate(2026, 3, 2);
    r.lastVerdict = Verdict::Fit;
    r.nextDue = QDate(2027, 3, 2);
    r.status = Status::Ok;
    // Splitting at the line feed leaves the carriage return on the line, which is why the expected
    // text ends in "\r". It works as long as no field holds a line break.
    const QList<QByteArray> lines = fleetCsv({r}).split('\n');
    QVERIFY(lines[0].startsWith("\xEF\xBB\xBF\xD0\x9C"));   // the mark, then "Модель"
    // The apostrophe goes in before the text and the quotes around both. The three fields not set
    // still keep their empty columns, so the later ones do not shift.
    QCOMPARE(QString::fromUtf8(lines[1]),
             QStringLiteral("740,LV1,,,,\"'=цех, 3\",2026-0001,02.03.2026,годен,02.03.2027,в норме\r"));
}

// This main starts a core application without a GUI, so the tests run with no display. The moc
// file has to be included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"

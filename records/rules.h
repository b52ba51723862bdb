// The rules of a visit's paperwork, as plain functions: when a reading has
// settled, what was found and left, the error against the certified gas, the
// permitted limit and the verdict, the response time, the next due date and
// a detector's status. The store keeps rows; these decide what they mean.
#pragma once

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace records {

// One live reading of the gas-calibration window, in %vol.
struct Reading
{
    QDateTime time;
    double value = 0;
};

// A reading is settled when the readings of the last settleSeconds (at least
// settleCount of them) stay within settleShare of the detector's range.
inline constexpr int settleSeconds = 20;
inline constexpr int settleCount = 6;
inline constexpr double settleShare = 0.01;
// The live readings come every 2 s: the resolution of a response time.
inline constexpr int readingIntervalSeconds = 2;

// Whether the window of readings ending at readings[end] is settled.
bool settledAt(const QList<Reading>& readings, int end, double range);
// The last reading at which the curve is settled, its whole window lying in
// readings[from, to), or -1.
int lastSettled(const QList<Reading>& readings, int from, int to, double range);
// The first reading at which the curve is settled whose whole window lies in
// readings[from, to), or -1.
int firstSettled(const QList<Reading>& readings, int from, int to, double range);
// The index of the first reading at or after `time` (readings.size() if none).
int indexAt(const QList<Reading>& readings, const QDateTime& time);

// A detector's own reading against a certified gas.
struct Errors
{
    double absoluteVol = 0;                // reading - certified, %vol
    std::optional<double> absoluteLel;     // the same in %НКПР (model 760)
    std::optional<double> relative;        // % of the certified value
};
// 100 %НКПР is the detector's range (of a model 760) in %vol.
Errors errorsOf(double reading, double certified, const QString& model, double range);

// The permitted error of a model over a sub-range of the certified
// concentration (in %vol, ends included): an absolute limit in %vol or in
// %НКПР, or a relative one in %.
enum class LimitKind { AbsoluteVol, AbsoluteLel, Relative };
struct Limit
{
    QString model;
    double from = 0;
    double to = 0;
    LimitKind kind = LimitKind::AbsoluteVol;
    double value = 0;
};
QString limitKindName(LimitKind kind);                   // "vol", "lel", "relative"
bool limitKindFromName(const QString& name, LimitKind* kind);
// "±0,2 %об.", "±5 %НКПР", "±10 %" (decimal comma: the protocol's language).
QString describeLimit(const Limit& limit);
// The limit for that model and certified concentration: the narrowest
// sub-range that holds it.
std::optional<Limit> findLimit(const QList<Limit>& table, const QString& model, double certified);
// Whether the errors are within the limit; no answer when the limit cannot
// be applied to them (%НКПР on a model 740, relative at a zero gas).
std::optional<bool> withinLimit(const Errors& errors, const Limit& limit);

// What a protocol concludes from its points' as-left results: "годен" only
// when every point has a limit and is within it, "не годен" when any is
// outside, otherwise no verdict.
enum class Verdict { Fit, Unfit, None };
Verdict verdictOf(const QList<std::optional<bool>>& asLeftWithin);
QString verdictText(Verdict verdict);
inline const char* const fitText = "годен";
inline const char* const unfitText = "не годен";
inline const char* const noVerdictText = "заключение не выносится: нет предела погрешности";

// The response time T90 of the rise that ends settled at readings[settled]:
// from the last reading before the rise (at the level the curve held before,
// `base`) to the first reaching 90 % of the way to the settled value. No time
// when the curve shows no rise from that level.
std::optional<int> responseTime(const QList<Reading>& readings, int settled, double range);

// The next due date.
QDate nextDue(const QDate& protocolDate, int intervalMonths);

// A detector's status in the fleet on a given day.
enum class Status { Ok, DueSoon, Overdue, NoProtocol };
inline constexpr int dueSoonDays = 30;
Status statusOf(const std::optional<QDate>& nextDue, const QDate& today, int soonDays = dueSoonDays);
QString statusText(Status status);
// A stable word for scripts: "ok", "due-soon", "overdue", "no-protocol".
QString statusName(Status status);

// Why a cylinder may not be used for a point, or "" when it may.
struct CylinderUse
{
    double concentration = 0;
    QDate expires;
    bool zero = false;
    bool retired = false;
};
QString cylinderRefusal(const QString& passport, const CylinderUse& cylinder, const QDate& protocolDate,
                        bool spanPoint, double range);

// A number as typed or shown: a point or a comma, no grouping; nothing for
// an empty or malformed text.
std::optional<double> typedNumber(const QString& text);

// A number in the protocol's language: decimal comma, up to `decimals`
// places, no trailing zeros.
QString number(double value, int decimals = 3);

} // namespace records

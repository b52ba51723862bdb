// A check or calibration protocol of one detector: what the journal recorded
// during a visit (the live readings, the zero and span commands, the range
// and thresholds read), the points proposed from it, and the whole protocol
// as it is stored in one journal row and printed.
#pragma once

#include "journal.h"
#include "rules.h"

#include <optional>

#include <QJsonObject>

namespace records {

// A cylinder of test gas as the register keeps it.
struct Cylinder
{
    QString passport;     // the certificate's number: the key
    QString cylinder;     // the cylinder's own number
    QString component;    // "метан"
    double concentration = 0;  // %vol
    double uncertainty = 0;    // expanded, %vol
    QDate expires;
    bool zero = false;
    QString note;
    bool retired = false;

    QJsonObject toJson() const;
    static Cylinder fromJson(const QJsonObject& o);
};

// What the journal holds of one detector over a span of time.
struct Visit
{
    QString serial;
    QString model;
    QString modification;
    QString port;
    int address = 0;
    double range = 0;             // %vol, as last read; 0 when never read
    QList<Reading> readings;      // oldest first
    struct Command
    {
        QDateTime time;
        bool span = false;
        QString typed;            // the concentration typed for a span
    };
    QList<Command> commands;
    struct Threshold
    {
        QString name;             // "Порог 1"
        double value = 0;         // %vol
    };
    QList<Threshold> thresholds;
    QDateTime from;
    QDateTime to;
};

// The visit of `serial` from its events (any order). The range and the
// thresholds are the last read at or before the visit's end.
Visit visitFrom(const QList<journal::Event>& events, const QString& serial);

enum class PointType { Zero, Span, Check };
QString pointTypeText(PointType type);   // "ноль", "концентрация", "проверка"
QString pointTypeName(PointType type);   // "zero", "span", "check"

// One point of the visit, as proposed from the curve or chosen by hand.
struct Point
{
    PointType type = PointType::Check;
    QDateTime commandAt;         // the zero or span command; invalid for a check
    QString typed;               // the concentration typed for a span command
    int found = -1;              // index of the as-found reading, -1: not settled
    int left = -1;               // index of the as-left reading
    bool foundByHand = false;
    bool leftByHand = false;
    QString passport;            // the cylinder applied
};

// Every point of the visit with its proposed as-found and as-left readings:
// a point per zero or span command (as found: the last settled reading
// before the command; as left: the first settled after it), or, when nothing
// was adjusted, a check point per non-zero cylinder at the settled stretch
// nearest its concentration (and one for the zero cylinder at the stretch
// nearest zero). Cylinders are given by passport, zero gas first is not
// required: a zero command takes the zero cylinder, a span the non-zero one
// nearest the typed concentration.
QList<Point> proposePoints(const Visit& visit, const QList<Cylinder>& cylinders);

// One computed line of the protocol.
struct PointResult
{
    PointType type = PointType::Check;
    QString passport;
    double certified = 0;
    std::optional<double> asFound;
    std::optional<double> asLeft;
    QDateTime foundAt;
    QDateTime leftAt;
    bool foundByHand = false;
    bool leftByHand = false;
    std::optional<Errors> foundErrors;
    std::optional<Errors> leftErrors;
    std::optional<Limit> limit;
    std::optional<bool> foundWithin;
    std::optional<bool> leftWithin;
    std::optional<int> t90;          // seconds
};

struct ThresholdResult
{
    QString name;
    double value = 0;
    bool crossed = false;
    QString observed;                // "да", "нет", "не проверено"
};

// What the engineer types once per protocol.
struct Conditions
{
    std::optional<double> temperature;   // °C
    std::optional<double> pressure;      // kPa
    std::optional<double> humidity;      // %
    QString technician;
    QString organisation;
    QString registerEntry;
    QString note;
    QString replaces;                    // the number of the protocol replaced
};

struct Protocol
{
    QString number;                  // "2026-0001", given by the journal when stored
    QDate date;
    QDateTime madeAt;
    QString serial;
    QString model;
    QString modification;
    QString port;
    int address = 0;
    QString programVersion;
    double range = 0;
    QDateTime from;
    QDateTime to;
    QList<Cylinder> cylinders;
    QList<PointResult> points;
    QList<ThresholdResult> thresholds;
    Conditions conditions;
    Verdict verdict = Verdict::None;
    bool asFoundFailed = false;
    int intervalMonths = 12;
    QDate nextDue;
    QList<Reading> curve;

    QJsonObject toJson() const;
    static bool fromJson(const QJsonObject& o, Protocol* protocol);
};

// The protocol of a visit from its points: errors, limits, verdict, T90 and
// the next due date. Refuses (returns "" and sets *refusal) a visit without
// live readings, a point that has not settled, a cylinder that may not be
// used; nothing typed is taken for a measured value.
struct ProtocolInput
{
    QDate date;
    QList<Cylinder> cylinders;       // the register, every cylinder known
    QList<Limit> limits;
    Conditions conditions;
    int intervalMonths = 12;
    QString programVersion;
};
bool makeProtocol(const Visit& visit, const QList<Point>& points, const ProtocolInput& input,
                  Protocol* protocol, QString* refusal);

} // namespace records

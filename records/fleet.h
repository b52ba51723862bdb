// The fleet's list as the "Приборы" view and its exports show it: which rows
// a filter keeps, the texts of each column, and the CSV of the list.
#pragma once

#include "books.h"

#include <optional>

namespace records {

enum FleetColumn {
    FleetModel,
    FleetSerial,
    FleetAddress,
    FleetPort,
    FleetHost,
    FleetLocation,
    FleetProtocol,
    FleetProtocolDate,
    FleetVerdict,
    FleetNextDue,
    FleetStatus,
    FleetColumnCount
};

QString fleetColumnTitle(int column);
QString fleetColumnText(const FleetRow& row, int column);
// What a column sorts by: dates as ISO text, the status by urgency.
QString fleetSortKey(const FleetRow& row, int column);

// Whether a row is shown: of that status (any when none) and holding the
// text (any case) in its serial, model, address, line, computer or location.
bool fleetRowMatches(const FleetRow& row, const QString& text, std::optional<Status> status);

// The list as CSV: UTF-8 with a byte order mark, a header row, CR LF, the
// journal's quoting.
QByteArray fleetCsv(const QList<FleetRow>& rows);

} // namespace records

namespace records {

// The as-found error of a point of a protocol, for the drift plot: every
// point with gas (span or check) of every protocol not replaced, oldest
// first.
struct DriftPoint
{
    QDate date;
    QString number;
    double certified = 0;
    double error = 0;   // %vol
};
QList<DriftPoint> driftOf(const QList<StoredProtocol>& protocols);

} // namespace records

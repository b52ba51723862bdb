/*
 * Turns fleet rows into cell texts, sort keys, filter results and CSV, and flattens stored
 * protocols into points for a drift plot. The column number ties the table functions together:
 * fleetColumnText is the base, and the sort key, the filter and the CSV call it, so a change to a
 * cell's text reaches them too. The functions keep no state between calls and leave their input as
 * it is.
 */
#include "fleet.h"

#include "columns.h"

#include <algorithm>

namespace records {

QString fleetColumnTitle(int column)
{
    // Indexed by FleetColumn, so the titles must stand in the enum's order.
    static const char* const titles[FleetColumnCount] = {
        "Модель", "Зав. №", "Адрес", "Линия", "Компьютер", "Место", "Протокол", "Дата протокола",
        "Заключение", "Следующая проверка", "Статус",
    };
    return column >= 0 && column < FleetColumnCount ? QString::fromUtf8(titles[column]) : QString();
}

QString fleetColumnText(const FleetRow& r, int column)
{
    switch (column) {
    case FleetModel: return r.model;
    case FleetSerial: return r.serial;
    case FleetAddress: return r.address > 0 ? QString::number(r.address) : QString();
    case FleetPort: return r.port;
    case FleetHost: return r.host;
    case FleetLocation: return r.location;
    case FleetProtocol: return r.lastNumber;
    case FleetProtocolDate: return r.lastDate.isValid() ? r.lastDate.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case FleetVerdict: return r.lastNumber.isEmpty() ? QString() : verdictText(r.lastVerdict);
    case FleetNextDue: return r.nextDue ? r.nextDue->toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case FleetStatus: return statusText(r.status);
    default: return QString();
    }
}

// Keys are made for comparison as text, so an address is padded to three digits: 7 gives 007 and
// sorts before 012. A missing date gives an empty key, which sorts ahead of the dates.
QString fleetSortKey(const FleetRow& r, int column)
{
    switch (column) {
    case FleetAddress: return QStringLiteral("%1").arg(r.address, 3, 10, QLatin1Char('0'));
    case FleetProtocolDate: return r.lastDate.toString(Qt::ISODate);
    case FleetNextDue: return r.nextDue ? r.nextDue->toString(Qt::ISODate) : QString();
    case FleetStatus: {
        // Urgency leads and the due date follows: an overdue row due on 2025-03-01 gives
        // 02025-03-01, so the longest overdue comes first in its group.
        const int urgency = r.status == Status::Overdue ? 0 : r.status == Status::DueSoon ? 1
                            : r.status == Status::NoProtocol ? 2 : 3;
        return QString::number(urgency) + (r.nextDue ? r.nextDue->toString(Qt::ISODate) : QString());
    }
    default: return fleetColumnText(r, column);
    }
}

bool fleetRowMatches(const FleetRow& r, const QString& text, std::optional<Status> status)
{
    if (status && r.status != *status)
        return false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    // The search runs on the shown texts: an address of 0 is an empty cell and matches nothing.
    // The protocol number is searched as well.
    for (int c : {FleetSerial, FleetModel, FleetAddress, FleetPort, FleetHost, FleetLocation, FleetProtocol})
        if (fleetColumnText(r, c).contains(t, Qt::CaseInsensitive))
            return true;
    return false;
}

QByteArray fleetCsv(const QList<FleetRow>& rows)
{
    QByteArray out("\xEF\xBB\xBF");
    const auto line = [&](const QStringList& cells) {
        QByteArrayList fields;
        for (const QString& c : cells)
            fields << journal::csvField(c);
        out += fields.join(',') + "\r\n";
    };
    QStringList head;
    for (int c = 0; c < FleetColumnCount; ++c)
        head << fleetColumnTitle(c);
    line(head);
    for (const FleetRow& r : rows) {
        QStringList cells;
        for (int c = 0; c < FleetColumnCount; ++c)
            cells << fleetColumnText(r, c);
        line(cells);
    }
    return out;
}

} // namespace records

namespace records {

QList<DriftPoint> driftOf(const QList<StoredProtocol>& protocols)
{
    QList<DriftPoint> out;
    for (const StoredProtocol& s : protocols) {
        if (!s.replacedBy.isEmpty())
            continue;
        for (const PointResult& r : s.protocol.points)
            if (r.type != PointType::Zero && r.foundErrors)
                out << DriftPoint{s.protocol.date, s.protocol.number, r.certified, r.foundErrors->absoluteVol};
    }
    // Stable, so points of one date keep the order of the input.
    std::stable_sort(out.begin(), out.end(), [](const DriftPoint& a, const DriftPoint& b) { return a.date < b.date; });
    return out;
}

} // namespace records

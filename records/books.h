// The books of a service company kept in the journal: the register of test
// gases, the permitted errors per model, the settings, where detectors are
// installed, and the protocols. Each change is a journal row of its own
// (append-only, chained like every row); the latest row of a key wins.
#pragma once

#include "protocol.h"
#include "store.h"

#include <QMap>

namespace records {

struct Settings
{
    QString organisation;
    int intervalMonths = 12;
    QMap<QString, int> intervalOf;   // per detector (serial)

    int intervalFor(const QString& serial) const { return intervalOf.value(serial, intervalMonths); }
};

// A protocol as the journal keeps it.
struct StoredProtocol
{
    Protocol protocol;
    qint64 id = 0;        // the journal row
    QString chain;        // its link of the chain
    QString replacedBy;   // the number of the protocol that replaces it
};

// One detector of the fleet.
struct FleetRow
{
    QString serial;
    QString model;
    int address = 0;
    QString port;
    QString host;
    QDateTime lastSeen;
    QString location;
    QString lastNumber;   // "" without a protocol
    QDate lastDate;
    Verdict lastVerdict = Verdict::None;
    std::optional<QDate> nextDue;
    Status status = Status::NoProtocol;
};

class Books
{
public:
    explicit Books(journal::Store* store);
    QString error() const { return error_; }

    // "Баллона … нет в реестре", in the run's language.
    static QString unknownCylinder(const QString& passport);

    bool addCylinder(const Cylinder& cylinder);
    bool retireCylinder(const QString& passport);
    // Every cylinder ever added, in its latest state, retired ones too.
    bool cylinders(QList<Cylinder>* out);

    // Replaces the limit of the same model and sub-range.
    bool setLimit(const Limit& limit);
    bool limits(QList<Limit>* out);

    // "organisation" or "interval-months", for every detector or one.
    bool setSetting(const QString& name, const QString& value, const QString& serial = QString());
    bool settings(Settings* out);

    bool setLocation(const QString& serial, const QString& location);

    // What the journal holds of a detector from `from` to `to`; without them
    // its latest session of live readings and commands (no gap over ten
    // minutes). The range and thresholds are the last read before its end.
    bool visit(const QString& serial, const QDateTime& from, const QDateTime& to, Visit* out);

    // Stores the protocol and gives it its number (protocol->number). A
    // protocol replacing another names one of the same detector.
    bool storeProtocol(Protocol* protocol);
    // Newest first; with a serial, that detector's.
    bool protocols(const QString& serial, QList<StoredProtocol>* out);
    bool protocol(const QString& number, StoredProtocol* out);

    // One row per detector the journal ever recorded, with its status on
    // `today`.
    bool fleet(const QDate& today, QList<FleetRow>* out);

private:
    bool scanProtocols(const std::function<bool(const journal::Event&)>& wanted, QList<StoredProtocol>* out);
    struct ProtocolSummary
    {
        QString number;
        QDate date;
        QDate nextDue;
        Verdict verdict = Verdict::None;
    };
    bool protocolsInForce(QMap<QString, ProtocolSummary>* out);
    bool store(journal::Event event);
    bool rowsOf(journal::Kind kind, const std::function<void(const journal::Event&)>& each);
    journal::Event row(journal::Kind kind) const;
    bool fail(const QString& message);

    journal::Store* store_;
    QString error_;
};

} // namespace records

// Journals for tests: a SQLite file in a temporary folder, or a fresh
// database on the PostgreSQL server the test run started (tests/pgserver,
// its socket folder in BGK_TEST_PGHOST).
#pragma once

#include "store.h"

#include <QTemporaryDir>

#include <memory>

namespace journaltest {

// "sqlite" or "postgresql".
QStringList backends();
// A new, empty journal location of that backend; the SQLite file lies in dir.
journal::Location freshLocation(const QString& backend, const QTemporaryDir& dir);
// The PostgreSQL server's location for a database of that name.
journal::Location postgresLocation(const QString& database);
// Runs statements in a database of the test server (creating databases).
bool postgresExec(const QString& database, const QStringList& statements, QString* error);
// Events with the given fields, for filling a journal.
journal::Event makeEvent(journal::Kind kind, const QString& serial, int address, const QDateTime& time,
                     const QString& value = QString());

// A TCP port in front of the test server's socket that passes everything
// on until it is told to stall: then it keeps every connection open and
// passes nothing, as a server does that stops answering mid-statement.
class StallingProxy
{
public:
    StallingProxy();
    ~StallingProxy();
    // The location of that database through the proxy; port -1 on failure.
    journal::Location start(const journal::Location& direct);
    void stall(bool on);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace journaltest

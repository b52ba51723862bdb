#include "journalfixture.h"

#include <atomic>

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace journaltest {

QStringList backends()
{
    return {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
}

static QString pgHost()
{
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("BGK_TEST_PGHOST"));
}

journal::Location postgresLocation(const QString& database)
{
    journal::Location loc;
    QString error;
    journal::Location::parse(
        QStringLiteral("host=%1 user=bgk dbname=%2").arg(pgHost(), database), &loc, &error);
    return loc;
}

bool postgresExec(const QString& database, const QStringList& statements, QString* error)
{
    static std::atomic<int> n{0};
    const QString name = QStringLiteral("journaltest-%1").arg(n++);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(pgHost());
        db.setUserName(QStringLiteral("bgk"));
        db.setDatabaseName(database);
        ok = db.open();
        if (!ok)
            *error = db.lastError().text();
        QSqlQuery q(db);
        for (const QString& s : statements) {
            if (!ok)
                break;
            ok = q.exec(s);
            if (!ok)
                *error = q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

journal::Location freshLocation(const QString& backend, const QTemporaryDir& dir)
{
    static int n = 0;
    if (backend == QLatin1String("sqlite")) {
        journal::Location loc;
        loc.path = dir.filePath(QStringLiteral("j%1/journal.sqlite").arg(n++));
        return loc;
    }
    // One database per case, named after this process so that the runs of
    // both locales share the server without meeting.
    const QString name = QStringLiteral("bgk_%1_%2").arg(QCoreApplication::applicationPid()).arg(n++);
    QString error;
    if (!postgresExec(QStringLiteral("postgres"),
                      {QStringLiteral("DROP DATABASE IF EXISTS ") + name,
                       QStringLiteral("CREATE DATABASE ") + name},
                      &error))
        qWarning("PostgreSQL test server: %s", qPrintable(error));
    return postgresLocation(name);
}

journal::Event makeEvent(journal::Kind kind, const QString& serial, int address, const QDateTime& time,
                     const QString& value)
{
    journal::Event e;
    e.kind = kind;
    e.time = time.toUTC();
    e.utcOffset = 3 * 3600;
    e.login = QStringLiteral("engineer");
    e.host = QStringLiteral("bench");
    e.context.port = QStringLiteral("/dev/ttyUSB3");
    e.context.speed = 19200;
    e.context.parity = QStringLiteral("чет");
    e.context.address = address;
    e.context.serial = serial;
    e.context.model = serial.startsWith(QLatin1String("LV76")) ? QStringLiteral("760") : QStringLiteral("740");
    e.context.modification = QStringLiteral("мод.2");
    e.value = value;
    e.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return e;
}

} // namespace journaltest

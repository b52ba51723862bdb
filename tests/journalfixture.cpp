/*
 * Gives journal tests a place to write to, events to write and a way to make the database server
 * fall silent. The PostgreSQL helpers reach the server through the socket folder in
 * BGK_TEST_PGHOST, and the proxy derives its target from the same folder. The proxy's start()
 * opens a loopback port and hands the copying to a thread. From then on the test steers that
 * thread through two atomic flags, and the destructor joins it before closing any descriptor.
 */
#include "journalfixture.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>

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
    // Qt connections are registered by name for the whole process, so a counter keeps calls apart,
    // also from several threads: journaltest-0, then journaltest-1.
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
        // Statements go one by one, since PostgreSQL refuses CREATE DATABASE inside a transaction.
        // The first failure ends the list and its text goes to *error.
        for (const QString& s : statements) {
            if (!ok)
                break;
            ok = q.exec(s);
            if (!ok)
                *error = q.lastError().text();
        }
    }
    // The inner block has destroyed the query and the database handle by now. Qt warns of a
    // connection still in use if they are alive here.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

journal::Location freshLocation(const QString& backend, const QTemporaryDir& dir)
{
    static int n = 0;
    if (backend == QLatin1String("sqlite")) {
        journal::Location loc;
        // Each call gets a folder name of its own, j0, then j1. Neither the folder nor the file is
        // created here.
        loc.path = dir.filePath(QStringLiteral("j%1/journal.sqlite").arg(n++));
        return loc;
    }
    // One database per case, named after this process so that the runs of
    // both locales share the server without meeting.
    const QString name = QStringLiteral("bgk_%1_%2").arg(QCoreApplication::applicationPid()).arg(n++);
    // Process ids come round again, so a database of that name is dropped first. A failure is only
    // logged, and the location is returned all the same.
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
    // The moment is kept in UTC and the local offset beside it in seconds, here 10800.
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
    // Two events made from equal arguments still differ in their uid.
    e.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return e;
}

struct StallingProxy::Private
{
    QByteArray socketPath;
    int listener = -1;
    // Client and server descriptors of each connection. Only the thread touches them while it
    // runs, so they need no lock.
    std::vector<std::pair<int, int>> pairs;
    std::atomic<bool> stalled{false};
    std::atomic<bool> stop{false};
    std::thread thread;

    void run()
    {
        while (!stop) {
            std::vector<pollfd> fds{{listener, POLLIN, 0}};
            for (const auto& [a, b] : pairs) {
                // With no events asked for, poll() stops reporting waiting bytes, which stay in
                // the kernel's buffers. The listener is still watched, so new clients get in
                // during a stall.
                fds.push_back({a, short(stalled ? 0 : POLLIN), 0});
                fds.push_back({b, short(stalled ? 0 : POLLIN), 0});
            }
            // The 20 ms limit bounds how long a change of stop or stalled goes unnoticed on idle
            // connections.
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
                if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                    pairs.push_back({client, server});
            }
            // Entry 0 is the listener, so entries 1 and 2 belong to pair 0, and 3 and 4 to pair 1:
            // (3 - 1) / 2 = 1. A pair accepted in this round has no entry until the next.
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                const auto& pair = pairs[(i - 1) / 2];
                const int to = fds[i].fd == pair.first ? pair.second : pair.first;
                char buffer[16384];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0 && ::write(to, buffer, size_t(n)) != n)
                    qWarning("StallingProxy: a write was cut short");
            }
        }
    }
};

StallingProxy::StallingProxy() : d(std::make_unique<Private>()) {}

StallingProxy::~StallingProxy()
{
    // The thread must have ended before the descriptors are closed, or it would go on polling
    // them. It is not joinable when start() never got as far as creating it.
    d->stop = true;
    if (d->thread.joinable())
        d->thread.join();
    for (const auto& [a, b] : d->pairs) {
        ::close(a);
        ::close(b);
    }
    if (d->listener >= 0)
        ::close(d->listener);
}

journal::Location StallingProxy::start(const journal::Location& direct)
{
    journal::Location loc = direct;
    // Stays -1 on the early return below, which is how the caller learns of a failure.
    loc.port = -1;
    // PostgreSQL names its Unix socket after the port, by default 5432.
    d->socketPath = QFile::encodeName(pgHost() + QStringLiteral("/.s.PGSQL.5432"));
    d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so bind() picks a free one and getsockname() reads it back into
    // address.
    socklen_t length = sizeof address;
    if (::bind(d->listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(d->listener, 8) != 0
        || ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return loc;
    d->thread = std::thread([p = d.get()] { p->run(); });
    loc.host = QStringLiteral("127.0.0.1");
    loc.port = ntohs(address.sin_port);
    return loc;
}

void StallingProxy::stall(bool on)
{
    d->stalled = on;
}

} // namespace journaltest

// The records kept in the journal, on SQLite and on the test PostgreSQL
// server: registers where the latest row wins, protocol numbers the journal
// gives once across programs, protocols in the chain, the fleet's statuses.
#include "books.h"
#include "journalfixture.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace records;

namespace {

// The journal's place as the text put into BGK_JOURNAL for another program: the bare path for
// SQLite, otherwise a connection string such as "host=/tmp/x user=bgk dbname=j". The port is added
// only when it is above 0, as it is for the proxy.
QString journalText(const journal::Location& loc)
{
    if (!loc.postgres)
        return loc.path;
    return QStringLiteral("host=%1 user=bgk dbname=%2").arg(loc.host, loc.database)
           + (loc.port > 0 ? QStringLiteral(" port=%1").arg(loc.port) : QString());
}

// The journal's chain lock in pg_locks, granted or awaited.
int chainLocks(QSqlDatabase& db, bool granted)
{
    // PostgreSQL keeps the low 32 bits of a one-number advisory key in objid, and 7407601 fits
    // there whole, so objid can be compared with the key itself. A query that gives no row returns
    // -1, which no caller mistakes for "no locks".
    QSqlQuery q(db);
    // Of this database only: the other tests' journals share the server.
    q.exec(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 7407601"
                          " AND database = (SELECT oid FROM pg_database WHERE datname = current_database())"
                          " AND granted = %1").arg(granted ? QStringLiteral("true") : QStringLiteral("false")));
    return q.next() ? q.value(0).toInt() : -1;
}

// A methane cylinder whose passport and concentration are the test's choice. The cylinder number
// is derived from the passport, "P-1" giving "Б-P-1", so two calls with one passport describe the
// same cylinder.
Cylinder cylinder(const QString& passport, double concentration)
{
    Cylinder c;
    c.passport = passport;
    c.cylinder = QStringLiteral("Б-") + passport;
    c.component = QStringLiteral("метан");
    c.concentration = concentration;
    c.uncertainty = 0.03;
    c.expires = QDate(2030, 1, 1);
    return c;
}

// A protocol with just enough in it to be stored. Its number is left empty because storeProtocol
// writes it back into the object, and the next date is 12 months after `date`, which the fleet
// statuses below depend on.
Protocol protocolOf(const QString& serial, const QDate& date, Verdict verdict = Verdict::Fit)
{
    Protocol p;
    p.serial = serial;
    p.model = QStringLiteral("740");
    p.date = date;
    p.verdict = verdict;
    p.nextDue = nextDue(date, 12);
    return p;
}

// Runs SQL as the server's superuser or on the SQLite file, around the
// tool's own rules: what someone with the file in hand can do.
QString tamper(const journal::Location& loc, const QString& sql)
{
    // The triggers that guard the rows have to go first, or the change would be refused: on
    // PostgreSQL they are disabled, on SQLite events_no_update is dropped. ON_ERROR_STOP makes
    // psql report failed SQL in its exit code. An empty result means the change went in; otherwise
    // it is the tool's error text.
    QProcess p;
    if (loc.postgres)
        p.start(QStringLiteral("psql"), {"-q", "-v", "ON_ERROR_STOP=1", "-h", loc.host, "-U", "bgk", "-d",
                                         loc.database, "-c",
                                         "ALTER TABLE events DISABLE TRIGGER USER; " + sql});
    else
        p.start(QStringLiteral("sqlite3"), {loc.path, "DROP TRIGGER events_no_update; " + sql});
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? QString() : QString::fromLocal8Bit(p.readAllStandardError());
}

} // namespace

class TestProtocolStore : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // One data row for each backend, so a test whose _data slot calls this runs once on each with
    // a journal of its own.
    void backendRows()
    {
        QTest::addColumn<QString>("backend");
        for (const QString& b : journaltest::backends())
            QTest::newRow(qPrintable(b)) << b;
    }

private slots:
    void registersKeepTheLatest_data() { backendRows(); }
    void registersKeepTheLatest()
    {
        QFETCH(QString, backend);
        journal::Store store(journaltest::freshLocation(backend, dir));
        QVERIFY2(store.open(), qPrintable(store.error()));
        Books books(&store);
        QVERIFY(books.addCylinder(cylinder("P-1", 2.0)));
        QVERIFY(books.addCylinder(cylinder("P-2", 4.0)));
        // The same passport again adds a row to the journal but no cylinder to the register: P-1
        // keeps its first place in the list and now reads 2.2.
        QVERIFY(books.addCylinder(cylinder("P-1", 2.2)));   // the passport corrected
        QVERIFY(books.retireCylinder("P-2"));
        // Retiring twice and retiring an unknown cylinder are refused with different messages, and
        // neither writes a row.
        QVERIFY(!books.retireCylinder("P-2"));
        QCOMPARE(books.error(), QStringLiteral("Баллон P-2 уже списан"));
        QVERIFY(!books.retireCylinder("P-9"));
        QCOMPARE(books.error(), QStringLiteral("Баллона P-9 нет в реестре"));
        QList<Cylinder> cylinders;
        QVERIFY(books.cylinders(&cylinders));
        QCOMPARE(cylinders.size(), 2);
        QCOMPARE(cylinders[0].concentration, 2.2);
        QVERIFY(!cylinders[0].retired);
        QVERIFY(cylinders[1].retired);

        QVERIFY(books.setLimit({"740", 0, 2.5, LimitKind::AbsoluteVol, 0.2}));
        QVERIFY(books.setLimit({"760", 0, 5, LimitKind::AbsoluteLel, 5}));
        // The same model and range as the first limit, so this replaces ±0.2 %vol by ±10 % even
        // though the kind of limit differs. Two limits remain, in the order of their models.
        QVERIFY(books.setLimit({"740", 0, 2.5, LimitKind::Relative, 10}));
        // Refused are a model the table does not accept and a range that starts at 3 and ends at
        // 2.5.
        QVERIFY(!books.setLimit({"750", 0, 2.5, LimitKind::Relative, 10}));
        QVERIFY(!books.setLimit({"740", 3, 2.5, LimitKind::Relative, 10}));
        QList<Limit> limits;
        QVERIFY(books.limits(&limits));
        QCOMPARE(limits.size(), 2);
        QCOMPARE(describeLimit(limits[0]), QStringLiteral("±10 %"));
        QCOMPARE(describeLimit(limits[1]), QStringLiteral("±5 %НКПР"));

        QVERIFY(books.setSetting("organisation", "ООО «Газконтроль»"));
        QVERIFY(books.setSetting("interval-months", "6"));
        // With a serial the interval holds for that detector alone: LV1001 gets 24 months, while
        // LV2002 falls back to the general 6.
        QVERIFY(books.setSetting("interval-months", "24", "LV1001"));
        QVERIFY(!books.setSetting("interval-months", "0"));
        QVERIFY(!books.setSetting("colour", "red"));
        Settings settings;
        QVERIFY(books.settings(&settings));
        QCOMPARE(settings.organisation, QStringLiteral("ООО «Газконтроль»"));
        QCOMPARE(settings.intervalFor("LV1001"), 24);
        QCOMPARE(settings.intervalFor("LV2002"), 6);

        // Every change is a row of the chain.
        journal::Store::Verdict verdict;
        QVERIFY(store.verify(&verdict));
        QVERIFY(verdict.intact);
        // Three cylinders added, one retired, three limits and three settings make 10 rows. The
        // six refused calls are not among them, so this also proves that a refusal leaves no trace
        // in the chain.
        QCOMPARE(verdict.rows, 10);
    }

    // Two programs storing protocols at once into the same journal.
    void numbersAreGivenOnceAcrossPrograms_data() { backendRows(); }
    void numbersAreGivenOnceAcrossPrograms()
    {
        QFETCH(QString, backend);
        const journal::Location loc = journaltest::freshLocation(backend, dir);
        {
            journal::Store store(loc);
            QVERIFY2(store.open(), qPrintable(store.error()));
            Books books(&store);
            // A protocol of 2025 comes first to show that numbering goes by the year of the
            // protocol's date: the writers' numbers still begin at 2026-0001. The block closes
            // this store before the writers start.
            Protocol earlier = protocolOf("LV1001", QDate(2025, 12, 30));
            QVERIFY2(books.storeProtocol(&earlier), qPrintable(books.error()));
            QCOMPARE(earlier.number, QStringLiteral("2025-0001"));
        }
        const int each = 25;
        QProcess writers[2];
        // Both programs are started before either is waited for, so that their transactions can
        // overlap; waiting inside this loop would run them one after the other.
        for (QProcess& w : writers) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("BGK_JOURNAL", journalText(loc));
            w.setProcessEnvironment(env);
            w.start(QStringLiteral(PROTOCOLWRITER), {QString::number(each)});
        }
        QStringList numbers;
        for (QProcess& w : writers) {
            QVERIFY(w.waitForFinished(60000));
            QVERIFY2(w.exitCode() == 0, w.readAllStandardError().constData());
            // A writer prints one number on each line; the order between the two programs is not
            // known in advance.
            numbers += QString::fromUtf8(w.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        }
        QCOMPARE(numbers.size(), 2 * each);
        QStringList expected;
        // The numbers must be exactly 2026-0001 to 2026-0050, without a gap or a repeat. The zero
        // padding makes the sorted text follow the numeric order, so the two lists can be compared
        // directly.
        for (int i = 1; i <= 2 * each; ++i)
            expected << QStringLiteral("2026-%1").arg(i, 4, 10, QLatin1Char('0'));
        numbers.sort();
        QCOMPARE(numbers, expected);

        journal::Store store(loc, journal::Store::Access::Read);
        QVERIFY(store.open());
        Books books(&store);
        QList<StoredProtocol> stored;
        QVERIFY(books.protocols(QString(), &stored));
        // The 50 protocols of the writers and the one from 2025.
        QCOMPARE(stored.size(), 2 * each + 1);
        journal::Store::Verdict verdict;
        QVERIFY(store.verify(&verdict));
        QVERIFY(verdict.intact);
    }

    // The server goes silent while a protocol is being stored, and the
    // program storing it ends: neither the protocol nor its number remains.
    void lostStoreUsesNoNumber()
    {
        // PostgreSQL only, as the test needs a server connection to cut and a lock it can watch
        // from outside. The first protocol takes 2026-0001, so the next free number is known.
        const journal::Location direct = journaltest::freshLocation(QStringLiteral("postgresql"), dir);
        {
            journal::Store store(direct);
            QVERIFY2(store.open(), qPrintable(store.error()));
            Books books(&store);
            Protocol first = protocolOf("LV1001", QDate(2026, 3, 2));
            QVERIFY(books.storeProtocol(&first));
            QCOMPARE(first.number, QStringLiteral("2026-0001"));
        }
        // Another writer holds the chain's lock, so that the program waits
        // inside its transaction; the line then goes silent.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("holder"));
        holder.setHostName(direct.host);
        holder.setUserName(QStringLiteral("bgk"));
        holder.setDatabaseName(direct.database);
        QVERIFY2(holder.open(), qPrintable(holder.lastError().text()));
        QSqlQuery hold(holder);
        // An advisory lock of this kind lasts until its transaction ends, so BEGIN has to come
        // first; outside a transaction the lock would be gone as soon as the SELECT was done.
        QVERIFY(hold.exec(QStringLiteral("BEGIN")) && hold.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7407601)")));
        {
            journaltest::StallingProxy proxy;
            // The writer reaches the server through the proxy, while the holder is connected
            // directly and can go on looking at the locks after the proxy has stalled.
            const journal::Location through = proxy.start(direct);
            QVERIFY(through.port > 0);
            QProcess writer;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("BGK_JOURNAL", journalText(through));
            writer.setProcessEnvironment(env);
            writer.start(QStringLiteral(PROTOCOLWRITER), {"1"});
            // One awaited lock shows that the writer is inside its transaction and queued behind
            // the holder. Stalling earlier could cut it off before it had begun to store anything.
            QTRY_COMPARE_WITH_TIMEOUT(chainLocks(holder, false), 1, 10000);
            // The line is stalled before the COMMIT that releases the lock; the other way round,
            // the writer could receive the lock and finish its store.
            proxy.stall(true);
            QVERIFY(hold.exec(QStringLiteral("COMMIT")));
            // The server gave the program the lock; the program never hears it.
            QTRY_COMPARE(chainLocks(holder, true), 1);
            writer.kill();
            writer.waitForFinished();
            // Nothing printed means that no number was reported to anyone, so giving it out again
            // cannot produce two protocols with one number.
            QVERIFY(writer.readAllStandardOutput().isEmpty());
        }
        // The proxy gone, the server ends the program's session: its
        // transaction is rolled back.
        QTRY_COMPARE_WITH_TIMEOUT(chainLocks(holder, true), 0, 10000);
        holder.close();
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));

        journal::Store store(direct);
        QVERIFY(store.open());
        Books books(&store);
        Protocol next = protocolOf("LV1001", QDate(2026, 3, 3));
        QVERIFY(books.storeProtocol(&next));
        // 2026-0002 follows directly on the first protocol: the interrupted store left no gap in
        // the numbers.
        QCOMPARE(next.number, QStringLiteral("2026-0002"));
        QList<StoredProtocol> all;
        QVERIFY(books.protocols(QString(), &all));
        QCOMPARE(all.size(), 2);
        journal::Store::Verdict verdict;
        QVERIFY(store.verify(&verdict));
        QVERIFY(verdict.intact);
    }

    // A protocol is one row of the chain: changed by hand, verify names it.
    void editedProtocolIsNamedByVerify_data() { backendRows(); }
    void editedProtocolIsNamedByVerify()
    {
        QFETCH(QString, backend);
        const journal::Location loc = journaltest::freshLocation(backend, dir);
        // Kept outside the block because the id of its row is needed at the end, after this store
        // has been closed and the row changed.
        StoredProtocol first;
        {
            journal::Store store(loc);
            QVERIFY2(store.open(), qPrintable(store.error()));
            Books books(&store);
            Protocol a = protocolOf("LV1001", QDate(2026, 3, 2), Verdict::Unfit);
            Protocol b = protocolOf("LV2002", QDate(2026, 3, 2));
            QVERIFY(books.storeProtocol(&a));
            QVERIFY(books.storeProtocol(&b));
            QVERIFY(books.protocol(a.number, &first));
            QCOMPARE(first.protocol.verdict, Verdict::Unfit);
        }
        // Only the verdict inside the stored value is changed, and only in the row whose field is
        // 2026-0001; its hash is left as it was, which is what verify can notice.
        const QString failure = tamper(loc, QStringLiteral("UPDATE events SET value = replace(value,"
                                                           " '\"verdict\":\"unfit\"', '\"verdict\":\"fit\"')"
                                                           " WHERE kind = 'protocol' AND field = '2026-0001'"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        journal::Store store(loc, journal::Store::Access::Read);
        QVERIFY(store.open());
        Books books(&store);
        StoredProtocol changed;
        // Reading a protocol does not check the chain: the altered verdict comes back as if it
        // were genuine, and only verify tells that the row was changed.
        QVERIFY(books.protocol("2026-0001", &changed));
        QCOMPARE(changed.protocol.verdict, Verdict::Fit);   // the edit is there
        journal::Store::Verdict verdict;
        QVERIFY(store.verify(&verdict));
        QVERIFY(!verdict.intact);
        // The broken row is the first protocol's, not the later one that follows it in the chain,
        // so verify points at the place of the edit.
        QCOMPARE(verdict.brokenId, first.id);
    }

    // The fleet: statuses from the protocol in force, a replaced protocol
    // named so, locations typed, detectors without a protocol.
    void fleetStatuses()
    {
        const journal::Location loc = journaltest::freshLocation(QStringLiteral("sqlite"), dir);
        journal::Store store(loc);
        QVERIFY2(store.open(), qPrintable(store.error()));
        // A fixed day, handed to fleet() below, so the statuses do not depend on when the test
        // runs.
        const QDate today(2026, 3, 2);
        const QDateTime seen(today.addDays(-400), QTime(10, 0), Qt::UTC);
        // Five events for four detectors. LV-A has two, at address 1 and a minute later at address
        // 4, to show which address the fleet reports.
        QVERIFY(store.append({journaltest::makeEvent(journal::Kind::Connect, "LV-A", 1, seen),
                              journaltest::makeEvent(journal::Kind::Connect, "LV-B", 2, seen),
                              journaltest::makeEvent(journal::Kind::Connect, "LV-C", 3, seen),
                              journaltest::makeEvent(journal::Kind::ConfigRead, "LV-A", 4, seen.addSecs(60)),
                              journaltest::makeEvent(journal::Kind::Connect, "LV-D", 5, seen)}));
        Books books(&store);
        // Dated 2 February 2025 and due 12 months later, on 2 February 2026: a month before
        // `today`, hence overdue.
        Protocol a = protocolOf("LV-A", today.addMonths(-13));
        Protocol b = protocolOf("LV-B", today.addMonths(-13));
        Protocol d = protocolOf("LV-D", today.addMonths(-2));
        QVERIFY(books.storeProtocol(&a));
        QVERIFY(books.storeProtocol(&b));
        QVERIFY(books.storeProtocol(&d));
        // B's protocol is corrected: the new one is in force.
        Protocol b2 = protocolOf("LV-B", today.addMonths(-11).addDays(-5));
        b2.conditions.replaces = b.number;
        QVERIFY(books.storeProtocol(&b2));
        // A protocol may only replace one of the same detector. This one is refused, so LV-C stays
        // without a protocol, as the fleet shows below.
        Protocol wrong = protocolOf("LV-C", today);
        wrong.conditions.replaces = a.number;
        QVERIFY(!books.storeProtocol(&wrong));
        QCOMPARE(books.error(), QStringLiteral("Протокол %1 составлен на другой прибор (LV-A)").arg(a.number));
        QVERIFY(books.setLocation("LV-A", "котельная 2"));
        // The later location wins, like the other registers where the latest row counts.
        QVERIFY(books.setLocation("LV-A", "котельная 3"));

        QList<FleetRow> fleet;
        QVERIFY(books.fleet(today, &fleet));
        QCOMPARE(fleet.size(), 4);
        QCOMPARE(fleet[0].serial, QStringLiteral("LV-A"));
        QCOMPARE(fleet[0].status, Status::Overdue);
        QCOMPARE(fleet[0].location, QStringLiteral("котельная 3"));
        QCOMPARE(fleet[0].address, 4);   // the newest of the detector's events
        QCOMPARE(fleet[1].status, Status::DueSoon);
        QCOMPARE(fleet[1].lastNumber, b2.number);
        // LV-C is listed because it was seen in the journal, although nothing was ever stored for
        // it.
        QCOMPARE(fleet[2].status, Status::NoProtocol);
        // LV-D was calibrated on 2 January 2026 and is not due until January 2027.
        QCOMPARE(fleet[3].status, Status::Ok);

        QList<StoredProtocol> ofB;
        QVERIFY(books.protocols("LV-B", &ofB));
        // Replacing keeps the old protocol: both are listed, the newest first, and only the older
        // one names its successor.
        QCOMPARE(ofB.size(), 2);
        QCOMPARE(ofB[1].replacedBy, b2.number);
        QVERIFY(ofB[0].replacedBy.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProtocolStore)
#include "tst_protocolstore.moc"

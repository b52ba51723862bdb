// The program bgk, run as a user runs it, against the detector simulator:
// several detectors of both models on one line, a second line, and lines
// that are silent, garbled or go away.
#include "programrun.h"
#include "simprocess.h"
#include "store.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

#ifndef BGK_PROGRAM
#error "BGK_PROGRAM must name the bgk program (see tests/CMakeLists.txt)"
#endif

namespace {

// Replies of the simulator come at once; the margin is for a loaded machine.
const QStringList kFast{"--fast", "--timeout", "400"};
// Where every address asked answers, the timeout is never reached: one that a
// loaded machine, or the sanitizer build, cannot miss.
const QStringList kFastAnswering{"--fast", "--timeout", "5000"};
// Two lines at once run two programs and two simulators side by side; on a
// loaded machine or in the sanitizer build a reply can take longer than the
// usual timeout, and an address would read as silent.
const QStringList kFastTwoLines{"--fast", "--timeout", "1500"};

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Every run keeps its journal, and anything else of its user's, here, never
// in the user's home. Its messages, which the tests compare, are in English
// under either locale of the test (see languageOfTheRun for both languages).
QTemporaryDir journalDir;
QString journalPath() { return journalDir.filePath("journal.sqlite"); }

void useTestJournal(QProcess& p)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    keepOutOfHome(env, journalDir.path());
    pinMessages(env, "en_US.UTF-8");
    env.insert("BGK_JOURNAL", journalPath());
    p.setProcessEnvironment(env);
}

// What a run that was started gave, once it has ended.
Run finished(QProcess& p)
{
    const ProgramRun r = finishedRun(p);
    return {r.status, QString::fromUtf8(r.out), r.err};
}

Run runBgk(const QStringList& args, const QString& locale = QString())
{
    QProcess p;
    useTestJournal(p);
    if (!locale.isEmpty()) {
        QProcessEnvironment env = p.processEnvironment();
        env.insert("LC_ALL", locale);
        env.insert("LANG", locale);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(BGK_PROGRAM), args);
    return finished(p);
}

QJsonObject json(const Run& r)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning().noquote() << "not JSON:" << error.errorString() << r.out;
    return doc.object();
}

QList<int> addressesOf(const QJsonArray& list)
{
    QList<int> addresses;
    for (const QJsonValue& v : list)
        addresses << v.toObject().value("address").toInt();
    return addresses;
}

// Starts bgk on its own, for a test that acts on it while it runs.
void startBgk(QProcess& p, const QStringList& args)
{
    useTestJournal(p);
    p.start(QStringLiteral(BGK_PROGRAM), args);
}

// Waits until the simulator has received a request that starts with `prefix`.
bool waitForRequest(const SimProcess& sim, const QString& prefix, int ms = 60000)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        for (const QString& r : sim.requests())
            if (r.startsWith(prefix))
                return true;
        QTest::qWait(20);
    }
    return false;
}

// The outcome rows of this kind, or with `sent` the rows recorded before
// each frame left.
QList<journal::Event> journalled(journal::Kind kind, bool sent = false)
{
    journal::Location location;
    location.path = journalPath();
    journal::Store store(location);
    QList<journal::Event> events;
    if (!store.open())
        return events;
    for (const journal::Event& e : store.events(journal::Filter{}))
        if (e.kind == kind && e.isSent() == sent)
            events.prepend(e); // newest first
    return events;
}

// The processes whose parent is `pid`.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces and brackets.
        const QString text = QString::fromLatin1(stat.readAll());
        const QStringList rest = text.mid(text.lastIndexOf(u')') + 2).split(u' ');
        if (rest.size() > 1 && rest[1].toLongLong() == pid)
            children << entry.toLongLong();
    }
    return children;
}

// A decimal number as the user types it in this locale.
QString typed(const QString& number)
{
    QString t = number;
    t.replace(u'.', QString::fromLatin1(qgetenv("BGK_EXPECT_DECIMAL")));
    return t;
}

// The locales a run of bgk is tried under, and whether its messages are to
// be Russian: the messages locale decides (LC_ALL, LC_MESSAGES, LANG, with
// LANGUAGE before them), and the C locale is English whatever LANGUAGE says.
struct Locales
{
    const char* name;
    QStringList set; // NAME=value; every other locale variable is unset
    bool russian;
};
const QList<Locales> kLocales{
    {"ru_RU", {"LC_ALL=ru_RU.UTF-8", "LANG=ru_RU.UTF-8"}, true},
    {"en_US", {"LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8"}, false},
    {"LANG ru_RU alone", {"LANG=ru_RU.UTF-8"}, true},
    {"C", {"LC_ALL=C"}, false},
    {"unset", {}, false},
    {"LC_MESSAGES ru_RU, LANG en_US", {"LANG=en_US.UTF-8", "LC_MESSAGES=ru_RU.UTF-8"}, true},
    {"LANGUAGE ru under C", {"LC_ALL=C", "LANGUAGE=ru"}, false},
};

bool cyrillic(const QString& text)
{
    static const QRegularExpression letter(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(letter);
}

// Words in Latin letters in what bgk said, other than what stays as it is
// in every language: the program's prefixes, commands, options and their
// values, paths, the columns' field names, signals, variables, formats and
// the protocol's names, serial numbers and port names, and what was typed.
QStringList latinWords(const QString& text, const QStringList& typed)
{
    static const QSet<QString> names{
        "bgk",         "help",           "scan",   "read",   "write",   "set-interface",
        "survey",      "verify-journal", "none",   "odd",    "even",    "range",
        "limit1",      "limit2",         "magcal", "SIGINT", "SIGTERM", "SIGHUP",
        "BGK_JOURNAL", "JSON",           "CSV",    "RS-485", "Modbus",  "RTU",
        "dbname",      "PostgreSQL",     "SQLite", "tty",    "BGK740L",
        "gas",         "limits",         "settings", "protocol", "due",
        "tcp",         "rfc2217",        "mbtcp"};
    static const QRegularExpression separators(
        QStringLiteral("[\\s«»()\\[\\],;:'\"<>…]+|\\.\\.+|\\.(?=\\s|$)"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    static const QRegularExpression name(QStringLiteral("^(LV\\d+|Com\\d|COM\\d+)$"));
    QStringList found;
    for (QString line : text.split(u'\n')) {
        for (const char* prefix : {"bgk: warning: ", "bgk: "})
            if (line.startsWith(QLatin1String(prefix))) {
                line = line.mid(int(qstrlen(prefix)));
                break;
            }
        for (const QString& token : line.split(separators, Qt::SkipEmptyParts)) {
            if (token.contains(u'/') || token.startsWith(u'-') || token.contains(u'=') ||
                token.startsWith(u'$'))
                continue;
            if (token.contains(latin) && !names.contains(token) && !token.contains(name) &&
                !typed.contains(token) && !typed.contains("--" + token))
                found << token;
        }
    }
    return found;
}

QJsonObject withoutReasons(const QByteArray& json)
{
    QJsonObject o = QJsonDocument::fromJson(json).object();
    o.remove("reasons");
    return o;
}

} // namespace

class TstBgk : public QObject
{
    Q_OBJECT

private:
    // 740 at 2, 760 at 9, 740 at 17.
    bool startSite(SimProcess& sim, const QStringList& extra = {})
    {
        return sim.start(QStringList{"--device", "740:2", "--device", "760:9", "--device", "740:17"} +
                         extra);
    }

private slots:
    void helpForProgramAndEachCommand_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<QStringList>("mentions");
        const QStringList commands{"scan", "read", "write", "set-interface", "survey", "verify-journal"};
        QStringList listed;
        for (const QString& c : commands)
            listed << QStringLiteral("\n  %1 ").arg(c);
        QTest::newRow("program") << QStringList{"--help"} << "Usage: bgk COMMAND" << listed;
        QTest::newRow("help") << QStringList{"help"} << "Usage: bgk COMMAND" << listed;
        QTest::newRow("version") << QStringList{"--version"} << "bgk 0." << QStringList{};
        for (const QString& c : commands) {
            const QString usage = QStringLiteral("Usage: bgk %1").arg(c);
            const QStringList mentions{"Exit status: "};
            QTest::newRow(qPrintable(c)) << QStringList{c, "--help"} << usage << mentions;
            QTest::newRow(qPrintable("help " + c)) << QStringList{"help", c} << usage << mentions;
        }
        QTest::newRow("verify-journal -h") << QStringList{"verify-journal", "-h"}
                                           << "Usage: bgk verify-journal" << QStringList{"BGK_JOURNAL"};
    }
    void helpForProgramAndEachCommand()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, usage);
        QFETCH(QStringList, mentions);
        const Run r = runBgk(args);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith(usage), qPrintable(r.out));
        for (const QString& m : mentions)
            QVERIFY2(r.out.contains(m), qPrintable(m + " not in:\n" + r.out));
        QVERIFY(r.err.isEmpty());
    }

    void usageErrorsGiveStatus2_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no command") << QStringList{} << "no command";
        QTest::newRow("unknown command") << QStringList{"frob"} << "unknown command 'frob'";
        QTest::newRow("address 0") << QStringList{"read", "-a", "0"} << "--address";
        QTest::newRow("address 248") << QStringList{"write", "-a", "2,248", "--limit1", "1"} << "--address";
        QTest::newRow("nothing to write") << QStringList{"write", "-a", "2"} << "nothing to write";
        QTest::newRow("not a number") << QStringList{"write", "-a", "2", "--limit1", "x"} << "not a number";
        QTest::newRow("bad speed") << QStringList{"scan", "--speed", "1000"} << "--speed";
        QTest::newRow("115200 has no code")
            << QStringList{"set-interface", "-a", "2", "--new-speed", "115200"} << "--new-speed";
        QTest::newRow("two formats") << QStringList{"scan", "--json", "--csv"} << "exclude";
        QTest::newRow("two ports to read") << QStringList{"read", "-a", "1", "-p", "a", "-p", "b"} << "one line";
        QTest::newRow("single-dash long option") << QStringList{"read", "-address", "2"} << "two dashes";
        QTest::newRow("help of an unknown command") << QStringList{"help", "frob"} << "unknown command 'frob'";
    }
    void usageErrorsGiveStatus2()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        const Run r = runBgk(args);
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.startsWith("bgk: ") && r.err.contains(reason), qPrintable(r.err));
    }

    void scanFindsExactlyTheSimulatedDetectors()
    {
        SimProcess sim;
        QVERIFY(startSite(sim));
        const Run r = runBgk(QStringList{"scan", "-p", sim.linkPath(), "--to", "20", "--json"} + kFast);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err)); // no progress into a pipe
        const QJsonArray found = json(r).value("detectors").toArray();
        QCOMPARE(addressesOf(found), (QList<int>{2, 9, 17}));
        QCOMPARE(found[0].toObject().value("model").toString(), QString("740"));
        QCOMPARE(found[1].toObject().value("model").toString(), QString("760"));
        QCOMPARE(found[1].toObject().value("serial").toString(), QString("LV76026421"));
        QCOMPARE(found[2].toObject().value("serial").toString(), QString("LV74060342"));
        // Each address got the probe of the address search: a read of register 0.
        const QStringList sent = sim.requests();
        QVERIFY(sent.contains("01 03 00 00 00 01 84 0A"));
        QVERIFY(sent.contains("14 03 00 00 00 01 86 CF"));
    }

    void scanOnTheDetectorsScheduleFindsTheSame()
    {
        SimProcess sim;
        QVERIFY(startSite(sim));
        const Run r = runBgk({"scan", "-p", sim.linkPath(), "--from", "8", "--to", "10", "--csv"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("port,address,model,modification,serial\n%1,9,760,2,LV76026421\n")
                            .arg(sim.linkPath()));
    }

    void readPrintsTheValues_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QStringList>("cells");
        // --range 5 --limit1 1 --limit2 2 --magcal 2.5 on both models: the
        // 760 shows its per-mille values with two decimals, as its panel does.
        QTest::newRow("740") << 2 << QStringList{"740", "LV74060340", "19200", "even", "5", "1", "2", "2.5"};
        QTest::newRow("760") << 9 << QStringList{"760", "LV76026421", "19200", "even", "5", "1.00", "2.00", "2.50"};
    }
    void readPrintsTheValues()
    {
        QFETCH(int, address);
        QFETCH(QStringList, cells);
        SimProcess sim;
        QVERIFY(startSite(sim, {"--range", "5", "--limit1", "1", "--limit2", "2", "--magcal", "2.5"}));
        const Run r = runBgk(QStringList{"read", "-a", QString::number(address), "-p", sim.linkPath()} + kFastAnswering);
        QCOMPARE(r.status, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].split(u' ', Qt::SkipEmptyParts),
                 (QStringList{"port", "address", "model", "modification", "serial", "speed", "parity",
                              "range", "limit1", "limit2", "magcal"}));
        QStringList expected{sim.linkPath(), QString::number(address), cells[0], "2"};
        for (const QString& c : cells.mid(1))
            expected << typed(c);
        QCOMPARE(lines[1].split(u' ', Qt::SkipEmptyParts), expected);
    }

    void writeOfOneThresholdToThreeAddressesConfirmsEach()
    {
        SimProcess sim;
        QVERIFY(startSite(sim));
        const Run r = runBgk(QStringList{"write", "-a", "2,9,17", "--limit1", typed("0.5"), "-p",
                                         sim.linkPath(), "--json"} +
                             kFastAnswering);
        QCOMPARE(r.status, 0);
        const QJsonArray writes = json(r).value("writes").toArray();
        QCOMPARE(addressesOf(writes), (QList<int>{2, 9, 17}));
        // The 760 holds 114 per mille of 4.4 %vol: 0.5016 %vol.
        const QList<double> readBack{0.5, 0.5016, 0.5};
        for (int i = 0; i < writes.size(); ++i) {
            const QJsonObject w = writes[i].toObject();
            QCOMPARE(w.value("field").toString(), QString("limit1"));
            QVERIFY(w.value("echo").toBool());
            QVERIFY(w.value("confirmed").toBool());
            QCOMPARE(w.value("read_back").toDouble(), readBack[i]);
        }
        // 0.5 x 100 to register 8 of each 740; 0.5 of 4.4 %vol is 114 per mille
        // (113.6) to register 9 of the 760. Each write is followed by the read-back.
        const QStringList sent = sim.requests();
        QVERIFY(sent.contains("02 06 00 08 00 32 89 EE"));
        QVERIFY(sent.contains("11 06 00 08 00 32 8B 4D"));
        const int write760 = sent.indexOf(QRegularExpression("^09 06 00 09 00 72 .*"));
        QVERIFY(write760 >= 0);
        QCOMPARE(sent[write760 + 1], QString("09 03 00 08 00 01 04 80")); // range read back
        QCOMPARE(sent[write760 + 2].left(14), QString("09 03 00 09 00"));  // then the three values
    }

    void refusedValueStopsBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("reason");
        // 300 %vol of a 4.4 %vol range is 68182 per mille: no register holds it.
        QTest::newRow("per mille too large")
            << QStringList{} << QStringList{"--limit1", "300"} << "limit1 300: Value out of range";
        // Against the new range given in the same call: 300 of 4 %vol is
        // 75000 per mille (of the 4.4 held, 68182; of 5, 60000 would fit).
        QTest::newRow("per mille of the new range too large")
            << QStringList{} << QStringList{"--range", "4", "--limit1", "300"}
            << "limit1 300: Value out of range";
        QTest::newRow("fits the range held, not the new one")
            << QStringList{"--range", "5"} << QStringList{"--range", "1", "--limit1", "70"}
            << "limit1 70: Value out of range";
        QTest::newRow("range too large")
            << QStringList{} << QStringList{"--range", "700", "--limit1", "1"}
            << "range 700: Value out of range";
        // A range of 0: the per-mille value is a division by zero.
        QTest::newRow("range 0") << QStringList{"--set", "8=0"} << QStringList{"--limit2", "1"}
                                 << "range 0: ";
    }
    void refusedValueStopsBeforeAnythingIsSent()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, values);
        QFETCH(QString, reason);
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--device", "760:9"} + simArgs));
        const Run r = runBgk(QStringList{"write", "-a", "9", "-p", sim.linkPath()} + values + kFastAnswering);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("address 9") && r.err.contains(reason), qPrintable(r.err));
        QCOMPARE(r.err.count(u'\n'), 1);
        const QStringList sent = sim.requests();
        QVERIFY(!sent.isEmpty()); // it was identified and read
        for (const QString& request : sent)
            QVERIFY2(!request.startsWith("09 06"), qPrintable(request));
    }

    // Every detector is identified and every value checked before the first
    // write: one that cannot take a value, or does not answer, leaves all of
    // them as they were.
    void refusalAtOneDetectorWritesNothingAnywhere_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // 300 %vol fits a 740's register (30000) but not a 760's per mille.
        QTest::newRow("value refused") << QStringList{"--limit1", "300"} << 2
                                       << "address 9 (model 760 LV76026421): limit1 300";
        QTest::newRow("nobody at 3") << QStringList{"--limit1", "1"} << 1 << "address 3: no reply";
    }
    void refusalAtOneDetectorWritesNothingAnywhere()
    {
        QFETCH(QStringList, values);
        QFETCH(int, status);
        QFETCH(QString, reason);
        SimProcess sim;
        QVERIFY(startSite(sim));
        const Run r = runBgk(QStringList{"write", "-a", "2,3,9,17", "-p", sim.linkPath(), "--json"} + values +
                             kFastAnswering.mid(0, 1) + QStringList{"--timeout", "400"});
        QCOMPARE(r.status, status);
        QCOMPARE(json(r).value("writes").toArray().size(), 0);
        QVERIFY2(r.err.contains(reason) && r.err.contains("nothing written to any of the 4 detectors"),
                 qPrintable(r.err));
        const QStringList sent = sim.requests();
        QVERIFY(sent.contains("11 03 00 01 00 06 96 98")); // 17 was identified too
        QVERIFY(sent.filter(QRegularExpression("^.. 06")).isEmpty());
    }

    // A model 760's thresholds given with its range are per mille of the new
    // range, written once the detector holds it.
    void perMilleValuesFollowTheNewRange()
    {
        SimProcess sim;
        QVERIFY(startSite(sim));
        const Run r = runBgk(QStringList{"write", "-a", "9", "--range", "5", "--limit1", typed("0.5"), "-p",
                                         sim.linkPath(), "--json"} +
                             kFastAnswering);
        QCOMPARE(r.status, 0);
        const QJsonArray writes = json(r).value("writes").toArray();
        QCOMPARE(writes.size(), 2);
        const QJsonObject limit1 = writes[1].toObject();
        QCOMPARE(limit1.value("word").toInt(), 100); // 0.5 of 5 %vol, not of the 4.4 held
        QCOMPARE(limit1.value("read_back").toDouble(), 0.5);
        QVERIFY(limit1.value("confirmed").toBool());
        const QStringList sent = sim.requests();
        const int range = sent.indexOf(QRegularExpression("^09 06 00 08 01 F4 .*"));
        QVERIFY(range >= 0);
        QCOMPARE(sent[range + 1], QString("09 03 00 08 00 01 04 80")); // the new range read back
        QVERIFY(sent[range + 2].startsWith("09 06 00 09 00 64"));        // then threshold 1
    }

    // A range that the detector's echo does not confirm: its per-mille
    // values are not written, and the rows and the status say so.
    void unconfirmedRangeHoldsBackThePerMilleValues()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--device", "760:9", "--wrong-echo"}));
        const Run r = runBgk(QStringList{"write", "-a", "9", "--range", "5", "--limit2", "1", "-p",
                                         sim.linkPath(), "--json"} +
                             kFastAnswering);
        QCOMPARE(r.status, 1);
        const QJsonArray writes = json(r).value("writes").toArray();
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes[0].toObject().value("echo").toBool(true), false);
        QCOMPARE(writes[0].toObject().value("confirmed").toBool(true), false);
        QVERIFY(writes[1].toObject().value("echo").isNull());
        QCOMPARE(writes[1].toObject().value("confirmed").toBool(true), false);
        QVERIFY2(r.err.contains("range not confirmed: no echo of the write") &&
                     r.err.contains("limit2 not written: the new range is not confirmed"),
                 qPrintable(r.err));
        QVERIFY(sim.requests().filter(QRegularExpression("^09 06 00 0A")).isEmpty());
    }

    void setInterfaceChangesAnAddressThatAScanThenFinds()
    {
        SimProcess sim;
        QVERIFY(startSite(sim));
        const Run set = runBgk(QStringList{"set-interface", "-a", "17", "--new-address", "33", "-p",
                                           sim.linkPath(), "--json"} +
                               kFastAnswering);
        QVERIFY2(set.status == 0, qPrintable(set.err));
        const QJsonObject change = json(set).value("writes").toArray().at(0).toObject();
        QVERIFY(change.value("confirmed").toBool());
        // Address 33, even parity (6), 19200 (5): 0x2165, written to register 0.
        QCOMPARE(change.value("word").toInt(), 0x2165);
        QVERIFY(sim.requests().contains("11 06 00 00 21 65 53 21"));
        // Journalled with the detector's identity.
        const QList<journal::Event> changes = journalled(journal::Kind::InterfaceChange);
        QVERIFY(!changes.isEmpty());
        QCOMPARE(changes.last().context.serial, QString("LV74060342"));
        QCOMPARE(changes.last().context.model, QString("740"));
        const Run scan = runBgk(QStringList{"scan", "-p", sim.linkPath(), "--from", "15", "--to", "40", "--json"} + kFast);
        QCOMPARE(scan.status, 0);
        QCOMPARE(addressesOf(json(scan).value("detectors").toArray()), QList<int>{33});
    }

    // Nothing is written to a device that is neither model, nor onto an
    // address where something answers already, unless --force says so.
    void setInterfaceRefusesBeforeWriting_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // Register 6 of a 740 holds its model code.
        QTest::newRow("neither model") << QStringList{"--set", "6=0"} << QString()
                                       << QStringList{"-a", "17", "--new-parity", "none"} << 1
                                       << "address 17: answers, but is neither a model 740 nor a model 760";
        QTest::newRow("address taken") << QStringList{} << QString() << QStringList{"-a", "17", "--new-address", "9"}
                                       << 2 << "something answers at address 9 already";
        QTest::newRow("taken by a garbled one") << QStringList{} << "@9 bad-crc on"
                                                << QStringList{"-a", "17", "--new-address", "9"} << 2
                                                << "something answers at address 9 already";
        QTest::newRow("taken by a late one") << QStringList{} << "@9 late 150"
                                             << QStringList{"-a", "17", "--new-address", "9"} << 2
                                             << "something answers at address 9 already";
        QTest::newRow("forced") << QStringList{} << QString()
                                << QStringList{"-a", "17", "--new-address", "9", "--force"} << 0 << "";
    }
    void setInterfaceRefusesBeforeWriting()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QString, fault);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, reason);
        SimProcess sim;
        QVERIFY(startSite(sim, simArgs));
        if (!fault.isEmpty())
            QVERIFY(sim.control(fault));
        const Run r = runBgk(QStringList{"set-interface", "-p", sim.linkPath()} + args + kFast);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        const bool written = !sim.requests().filter(QRegularExpression("^11 06")).isEmpty();
        QCOMPARE(written, status == 0);
    }

    void setInterfaceWithoutEchoIsNotConfirmed()
    {
        SimProcess sim;
        QVERIFY(sim.start({"--device", "740:5", "--wrong-echo"}));
        const Run r = runBgk(QStringList{"set-interface", "-a", "5", "--new-parity", "none", "-p", sim.linkPath()} + kFast);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("address 5") && r.err.contains("not confirmed"), qPrintable(r.err));
    }

    void troubledLinesGiveTheirStatusAndReason_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("silent scan") << QStringList{"--silent"} << QStringList{"scan", "--to", "4"} << 1
                                     << "no detector answered at addresses 1..4";
        QTest::newRow("silent read") << QStringList{"--silent"} << QStringList{"read", "-a", "2"} << 1
                                     << "address 2: no reply";
        QTest::newRow("garbled read") << QStringList{"--bad-crc"} << QStringList{"read", "-a", "2"} << 1
                                      << "address 2: its reply does not fit the request";
        QTest::newRow("garbled scan") << QStringList{"--bad-crc"} << QStringList{"scan", "--to", "3"} << 1
                                      << "replies that do not fit";
        QTest::newRow("garbled write") << QStringList{"--bad-crc"}
                                       << QStringList{"write", "-a", "2", "--limit2", "1"} << 1
                                       << "address 2: its reply does not fit the request";
        QTest::newRow("nobody at the address") << QStringList{} << QStringList{"read", "-a", "3"} << 1
                                               << "address 3: no reply";
    }
    void troubledLinesGiveTheirStatusAndReason()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, reason);
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--device", "740:2"} + simArgs));
        const Run r = runBgk(args + QStringList{"-p", sim.linkPath()} + kFast);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.startsWith("bgk: " + sim.linkPath()) && r.err.contains(reason), qPrintable(r.err));
    }

    // With --fast, a late or garbled reply is not taken for a silent address:
    // it is probed again on the full schedule, and what still does not fit
    // is said, with status 1.
    void fastScanIsCompleteOrSaysWhere_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QList<int>>("found");
        QTest::addColumn<int>("status");
        // 150 ms late with a timeout of 100 ms: the reply comes into the next probe.
        QTest::newRow("late") << "scan" << "@5 late 150" << QList<int>{5, 6, 7} << 0;
        QTest::newRow("late, survey") << "survey" << "@5 late 150" << QList<int>{5, 6, 7} << 0;
        QTest::newRow("late, last address") << "scan" << "@7 late 150" << QList<int>{5, 6, 7} << 0;
        QTest::newRow("all late") << "scan" << "late 150" << QList<int>{5, 6, 7} << 0;
        QTest::newRow("bad checksum") << "scan" << "@6 bad-crc on" << QList<int>{5, 7} << 1;
        QTest::newRow("wrong length") << "survey" << "@6 short 1" << QList<int>{5, 7} << 1;
    }
    void fastScanIsCompleteOrSaysWhere()
    {
        QFETCH(QString, command);
        QFETCH(QString, fault);
        QFETCH(QList<int>, found);
        QFETCH(int, status);
        SimProcess sim;
        QVERIFY(sim.start({"--device", "740:5", "--device", "760:6", "--device", "740:7"}));
        QVERIFY(sim.control(fault));
        const Run r = runBgk({command, "-p", sim.linkPath(), "--from", "3", "--to", "7", "--json", "--fast",
                              "--timeout", "100"});
        QVERIFY2(r.status == status, qPrintable(QStringLiteral("status %1: %2").arg(r.status).arg(r.err)));
        const QJsonArray detectors = json(r).value("detectors").toArray();
        QList<int> addresses = addressesOf(detectors);
        std::sort(addresses.begin(), addresses.end());
        QCOMPARE(addresses, found);
        if (command == "survey")
            for (const QJsonValue& d : detectors)
                QCOMPARE(d.toObject().value("range").toDouble(), 4.4);
        if (status == 0)
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        else
            QVERIFY2(r.err.contains(sim.linkPath() + ": replies that do not fit their requests at address 6"),
                     qPrintable(r.err));
    }

    // CSV, JSON and JSON lines carry the register's value at full precision
    // in the C locale, the same under a Russian and an English locale; the
    // table shows the panel's two decimals in the locale's format. Values
    // are taken with a point or a comma under both.
    void machineOutputIsTheSameInEveryLocale_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // 0.5 of 4.4 %vol is held as 114 per mille: 0.5016 %vol.
        QTest::newRow("csv") << "--csv"
                             << "port,address,model,modification,serial,speed,parity,range,limit1,limit2,magcal\n"
                                "%1,9,760,2,LV76026420,19200,even,4.4,0.5016,1.76,2.2\n";
        QTest::newRow("json lines")
            << "--json-lines"
            << "{\"address\":9,\"limit1\":0.5016,\"limit2\":1.76,\"magcal\":2.2,\"model\":\"760\","
               "\"modification\":\"2\",\"parity\":\"even\",\"port\":\"%1\",\"range\":4.4,"
               "\"serial\":\"LV76026420\",\"speed\":19200}\n";
    }
    void machineOutputIsTheSameInEveryLocale()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        SimProcess sim;
        QVERIFY(sim.start({"--device", "760:9"}));
        for (const QString locale : {"ru_RU.UTF-8", "en_US.UTF-8"})
            for (const QString value : {"0.5", "0,5"}) {
                const Run w = runBgk(QStringList{"write", "-a", "9", "--limit1", value, "-p", sim.linkPath()} +
                                         kFastAnswering,
                                     locale);
                QVERIFY2(w.status == 0, qPrintable(locale + ": " + w.err));
                const Run r = runBgk(QStringList{"read", "-a", "9", "-p", sim.linkPath(), format} + kFastAnswering,
                                     locale);
                QCOMPARE(r.status, 0);
                QCOMPARE(r.out, expected.arg(sim.linkPath()));
                const Run table = runBgk(QStringList{"read", "-a", "9", "-p", sim.linkPath()} + kFastAnswering, locale);
                QVERIFY2(table.out.contains(locale.startsWith("ru") ? " 0,50 " : " 0.50 "), qPrintable(table.out));
            }
    }

    // The columns are a command's own: printed with nothing found, and
    // with the cells of what was not read left empty.
    void columnsAreAlwaysPrinted_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("csv") << "--csv" << "port,address,model,modification,serial,speed,parity,range,limit1,limit2,magcal\n";
        QTest::newRow("table") << "" << "port";
        QTest::newRow("json") << "--json" << "\"detectors\": [\n    ]";
        QTest::newRow("json lines") << "--json-lines" << "";
    }
    void columnsAreAlwaysPrinted()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        SimProcess sim;
        QVERIFY(sim.start({"--device", "740:2", "--silent"}));
        QStringList args{"survey", "-p", sim.linkPath(), "--to", "3", "--fast"};
        if (!format.isEmpty())
            args << format;
        const Run r = runBgk(args);
        QCOMPARE(r.status, 1);
        if (format == "--json" || format.isEmpty())
            QVERIFY2(r.out.contains(expected), qPrintable(r.out));
        else
            QCOMPARE(r.out, expected);
    }

    // Rows come out as each detector is done, long before the end.
    void rowsAreStreamed_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("first");
        QTest::newRow("table") << "" << "port ";
        QTest::newRow("csv") << "--csv" << "port,";
        QTest::newRow("json lines") << "--json-lines" << "{\"address\":2,";
    }
    void rowsAreStreamed()
    {
        QFETCH(QString, format);
        QFETCH(QString, first);
        SimProcess sim;
        QVERIFY(startSite(sim));
        QProcess p;
        QStringList args{"scan", "-p", sim.linkPath(), "--from", "2", "--to", "30"};
        if (!format.isEmpty())
            args << format;
        startBgk(p, args);
        // The detector at 2 is printed while the scan goes on to 30 on the
        // detectors' schedule.
        const QDeadlineTimer deadline(60000);
        QByteArray out;
        while (!out.contains(sim.linkPath().toUtf8() + (format == "--csv" ? ",2," : "")) && !deadline.hasExpired()) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        QVERIFY2(out.startsWith(first.toUtf8()), out.constData());
        QCOMPARE(p.state(), QProcess::Running);
        QVERIFY(sim.requests().filter(QRegularExpression("^1E 03")).isEmpty()); // 30 not probed yet
        p.terminate();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 143);
    }

    // Output that cannot be written is an error, said on stderr: a full
    // disk before anything is sent, a closed pipe as soon as it shows.
    void outputThatCannotBeWrittenIsAnError_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("table") << "";
        QTest::newRow("json lines") << "--json-lines";
        QTest::newRow("json") << "--json";
    }
    void outputThatCannotBeWrittenIsAnError()
    {
        QFETCH(QString, format);
        SimProcess sim;
        QVERIFY(startSite(sim));
        QStringList args{"scan", "-p", sim.linkPath(), "--from", "2", "--to", "9", "--fast"};
        if (!format.isEmpty())
            args << format;
        {
            QProcess p;
            useTestJournal(p);
            p.setStandardOutputFile("/dev/full");
            p.start(QStringLiteral(BGK_PROGRAM), args);
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 2);
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            QVERIFY2(err.contains("bgk: cannot write the output: "), qPrintable(err));
        }
        if (format == "--json")
            return; // one document at the end: a closed pipe shows only there
        // Into a reader that has gone: `bgk ... | true`.
        QProcess p, reader;
        p.setStandardOutputProcess(&reader);
        reader.start("true", QStringList{});
        QVERIFY(reader.waitForFinished());
        startBgk(p, QStringList{"scan", "-p", sim.linkPath(), "--from", "2", "--to", "40"} +
                        QStringList{format}.filter(QRegularExpression(".")));
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains("bgk: cannot write the output: "), qPrintable(err));
        // It stopped there, not at the end of the scan.
        QVERIFY(sim.requests().filter(QRegularExpression("^28 03")).isEmpty());
    }

    // A journal that cannot be written is a warning that says where the
    // events are kept, or with --require-journal an error before anything is
    // sent.
    void journalThatCannotBeWrittenIsSaid_data()
    {
        QTest::addColumn<QString>("journal"); // %1: a plain file
        QTest::addColumn<QString>("reason");
        QTest::newRow("under a file") << "%1/journal.sqlite"
                                      << "the journal %1/journal.sqlite cannot be written";
        QTest::newRow("makes no sense") << "postgresql://" << "no journal is kept: ";
    }
    void journalThatCannotBeWrittenIsSaid()
    {
        QFETCH(QString, journal);
        QFETCH(QString, reason);
        SimProcess sim;
        QVERIFY(sim.start({"--device", "740:2"}));
        QTemporaryDir dir;
        const QString file = dir.filePath("file");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        for (const bool required : {false, true}) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("BGK_JOURNAL", journal.arg(file));
            // Where the waiting events go, in this test's folder rather
            // than the user's cache.
            keepOutOfHome(env, dir.path());
            pinMessages(env, "en_US.UTF-8");
            env.insert("TMPDIR", dir.path());
            p.setProcessEnvironment(env);
            QStringList args{"read", "-a", "2", "-p", sim.linkPath(), "--csv"};
            if (required)
                args << "--require-journal";
            const qsizetype sentBefore = sim.requests().size();
            p.start(QStringLiteral(BGK_PROGRAM), args + kFastAnswering);
            const Run r = finished(p);
            const QString expected = (required ? "bgk: " : "bgk: warning: ") + reason.arg(file);
            QVERIFY2(r.err.startsWith(expected), qPrintable(r.err));
            if (required) {
                QCOMPARE(r.status, 2);
                QVERIFY(r.out.isEmpty());
                QCOMPARE(sim.requests().size(), sentBefore);
                // Nothing was kept anywhere, and the message does not say so.
                QVERIFY2(!r.err.contains("are kept in"), qPrintable(r.err));
            } else {
                QCOMPARE(r.status, 0);
                QCOMPARE(r.out.count(u'\n'), 2);
                if (journal.contains("%1")) {
                    // Kept where the warning says.
                    const QRegularExpressionMatch kept =
                        QRegularExpression("events are kept in (\\S+) until").match(r.err);
                    QVERIFY2(kept.hasMatch(), qPrintable(r.err));
                    QVERIFY2(kept.captured(1).startsWith(dir.path()), qPrintable(kept.captured(1)));
                    QVERIFY2(QFileInfo(kept.captured(1)).size() > 0, qPrintable(kept.captured(1)));
                }
            }
        }
    }

    void missingPortIsAPortError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("nothing");
        const Run r = runBgk({"read", "-a", "1", "-p", path});
        QCOMPARE(r.status, 2);
        // One line, with the reason.
        const QString start =
            QStringLiteral("bgk: %1: cannot open the port: There is no device %1. Is the adapter "
                           "plugged in? There ")
                .arg(path);
        QVERIFY2(r.err.startsWith(start) && r.err.endsWith(u'\n') && r.err.count(u'\n') == 1,
                 qPrintable(r.err));
    }

    void lineThatGoesAwayDuringAScanIsAPortError()
    {
        SimProcess sim;
        QVERIFY(startSite(sim));
        QProcess p;
        useTestJournal(p);
        p.start(QStringLiteral(BGK_PROGRAM), {"scan", "-p", sim.linkPath(), "--json"});
        QVERIFY(p.waitForStarted());
        // Once it has probed a few addresses on the detectors' schedule.
        const QDeadlineTimer deadline(30000);
        while (sim.requests().size() < 3 && !deadline.hasExpired())
            QTest::qWait(50);
        sim.stop();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains(sim.linkPath() + ": the line went away during the scan"), qPrintable(err));
        const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
        QCOMPARE(doc.object().value("status").toInt(), 2);
    }

    void surveyOfTwoLinesAtOnce()
    {
        SimProcess a, b;
        QVERIFY(startSite(a));
        QVERIFY(b.start({"--device", "760:4", "--range", "5", "--limit1", "1"}));
        const Run r = runBgk(QStringList{"survey", "-p", a.linkPath(), "-p", b.linkPath(), "--to", "20", "--json"} + kFastTwoLines);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        const QJsonArray found = json(r).value("detectors").toArray();
        QCOMPARE(addressesOf(found), (QList<int>{2, 9, 17, 4}));
        const QJsonObject last = found[3].toObject();
        QCOMPARE(last.value("port").toString(), b.linkPath());
        QCOMPARE(last.value("model").toString(), QString("760"));
        QCOMPARE(last.value("range").toDouble(), 5.0);
        QCOMPARE(last.value("limit1").toDouble(), 1.0);
        QCOMPARE(found[0].toObject().value("limit1").toDouble(), 0.44);
        // Both lines were probed over the whole range. A simulator may log
        // the last, unanswered probe after the program has given up on it.
        QTRY_VERIFY_WITH_TIMEOUT(a.requests().contains("14 03 00 00 00 01 86 CF"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(b.requests().contains("14 03 00 00 00 01 86 CF"), 10000);
    }

    void everyWriteIsJournalled()
    {
        SimProcess sim;
        QVERIFY(startSite(sim));
        QFile::remove(journalPath());
        const Run r = runBgk(QStringList{"write", "-a", "2,9", "--limit2", "1", "-p", sim.linkPath()} + kFastAnswering);
        QCOMPARE(r.status, 0);
        journal::Location location;
        location.path = journalPath();
        journal::Store store(location);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QList<journal::Event> writes;
        for (const journal::Event& e : store.events(journal::Filter{}))
            if (e.kind == journal::Kind::ConfigWrite && !e.isSent())
                writes.prepend(e); // newest first
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes[0].context.address, 2);
        QCOMPARE(writes[0].context.model, QString("740"));
        QCOMPARE(writes[0].context.serial, QString("LV74060340"));
        QCOMPARE(writes[0].context.port, sim.linkPath());
        QCOMPARE(writes[0].field, QString("Порог 2"));
        QCOMPARE(writes[0].word, 100);
        QCOMPARE(writes[0].outcome, QString("подтверждено"));
        QCOMPARE(writes[1].context.address, 9);
        QCOMPARE(writes[1].word, 227); // 1 of 4.4 %vol in per mille
    }

    // A threshold above the range can never set off its alarm: refused with
    // nothing sent unless --force is given, which writes it and leaves the
    // override in the journal just before the write.
    void thresholdAboveTheRangeWantsForce()
    {
        SimProcess sim;
        QVERIFY(sim.start(QStringList{"--device", "740:2"}));
        QFile::remove(journalPath());
        const QStringList args =
            QStringList{"write", "-a", "2", "--limit1", "300", "-p", sim.linkPath()} + kFastAnswering;
        const Run refused = runBgk(args);
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains("address 2") &&
                     refused.err.contains("limit1 300 is above the upper limit of the range") &&
                     refused.err.contains("--force"),
                 qPrintable(refused.err));
        QVERIFY(sim.requests().filter(QRegularExpression("^02 06")).isEmpty());

        const Run forced = runBgk(args + QStringList{"--force"});
        QCOMPARE(forced.status, 0);
        QVERIFY2(!sim.requests().filter(QRegularExpression("^02 06 00 08 75 30")).isEmpty(),
                 qPrintable(sim.requests().join(u'\n')));
        journal::Location location;
        location.path = journalPath();
        journal::Store store(location);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QList<journal::Event> events; // oldest first
        for (const journal::Event& e : store.events(journal::Filter{}))
            if (e.kind == journal::Kind::Override || e.kind == journal::Kind::ConfigWrite)
                events.prepend(e);
        QCOMPARE(events.size(), 3); // the override, the write sent, its outcome
        QCOMPARE(events[0].kind, journal::Kind::Override);
        QCOMPARE(events[0].field, QString("Порог 1"));
        QCOMPARE(events[0].value, QString("300"));
        QCOMPARE(events[0].outcome, QString("--force"));
        QCOMPARE(events[0].context.address, 2);
        QVERIFY(events[1].isSent());
        QCOMPARE(events[1].word, 30000);
    }

    // A request to stop lets the detector being written finish its sequence,
    // a model 760's range and its per-mille values alike, then ends the run
    // before the next one, with what was done printed and journalled.
    void interruptFinishesTheDetectorUnderWay_data()
    {
        QTest::addColumn<int>("signo");
        QTest::addColumn<int>("status");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
    }
    void interruptFinishesTheDetectorUnderWay()
    {
        QFETCH(int, signo);
        QFETCH(int, status);
        SimProcess sim;
        QVERIFY(startSite(sim));
        QFile::remove(journalPath());
        QProcess p;
        startBgk(p, QStringList{"write", "-p", sim.linkPath(), "-a", "2,9,17", "--range", "5", "--limit1",
                                typed("0.5"), "--limit2", "1", "--magcal", typed("2.5"), "--json"} +
                        kFastAnswering);
        QVERIFY(waitForRequest(sim, "09 06"));
        ::kill(p.processId(), signo);
        const Run r = finished(p);
        QCOMPARE(r.status, status);
        // All four registers of the 760 (range 8, thresholds 9 and 10,
        // magnetic calibration 11), nothing to 17.
        const QStringList sent = sim.requests();
        for (const char* reg : {"09 06 00 08", "09 06 00 09", "09 06 00 0A", "09 06 00 0B"})
            QVERIFY2(!sent.filter(QRegularExpression(QStringLiteral("^") + reg)).isEmpty(), reg);
        QVERIFY(sent.filter(QRegularExpression("^11 06")).isEmpty());
        const QJsonObject top = json(r);
        QCOMPARE(top.value("status").toInt(), status);
        QCOMPARE(addressesOf(top.value("writes").toArray()), (QList<int>{2, 2, 2, 2, 9, 9, 9, 9}));
        QVERIFY2(r.err.contains("interrupted") && r.err.contains("address 17 not written"), qPrintable(r.err));
        // Each write that went out is in the journal twice: sent, then its
        // outcome naming that row.
        const QList<journal::Event> outcomes = journalled(journal::Kind::ConfigWrite);
        const QList<journal::Event> sentRows = journalled(journal::Kind::ConfigWrite, true);
        QCOMPARE(outcomes.size(), 8);
        QCOMPARE(sentRows.size(), 8);
        for (const journal::Event& outcome : outcomes)
            QVERIFY(std::any_of(sentRows.begin(), sentRows.end(),
                                [&](const journal::Event& row) { return row.uid == outcome.sentUid; }));
    }

    // Stopped during the first of three detectors: what was not written is
    // every detector after it, and the run says so of each.
    void interruptNamesEveryDetectorNotWritten()
    {
        SimProcess sim;
        QVERIFY(startSite(sim));
        QProcess p;
        startBgk(p, QStringList{"write", "-p", sim.linkPath(), "-a", "2,9,17", "--limit2", "1", "--json"} +
                        kFastAnswering);
        QVERIFY(waitForRequest(sim, "02 06"));
        ::kill(p.processId(), SIGINT);
        const Run r = finished(p);
        QCOMPARE(r.status, 130);
        const QStringList sent = sim.requests();
        QVERIFY(sent.filter(QRegularExpression("^(09|11) 06")).isEmpty());
        QCOMPARE(addressesOf(json(r).value("writes").toArray()), (QList<int>{2}));
        QVERIFY2(r.err.contains(sim.linkPath() + ": addresses 9, 17 not written"), qPrintable(r.err));
    }

    // A second Ctrl-C ends the sequence at the next exchange: what was sent
    // was whole and echoed, nothing after it was sent.
    void secondInterruptEndsAtTheNextExchange()
    {
        SimProcess sim;
        QVERIFY(startSite(sim));
        QProcess p;
        startBgk(p, QStringList{"write", "-p", sim.linkPath(), "-a", "9,17", "--range", "5", "--limit1",
                                typed("0.5"), "--json"} +
                        kFastAnswering);
        QVERIFY(waitForRequest(sim, "09 06 00 08"));
        ::kill(p.processId(), SIGINT);
        QTest::qWait(20);
        ::kill(p.processId(), SIGINT);
        const Run r = finished(p);
        QCOMPARE(r.status, 130);
        const QStringList sent = sim.requests();
        QVERIFY(sent.filter(QRegularExpression("^09 06 00 09")).isEmpty());
        QVERIFY(sent.filter(QRegularExpression("^11 06")).isEmpty());
        const QJsonArray writes = json(r).value("writes").toArray();
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes[0].toObject().value("field").toString(), QString("range"));
        QVERIFY(writes[0].toObject().value("echo").toBool());
        QVERIFY(writes[0].toObject().value("confirmed").toBool());
        QVERIFY(writes[1].toObject().value("echo").isNull()); // threshold 1, not sent
        QVERIFY2(r.err.contains("limit1 not written") && r.err.contains("address 17 not written"), qPrintable(r.err));
    }

    // Ctrl-C during a survey of two lines: each line's worker finishes the
    // detector it reads; what was found is printed.
    void interruptedSurveyKeepsWhatWasFound()
    {
        SimProcess a, b;
        QVERIFY(startSite(a));
        QVERIFY(b.start({"--device", "760:4"}));
        QProcess p;
        startBgk(p, {"survey", "-p", a.linkPath(), "-p", b.linkPath(), "--to", "20", "--json"});
        // The identification read of 9.
        QVERIFY(waitForRequest(a, "09 03 00 01"));
        ::kill(p.processId(), SIGINT);
        const Run r = finished(p);
        QCOMPARE(r.status, 130);
        const QJsonArray found = json(r).value("detectors").toArray();
        QCOMPARE(addressesOf(found), (QList<int>{2, 9, 4}));
        QCOMPARE(found[1].toObject().value("range").toDouble(), 4.4); // 9 was read whole
        QVERIFY(a.requests().filter(QRegularExpression("^11 ")).isEmpty());
        // The workers' reasons name the request made, not the one passed on.
        QVERIFY2(r.err.contains("SIGINT") && !r.err.contains("SIGTERM"), qPrintable(r.err));
    }

    // Killed outright, a survey's parent takes its workers with it, and
    // nothing is left in the temporary folder.
    void surveyWorkersEndWithTheirParent()
    {
        SimProcess a, b;
        QVERIFY(startSite(a));
        QVERIFY(b.start({"--device", "760:4"}));
        QTemporaryDir tmp;
        QProcess p;
        useTestJournal(p);
        QProcessEnvironment env = p.processEnvironment();
        env.insert("TMPDIR", tmp.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(BGK_PROGRAM), {"survey", "-p", a.linkPath(), "-p", b.linkPath()});
        QVERIFY(waitForRequest(a, "01 03") && waitForRequest(b, "01 03"));
        const QList<qint64> workers = childrenOf(p.processId());
        QCOMPARE(workers.size(), 2);
        p.kill();
        QVERIFY(p.waitForFinished());
        for (const qint64 w : workers)
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(w)), 10000);
        QCOMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    // One language per run: under a Russian messages locale everything bgk
    // says for a person is Russian, under any other none of it is; what it
    // prints for programs, its status and its prefixes are the same in every
    // language.
    void languageOfTheRun_data()
    {
        QTest::addColumn<QStringList>("simArgs"); // empty: no simulator
        QTest::addColumn<QStringList>("args");    // %1: the simulator's line, %2: a folder
        QTest::addColumn<QString>("journal");     // BGK_JOURNAL; %2: that folder
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output"); // "machine", "json" or "human"
        const QStringList site{"--device", "740:2", "--device", "760:9"};
        const QString none;
        QTest::newRow("unknown option")
            << QStringList{} << QStringList{"scan", "--frob"} << none << 2 << "human";
        QTest::newRow("missing value")
            << QStringList{} << QStringList{"read", "-a"} << none << 2 << "human";
        QTest::newRow("bad value")
            << QStringList{} << QStringList{"scan", "--speed", "1000"} << none << 2 << "human";
        QTest::newRow("not a number")
            << QStringList{} << QStringList{"write", "-a", "2", "--limit1", "x"} << none << 2
            << "human";
        QTest::newRow("unknown command")
            << QStringList{} << QStringList{"frob"} << none << 2 << "human";
        QTest::newRow("no command, and the help")
            << QStringList{} << QStringList{} << none << 2 << "human";
        QTest::newRow("help") << QStringList{} << QStringList{"--help"} << none << 0 << "human";
        QTest::newRow("help of write")
            << QStringList{} << QStringList{"help", "write"} << none << 0 << "human";
        QTest::newRow("help of verify-journal")
            << QStringList{} << QStringList{"verify-journal", "--help"} << none << 0 << "human";
        QTest::newRow("no such port")
            << QStringList{} << QStringList{"read", "-a", "1", "-p", "%2/none", "--csv"} << none
            << 2 << "machine";
        QTest::newRow("refused value")
            << site << QStringList{"write", "-a", "2,9", "--limit1", "300", "-p", "%1", "--csv"}
            << none << 2 << "machine";
        QTest::newRow("refused value, JSON")
            << site << QStringList{"write", "-a", "2,9", "--limit1", "300", "-p", "%1", "--json"}
            << none << 2 << "json";
        QTest::newRow("division by zero")
            << QStringList{"--device", "760:9", "--set", "8=0"}
            << QStringList{"write", "-a", "9", "--limit2", "1", "-p", "%1", "--csv"} << none << 2
            << "machine";
        QTest::newRow("nobody there")
            << site << QStringList{"read", "-a", "3", "-p", "%1", "--json-lines"} << none << 1
            << "machine";
        // A survey's worker says it, in the run's language, through its parent.
        QTest::newRow("survey, a line that does not open")
            << site << QStringList{"survey", "-p", "%1",   "-p", "%2/none",
                                   "--from", "1",  "--to", "3",  "--csv"}
            << none << 2 << "machine";
        QTest::newRow("address taken")
            << site << QStringList{"set-interface", "-a", "9", "--new-address", "2", "-p", "%1"}
            << none << 2 << "human";
        QTest::newRow("journal warning")
            << site << QStringList{"read", "-a", "2", "-p", "%1", "--csv"}
            << "%2/file/journal.sqlite" << 0 << "machine";
        QTest::newRow("journal required")
            << site << QStringList{"read", "-a", "2", "-p", "%1", "--csv", "--require-journal"}
            << "%2/file/journal.sqlite" << 2 << "machine";
        QTest::newRow("journal that makes no sense")
            << site << QStringList{"read", "-a", "2", "-p", "%1", "--csv"} << "postgresql://" << 0
            << "machine";
        QTest::newRow("no journal to verify") << QStringList{} << QStringList{"verify-journal"}
                                              << "%2/file/journal.sqlite" << 2 << "human";
        QTest::newRow("scan's table")
            << site << QStringList{"scan", "-p", "%1", "--from", "1", "--to", "3"} << none << 0
            << "human";
        QTest::newRow("write's table")
            << site << QStringList{"write", "-a", "9", "--limit2", "2", "-p", "%1"} << none << 0
            << "human";
    }
    void languageOfTheRun()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, args);
        QFETCH(QString, journal);
        QFETCH(int, status);
        QFETCH(QString, output);
        QTemporaryDir dir;
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The runs under each locale side by side, each on a simulated line
        // of its own: most of them wait on the line.
        std::vector<std::unique_ptr<SimProcess>> sims;
        std::vector<std::unique_ptr<QProcess>> runs;
        for (const Locales& locales : kLocales) {
            sims.push_back(std::make_unique<SimProcess>());
            if (!simArgs.isEmpty())
                QVERIFY(sims.back()->start(simArgs));
            QStringList a = args;
            for (QString& arg : a)
                arg.replace("%1", sims.back()->linkPath()).replace("%2", dir.path());
            if (a.contains("-p") && a.first() != "help")
                a << kFast;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const QString& name : env.keys())
                if (name.startsWith("LC_") || name == "LANG" || name == "LANGUAGE")
                    env.remove(name);
            for (const QString& setting : locales.set)
                env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
            keepOutOfHome(env, dir.path());
            env.insert("BGK_JOURNAL", journal.isEmpty()
                                          ? journalPath()
                                          : QString(journal).replace("%2", dir.path()));
            runs.push_back(std::make_unique<QProcess>());
            runs.back()->setProcessEnvironment(env);
            runs.back()->start(QStringLiteral(BGK_PROGRAM), a);
        }
        QByteArray machineOut;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const Locales& locales = kLocales[int(i)];
            const QString where = QString::fromLatin1(locales.name);
            const ProgramRun r = finishedRun(*runs[i]);
            const QString out = QString::fromUtf8(r.out);
            const QString said = r.err + (output == "human" ? out : QString());
            QVERIFY2(r.status == status,
                     qPrintable(where + QStringLiteral(": status %1\n").arg(r.status) + r.err));
            QVERIFY2(!said.isEmpty(), qPrintable(where));
            if (status != 0 && !r.err.isEmpty())
                QVERIFY2(r.err.startsWith("bgk: "), qPrintable(where + ": " + r.err));
            if (!journal.isEmpty() && status == 0)
                QVERIFY2(r.err.startsWith("bgk: warning: "), qPrintable(where + ": " + r.err));
            QString human = said;
            if (output == "json")
                for (const QJsonValue& reason :
                     QJsonDocument::fromJson(r.out).object().value("reasons").toArray())
                    human += reason.toString() + u'\n';
            if (locales.russian) {
                QVERIFY2(cyrillic(human), qPrintable(where + ": " + human));
                const QStringList latin = latinWords(human, args);
                QVERIFY2(latin.isEmpty(),
                         qPrintable(where + ": " + latin.join(", ") + "\n" + human));
            } else {
                QVERIFY2(!cyrillic(r.err) && !cyrillic(out),
                         qPrintable(where + ": " + r.err + out));
            }
            if (output == "human")
                continue;
            // For programs: byte for byte the same, the reasons of --json
            // aside (they are the lines said on stderr), each run's line
            // aside.
            QByteArray machine = r.out;
            if (!simArgs.isEmpty())
                machine.replace(sims[i]->linkPath().toUtf8(), "LINE");
            if (i == 0)
                machineOut = machine;
            else if (output == "json")
                QCOMPARE(withoutReasons(machine), withoutReasons(machineOut));
            else
                QCOMPARE(machine, machineOut);
        }
    }

    void surveyKeepsTheLinesThatAnswered()
    {
        SimProcess a, b;
        QVERIFY(startSite(a));
        QVERIFY(b.start({"--device", "740:4", "--silent"}));
        const Run r = runBgk(QStringList{"survey", "-p", a.linkPath(), "-p", b.linkPath(), "--to", "5"} + kFastTwoLines);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QStringLiteral("bgk: %1: no detector answered at addresses 1..5\n").arg(b.linkPath()));
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(a.linkPath()));
    }
};

QTEST_GUILESS_MAIN(TstBgk)
#include "tst_bgk.moc"

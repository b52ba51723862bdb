// Lines over the network, end to end: bgk through Debian's ser2net in front
// of the simulator (raw TCP and RFC 2217), through the simulator as a Modbus
// TCP gateway and through pymodbus's server; the link's exchanges through a
// proxy that splits, merges, delays, drops and resets replies; a second
// master on a device server.
#include "exchange.h"
#include "func.h"
#include "journal.h"
#include "netpeers.h"
#include "programrun.h"
#include "registers.h"
#include "seams.h"
#include "simprocess.h"
#include "store.h"

#include <QtTest>

#ifndef BGK_PROGRAM
#error "BGK_PROGRAM must name the bgk program (see tests/CMakeLists.txt)"
#endif

namespace {

// Two detectors on one line: a 740 at 1, a 760 at 3.
const QStringList kTwoDetectors{"--device", "740:1", "--device", "760:3"};

ProgramRun bgk(const QStringList& args, const QString& journal = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    static QTemporaryDir home;
    keepOutOfHome(env, home.path());
    pinMessages(env, QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("BGK_JOURNAL"),
               journal.isEmpty() ? home.filePath(QStringLiteral("journal.sqlite")) : journal);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(BGK_PROGRAM), args);
    return finishedRun(p);
}

// The request frames the simulator got that start with `prefix`.
int requestsStartingWith(const SimProcess& sim, const QString& prefix)
{
    int n = 0;
    for (const QString& r : sim.requests())
        n += r.startsWith(prefix) ? 1 : 0;
    return n;
}

// A model 740 at address 1 behind ser2net in raw TCP mode, and with a
// proxy a fault proxy in front of that.
struct DeviceServerLine
{
    SimProcess sim;
    Ser2net server;
    FaultProxy proxy;
    bool start(bool withProxy = false)
    {
        return sim.start({"--model", "740", "--address", "1"}) && server.start(sim.linkPath()) &&
               (!withProxy || proxy.start(server.rawPort()));
    }
};

} // namespace

class TstNetLine : public QObject
{
    Q_OBJECT

private:
    // scan, read, write with its read-back, and survey through `line`; the
    // detectors are a 740 at 1 and another detector at 3.
    void commandsThrough(const QString& line, const QString& modelAt3);

private slots:
    void cleanup()
    {
        ClosePort();
        seams::resetHooks();
    }
    void rawTcpDeviceServer();
    void rfc2217DeviceServerSetsTheLine();
    void rfc2217SettingsNotTaken_data();
    void rfc2217SettingsNotTaken();
    void simulatorAsGateway();
    void gatewayWaitingLongerIsSaidOnce();
    void pymodbusGateway();
    void proxyFaults_data();
    void proxyFaults();
    void netTimeoutWidensTheWait();
    void hostNamesAndRefusedForms();
    void writeWhoseOutcomeIsUnknown();
    void secondMasterIsNamed();
    void journalNamesTheNetworkLine();
};

void TstNetLine::commandsThrough(const QString& line, const QString& modelAt3)
{
    const ProgramRun scan = bgk({"scan", "-p", line, "--from", "1", "--to", "3", "--csv"});
    QVERIFY2(scan.status == 0, qPrintable(scan.err));
    const QString scanned = QString::fromUtf8(scan.out);
    QVERIFY2(scanned.contains(line + ",1,740,"), qPrintable(scanned));
    QVERIFY2(scanned.contains(line + ",3," + modelAt3 + ","), qPrintable(scanned));
    QVERIFY2(!scanned.contains(line + ",2,"), qPrintable(scanned));

    const ProgramRun read = bgk({"read", "-p", line, "-a", "1", "--json-lines"});
    QVERIFY2(read.status == 0, qPrintable(read.err));
    const QJsonObject o = QJsonDocument::fromJson(read.out).object();
    QCOMPARE(o.value("port").toString(), line);
    QCOMPARE(o.value("limit1").toDouble(), 0.44);
    QCOMPARE(o.value("range").toDouble(), 4.4);

    const ProgramRun write = bgk({"write", "-p", line, "-a", "1", "--limit1", "0.5", "--csv"});
    QVERIFY2(write.status == 0, qPrintable(write.err));
    QVERIFY2(QString::fromUtf8(write.out).contains(",limit1,0.44,0.5,50,true,0.5,true"),
             qPrintable(QString::fromUtf8(write.out)));

    const ProgramRun survey = bgk({"survey", "-p", line, "--from", "1", "--to", "3", "--csv"});
    QVERIFY2(survey.status == 0, qPrintable(survey.err));
    const QString surveyed = QString::fromUtf8(survey.out);
    QVERIFY2(surveyed.contains(line + ",1,740,2,LV"), qPrintable(surveyed));
    QVERIFY2(surveyed.contains(",0.5,"), qPrintable(surveyed)); // the value written
    QVERIFY2(surveyed.contains(line + ",3," + modelAt3 + ",2,LV"), qPrintable(surveyed));
}

void TstNetLine::rawTcpDeviceServer()
{
    SimProcess sim;
    QVERIFY(sim.start(kTwoDetectors));
    Ser2net server;
    QVERIFY(server.start(sim.linkPath()));
    commandsThrough(server.raw(), "760");
}

void TstNetLine::rfc2217DeviceServerSetsTheLine()
{
    SimProcess sim;
    QVERIFY(sim.start(kTwoDetectors));
    Ser2net server;
    QVERIFY(server.start(sim.linkPath()));
    commandsThrough(server.rfc2217(), "760");

    // The settings asked go through RFC 2217 to the device server, which
    // sets the simulator's line (a pseudo-terminal keeps the speed and the
    // stop bits; Linux drops parity on it), and answers each one.
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.txt");
    const ProgramRun r = bgk({"read", "-p", server.rfc2217(), "-a", "3", "--speed", "9600",
                              "--parity", "odd", "--stop-bits", "2", "--trace", trace});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(!r.err.contains("did not take"), qPrintable(r.err));
    QVERIFY2(sim.log().contains("line settings: 9600 8N2"), qPrintable(sim.log()));
    QFile f(trace);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString traced = QString::fromUtf8(f.readAll());
    QVERIFY2(traced.contains("TX rfc2217: FF FA 2C 03 02 FF F0"), qPrintable(traced)); // odd asked
    QVERIFY2(traced.contains("FF FA 2C 67 02 FF F0"), qPrintable(traced));             // and set
    QVERIFY2(traced.contains("FF FA 2C 65 00 00 25 80 FF F0"), qPrintable(traced));    // 9600
}

void TstNetLine::rfc2217SettingsNotTaken_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QString>("said");
    QTest::newRow("refuses the option")
        << true << "the device server refuses RFC 2217: the line keeps the settings the server has for it";
    QTest::newRow("answers other values")
        << false << "the device server did not take the line settings asked (speed 19200: it has 9600; "
                    "parity odd: it has none; stop bits 2: it has 1)";
}

void TstNetLine::rfc2217SettingsNotTaken()
{
    QFETCH(bool, refuse);
    QFETCH(QString, said);
    StubbornRfc2217 server;
    QVERIFY(server.start(refuse));
    const ProgramRun r = bgk({"read", "-p", server.address(), "-a", "1", "--parity", "odd",
                              "--stop-bits", "2", "--fast"});
    // No detector behind it: no reply; the settings said once all the same.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("bgk: warning: " + server.address() + ": " + said), qPrintable(r.err));
    QCOMPARE(r.err.count("bgk: warning: "), 1);
}

void TstNetLine::simulatorAsGateway()
{
    SimProcess sim;
    QVERIFY(sim.start(kTwoDetectors + QStringList{"--gateway", "0"}));
    QVERIFY(sim.gateway().startsWith("mbtcp://127.0.0.1:"));
    commandsThrough(sim.gateway(), "760");

    // The trace shows the MBAP header, and the gateway's exception by name.
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.txt");
    const ProgramRun r = bgk({"read", "-p", sim.gateway(), "-a", "2", "--trace", trace});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("address 2: the gateway got no reply from the detector (its exception 0x0B)"),
             qPrintable(r.err));
    QFile f(trace);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString traced = QString::fromUtf8(f.readAll());
    QVERIFY2(traced.contains("TX mbtcp: 00 01 00 00 00 06 02 03 00 01 00 06"), qPrintable(traced));
    QVERIFY2(traced.contains("RX mbtcp: 00 01 00 00 00 03 02 83 0B"), qPrintable(traced));
}

void TstNetLine::gatewayWaitingLongerIsSaidOnce()
{
    // The gateway waits 1.5 s for a silent detector; the tool stops sooner,
    // so the gateway's 0x0B comes during later exchanges: dropped there (its
    // transaction is not theirs), and said once.
    SimProcess sim;
    QVERIFY(sim.start(kTwoDetectors + QStringList{"--gateway", "0", "--gateway-wait", "1500"}));
    QVERIFY(sim.control("@1 silent on"));
    QVERIFY(sim.control("@3 silent on"));
    const ProgramRun r = bgk({"scan", "-p", sim.gateway(), "--from", "1", "--to", "6", "--csv"});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err.count("the gateway answered a request after the tool had stopped waiting"), 1);
    QVERIFY2(r.err.startsWith("bgk: warning: " + sim.gateway()), qPrintable(r.err));
    // Nothing answered, so nothing was found: no late reply was taken for another address.
    QCOMPARE(QString::fromUtf8(r.out).count('\n'), 1);
}

void TstNetLine::pymodbusGateway()
{
    PyModbusServer server;
    QVERIFY(server.start({1, 3}));
    commandsThrough(server.address(), "740");
}

void TstNetLine::proxyFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("firstAnswered");
    QTest::addColumn<QString>("named"); // in the fault of the first exchange
    QTest::addColumn<bool>("outcomeUnknown");
    QTest::newRow("split into bytes") << int(FaultProxy::Fault::Split) << true << "" << false;
    QTest::newRow("merged with the next") << int(FaultProxy::Fault::Merge) << false << "" << false;
    QTest::newRow("delayed past the wait") << int(FaultProxy::Fault::Delay) << false << "" << false;
    QTest::newRow("dropped mid-reply") << int(FaultProxy::Fault::Drop) << false
                                       << "the server closed the connection before the reply came"
                                       << true;
    QTest::newRow("reset") << int(FaultProxy::Fault::Reset) << false
                           << "the connection was reset before the reply came" << true;
}

void TstNetLine::proxyFaults()
{
    QFETCH(int, fault);
    QFETCH(bool, firstAnswered);
    QFETCH(QString, named);
    QFETCH(bool, outcomeUnknown);
    DeviceServerLine line;
    QVERIFY(line.start(true));
    SimProcess& sim = line.sim;
    FaultProxy& proxy = line.proxy;

    PortSettings settings;
    settings.device = proxy.address();
    QVERIFY(!Openport(settings));
    const int connected = proxy.connections();
    proxy.setFault(FaultProxy::Fault(fault));
    // The write goes out once, whatever becomes of its echo.
    writeRegister(1, m740::Limit1, 57);
    QCOMPARE(answered(), firstAnswered);
    if (named.isEmpty())
        QVERIFY2(lineFault().isEmpty(), qPrintable(lineFault()));
    else
        QVERIFY2(lineFault().startsWith(named), qPrintable(lineFault()));
    if (!named.isEmpty())
        QVERIFY2(lineFault().contains(proxy.address()), qPrintable(lineFault()));
    QCOMPARE(lastRequestOutcomeUnknown(), outcomeUnknown);
    QVERIFY(portIsOpen());

    // The next exchange is right: its own reply, not the late one.
    readRegisters(1, m740::MagCal, 3);
    QVERIFY2(answered(), qPrintable(lineFault()));
    QCOMPARE(replyRegister(0), 220); // MagCal
    QCOMPARE(replyRegister(1), 57);  // Limit1, as written
    QCOMPARE(replyRegister(2), 88);  // Limit2
    readRegisters(1, m740::diapWord, 1);
    QVERIFY(answered());
    QCOMPARE(replyRegister(0), 440);
    ClosePort();
    QCOMPARE(requestsStartingWith(sim, "01 06 00 08 00 39"), 1);
    // Connected again only where the connection went.
    QCOMPARE(proxy.connections() - connected, outcomeUnknown ? 1 : 0);
}

// A reply 1.5 s late is no reply on the usual wait, and the one asked for
// with --net-timeout 2000 takes it.
void TstNetLine::netTimeoutWidensTheWait()
{
    DeviceServerLine line;
    QVERIFY(line.start(true));
    Ser2net& server = line.server;
    FaultProxy& proxy = line.proxy;
    PortSettings settings;
    settings.device = proxy.address();
    settings.netTimeoutMs = 2000;
    QVERIFY(!Openport(settings));
    proxy.setFault(FaultProxy::Fault::Delay);
    QElapsedTimer t;
    t.start();
    readRegisters(1, m740::diapWord, 1);
    QVERIFY2(answered(), qPrintable(lineFault()));
    QCOMPARE(replyRegister(0), 440);
    QVERIFY(t.elapsed() >= 1500);

    // bgk's option: the wait it adds is in the trace.
    ClosePort();
    QTemporaryDir dir;
    const QString trace = dir.filePath("trace.txt");
    const ProgramRun r = bgk({"read", "-p", server.raw(), "-a", "1", "--net-timeout", "700", "--trace", trace});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QFile f(trace);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains(server.raw().toUtf8() + " connected in "));
    f.seek(0);
    QVERIFY(f.readAll().contains("reply wait +700 ms"));
}

void TstNetLine::hostNamesAndRefusedForms()
{
    DeviceServerLine line;
    QVERIFY(line.start());
    Ser2net& server = line.server;
    // A name: each of its addresses is tried (ser2net listens on 127.0.0.1 only).
    const QString byName = QStringLiteral("tcp://localhost:%1").arg(server.rawPort());
    const ProgramRun r = bgk({"read", "-p", byName, "-a", "1", "--csv"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(r.out.startsWith("port,") && r.out.contains(byName.toUtf8() + ",1,740,"));

    for (const QString& bad : {QStringLiteral("tcp://127.0.0.1:0"), QStringLiteral("udp://127.0.0.1:5"),
                               QStringLiteral("mbtcp://::1:502"), QStringLiteral("rfc2217://h")}) {
        const ProgramRun b = bgk({"scan", "-p", bad});
        QCOMPARE(b.status, 2);
        QVERIFY2(b.err.contains("--port " + bad + ": ") &&
                     b.err.contains("expected tcp://HOST:PORT, rfc2217://HOST:PORT or mbtcp://HOST:PORT"),
                 qPrintable(b.err));
    }
}

// The connection resets after the write went out and cannot be made again
// for the read-back: whether the detector took the value is not known, and
// the journal's row of the frame sent keeps no outcome.
void TstNetLine::writeWhoseOutcomeIsUnknown()
{
    DeviceServerLine line;
    QVERIFY(line.start(true));
    SimProcess& sim = line.sim;
    FaultProxy& proxy = line.proxy;
    proxy.setFaultOnWrite(FaultProxy::Fault::Reset, true);
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite");
    const ProgramRun r = bgk({"write", "-p", proxy.address(), "-a", "1", "--limit1", "0.57"}, path);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(proxy.address() + " address 1 (model 740 LV74060340): limit1: outcome unknown: "
                                              "the connection was reset before the reply came (" +
                            proxy.address() + ")"),
             qPrintable(r.err));
    QCOMPARE(requestsStartingWith(sim, "01 06 00 08 00 39"), 1);
    journal::Location location;
    location.path = path;
    journal::Store store(location);
    QVERIFY(store.open());
    QList<journal::Event> writes;
    for (const journal::Event& e : store.events(journal::Filter{}))
        if (e.kind == journal::Kind::ConfigWrite)
            writes << e;
    QCOMPARE(writes.size(), 1);
    QVERIFY(writes.first().isSent());
    QVERIFY(!writes.first().outcomeKnown);
}

void TstNetLine::secondMasterIsNamed()
{
    DeviceServerLine line;
    QVERIFY(line.start());
    Ser2net& server = line.server;
    PortSettings settings;
    settings.device = server.raw();
    QVERIFY(!Openport(settings)); // this one is the first master

    const ProgramRun r = bgk({"read", "-p", server.raw(), "-a", "1"});
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(server.raw() + ": the server took the connection and closed it at "
                                           "once: another master holds the line"),
             qPrintable(r.err));
    // The first master is not disturbed by it.
    readRegisters(1, m740::diapWord, 1);
    QVERIFY(answered());
    QCOMPARE(replyRegister(0), 440);
    ClosePort();

    // Refused outright: nothing listens there.
    const int closed = freeTcpPort();
    const ProgramRun refused = bgk({"read", "-p", QStringLiteral("mbtcp://127.0.0.1:%1").arg(closed), "-a", "1"});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains(QStringLiteral("mbtcp://127.0.0.1:%1: the connection was refused").arg(closed)),
             qPrintable(refused.err));
}

void TstNetLine::journalNamesTheNetworkLine()
{
    SimProcess sim;
    QVERIFY(sim.start(kTwoDetectors + QStringList{"--gateway", "0"}));
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.sqlite");
    const ProgramRun r = bgk({"write", "-p", sim.gateway(), "-a", "3", "--limit2", "2"}, path);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    journal::Location location;
    location.path = path;
    journal::Store store(location);
    QVERIFY(store.open());
    int writes = 0;
    for (const journal::Event& e : store.events(journal::Filter{})) {
        if (e.kind != journal::Kind::ConfigWrite)
            continue;
        QCOMPARE(e.context.port, sim.gateway());
        ++writes;
    }
    QCOMPARE(writes, 2); // the row sent and its outcome
}

QTEST_GUILESS_MAIN(TstNetLine)
#include "tst_netline.moc"

// A visit done with the windows against the simulated model 740 becomes a
// protocol: the panel reads the range and thresholds, the gas-calibration
// window records its live readings, the zero command and the span command
// of a detector that shows 2.31 %vol for a 2.0 %vol gas; the points the
// records propose are the simulator's values, and the verdict follows the
// limit table.
#include "books.h"
#include "calgas.h"
#include "journalfixture.h"
#include "mainmenu.h"
#include "panelfixture.h"
#include "recorder.h"
#include "sink.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace journal;

namespace {

// The window's live reading comes every 2 s. The test runs each tick itself
// at once and stamps every event with the moment it would have had on that
// schedule (a reading 2 s after the one before, a command 1 s after the
// reading before it); everything else the events hold is the windows' own.
class VisitClock : public Sink
{
public:
    VisitClock(Sink& next, const QDateTime& start) : next_(next), now_(start) {}
    void write(const Event& event) override
    {
        Event e = event;
        if (e.kind == Kind::LiveReading)
            now_ = now_.addSecs(2);
        e.time = e.kind == Kind::LiveReading || e.kind == Kind::ConfigRead || e.kind == Kind::Connect
                     ? now_
                     : now_.addSecs(1);
        next_.write(e);
    }

private:
    Sink& next_;
    QDateTime now_;
};

} // namespace

class TestProtocolVisit : public QObject
{
    Q_OBJECT

    PanelFixture fixture;
    QTemporaryDir dir;

    // `count` ticks of the live reading, as the window's timer makes them.
    static void ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            Form6->TimerReadConc->stop();
            Form6->TimerReadConcTimer();
        }
        Form6->TimerReadConc->stop();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        fixture.setUp();
    }
    void cleanupTestCase() { fixture.tearDown(); }

    void visitBecomesAProtocol()
    {
        fixture.reset();
        Location location;
        location.path = dir.filePath(QStringLiteral("journal.sqlite"));
        Recorder recorder(location, {dir.filePath(QStringLiteral("spill"))});
        VisitClock clock(recorder, QDateTime::currentDateTimeUtc().addSecs(-3600));
        followCurrentConnection();
        installSink(&clock);
        recorder.start();

        // Zero gas applied: the detector shows 0.1 %vol.
        SimProcess sim;
        QVERIFY(fixture.connectTo(sim, {"--model", "740", "--range", "4.4", "--conc", "0.1"}));
        QTRY_VERIFY(Form2->isVisible());
        QTest::mouseClick(PanelFixture::control<QPushButton>(Form2, "ButtonGasCal"), Qt::LeftButton);
        QTRY_VERIFY(Form6->isVisible());
        Form6->TimerReadConc->stop();
        ticks(12);
        QTest::mouseClick(PanelFixture::control<QPushButton>(Form6, "ButtonZero"), Qt::LeftButton);
        ticks(12);
        // Span gas of 2.0 %vol applied: the drifted detector shows 2.31.
        QVERIFY(sim.control(QStringLiteral("conc 2.31")));
        ticks(12);
        PanelFixture::control<QLineEdit>(Form6, "EditConc")->setText(PanelFixture::decimal(QStringLiteral("2,00")));
        QTest::mouseClick(PanelFixture::control<QPushButton>(Form6, "ButtonConc"), Qt::LeftButton);
        ticks(12);
        Form6->close();
        QTRY_VERIFY(Form2->isEnabled());
        installSink(nullptr);
        setContextSource({});
        QTRY_COMPARE(recorder.waiting(), 0);

        Store store(location);
        QVERIFY2(store.open(), qPrintable(store.error()));
        QString serial;
        for (const Event& e : store.events(Filter()))
            if (e.kind == Kind::LiveReading)
                serial = e.context.serial;
        QVERIFY(!serial.isEmpty());
        records::Books books(&store);
        records::Cylinder zero{"ПГС-0", "1", "азот", 0, 0, QDate::currentDate().addYears(1), true, {}, false};
        records::Cylinder span{"ПГС-2", "2", "метан", 2.0, 0.02, QDate::currentDate().addYears(1), false, {}, false};
        records::Visit visit;
        QVERIFY(books.visit(serial, {}, {}, &visit));
        QCOMPARE(visit.range, 4.4);
        QCOMPARE(visit.commands.size(), 2);
        QCOMPARE(visit.readings.size(), 48);
        QCOMPARE(visit.thresholds.size(), 2);

        const QList<records::Point> points = records::proposePoints(visit, {span, zero});
        QCOMPARE(points.size(), 2);
        const auto value = [&](int index) { return index < 0 ? -1.0 : visit.readings[index].value; };
        QCOMPARE(points[0].type, records::PointType::Zero);
        QCOMPARE(points[0].passport, zero.passport);
        QCOMPARE(value(points[0].found), 0.1);
        QCOMPARE(value(points[0].left), 0.0);
        QCOMPARE(points[1].type, records::PointType::Span);
        QCOMPARE(points[1].passport, span.passport);
        QCOMPARE(value(points[1].found), 2.31);
        QCOMPARE(value(points[1].left), 2.0);

        records::ProtocolInput input;
        input.date = QDate::currentDate();
        input.cylinders = {zero, span};
        input.limits = {{"740", 0, 4.4, records::LimitKind::AbsoluteVol, 0.2}};
        records::Protocol protocol;
        QString refusal;
        QVERIFY2(records::makeProtocol(visit, points, input, &protocol, &refusal), qPrintable(refusal));
        QCOMPARE(*protocol.points[0].foundWithin, true);    // 0.1 off
        QCOMPARE(*protocol.points[1].foundWithin, false);   // 0.31 off: drift
        QCOMPARE(*protocol.points[1].leftWithin, true);
        QCOMPARE(protocol.verdict, records::Verdict::Fit);
        QVERIFY(protocol.asFoundFailed);
        QCOMPARE(protocol.points[1].t90.value_or(-1), 2);   // the simulator steps at once
        for (const records::ThresholdResult& t : protocol.thresholds)
            QVERIFY2(t.crossed, qPrintable(t.name));
        QVERIFY2(books.storeProtocol(&protocol), qPrintable(books.error()));
        QCOMPARE(protocol.number, QStringLiteral("%1-0001").arg(input.date.year()));
    }
};

QTEST_MAIN(TestProtocolVisit)
#include "tst_protocolvisit.moc"

// Recording events: nothing happens without a journal; with one, every event
// gets its time, operator, host, identity and the current context, and the
// event helpers put the values where the journal keeps them.
#include "journal.h"
#include "sink.h"
#include "func.h"

#include <QtTest>

using namespace journal;

namespace {

// Collects journal events in memory and checks what the recording functions hand over. Those
// functions work on state shared by the whole process: the installed sink, the context source and
// the detector last set. init() resets all three before a test and cleanup() takes the sink away
// after it, so the tests do not depend on one another. A helper call builds an event, the common
// fields are filled in, and write() keeps a copy in events for the test to inspect.
class Recording : public Sink
{
public:
    QList<Event> events;
    void write(const Event& e) override { events << e; }
};

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

    Recording sink;

private slots:
    void init()
    {
        sink.events.clear();
        installSink(&sink);
        setContextSource({});
        clearDetector();
    }
    void cleanup() { installSink(nullptr); }

    void withoutJournalNothingIsKept()
    {
        installSink(nullptr);
        QVERIFY(!isOpen());
        connectionAttempt(QStringLiteral("740"));
        // The sink comes back only now, so an event queued while none was installed would show up
        // in the list.
        installSink(&sink);
        QVERIFY(isOpen());
        QVERIFY(sink.events.isEmpty());
    }

    void eventIsCompleted()
    {
        // The source supplies just the line settings. Model and serial are left empty here, and
        // the values checked below come from setDetector().
        setContextSource([] {
            Context c;
            c.port = QStringLiteral("/dev/ttyUSB3");
            c.speed = 19200;
            c.parity = QStringLiteral("чет");
            c.address = 7;
            return c;
        });
        setDetector(QStringLiteral("740"), QStringLiteral("LV74012345"));
        const QDateTime before = QDateTime::currentDateTimeUtc();
        configRead(QStringLiteral("Порог 1"), QStringLiteral("1,5"), true);
        // The last argument says whether a reply came. With false the event gets the no-reply text
        // as its outcome and an empty value; with true the outcome stays empty.
        configRead(QStringLiteral("Порог 2"), QString(), false);
        const QDateTime after = QDateTime::currentDateTimeUtc();

        QCOMPARE(sink.events.size(), 2);
        const Event& e = sink.events[0];
        QCOMPARE(e.kind, Kind::ConfigRead);
        QVERIFY(e.time >= before && e.time <= after);
        QCOMPARE(e.time.timeSpec(), Qt::UTC);
        QCOMPARE(e.utcOffset, QDateTime::currentDateTime().offsetFromUtc());
        QVERIFY(!e.login.isEmpty());
        QVERIFY(!e.host.isEmpty());
        QCOMPARE(e.context.port, QStringLiteral("/dev/ttyUSB3"));
        QCOMPARE(e.context.speed, 19200);
        QCOMPARE(e.context.parity, QStringLiteral("чет"));
        QCOMPARE(e.context.address, 7);
        QCOMPARE(e.context.model, QStringLiteral("740"));
        // Neither the source nor setDetector() was given this text; the journal adds it.
        QCOMPARE(e.context.modification, QStringLiteral("мод.2"));
        QCOMPARE(e.context.serial, QStringLiteral("LV74012345"));
        QCOMPARE(e.field, QStringLiteral("Порог 1"));
        QCOMPARE(e.value, QStringLiteral("1,5"));
        QVERIFY(e.outcome.isEmpty());
        QCOMPARE(sink.events[1].outcome, QString::fromUtf8(noReplyText));
        QVERIFY(sink.events[1].value.isEmpty());
        QVERIFY(!e.uid.isEmpty());
        QVERIFY(e.uid != sink.events[1].uid);

        clearDetector();
        connectionAttempt(QString::fromUtf8(noDetectorText));
        // The context source is still installed, so this shows that serial and modification go
        // with the detector and not with the line.
        QVERIFY(sink.events[2].context.serial.isEmpty());
        QVERIFY(sink.events[2].context.modification.isEmpty());
    }

    void helpers()
    {
        // A write makes two events. This call returns the uid of the first, which goes back in as
        // the last argument of configWrite() and becomes sentUid of the second, tying the two
        // together. The word 150 is 1.5 times 100.
        const QString sent = configWriteSent(QStringLiteral("Порог 1"), QStringLiteral("1"), QStringLiteral("1,5"), 150);
        configWrite(QStringLiteral("Порог 1"), QStringLiteral("1"), QStringLiteral("1,5"), 150,
                    QStringLiteral("1,5"), true, sent);
        // Recorded before the frame leaves: what is sent, no outcome yet.
        QCOMPARE(sink.events.size(), 2);
        QCOMPARE(sink.events[0].uid, sent);
        QCOMPARE(sink.events[0].outcome, QString::fromUtf8(sentText));
        QVERIFY(sink.events[0].isSent());
        QCOMPARE(sink.events[0].value, QStringLiteral("1,5"));
        QCOMPARE(sink.events[0].word, 150);
        QVERIFY(sink.events[0].readBack.isEmpty());
        QCOMPARE(sink.events[1].sentUid, sent);
        QVERIFY(!sink.events[1].isSent());
        QVERIFY(sink.events[1].uid != sent);
        // Drops the sent event, so that index 0 below is the result of the write and the six
        // remaining events line up with 0 to 5.
        sink.events.removeFirst();
        interfaceChange(1, 19200, QStringLiteral("чет"), 12, 38400, QStringLiteral("нет"), 0x0C46,
                        false, QString());
        gasCalibration(QStringLiteral("ноль"), QString(), 0xBBBB, QStringLiteral("Готово"), QString());
        liveReading(QStringLiteral("2,20"), 2.2);
        // The speed and parity are given as list positions, not values: 5 stands for 38400 and 1
        // for нечет, as checked below. The address comes as text and is stored as a number.
        const Context line = lineContext(3, 5, 1, QStringLiteral("7"));
        addressSearch(1, 20, {3, 17}, line);
        addressSearch(1, 5, {}, line);

        QCOMPARE(sink.events.size(), 6);
        QCOMPARE(sink.events[0].kind, Kind::ConfigWrite);
        QCOMPARE(sink.events[0].before, QStringLiteral("1"));
        QCOMPARE(sink.events[0].word, 150);
        QCOMPARE(sink.events[0].outcome, QString::fromUtf8(confirmedText));
        QCOMPARE(sink.events[1].before, QStringLiteral("1 19200 чет"));
        QCOMPARE(sink.events[1].value, QStringLiteral("12 38400 нет"));
        QCOMPARE(sink.events[1].outcome, QString::fromUtf8(notConfirmedText));
        QCOMPARE(sink.events[2].word, 0xBBBB);
        QCOMPARE(sink.events[2].outcome, QStringLiteral("Готово"));
        QVERIFY(sink.events[3].hasNumber);
        QCOMPARE(sink.events[3].number, 2.2);
        QCOMPARE(sink.events[4].value, QStringLiteral("3 17"));
        QCOMPARE(sink.events[4].field, QStringLiteral("1–20"));
        QCOMPARE(sink.events[5].outcome, QString::fromUtf8(noDetectorText));
        QCOMPARE(sink.events[4].context.speed, 38400);
        QCOMPARE(sink.events[4].context.parity, QStringLiteral("нечет"));
        QCOMPARE(sink.events[4].context.address, 7);
        QCOMPARE(sink.events[4].context.port, portDevicePath(3));
        for (const Event& e : sink.events)
            QVERIFY(!e.hasNumber || e.kind == Kind::LiveReading);
    }

    void kindNamesRoundTrip()
    {
        QSet<QString> seen;
        for (int k = 0; k < kindCount; ++k) {
            const QString name = kindName(Kind(k));
            // Names must be unique, or kindFromName() could give back another kind than the one
            // that was named.
            QVERIFY(!seen.contains(name));
            seen << name;
            Kind back = Kind::Connect;
            QVERIFY(kindFromName(name, &back));
            QCOMPARE(int(back), k);
            QVERIFY(!kindTitle(Kind(k)).isEmpty());
        }
        Kind unused;
        QVERIFY(!kindFromName(QStringLiteral("nonsense"), &unused));
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"

// A service session against the simulated model 740, by the windows of the
// program, leaves exactly the expected events in a real journal: the
// connection, the configuration read when the panel opens, the write of
// threshold 1 with its read-back, the live readings and the zero and span
// commands of the gas calibration, and the interface change.
#include "calgas.h"
#include "connect.h"
#include "journalfixture.h"
#include "mainmenu.h"
#include "mbachange.h"
#include "panelfixture.h"
#include "recorder.h"
#include "sink.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace journal;

// Both tests follow one path: a Recorder on its own journal file is installed as the sink, the
// forms are driven by simulated clicks against a SimProcess, the sink is taken away, and the file
// is read back through kept(). The sink is a pointer to a Recorder on the test's stack, so it has
// to be uninstalled before the test function returns.
class TestJournalSession : public QObject
{
    Q_OBJECT

    PanelFixture fixture;
    QTemporaryDir dir;

    // Opens a separate Store on every call, so a test can look into the journal while the recorder
    // is still writing to it. The events come newest first, as the default Filter gives them, live
    // readings included.
    static QList<Event> kept(const Location& location)
    {
        Store store(location);
        if (!store.open())
            qWarning("%s", qPrintable(store.error()));
        return store.events(Filter());
    }

    // Seven cells joined by bars, with time, uid and context left out because they differ between
    // runs or are checked apart. A negative word gives an empty cell, so a connection to a 740
    // with nothing else set reads "connect||||||740".
    static QString row(const Event& e)
    {
        QStringList parts{kindName(e.kind), e.field, e.before, e.value,
                          e.word >= 0 ? QString::number(e.word) : QString(), e.readBack, e.outcome};
        return parts.join(u'|');
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        fixture.setUp();
    }
    void cleanupTestCase() { fixture.tearDown(); }

    void session()
    {
        fixture.reset();
        Location location;
        location.path = dir.filePath(QStringLiteral("journal.sqlite"));
        Recorder recorder(location, {dir.filePath(QStringLiteral("spill"))});
        // Done before the simulator is connected, so that the connect event itself already carries
        // the line and the detector, which the context checks below demand of every row.
        followCurrentConnection();
        installSink(&recorder);
        recorder.start();

        SimProcess sim;
        // The 0.5 given here is the number the first live reading is compared with at the end.
        QVERIFY(fixture.connectTo(sim, {QStringLiteral("--model"), QStringLiteral("740"),
                                        QStringLiteral("--conc"), QStringLiteral("0.5")}));
        QTRY_VERIFY(Form2->isVisible());

        auto* limit1 = PanelFixture::control<QLineEdit>(Form2, "EditLimit1");
        // The typed text and the expected rows pass through the same helper, so both use the same
        // decimal separator.
        limit1->setText(PanelFixture::decimal(QStringLiteral("1,5")));
        QTest::mouseClick(PanelFixture::control<QPushButton>(Form2, "ButtonRec"), Qt::LeftButton);
        QCOMPARE(limit1->text(), PanelFixture::decimal(QStringLiteral("1,5")));

        QTest::mouseClick(PanelFixture::control<QPushButton>(Form2, "ButtonGasCal"), Qt::LeftButton);
        QTRY_VERIFY(Form6->isVisible());
        // At least one tick of the live concentration before the commands.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The macro evaluates this lambda again on every try, so the journal file is
                // reread until a live row turns up or ten seconds have passed.
                for (const Event& e : kept(location))
                    if (e.kind == Kind::LiveReading)
                        return true;
                return false;
            }(),
            10000);
        QTest::mouseClick(PanelFixture::control<QPushButton>(Form6, "ButtonZero"), Qt::LeftButton);
        PanelFixture::control<QLineEdit>(Form6, "EditConc")->setText(PanelFixture::decimal(QStringLiteral("2,2")));
        QTest::mouseClick(PanelFixture::control<QPushButton>(Form6, "ButtonConc"), Qt::LeftButton);
        Form6->close();
        // The next click goes to a button on Form2, and Qt drops mouse clicks on a disabled form,
        // so the test waits until the panel can be used again.
        QTRY_VERIFY(Form2->isEnabled());

        QTest::mouseClick(PanelFixture::control<QPushButton>(Form2, "ButtonChangeMBA"), Qt::LeftButton);
        QTRY_VERIFY(Form5->isVisible());
        auto* mba = PanelFixture::control<QLineEdit>(Form5, "EditMBAChange");
        mba->setText(QStringLiteral("5"));
        QTest::mouseClick(PanelFixture::control<QPushButton>(Form5, "Button1"), Qt::LeftButton);
        QTRY_VERIFY(!Form2->isVisible());
        // Recording stops before the journal is read, so the list compared below cannot grow in
        // the meantime.
        installSink(nullptr);
        setContextSource({});

        // Nothing may still be queued in the recorder, or the rows read next would lack the last
        // events.
        QCOMPARE(recorder.waiting(), 0);
        QList<Event> events = kept(location);
        // Turns newest first into the order of the session, which the expected rows, the pairing
        // of outcomes and the time check all rely on.
        std::reverse(events.begin(), events.end());
        QStringList rows;
        QList<Event> live;
        for (const Event& e : events) {
            // How many live readings there are depends on timing, so they are kept out of the
            // exact comparison.
            if (e.kind == Kind::LiveReading)
                live << e;
            else
                rows << row(e);
        }
        // A command leaves two rows, one as sent and one with its outcome. For threshold 1 the
        // word is the value times 100, 1.5 giving 150, and the read-back cell stays empty until
        // the second row. The span value 2.2 gives 220 in the same way.
        const QStringList expected = {
            "connect||||||740",
            "config-read|Адрес||1|||",
            "config-read|Скорость||19200|||",
            "config-read|Чётность||четн|||",
            PanelFixture::decimal(QStringLiteral("config-read|Верхний предел диапазона||4,4|||")),
            PanelFixture::decimal(QStringLiteral("config-read|Порог 1||0,44|||")),
            PanelFixture::decimal(QStringLiteral("config-read|Порог 2||0,88|||")),
            PanelFixture::decimal(QStringLiteral("config-read|Концентрация газа при магнитной калибровке||2,2|||")),
            PanelFixture::decimal(QStringLiteral("config-write|Порог 1|0,44|1,5|150||отправлено")),
            PanelFixture::decimal(QStringLiteral("config-write|Порог 1|0,44|1,5|150|1,5|подтверждено")),
            "gas-calibration|ноль|||48059||отправлено",
            "gas-calibration|ноль|||48059||Готово",
            PanelFixture::decimal(QStringLiteral("gas-calibration|концентрация||2,2|220||отправлено")),
            PanelFixture::decimal(QStringLiteral("gas-calibration|концентрация||2,2|220||Готово")),
            "interface-change|адрес скорость чётность|1 19200 чет|5 19200 чет|1381||отправлено",
            "interface-change|адрес скорость чётность|1 19200 чет|5 19200 чет|1381||подтверждено",
        };
        QCOMPARE(rows, expected);
        // Each outcome names the row its frame was recorded in before it left.
        QStringList sent;
        // Works as a stack: a sent row pushes its uid, and an outcome must name the uid on top and
        // removes it. Rows that are neither, such as config-read, pass by untouched.
        for (const Event& e : events) {
            if (e.isSent()) {
                QVERIFY(e.outcomeKnown);
                sent << e.uid;
            } else if (!e.sentUid.isEmpty()) {
                QVERIFY(!sent.isEmpty());
                QCOMPARE(e.sentUid, sent.takeLast());
            }
        }
        // A uid left here would mean a command whose outcome was not recorded.
        QVERIFY(sent.isEmpty());

        // Every event carries the line and, once known, the detector.
        for (const Event& e : events) {
            QCOMPARE(e.context.port, sim.linkPath());
            QCOMPARE(e.context.speed, 19200);
            QCOMPARE(e.context.parity, QStringLiteral("чет"));
            // Holds for the interface-change rows too: they ask for address 5, but their context
            // keeps address 1, at which the detector was spoken to.
            QCOMPARE(e.context.address, 1);
            QCOMPARE(e.context.serial, QStringLiteral("LV74060340"));
            QCOMPARE(e.context.model, QStringLiteral("740"));
            QCOMPARE(e.context.modification, QStringLiteral("мод.2"));
        }
        // The live concentration of the simulated detector, in %vol.
        QVERIFY(!live.isEmpty());
        // Just the first reading is compared, because the test waited for it before sending the
        // zero and span commands.
        for (const Event& e : live.mid(0, 1)) {
            QVERIFY(e.hasNumber);
            QCOMPARE(e.number, 0.5);
        }
        // Events are in the order of the session.
        for (int i = 1; i < events.size(); ++i)
            QVERIFY(events[i - 1].time <= events[i].time);
    }

    // A sequence stopped by a value it cannot send (a pasted text that is not
    // a number, a threshold no register can hold) keeps the writes made
    // before the stop in the journal, unconfirmed: nothing was read back.
    void writesBeforeAStop_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("pasted letters after threshold 1")
            << "EditMagCal" << "abc" << "conversion:'abc' is not a valid floating point value";
        QTest::newRow("threshold 2 of 1000 after threshold 1")
            << "EditLimit2" << "1000" << "error:Значение вне допустимого диапазона";
    }
    void writesBeforeAStop()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        fixture.reset();
        Location location;
        // The data tag is part of the name, so the second case does not find the writes of the
        // first in its journal.
        location.path = dir.filePath(QStringLiteral("stop-%1.sqlite").arg(QTest::currentDataTag()));
        Recorder recorder(location, {dir.filePath(QStringLiteral("spill"))});
        followCurrentConnection();
        installSink(&recorder);
        recorder.start();

        SimProcess sim;
        QVERIFY(fixture.connectTo(sim, {QStringLiteral("--model"), QStringLiteral("740")}));
        QTRY_VERIFY(Form2->isVisible());
        PanelFixture::control<QLineEdit>(Form2, "EditLimit1")->setText(PanelFixture::decimal(QStringLiteral("1,5")));
        // Threshold 1 is valid in both cases and this field is the one that stops the sequence, so
        // a single click gives one write and one message.
        PanelFixture::control<QLineEdit>(Form2, qPrintable(field))->setText(text);
        QTest::mouseClick(PanelFixture::control<QPushButton>(Form2, "ButtonRec"), Qt::LeftButton);
        QCOMPARE(fixture.messages, QStringList{message});
        Form2->close();
        QTRY_VERIFY(!Form2->isVisible());
        // The sink stays installed until the form has closed, so whatever closing the panel
        // records still reaches the journal.
        installSink(nullptr);
        setContextSource({});

        QStringList writes;
        for (const Event& e : kept(location))
            if (e.kind == Kind::ConfigWrite)
                writes << row(e);
        // The list is not reversed here, so the outcome stands above the row as sent. The
        // read-back cell is empty in both, and the field that stopped the sequence has no row at
        // all.
        QCOMPARE(writes, (QStringList{PanelFixture::decimal(
                                          QStringLiteral("config-write|Порог 1|0,44|1,5|150||не подтверждено")),
                                      PanelFixture::decimal(
                                          QStringLiteral("config-write|Порог 1|0,44|1,5|150||отправлено"))}));
    }
};

QTEST_MAIN(TestJournalSession)
#include "tst_journalsession.moc"

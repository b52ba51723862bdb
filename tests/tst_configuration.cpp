// The configuration of a detector as the panels and the command line read
// and write it: registers and register values of each model, the reads, and
// the write sequence with its order, its waits and its refusals, against the
// detector simulator.
#include "configuration.h"
#include "convert.h"
#include "seams.h"
#include "simprocess.h"

#include <QtTest>

namespace {

// Builds an entry that is to be written: the first callable answers whether the field is wanted
// and the second yields its number. Both are callables, so `writeConfigValues` evaluates them
// itself while it works through the sequence.
ConfigValue marked(ConfigField field, double v)
{
    return {field, [] { return true; }, [v] { return v; }};
}

} // namespace

// Registered so that the enums can be stored in the test data columns and taken out again by
// `QFETCH`.
Q_DECLARE_METATYPE(ConfigField)
Q_DECLARE_METATYPE(Model)

class TestConfiguration : public QObject
{
    Q_OBJECT

    QStringList errors;
    // The milliseconds asked of the sleep hook, in call order. The hook only records them, so no
    // test spends that time.
    QList<int> sleeps;
    SimProcess sim;

    // The simulated line, answered early so that the sleeps can be recorded
    // without being slept.
    bool open(const QStringList& simArgs)
    {
        // Returns false when the simulator does not start or the port does not open. `Openport`
        // reports failure with true, hence the negation at the end. It is called after the
        // simulator has started, because the device path comes from there.
        if (!sim.start(simArgs))
            return false;
        PortSettings settings;
        settings.device = sim.linkPath();
        setReplyTiming({true, 1000});
        return !Openport(settings);
    }

private slots:
    void init()
    {
        // Qt Test runs this before each test function and each data row. The hooks are reset first
        // and the recorders installed afterwards; the other way round the reset would remove them
        // again.
        errors.clear();
        sleeps.clear();
        seams::resetHooks();
        seams::hooks().errorBox = [this](const QString& text) { errors << text; };
        seams::hooks().sleep = [this](int ms) { sleeps << ms; };
    }

    void cleanup()
    {
        // The port is closed before the simulator goes away, so closing doesn't act on a dead
        // line. The hooks are reset last, so that a message raised while closing still lands in
        // `errors` and not in a box that waits for a click.
        ClosePort();
        sim.stop();
        setReplyTiming({});
        seams::resetHooks();
    }

    void registerValues_data()
    {
        QTest::addColumn<Model>("model");
        QTest::addColumn<ConfigField>("field");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("word"); // -1: refused
        // Hundredths: 12.5 becomes 1250. The range column is 0 here because this conversion does
        // not use it.
        QTest::newRow("740 range 12.5") << Model::M740 << ConfigField::Range << 12.5 << 0.0 << 4 << 1250;
        // 0.125 is 12.5 hundredths and gives 12, while 0.375 in the next row is 37.5 and gives 38:
        // a tie goes to the even neighbour.
        QTest::newRow("740 limit1 0.125") << Model::M740 << ConfigField::Limit1 << 0.125 << 4.4 << 8 << 12;
        QTest::newRow("740 limit2 0.375") << Model::M740 << ConfigField::Limit2 << 0.375 << 4.4 << 9 << 38;
        QTest::newRow("740 magcal 655.35") << Model::M740 << ConfigField::MagCal << 655.35 << 4.4 << 7 << 65535;
        // 65536 hundredths no longer fit in a 16-bit register, so the value is refused instead of
        // wrapping to 0. The row before it is the largest that fits.
        QTest::newRow("740 magcal 655.36") << Model::M740 << ConfigField::MagCal << 655.36 << 4.4 << 7 << -1;
        QTest::newRow("740 limit1 -0.01") << Model::M740 << ConfigField::Limit1 << -0.01 << 4.4 << 8 << -1;
        QTest::newRow("760 range 5") << Model::M760 << ConfigField::Range << 5.0 << 4.4 << 8 << 500;
        // Thousandths of the range: 0.88 / 4.4 * 1000 = 200. The range itself stays in hundredths
        // on this model, as the row above shows.
        QTest::newRow("760 limit1 0.88") << Model::M760 << ConfigField::Limit1 << 0.88 << 4.4 << 9 << 200;
        QTest::newRow("760 limit2 5") << Model::M760 << ConfigField::Limit2 << 5.0 << 4.4 << 10 << 1136;
        QTest::newRow("760 magcal 2.2") << Model::M760 << ConfigField::MagCal << 2.2 << 4.4 << 11 << 500;
        // 300 / 4.4 * 1000 is about 68182 and overflows the register, although the same 300 in
        // hundredths would fit.
        QTest::newRow("760 limit1 300") << Model::M760 << ConfigField::Limit1 << 300.0 << 4.4 << 9 << -1;
    }
    void registerValues()
    {
        QFETCH(Model, model);
        QFETCH(ConfigField, field);
        QFETCH(double, value);
        QFETCH(double, range);
        QFETCH(int, reg);
        QFETCH(int, word);
        QCOMPARE(int(configRegister(model, field)), reg);
        const std::optional<std::uint16_t> w = configWord(model, field, value, range);
        // A refused value has no word; -1 stands for it because no 16-bit word can equal it.
        QCOMPARE(w ? int(*w) : -1, word);
        // And back, within half a step of the register.
        const bool perMille = model == Model::M760 && field != ConfigField::Range;
        // Half a step is 0.005 for hundredths and range / 2000 for thousandths. For example, 5 on
        // range 4.4 is stored as 1136 and reads back as 4.9984, off by 0.0016 where 0.0022 is
        // allowed. The 1e-9 covers floating-point error in ties such as 0.125, which are off by
        // exactly half a step.
        if (w)
            QVERIFY(qAbs(configValue(model, field, *w, range) - value) <=
                    (perMille ? range / 2000 : 0.005) + 1e-9);
    }

    void perMilleAtRangeZeroIsADivisionByZero()
    {
        // A zero range throws instead of returning an empty optional, so callers have two kinds of
        // failure to handle. The two checks below show that hundredths do not depend on the range:
        // 1 gives 100 even when it is 0.
        QVERIFY_THROWS_EXCEPTION(ConversionError, configWord(Model::M760, ConfigField::Limit1, 1, 0));
        QCOMPARE(configWord(Model::M760, ConfigField::Range, 1, 0), std::optional<std::uint16_t>(100));
        QCOMPARE(configWord(Model::M740, ConfigField::Limit1, 1, 0), std::optional<std::uint16_t>(100));
    }

    void readsWhatEachModelHolds_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<Model>("model");
        QTest::addColumn<QList<double>>("values"); // range, limit1, limit2, magcal
        // Both models are expected to give the same numbers although their registers differ. On
        // range 5 the 760's thousandths are 200, 400 and 500, whole words that lose nothing to
        // rounding.
        QTest::newRow("740") << "740:3" << Model::M740 << QList<double>{5, 1, 2, 2.5};
        QTest::newRow("760") << "760:3" << Model::M760 << QList<double>{5, 1, 2, 2.5};
    }
    void readsWhatEachModelHolds()
    {
        QFETCH(QString, device);
        QFETCH(Model, model);
        QFETCH(QList<double>, values);
        QVERIFY(open({"--device", device, "--range", "5", "--limit1", "1", "--limit2", "2", "--magcal",
                      "2.5", "--speed", "9600", "--parity", "odd"}));
        const Identity id = identify(3);
        QVERIFY(id.answered);
        QCOMPARE(id.model, model);
        QCOMPARE(id.serialLow, std::uint16_t(0x1234));
        const Configuration c = readConfiguration(3, model);
        QVERIFY(c.answered());
        QCOMPARE(int(c.interface.word.address), 3);
        QCOMPARE(baudForSpeedCode(c.interface.word.speedCode), 9600);
        QCOMPARE(int(c.interface.word.parityCode), 5);
        // The expected list follows the order of `kConfigFields`, so changing that order means
        // changing the data rows too.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(c.value(model, kConfigFields[i]), values[i]);
        QVERIFY(probeAddress(3));
        QVERIFY(!probeAddress(4));
    }

    void silentDetectorReadsAsZerosAndSaysSo()
    {
        QVERIFY(open({"--device", "760:3", "--silent"}));
        QCOMPARE(identify(3).answered, false);
        const Configuration c = readConfiguration(3, Model::M760);
        // A missing reply leaves the words at 0, which is also a legal register value. Only the
        // `answered` flags tell the two apart, so they have to be looked at before a word is used.
        QVERIFY(!c.interface.answered && !c.range.answered && !c.limits.answered);
        QCOMPARE(c.word(ConfigField::Limit1), std::uint16_t(0));
    }

    // Whatever order they are given in: range, threshold 1, threshold 2,
    // magnetic calibration, each write followed by the 300 ms wait. A 760's
    // per-mille values use the range given, the one read before.
    void writesInTheFixedOrderWithTheWait()
    {
        QVERIFY(open({"--device", "760:1"}));
        const ConfigWriteResult r = writeConfigValues(
            1, Model::M760, 4.4,
            {marked(ConfigField::MagCal, 2.2), marked(ConfigField::Limit1, 0.88),
             {ConfigField::Limit2, [] { return false; }, [] { return 9.0; }},
             marked(ConfigField::Range, 5)});
        QVERIFY(!r.refused);
        QVERIFY(errors.isEmpty());
        // Range 5 goes out as 500 (01 F4). Limit 1 goes out as 200 (00 C8) and the calibration as
        // 500, both measured against 4.4; against the new range 5 they would be 176 and 440.
        // Register 0A is absent because threshold 2 was not wanted.
        QCOMPARE(sim.requests(),
                 (QStringList{"01 06 00 08 01 F4 08 1F", "01 06 00 09 00 C8 58 5E", "01 06 00 0B 01 F4 F8 1F"}));
        QCOMPARE(sleeps, (QList<int>{300, 300, 300}));
        QCOMPARE(int(r.writes.size()), 3);
        for (const ConfigWrite& w : r.writes)
            QVERIFY(w.echoed);
        QCOMPARE(readRange(1, Model::M760).word, std::uint16_t(500));
        QCOMPARE(readLimits(1, Model::M760).limit1, std::uint16_t(200));
    }

    void refusalStopsTheSequenceAtThatValue()
    {
        QVERIFY(open({"--device", "740:1"}));
        const ConfigWriteResult r =
            writeConfigValues(1, Model::M740, 4.4,
                              {marked(ConfigField::Range, 5), marked(ConfigField::Limit1, 700),
                               marked(ConfigField::Limit2, 1)});
        // 700 is 70000 hundredths and does not fit. The third value would fit, yet it is not sent
        // once the second has been refused.
        QVERIFY(r.refused);
        QCOMPARE(r.refusedField, ConfigField::Limit1);
        QCOMPARE(errors, QStringList{"Значение вне допустимого диапазона"});
        // The range before it stands; nothing after it is sent.
        QCOMPARE(sim.requests(), QStringList{"01 06 00 04 01 F4 C8 1C"});
        QCOMPARE(int(r.writes.size()), 1);
    }

    // A threshold above the range the detector holds once the values are
    // written: the typed range when there is one, else the one read.
    void thresholdsNoGasReaches_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<QList<int>>("fields"); // ConfigField
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<int>>("unreachable"); // ConfigField, in write order
        const int r = int(ConfigField::Range), l1 = int(ConfigField::Limit1),
                  l2 = int(ConfigField::Limit2), m = int(ConfigField::MagCal);
        QTest::newRow("threshold 1 of 300 on 4.4") << 4.4 << QList<int>{l1} << QList<double>{300} << QList<int>{l1};
        // The comparison is strict: a threshold equal to the range can still be reached.
        QTest::newRow("at the limit itself") << 4.4 << QList<int>{l1} << QList<double>{4.4} << QList<int>{};
        QTest::newRow("both, in write order") << 4.4 << QList<int>{l2, l1} << QList<double>{5, 6}
                                             << QList<int>{l1, l2};
        // 6 lies above the old range 4.4 but below the typed 10, so the typed range decides. The
        // next row is the reverse: 2 would do on 4.4 but not on the typed 1.
        QTest::newRow("under the new range") << 4.4 << QList<int>{l1, r} << QList<double>{6, 10} << QList<int>{};
        QTest::newRow("above the new, lower range") << 4.4 << QList<int>{r, l2} << QList<double>{1, 2}
                                                   << QList<int>{l2};
        QTest::newRow("the magnetic calibration has no alarm") << 4.4 << QList<int>{m} << QList<double>{10}
                                                              << QList<int>{};
        // A range of 0 counts as unknown, so nothing is reported; otherwise any positive threshold
        // would be.
        QTest::newRow("no range known") << 0.0 << QList<int>{l1} << QList<double>{1} << QList<int>{};
    }
    void thresholdsNoGasReaches()
    {
        QFETCH(double, range);
        QFETCH(QList<int>, fields);
        QFETCH(QList<double>, values);
        QFETCH(QList<int>, unreachable);
        std::vector<std::pair<ConfigField, double>> asked;
        for (int i = 0; i < fields.size(); ++i)
            asked.push_back({ConfigField(fields[i]), values[i]});
        QList<int> found;
        for (const UnreachableThreshold& t : unreachableThresholds(range, asked)) {
            found << int(t.field);
            QVERIFY(t.value > t.range);
        }
        QCOMPARE(found, unreachable);
    }

    void refusalsCanBeFoundBeforeAnythingIsSent()
    {
        using V = std::vector<std::pair<ConfigField, double>>;
        // Both values overflow, and the one reported is the first in write order, not the first in
        // the list.
        QCOMPARE(firstRefusedValue(Model::M740, 4.4, V{{ConfigField::Limit2, 700}, {ConfigField::Limit1, 800}}),
                 std::optional<ConfigField>(ConfigField::Limit1));
        QCOMPARE(firstRefusedValue(Model::M760, 4.4, V{{ConfigField::Range, 5}, {ConfigField::Limit1, 1}}),
                 std::nullopt);
        // As with `configWord`, thousandths of a zero range throw, so a check made before sending
        // has to expect the exception as well.
        QVERIFY_THROWS_EXCEPTION(ConversionError,
                                 firstRefusedValue(Model::M760, 0, V{{ConfigField::MagCal, 1}}));
    }
};

// Runs with a plain `QCoreApplication`: no window is needed because messages go to the hook.
QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"

// The detector simulator, driven end to end by the tool's own link layer over
// the pseudo-terminal the simulator makes.
#include "exchange.h"
#include "func.h"
#include "registers.h"
#include "seams.h"
#include "simprocess.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <QtTest>

#include <algorithm>

// Runs a simulated gas detector for each test, opens the tool's own port code on its link and
// checks Modbus exchanges from both ends: what the tool left in bufT, bufR and receivedCount, and
// what the simulator wrote to its log. init() and cleanup() bracket every data row, and a test
// must get through connectTo() before it sends a request. The buffers are shared and overwritten
// by the next exchange, so a reply is compared or copied before anything else is sent. The read
// and write calls return false even when no reply came; a missing reply shows as receivedCount 0
// and a zeroed bufR.
Q_DECLARE_METATYPE(Model)

namespace {

QStringList modelArgs(int model) { return {QStringLiteral("--model"), QString::number(model)}; }

// Whether the checksum of the n bytes in bufR is right.
bool replyChecksumValid(unsigned n)
{
    // Keeps n - 3 from wrapping round, since n is unsigned. Three bytes are the least that hold
    // one data byte and the checksum.
    if (n < 3)
        return false;
    // The two numbers are the first and last index covered, both inclusive. For a 7-byte reply the
    // checksum runs over bufR[0] to bufR[4] and is compared with bufR[5], the low byte, and
    // bufR[6], the high byte.
    const std::uint16_t crc = CRC16(0, static_cast<std::uint8_t>(n - 3), bufR);
    return bufR[n - 2] == (crc & 0xFF) && bufR[n - 1] == (crc >> 8);
}

// Gives the bytes in the form the simulator logs them, upper-case pairs separated by spaces, so
// that a buffer can be looked up in the log as text.
QString hex(const std::uint8_t* bytes, int n)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes), n).toHex(' ').toUpper());
}

// Time stamp of the first log line that contains `text`.
QTime stampOf(const QString& log, const QString& text)
{
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        // A stamp such as 12:34:56.789 fills the first 12 characters of a line.
        if (line.contains(text))
            return QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz"));
    }
    // An invalid time tells the caller that no line matched; callers must check isValid() before
    // calculating with it.
    return QTime();
}

} // namespace

class TestSim : public QObject
{
    Q_OBJECT

    SimProcess sim;
    // Texts the tool would have shown in an error box during the current test. cleanup() fails the
    // test if there are any, so a test that expected a message would have to clear the list
    // itself.
    QStringList errors;

    // Starts the simulator and opens the tool's port on it, as Com4.
    bool connectTo(const QStringList& args)
    {
        // The simulator has to be up first, because linkPath() is the port name handed to the tool
        // through BGK_COM4, and that variable must be set before Openport() runs.
        if (!sim.start(args))
            return false;
        qputenv("BGK_COM4", QFile::encodeName(sim.linkPath()));
        // Openport() returns true on failure, hence the negation: connectTo() itself returns true
        // when the port is open.
        return !Openport(PortSettings{});
    }

    // Writes one newline-terminated command to the simulator's control pipe. A failed QVERIFY
    // returns from this helper only, not from the test, so callers must look at
    // QTest::currentTestFailed() straight afterwards.
    void sendCommand(const QString& path, const QString& command)
    {
        QFile control(path);
        QVERIFY(control.open(QIODevice::WriteOnly));
        control.write((command + QLatin1Char('\n')).toUtf8());
        control.close();
        QTRY_VERIFY(sim.log().contains(QStringLiteral("control: ") + command));
    }

private slots:
    // Runs before every data row, not just once per test function, so neither messages nor hooks
    // carry over from one row to the next.
    void init()
    {
        errors.clear();
        seams::resetHooks();
        // Must come after resetHooks(), which would otherwise drop this recorder. With it in
        // place, an error is collected as text instead of being shown in a box.
        seams::hooks().errorBox = [this](const QString& text) { errors << text; };
    }

    // Runs after a failed test too, so the port, the simulator and the environment variable are
    // released whatever happened. The check on errors stands last because a failing QVERIFY2
    // returns at once and would skip any clean-up below it.
    void cleanup()
    {
        ClosePort();
        sim.stop();
        qunsetenv("BGK_COM4");
        seams::resetHooks();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    }

    void identification_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("address");
        QTest::addColumn<Model>("model");
        // The two models put the serial number in different places. The identification request
        // reads six registers from register 1, so index 5 in the reply is register 6 and index 0
        // is register 1.
        QTest::addColumn<int>("highIndex"); // of the serial words in the reply
        QTest::addColumn<int>("lowIndex");
        QTest::addColumn<QString>("serial");
        // The high byte is the detector's address: 0x0165 is address 1, 0xF744 is 247 (0xF7) and
        // 0x1157 is 17 (0x11). The low byte carries speed and parity.
        QTest::addColumn<int>("interfaceWord");

        QTest::newRow("740 at 1, defaults")
            << modelArgs(740) << 1 << Model::M740 << 5 << 4 << "LV74060340" << 0x0165;
        QTest::newRow("760 at 247, 9600 no parity")
            << QStringList{"--model", "760",     "--address", "247",      "--serial",
                           "1",       "--speed", "9600",      "--parity", "none"}
            << 247 << Model::M760 << 0 << 1 << "LV76021761" << 0xF744;
        // Names no model, so this row also checks that the simulator is a 740 by default.
        QTest::newRow("740 at 17, 57600 odd")
            << QStringList{"--address", "17",    "--serial", "0xFFFF",
                           "--speed",   "57600", "--parity", "odd"}
            << 17 << Model::M740 << 5 << 4 << "LV74121215" << 0x1157;
    }

    void identification()
    {
        QFETCH(QStringList, args);
        QFETCH(int, address);
        QFETCH(Model, model);
        QFETCH(int, highIndex);
        QFETCH(int, lowIndex);
        QFETCH(QString, serial);
        QFETCH(int, interfaceWord);
        QVERIFY(connectTo(args));

        QVERIFY(!readIdentification(static_cast<std::uint8_t>(address)));
        QCOMPARE(receivedCount, ident::ReplyLength);
        QVERIFY(replyChecksumValid(ident::ReplyLength));
        QCOMPARE(identifyModel(bufR), model);
        QCOMPARE(serialNumberText(replyRegister(highIndex), replyRegister(lowIndex)), serial);
        // Both frames are turned into text now because the register read below overwrites bufT and
        // bufR, while the log is examined only at the end.
        const QString request = hex(bufT, 8);
        const QString reply = hex(bufR, ident::ReplyLength);

        QVERIFY(!readRegisters(static_cast<std::uint8_t>(address), 0, 1));
        // A read reply is 5 bytes plus 2 per register: address, function, byte count, data and a
        // two-byte checksum. One register therefore makes 7.
        QCOMPARE(receivedCount, 7u);
        QCOMPARE(int(replyRegister(0)), interfaceWord);

        // One line per frame, as it went over the line, with a time stamp.
        const QString stamp = QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ");
        const QString log = sim.log();
        // The frame is escaped so that it matches literally, while the stamp stays a pattern. With
        // MultilineOption, ^ and $ match at line ends, so the line must hold the stamp and this
        // frame and nothing more.
        const auto logged = [&](const QString& line) {
            return QRegularExpression(stamp + QRegularExpression::escape(line) + "$",
                                      QRegularExpression::MultilineOption)
                .match(log)
                .hasMatch();
        };
        QVERIFY2(logged("<- " + request), qPrintable(log));
        QVERIFY2(logged("-> " + reply), qPrintable(log));
    }

    // Range, thresholds and magnetic-calibration concentration, each model in
    // its own encoding: x100 %vol, or per-mille of the range on the 760.
    void configuration_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rangeRegister");
        QTest::addColumn<int>("blockStart");
        // The block order differs as well: on the 740 it is magnetic calibration, threshold 1,
        // threshold 2. The range itself is x100 on both models, so 5 %vol reads 500.
        QTest::addColumn<QList<int>>("expected"); // range, then the three-register block

        QTest::newRow("740 defaults") << modelArgs(740) << 4 << 7 << QList<int>{440, 220, 44, 88};
        // 0.125 x 100 is 12.5 and goes down to 12, while 37.5 goes up to 38: a half is rounded to
        // the even neighbour. The comma in 0,375 must be read as a decimal point.
        QTest::newRow("740 given, halves to even, decimal comma")
            << QStringList{"--range",  "5",     "--magcal", "2.5",
                           "--limit1", "0.125", "--limit2", "0,375"}
            << 4 << 7 << QList<int>{500, 250, 12, 38};
        // Block of the 760: threshold 1, threshold 2, magnetic calibration.
        QTest::newRow("760 defaults") << modelArgs(760) << 8 << 9 << QList<int>{440, 200, 400, 500};
        // Per-mille of the 5 %vol range: 2.2 / 5 gives 440, 3 / 5 gives 600 and 2.5 / 5 gives 500.
        QTest::newRow("760 given")
            << QStringList{"--model", "760",      "--range", "5",        "--limit1",
                           "2.2",     "--limit2", "3",       "--magcal", "2.5"}
            << 8 << 9 << QList<int>{500, 440, 600, 500};
    }

    void configuration()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rangeRegister);
        QFETCH(int, blockStart);
        QFETCH(QList<int>, expected);
        QVERIFY(connectTo(args));

        QVERIFY(!readRegisters(1, static_cast<std::uint8_t>(rangeRegister), 1));
        QCOMPARE(receivedCount, 7u);
        QList<int> got;
        // Stored before the next read, which reuses bufR.
        got << replyRegister(0);
        QVERIFY(!readRegisters(1, static_cast<std::uint8_t>(blockStart), 3));
        QCOMPARE(receivedCount, 11u);
        got << replyRegister(0) << replyRegister(1) << replyRegister(2);
        QCOMPARE(got, expected);
    }

    // What a real slave refuses it refuses with an exception reply, which
    // answers no request.
    void refusedRequests_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("reg");
        // The number of registers for function 3 (read), the value for function 6 (write).
        QTest::addColumn<int>("countOrValue");
        // Exception 2 is Modbus "illegal data address".
        QTest::addColumn<int>("exception"); // 0: answered normally

        QTest::newRow("740 last register") << 740 << 3 << 10 << 1 << 0;
        QTest::newRow("740 read past the map") << 740 << 3 << 11 << 1 << 2;
        // Starts inside the map but covers registers 9, 10 and 11, and 10 is the last one. The
        // whole request is refused rather than answered in part.
        QTest::newRow("740 block running past the map") << 740 << 3 << 9 << 3 << 2;
        // Register 6 can be read, as the identification request does, but not written.
        QTest::newRow("740 write of a serial word") << 740 << 6 << 6 << 0x1111 << 2;
        // Registers 0 to 11 in one request, the full map of the 760.
        QTest::newRow("760 whole map") << 760 << 3 << 0 << 12 << 0;
        QTest::newRow("760 read past the map") << 760 << 3 << 12 << 1 << 2;
        QTest::newRow("760 write past the map") << 760 << 6 << 12 << 1 << 2;
    }

    void refusedRequests()
    {
        QFETCH(int, model);
        QFETCH(int, function);
        QFETCH(int, reg);
        QFETCH(int, countOrValue);
        QFETCH(int, exception);
        QVERIFY(connectTo(modelArgs(model)));

        const auto r = static_cast<std::uint8_t>(reg);
        // The results of these calls are not tested, because a refusal does not show in them;
        // receivedCount, bufR and the log decide below.
        if (function == 3)
            readRegisters(1, r, static_cast<std::uint8_t>(countOrValue));
        else
            writeRegister(1, r, static_cast<std::uint16_t>(countOrValue));
        const unsigned expected =
            function == 3 ? modbus::readReplyLength(countOrValue) : modbus::WriteReplyLength;
        if (exception == 0) {
            QCOMPARE(receivedCount, expected);
            QCOMPARE(int(bufR[1]), function);
            QVERIFY(replyChecksumValid(expected));
        } else {
            // The exception reply goes over the line; the tool takes it as
            // no reply at all.
            const QString reply = QStringLiteral("-> %1 %2 %3 ")
                                      .arg(hex(bufT, 1))
                                      .arg(function | 0x80, 2, 16, QLatin1Char('0'))
                                      .arg(exception, 2, 16, QLatin1Char('0'))
                                      .toUpper();
            QTRY_VERIFY2(sim.log().contains(reply), qPrintable(sim.log()));
            QCOMPARE(receivedCount, 0u);
            QCOMPARE(int(bufR[1]), 0);
            QCOMPARE(int(bufR[2]), 0);
            QCOMPARE(ExitProcedure, false);
        }
    }

    void interfaceWordMovesTheDetector_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("740") << 740;
        QTest::newRow("760") << 760;
    }

    // The write is still answered from the old address, as an exact echo. From the next request on
    // the detector is silent at address 1 and answers at 10, although the tool has not reopened
    // its port with other settings.
    void interfaceWordMovesTheDetector()
    {
        QFETCH(int, model);
        QVERIFY(connectTo(modelArgs(model)));

        // Address 10, no parity, 9600 bit/s.
        QVERIFY(!writeRegister(1, MBAWord, 0x0A44));
        QCOMPARE(receivedCount, 8u);
        QCOMPARE(hex(bufR, 8), hex(bufT, 8));
        QVERIFY(echoChecksumMatches());

        QVERIFY(!readRegisters(1, MBAWord, 1));
        QCOMPARE(receivedCount, 0u);
        QVERIFY(!readRegisters(10, MBAWord, 1));
        QCOMPARE(receivedCount, 7u);
        QCOMPARE(int(replyRegister(0)), 0x0A44);
        QVERIFY(sim.log().contains(
            QStringLiteral("interface word 0x0A44: address 10, parity none, speed 9600")));
    }

    // One register serves two purposes: reading it gives the live concentration, writing it
    // calibrates. A model-specific command word sets zero, any other value used here is the
    // concentration the reading should take, in the model's own encoding.
    void calibration_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");

        // 1.5 %vol reads 150 before the command, since the 740 counts in hundredths of a %vol.
        QTest::newRow("740 zero") << QStringList{"--conc", "1.5"} << 2 << 0xBBBB << 150 << 0;
        QTest::newRow("740 span") << QStringList{} << 2 << 250 << 0 << 250;
        // 1.1 %vol of a 4.4 %vol range is 250 per-mille.
        QTest::newRow("760 zero") << QStringList{"--model", "760", "--conc", "1.1"} << 6 << 0xAAAA
                                  << 250 << 0;
        QTest::newRow("760 span") << QStringList{"--model", "760"} << 6 << 440 << 0 << 440;
    }

    void calibration()
    {
        QFETCH(QStringList, args);
        QFETCH(int, reg);
        QFETCH(int, command);
        QFETCH(int, before);
        QFETCH(int, after);
        QVERIFY(connectTo(args));
        const auto r = static_cast<std::uint8_t>(reg);

        QVERIFY(!readRegisters(1, r, 1));
        QCOMPARE(int(replyRegister(0)), before);
        QVERIFY(!writeRegister(1, r, static_cast<std::uint16_t>(command)));
        QCOMPARE(receivedCount, 8u);
        QVERIFY(echoChecksumHighMatches());
        QVERIFY(!readRegisters(1, r, 1));
        QCOMPARE(int(replyRegister(0)), after);
    }

    // While the 740 calibrates its current output, register 2 is the output
    // set-point: writing it must not calibrate the gas channel.
    void currentOutputCalibration()
    {
        QVERIFY(connectTo({"--conc", "1"}));
        QVERIFY(!writeRegister(1, m740::ModeWord, m740::ModeCurrentCalibration));
        // 440 is 0x01B8, the set-point the log is searched for below. Outside this mode the same
        // write would be a span calibration and the concentration would read 440.
        QVERIFY(!writeRegister(1, m740::ConcWord, 440));
        // Current in hundredths of a milliamp: 2005 is 20.05 mA.
        QVERIFY(!writeRegister(1, m740::CurrWord, 2005));
        // Two registers from the mode word on: the mode, then the concentration. The second must
        // still be 100, the 1 %vol given at the start, which shows that the set-point did not
        // touch the gas channel.
        QVERIFY(!readRegisters(1, m740::ModeWord, 2));
        QCOMPARE(int(replyRegister(0)), 0x0400);
        QCOMPARE(int(replyRegister(1)), 100);
        QVERIFY(!writeRegister(1, m740::ModeWord, m740::ModeNormal));
        // The measured current is still there after the return to normal operation.
        QVERIFY(!readRegisters(1, m740::CurrWord, 1));
        QCOMPARE(int(replyRegister(0)), 2005);

        const QString log = sim.log();
        const QStringList notes{"mode 0x0400: current-output calibration",
                                "output set-point 0x01B8", "measured current 20.05 mA",
                                "mode 0x0000: normal operation"};
        // Each search begins where the previous note was found, so the notes must appear in this
        // order, not merely be present.
        int at = 0;
        for (const QString& note : notes) {
            const int found = log.indexOf(note, at);
            QVERIFY2(found >= 0, qPrintable(note + " missing or out of order in\n" + log));
            at = found;
        }
    }

    // 2.2 of 4.4 %vol is 500 per-mille; the first read gives that starting value and each later
    // one is a step of 1 higher.
    void driftMovesTheLiveValue()
    {
        QVERIFY(connectTo({"--model", "760", "--drift", "--conc", "2.2"}));
        QList<int> seen;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(!readRegisters(1, m760::ConcWord, 1));
            seen << replyRegister(0);
        }
        QCOMPARE(seen, (QList<int>{500, 501, 502}));
    }

    // Every reply that does not fit its request reads as no reply at all:
    // zeros, nothing received, no message, and no model seen in it.
    void faults_data()
    {
        QTest::addColumn<QStringList>("args");
        // Tells a detector that said nothing from one whose reply was discarded by the tool. To
        // the tool both look the same, so only the log can show the difference.
        QTest::addColumn<bool>("answered"); // the simulator put a reply on the line

        QTest::newRow("silent") << QStringList{"--silent"} << false;
        QTest::newRow("bad checksum, 740") << QStringList{"--bad-crc"} << true;
        QTest::newRow("bad checksum, 760") << QStringList{"--model", "760", "--bad-crc"} << true;
        QTest::newRow("one byte short") << QStringList{"--short", "1"} << true;
        QTest::newRow("two bytes short") << QStringList{"--short", "2"} << true;
        QTest::newRow("four bytes short") << QStringList{"--short", "4"} << true;
        QTest::newRow("600 ms late") << QStringList{"--late", "600"} << true;
        // The detector is at address 2 and the request goes to 1: it is logged as received but
        // gets no answer.
        QTest::newRow("other address only") << QStringList{"--address", "2"} << false;
    }

    void faults()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, answered);
        QVERIFY(connectTo(args));
        // Filled with a non-zero pattern so that the zeros found afterwards must have been written
        // by this exchange and are not left over.
        std::fill(std::begin(bufR), std::end(bufR), 0x55);

        QVERIFY(!readIdentification(1));
        QCOMPARE(receivedCount, 0u);
        QVERIFY(
            std::all_of(std::begin(bufR), std::end(bufR), [](std::uint8_t b) { return b == 0; }));
        QCOMPARE(identifyModel(bufR), Model::None);
        QVERIFY(sim.log().contains(QStringLiteral("<- 01 03 00 01 00 06 94 08")));
        if (answered)
            QTRY_VERIFY(sim.log().contains(QStringLiteral("-> ")));
        else
            QVERIFY(!sim.log().contains(QStringLiteral("-> ")));
    }

    // Faults switched through the control pipe while the line stays open:
    // each unfitting reply reads as zeros, and the next good one is read
    // whole, also right after a late reply.
    void faultsThroughControlPipe()
    {
        // The process number in the name keeps test runs going on at the same time from sharing a
        // pipe.
        const QString control = QDir::temp().filePath(
            QStringLiteral("detector-sim-faults-%1").arg(QCoreApplication::applicationPid()));
        // A range of 5 makes the good reading 500, which cannot be confused with the zeros of a
        // rejected reply.
        QVERIFY(connectTo({"--control", control, "--range", "5"}));
        // The late reply comes last: the good read after it must return its own 500 and not be
        // disturbed by the delayed frame.
        for (const char* fault : {"bad-crc on", "short 1", "short 2", "late 600"}) {
            sendCommand(control, QString::fromLatin1(fault));
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!readRegisters(1, m740::diapWord, 1));
            // bufR[3] and bufR[4] are the two data bytes of a one-register reply.
            QVERIFY2(receivedCount == 0 && bufR[3] == 0 && bufR[4] == 0, fault);
            sendCommand(control, QStringLiteral("normal"));
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!readRegisters(1, m740::diapWord, 1));
            QVERIFY2(receivedCount == 7 && replyRegister(0) == 500, fault);
        }
    }

    // A detector that answers a write with another valid frame for the same
    // register: the frame is on the line, and the tool takes it for no reply.
    // Reads are answered as usual. Through the control pipe the mode goes on
    // and off while the line stays open.
    void wrongEcho_data()
    {
        QTest::addColumn<bool>("throughPipe");
        QTest::newRow("--wrong-echo") << false;
        QTest::newRow("wrong-echo on, then off, through the control pipe") << true;
    }

    void wrongEcho()
    {
        QFETCH(bool, throughPipe);
        const QString control = QDir::temp().filePath(
            QStringLiteral("detector-sim-echo-%1").arg(QCoreApplication::applicationPid()));
        QVERIFY(connectTo(throughPipe ? QStringList{"--control", control, "--conc", "1.5"}
                                      : QStringList{"--wrong-echo", "--conc", "1.5"}));
        if (throughPipe) {
            sendCommand(control, QStringLiteral("wrong-echo on"));
            if (QTest::currentTestFailed())
                return;
        }
        std::fill(std::begin(bufR), std::end(bufR), 0x55);
        QVERIFY(!writeRegister(1, m740::ConcWord, m740::ZeroCalibration));
        QVERIFY(sim.log().contains(QStringLiteral("<- 01 06 00 02 BB BB 1A 89")));
        // The false echo has a correct checksum whose last byte, 89, is the same as in the
        // request. A comparison of that byte alone would accept the frame, so the tool has to
        // notice the different value.
        QVERIFY(sim.log().contains(QStringLiteral("-> 01 06 00 02 00 FB 69 89")));
        QCOMPARE(receivedCount, 0u);
        QVERIFY(
            std::all_of(std::begin(bufR), std::end(bufR), [](std::uint8_t b) { return b == 0; }));
        // With bufR zeroed, the check used after a calibration write must fail too, so the
        // calibration is not taken as confirmed.
        QVERIFY(!echoChecksumHighMatches());

        // Another register and value: still the same register in the answer.
        QVERIFY(!writeRegister(1, m740::Limit1, 157));
        QVERIFY(sim.log().contains(QStringLiteral("<- 01 06 00 08 00 9D C9 A1")));
        // The lookahead excludes the value that was written; any other passes, as long as the
        // frame again ends in A1, the last byte of the request.
        QVERIFY(sim.log().contains(QRegularExpression(
            QStringLiteral("-> 01 06 00 08 (?!00 9D)[0-9A-F]{2} [0-9A-F]{2} [0-9A-F]{2} A1"))));
        QCOMPARE(receivedCount, 0u);

        QVERIFY(!readRegisters(1, m740::diapWord, 1));
        QCOMPARE(receivedCount, 7u);
        QCOMPARE(int(replyRegister(0)), 440);

        // The mode given on the command line has no pipe to switch it off, so the remaining steps
        // apply to the other row only.
        if (!throughPipe)
            return;
        sendCommand(control, QStringLiteral("wrong-echo off"));
        if (QTest::currentTestFailed())
            return;
        // With the mode off, a write must again come back byte for byte.
        QVERIFY(!writeRegister(1, m740::Limit2, 90));
        QCOMPARE(receivedCount, 8u);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(bufR), 8),
                 QByteArray(reinterpret_cast<const char*>(bufT), 8));
        QVERIFY(echoChecksumMatches());
    }

    // Faults switched while the detector runs; a late reply is sent, only too
    // late for the exchange, and does not spoil the next one.
    void lateReplyThroughControlPipe()
    {
        const QString control = QDir::temp().filePath(
            QStringLiteral("detector-sim-control-%1").arg(QCoreApplication::applicationPid()));
        QVERIFY(connectTo({"--control", control}));
        sendCommand(control, QStringLiteral("late 1500"));
        if (QTest::currentTestFailed())
            return;

        QVERIFY(!readIdentification(1));
        QCOMPARE(receivedCount, 0u);
        // The exchange has already ended without a reply; this waits up to 5 s for the simulator
        // to send it after all. 0C is the byte count, 12 for six registers.
        QTRY_VERIFY_WITH_TIMEOUT(sim.log().contains(QStringLiteral("-> 01 03 0C")), 5000);
        const QString log = sim.log();
        const QTime asked = stampOf(log, QStringLiteral("<- 01 03 00 01"));
        const QTime answered = stampOf(log, QStringLiteral("-> 01 03 0C"));
        QVERIFY(asked.isValid() && answered.isValid());
        // The stamps carry no date, so an exchange across midnight would give a negative
        // difference. Adding a day and taking the remainder corrects it: from 23:59:59.500 to
        // 00:00:01.100 gives -86398400 ms, which becomes 1600.
        QVERIFY2((asked.msecsTo(answered) + 86400000) % 86400000 >= 1500, qPrintable(log));

        sendCommand(control, QStringLiteral("normal"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!readIdentification(1));
        QCOMPARE(receivedCount, ident::ReplyLength);
        QVERIFY(replyChecksumValid(ident::ReplyLength));
        QCOMPARE(identifyModel(bufR), Model::M740);

        // Stopped here, ahead of cleanup(), to check that the simulator removes its control pipe
        // on the way out.
        sim.stop();
        QVERIFY(!QFileInfo::exists(control));
    }

    // As on an RS-485 bus: each detector answers its own address only, and a
    // request for an address nobody has does not upset the next one.
    void severalDetectorsShareTheLine()
    {
        QVERIFY(connectTo({"--device", "740:2", "--device", "760:9", "--serial", "100"}));
        for (int address : {1, 2, 9}) {
            QVERIFY(!readRegisters(static_cast<std::uint8_t>(address), MBAWord, 1));
            // bufR[3] is the high byte of the interface word, which is the address. Nobody is at
            // address 1, so it stays 0 there, and the requests to 2 and 9 that follow must still
            // be answered.
            QCOMPARE(int(bufR[3]), address == 1 ? 0 : address);
        }
        QVERIFY(!readIdentification(9));
        QCOMPARE(identifyModel(bufR), Model::M760);
        // --serial 100 applies to the first detector and the next gets 101. The low serial word is
        // at index 1 in a 760 reply and at index 4 in a 740 reply.
        QCOMPARE(int(replyRegister(1)), 101);
        QVERIFY(!readIdentification(2));
        QCOMPARE(identifyModel(bufR), Model::M740);
        QCOMPARE(int(replyRegister(4)), 100);
    }

    // The tool opens and closes its end as it likes; stopping the simulator
    // takes its link away.
    void lineOutlivesTheTool()
    {
        // The simulator is started once and must keep its end of the line through the close and
        // reopen rounds below, answering after each of them.
        QVERIFY(connectTo(modelArgs(740)));
        for (int i = 0; i < 3; ++i) {
            ClosePort();
            QVERIFY(!Openport(PortSettings{}));
            QVERIFY(!readIdentification(1));
            QCOMPARE(identifyModel(bufR), Model::M740);
        }
        ClosePort();
        QVERIFY(QFileInfo(sim.linkPath()).isSymLink());
        // cleanup() calls ClosePort() and stop() again after this test, so both must bear being
        // called twice.
        sim.stop();
        QVERIFY(!QFileInfo(sim.linkPath()).isSymLink());
        QVERIFY(sim.log().trimmed().endsWith(QStringLiteral("# stopped")));
    }
};

// No GUI application is created, so the test needs no display; error boxes are caught by the hook
// set in init().
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"

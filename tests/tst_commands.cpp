// The command line of bgk taken apart: address lists, lines, options and
// their defaults, and what each usage error says.
#include "commands.h"
#include "language.h"

#include <QtTest>

// Feeds argument lists to parseCommandLine and checks the Parsed that comes back, either its error
// text or its Invocation with lines, addresses and values. The steps parseAddressList, lineFor,
// helpText, versionText and messagesLanguage are also called by themselves. The tests look at
// parsed results alone and never run a command, so they need neither a detector nor a display.
// Refused cases stand in the tables beside accepted ones, with an empty list or -1 marking a
// refusal. The class has no members, so no test depends on what another left behind.
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    // Addresses run from 1 to 247, both included. One bad item refuses the whole text: "3,248"
    // does not come back as 3.
    void addressLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("addresses"); // empty: refused
        QTest::newRow("one") << "7" << QList<int>{7};
        QTest::newRow("list") << "2,9,17" << QList<int>{2, 9, 17};
        QTest::newRow("span") << "10-12" << QList<int>{10, 11, 12};
        // Order of first appearance is kept and nothing is sorted: 5, then 1, 2, 3 from the span,
        // and the closing 2 is dropped as already present.
        QTest::newRow("mixed, repeats once") << "5,1-3,2" << QList<int>{5, 1, 2, 3};
        QTest::newRow("ends") << "1,247" << QList<int>{1, 247};
        QTest::newRow("0") << "0" << QList<int>{};
        QTest::newRow("248") << "3,248" << QList<int>{};
        QTest::newRow("backwards span") << "12-10" << QList<int>{};
        QTest::newRow("empty item") << "3,,4" << QList<int>{};
        QTest::newRow("word") << "two" << QList<int>{};
        QTest::newRow("two dashes") << "1-2-3" << QList<int>{};
    }
    void addressLists()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, addresses);
        const std::optional<QList<int>> parsed = parseAddressList(text);
        // A refusal is an empty optional, turned into an empty list here to match the table. An
        // accepted list that happened to be empty would look the same.
        QCOMPARE(parsed.value_or(QList<int>{}), addresses);
    }

    // The item counts from 0, so Com1 is 0 and Com9 is 8, and case does not matter. A name leaves
    // the device empty; other text becomes the device as it stands, with item 3.
    void linesByNameOrPath_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("device");
        QTest::newRow("Com1") << "Com1" << 0 << "";
        QTest::newRow("com9") << "com9" << 8 << "";
        QTest::newRow("path") << "/dev/ttyUSB5" << 3 << "/dev/ttyUSB5";
        // Names go up to a single digit, so this one is taken as a device path and not refused.
        QTest::newRow("Com10 is a path") << "Com10" << 3 << "Com10";
    }
    void linesByNameOrPath()
    {
        QFETCH(QString, port);
        QFETCH(int, item);
        QFETCH(QString, device);
        const LineOptions line = lineFor(port, LineOptions{});
        QCOMPARE(line.port, port);
        QCOMPARE(line.settings.port, item);
        QCOMPARE(line.settings.device, device);
    }

    // Without options: the connection window's defaults and the schedule.
    void defaults()
    {
        const Parsed p = parseCommandLine({"scan"});
        QVERIFY(p.error.isEmpty());
        const Invocation& inv = p.invocation;
        QCOMPARE(inv.lines.size(), 1);
        // These settings are positions in lists, not the values themselves: Com4 is port 3, and
        // other tests here show 9600 as speed 3 and 57600 as speed 6.
        const PortSettings& s = inv.lines[0].settings;
        QCOMPARE(inv.lines[0].port, QString("Com4"));
        QCOMPARE(s.port, 3);
        QCOMPARE(s.speed, 4);
        QCOMPARE(s.stopBits, 0);
        QCOMPARE(s.parity, 2);
        QCOMPARE(inv.lines[0].timing.early, false);
        QCOMPARE(inv.first, 1);
        QCOMPARE(inv.last, 247);
        QCOMPARE(inv.format, OutputFormat::Table);
    }

    void lineOptions()
    {
        // Speed, parity, stop bits and timing are given once, after both ports, and must reach
        // both lines. The two spellings -p and --port add to the same list.
        const Parsed p = parseCommandLine({"survey", "-p", "/dev/a", "--port", "Com2", "--speed", "9600",
                                           "--parity", "odd", "--stop-bits", "2", "--fast",
                                           "--timeout", "250", "--from", "3", "--to", "9", "--csv"});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        const Invocation& inv = p.invocation;
        QCOMPARE(inv.lines.size(), 2);
        for (const LineOptions& l : inv.lines) {
            QCOMPARE(l.settings.speed, 3);
            QCOMPARE(l.settings.parity, 1);
            QCOMPARE(l.settings.stopBits, 2);
            // --fast is what sets early; without it the default is false.
            QCOMPARE(l.timing.early, true);
            QCOMPARE(l.timing.timeoutMs, 250);
        }
        QCOMPARE(inv.lines[0].settings.device, QString("/dev/a"));
        QCOMPARE(inv.lines[1].settings.port, 1);
        QCOMPARE(inv.first, 3);
        QCOMPARE(inv.last, 9);
        QCOMPARE(inv.format, OutputFormat::Csv);
    }

    // A point or a comma, in every locale (the suite runs under both).
    void writeValuesWithPointOrComma_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value"); // -1: refused
        QTest::newRow("point") << "2.5" << 2.5;
        QTest::newRow("comma") << "2,5" << 2.5;
        QTest::newRow("whole") << "3" << 3.0;
        QTest::newRow("blanks") << " 0,45 " << 0.45;
        QTest::newRow("leading point") << ".5" << 0.5;
        // With both marks in one text neither counts as grouping, so this is not read as 1000.5.
        QTest::newRow("grouping") << "1,000.5" << -1.0;
        QTest::newRow("two commas") << "1,0,5" << -1.0;
        QTest::newRow("word") << "x" << -1.0;
        QTest::newRow("empty") << "" << -1.0;
        // Common number parsers accept inf and nan, so these two have to be turned away
        // explicitly.
        QTest::newRow("infinite") << "inf" << -1.0;
        QTest::newRow("not a number") << "nan" << -1.0;
    }
    void writeValuesWithPointOrComma()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        const Parsed p = parseCommandLine({"write", "-a", "2,9", "--magcal", text, "--limit1", "1"});
        if (value < 0) {
            // The message repeats the text as it was typed, which lets the user see what was
            // refused.
            QVERIFY2(p.error.contains("--magcal: '" + text + "' is not a number"), qPrintable(p.error));
            return;
        }
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(p.invocation.addresses, (QList<int>{2, 9}));
        // Limit1 comes first although --magcal was typed first, so the order of the values does
        // not follow the command line. The comparison is exact: "0,45" must parse to the same
        // double as the literal 0.45.
        const std::vector<std::pair<ConfigField, double>> values{{ConfigField::Limit1, 1},
                                                                 {ConfigField::MagCal, value}};
        QVERIFY(p.invocation.values == values);
    }

    void setInterface()
    {
        // Only -a names the detector to change; the --new- options are kept apart from the line
        // options, so the speed in use and the speed to set cannot be confused.
        const Parsed p = parseCommandLine({"set-interface", "-a", "5", "--new-address", "12",
                                           "--new-speed", "57600", "--new-parity", "none"});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(p.invocation.addresses, QList<int>{5});
        QCOMPARE(p.invocation.newAddress, std::optional<int>(12));
        QCOMPARE(p.invocation.newSpeedItem, std::optional<int>(6));
        // Item 0 is a real choice, "none", so "not given" needs an empty optional and cannot be
        // expressed as 0.
        QCOMPARE(p.invocation.newParityItem, std::optional<int>(0));
    }

    // The expected text is a part of the message, often no more than the option's name, so the
    // rest of the wording can change without breaking a row.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown option") << QStringList{"scan", "--bogus"} << "bogus";
        QTest::newRow("stray argument") << QStringList{"scan", "7"} << "unexpected argument '7'";
        QTest::newRow("from after to") << QStringList{"scan", "--from", "9", "--to", "3"} << "--to comes before --from";
        QTest::newRow("from 0") << QStringList{"survey", "--from", "0"} << "--from";
        // --timeout is accepted only together with --fast, so the message has to name the option
        // that is absent.
        QTest::newRow("timeout without fast") << QStringList{"scan", "--timeout", "50"} << "--fast";
        QTest::newRow("timeout 0") << QStringList{"scan", "--fast", "--timeout", "0"} << "--timeout";
        QTest::newRow("read without address") << QStringList{"read"} << "--address is needed";
        QTest::newRow("read of a list") << QStringList{"read", "-a", "2,3"} << "one address";
        QTest::newRow("parity") << QStringList{"scan", "--parity", "mark"} << "--parity";
        QTest::newRow("stop bits") << QStringList{"scan", "--stop-bits", "3"} << "--stop-bits";
        QTest::newRow("same port twice") << QStringList{"survey", "-p", "Com1", "-p", "Com1"} << "twice";
        QTest::newRow("nothing to change") << QStringList{"set-interface", "-a", "3"} << "nothing to change";
        QTest::newRow("new address 248") << QStringList{"set-interface", "-a", "3", "--new-address", "248"}
                                         << "--new-address";
        // Short options may have their value attached, as in -a5, so "-address" could be read as
        // -a with the value "ddress". The message points to the two dashes instead.
        QTest::newRow("single-dash long option") << QStringList{"read", "-address", "2"}
                                                 << "'-address': a long option takes two dashes: --address";
        QTest::newRow("single-dash long flag") << QStringList{"scan", "-fast"} << "--fast";
        // Read as -p with an attached value, this would give the device path "ort=/dev/x", which
        // lineFor would accept like other text.
        QTest::newRow("single-dash long with value") << QStringList{"scan", "-port=/dev/x"} << "--port";
        // Repeating -a is fine for write, but read takes one address; the message lists both that
        // were given.
        QTest::newRow("two addresses to read") << QStringList{"read", "-a", "2", "-a", "3"}
                                               << "--address given more than once: 2, 3";
        // A repeated option is refused when its values differ. gnuOptionForms holds the
        // counterpart, where the same speed given twice passes.
        QTest::newRow("a value twice") << QStringList{"write", "-a", "2", "--limit1", "1", "--limit1", "2"}
                                       << "--limit1 given more than once";
        QTest::newRow("speed twice") << QStringList{"scan", "--speed", "9600", "--speed=19200"}
                                     << "--speed given more than once";
        QTest::newRow("help of an unknown command") << QStringList{"help", "frob"} << "unknown command 'frob'";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        const Parsed p = parseCommandLine(args);
        QVERIFY2(p.error.contains(error), qPrintable(p.error));
    }

    // The GNU forms of options, and what a repeated option does.
    void gnuOptionForms_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<QString>("port");
        QTest::newRow("separate") << QStringList{"write", "-a", "5", "-p", "/dev/x"} << QList<int>{5} << "/dev/x";
        // Attached and separate values must give the same result as the row above, for a number as
        // well as for a path.
        QTest::newRow("attached") << QStringList{"write", "-a5", "-p/dev/x"} << QList<int>{5} << "/dev/x";
        QTest::newRow("long with =") << QStringList{"write", "--address=5,6", "--port=/dev/x"} << QList<int>{5, 6}
                                     << "/dev/x";
        // Each -a adds its addresses, in order, each once.
        QTest::newRow("repeated -a") << QStringList{"write", "-a", "2", "-a", "9", "-a5-6,2"} << QList<int>{2, 9, 5, 6}
                                     << "Com4";
        QTest::newRow("the same value twice") << QStringList{"write", "-a", "2", "--speed", "9600", "--speed", "9600"}
                                              << QList<int>{2} << "Com4";
    }
    void gnuOptionForms()
    {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, addresses);
        QFETCH(QString, port);
        // The value to write is appended to each row, so the rows show just the option forms under
        // test.
        const Parsed p = parseCommandLine(args + QStringList{"--limit1", "1"});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(p.invocation.addresses, addresses);
        // value(0) gives a default entry if the list is empty, so the test fails on the comparison
        // instead of reading past the end.
        QCOMPARE(p.invocation.lines.value(0).port, port);
    }

    void versionAndHelpOfACommand()
    {
        // --version and, below, --help are accepted without a command.
        QVERIFY(parseCommandLine({"--version"}).invocation.version);
        QCOMPARE(versionText(), QStringLiteral("bgk %1\n").arg(QStringLiteral(BGK_VERSION)));
        const Parsed p = parseCommandLine({"help", "scan"});
        // "help scan" sets the same help flag and command as "scan --help" would, as the next test
        // shows for write.
        QVERIFY(p.error.isEmpty() && p.invocation.help);
        QCOMPARE(p.invocation.command, QString("scan"));
    }

    void help()
    {
        QVERIFY(parseCommandLine({"--help"}).invocation.help);
        // No address and no value are given here, yet there is no error: asking for help must work
        // on an otherwise incomplete line.
        const Parsed p = parseCommandLine({"write", "--help"});
        QVERIFY(p.invocation.help && p.error.isEmpty());
        QCOMPARE(p.invocation.command, QString("write"));
        for (const char* option : {"--address", "--range", "--limit1", "--limit2", "--magcal", "--fast"})
            QVERIFY2(helpText("write").contains(option), option);
        // The help of a command leaves out options of other commands; scan writes nothing, so
        // --limit1 has no place there.
        QVERIFY(!helpText("scan").contains("--limit1"));
    }

    // The one language of a run, from the messages locale the C library
    // took and the user's languages as Qt lists them.
    void languageOfTheMessages_data()
    {
        QTest::addColumn<QString>("messagesLocale");
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<bool>("russian");
        QTest::newRow("ru_RU") << "ru_RU.UTF-8" << QStringList{"ru-RU", "ru"} << true;
        QTest::newRow("en_US") << "en_US.UTF-8" << QStringList{"en-US", "en"} << false;
        QTest::newRow("C") << "C" << QStringList{"C"} << false;
        QTest::newRow("C.UTF-8") << "C.UTF-8" << QStringList{"C"} << false;
        QTest::newRow("POSIX") << "POSIX" << QStringList{} << false;
        QTest::newRow("nothing set") << "C" << QStringList{} << false;
        // The C library ignores LANGUAGE under the C locale, and so does bgk:
        // `LC_ALL=C bgk ...` in a script reads English, as strerror does.
        QTest::newRow("C, LANGUAGE=ru") << "C" << QStringList{"ru"} << false;
        // Outside the C locale the list of languages wins over the locale, here and in the
        // opposite direction in the next row.
        QTest::newRow("en_US, LANGUAGE=ru") << "en_US.UTF-8" << QStringList{"ru"} << true;
        QTest::newRow("ru_RU, LANGUAGE=en") << "ru_RU.UTF-8" << QStringList{"en"} << false;
        // The first of the two in the list; others are passed over.
        QTest::newRow("LANGUAGE=de:ru:en")
            << "de_DE.UTF-8" << QStringList{"de", "ru", "en"} << true;
        QTest::newRow("LANGUAGE=de:en:ru")
            << "de_DE.UTF-8" << QStringList{"de", "en", "ru"} << false;
        // With neither Russian nor English in the list, as here and for Ukrainian below, the
        // result is not Russian.
        QTest::newRow("de_DE") << "de_DE.UTF-8" << QStringList{"de-DE", "de"} << false;
        QTest::newRow("uk_UA") << "uk_UA.UTF-8" << QStringList{"uk-UA", "uk"} << false;
        // The language decides, not the country: "ru-UA" counts as Russian, and the suffix of the
        // locale changes nothing.
        QTest::newRow("ru_UA with a modifier")
            << "ru_UA.UTF-8@euro" << QStringList{"ru-UA"} << true;
        // Windows: no messages locale, the user's interface languages.
        QTest::newRow("Windows, Russian") << "" << QStringList{"ru-RU", "en-US"} << true;
        QTest::newRow("Windows, English") << "" << QStringList{"en-GB", "ru-RU"} << false;
    }
    void languageOfTheMessages()
    {
        QFETCH(QString, messagesLocale);
        QFETCH(QStringList, uiLanguages);
        QFETCH(bool, russian);
        // Reduced to a yes or no, so the table needs no metatype for Language.
        QCOMPARE(messagesLanguage(messagesLocale, uiLanguages) == Language::Russian, russian);
    }
};

// Creates a QCoreApplication instead of a QApplication, so the suite runs without a display; a
// test that used widgets could not be added under this macro.
QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"

// The command line of bgk taken apart, and its help texts.
#include "shared.h"

#include "convert.h"
#include "netaddress.h"
#include "recordcommands.h"
#include "text.h"

#include <QCommandLineParser>
#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace cli;

namespace {

// The summary stays in its source text because these tables are built during static
// initialisation, before main() has chosen a language with useLanguage(). Translating it here
// would freeze it too early, so summaryOf() does that on each call.
struct CommandInfo
{
    QString name;
    const char* summary; // translated where it is shown
};

// The order is that of the command list in the general help. parseCommandLine() accepts only names
// found here, so a new command needs an entry here, its own options in commandOptions() and its
// usage line in commandHelp().
const QList<CommandInfo> kCommands{
    {"scan", QT_TRANSLATE_NOOP("bgk", "list the detectors that answer in a range of addresses")},
    {"read", QT_TRANSLATE_NOOP("bgk", "identity and configuration of the detector at an address")},
    {"write",
     QT_TRANSLATE_NOOP("bgk", "set range, thresholds or magnetic-calibration concentration, then "
                              "read back")},
    {"set-interface", QT_TRANSLATE_NOOP("bgk", "change a detector's address, speed and parity")},
    {"survey",
     QT_TRANSLATE_NOOP("bgk", "scan one or several lines at once and read every detector found")},
};

// Taken before the command line is parsed (see runJournalCommand): it has no
// options, only its help.
const CommandInfo kVerifyJournal{
    "verify-journal", QT_TRANSLATE_NOOP("bgk", "check the chain of the service journal's events")};

// What the command-line parser of Qt says, which bgk prints: Qt's own
// translations are not part of the program, so bgk's carry these under Qt's
// context.
[[maybe_unused]] const char* const kParserTexts[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown option '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown options: %1."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Missing value after '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unexpected value after '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Options:"),
};

QString summaryOf(const CommandInfo& c) { return Text::tr(c.summary); }

// severalPorts changes only the text shown for --port. The parser accepts the option repeatedly in
// either case; parseCommandLine() counts the ports and refuses a second one outside survey.
QList<QCommandLineOption> lineOptions(bool severalPorts)
{
    QList<QCommandLineOption> p;
    // The short name goes first and the long one last in every option that has both, because
    // repeatedValue() takes names().last() as the long name for its tests and its message.
    p << QCommandLineOption(
        {"p", "port"},
        severalPorts ? Text::tr("A line: Com1..Com9, a device path, or tcp://, rfc2217:// or "
                                "mbtcp://HOST:PORT; repeat for several lines surveyed at once "
                                "(default Com4).")
                     : Text::tr("The line: Com1..Com9, a device path, or tcp://, rfc2217:// or "
                                "mbtcp://HOST:PORT (default Com4)."),
        Text::tr("port"));
    p << QCommandLineOption(
        "net-timeout",
        Text::tr("A line over the network (tcp://, rfc2217://, mbtcp://HOST:PORT): "
                 "milliseconds added to the reply wait, instead of twice the connection's "
                 "round trip and 50 ms."),
        Text::tr("ms"));
    p << QCommandLineOption("trace", Text::tr("Write every frame sent and received to FILE."),
                            Text::tr("file"));
    p << QCommandLineOption("speed", Text::tr("Line speed, 1200..115200 bit/s (default 19200)."),
                            Text::tr("baud"));
    p << QCommandLineOption("parity", Text::tr("none, odd or even (default even)."),
                            Text::tr("parity"));
    // The last argument is the name of the value. When it is not empty the parser expects a value
    // after the option, and repeatedValue() uses the same sign to tell such options from plain
    // switches.
    p << QCommandLineOption("stop-bits", Text::tr("1, 1.5 or 2 (default 1)."), "n");
    p << QCommandLineOption("fast",
                            Text::tr("Take each reply as soon as it is in and give up on a silent "
                                     "detector after --timeout, instead of the detectors' schedule "
                                     "of about 0.66 s per silent address. The same requests are "
                                     "sent; an address whose reply came late or did not fit is "
                                     "asked again on the full schedule before it is taken for "
                                     "silent. Writes and their read-back keep the schedule."));
    p << QCommandLineOption(
        "timeout", Text::tr("With --fast: milliseconds to wait for a reply (default 100)."),
        Text::tr("ms"));
    // The parser itself would accept --json, --json-lines and --csv together; parseCommandLine()
    // refuses more than one of them.
    p << QCommandLineOption("json", Text::tr("Print one JSON document at the end."));
    p << QCommandLineOption(
        "json-lines", Text::tr("Print one JSON object a line, each as its detector is done."));
    p << QCommandLineOption("csv", Text::tr("Print CSV, each row as its detector is done."));
    p << QCommandLineOption("require-journal",
                            Text::tr("Refuse to run (status 2) when the service journal "
                                     "cannot be written, instead of a warning."));
    // Help is declared as an ordinary option so that its text comes from bgk's own translations.
    // parse() merely records it, and parseCommandLine() decides what follows.
    p << QCommandLineOption({"h", "help"}, Text::tr("Show this help."));
    return p;
}

// An option is declared only for the commands that use it, so the parser itself reports it as
// unknown elsewhere: "bgk read --from 3" fails without a check of its own in parseCommandLine().
QList<QCommandLineOption> commandOptions(const QString& command)
{
    QList<QCommandLineOption> p;
    // The defaults named in these two texts are the values inv.first and inv.last hold before
    // parsing; parseCommandLine() leaves them alone when the option is absent, so text and initial
    // values have to change together.
    if (command == QStringLiteral("scan") || command == QStringLiteral("survey")) {
        p << QCommandLineOption("from", Text::tr("First address (default 1)."),
                                Text::tr("address"));
        p << QCommandLineOption("to", Text::tr("Last address (default 247)."), Text::tr("address"));
    }
    if (command == QStringLiteral("read"))
        p << QCommandLineOption({"a", "address"}, Text::tr("The detector's address, 1..247."),
                                Text::tr("address"));
    if (command == QStringLiteral("write")) {
        // Unlike the address of read and set-interface, this one is a list and may be given
        // several times; the values are joined before parseAddressList() takes them apart.
        p << QCommandLineOption({"a", "address"}, Text::tr("Addresses: 2 or 2,5,9 or 10-12."),
                                Text::tr("list"));
        // The names of these four value options must be spelled exactly as fieldName() returns
        // them, since parseCommandLine() looks them up through it. With a differing name isSet()
        // would report the value as not given.
        p << QCommandLineOption("range", Text::tr("Upper limit of the measuring range, %vol."),
                                Text::tr("value"));
        p << QCommandLineOption("limit1", Text::tr("Threshold 1, %vol."), Text::tr("value"));
        p << QCommandLineOption("limit2", Text::tr("Threshold 2, %vol."), Text::tr("value"));
        p << QCommandLineOption("magcal",
                                Text::tr("Gas concentration of the magnetic calibration, %vol."),
                                Text::tr("value"));
        p << QCommandLineOption(
            "force", Text::tr("Write a threshold above the upper limit of the range too."));
    }
    if (command == QStringLiteral("set-interface")) {
        p << QCommandLineOption({"a", "address"}, Text::tr("The detector's address now, 1..247."),
                                Text::tr("address"));
        p << QCommandLineOption("new-address", Text::tr("Its new address, 1..247."),
                                Text::tr("address"));
        p << QCommandLineOption("new-speed",
                                Text::tr("Its new speed, 1200..57600 (default: --speed)."),
                                Text::tr("baud"));
        p << QCommandLineOption("new-parity",
                                Text::tr("Its new parity, none, odd or even (default: --parity)."),
                                Text::tr("parity"));
        // Here --force concerns an occupied address, while for write it concerns a threshold above
        // the range. Both end up in inv.force, whose meaning therefore depends on inv.command.
        p << QCommandLineOption(
            "force", Text::tr("Move it to --new-address even when something answers there."));
    }
    return p;
}

// The options of a command, in the order its help lists them.
QList<QCommandLineOption> optionsOf(const QString& command)
{
    return lineOptions(command == QStringLiteral("survey")) + commandOptions(command);
}

// An argument that names a long option after one dash ("-address"): GNU
// programs take it for short options, which would read "ddress" as an
// address; it is refused with the right spelling instead.
QString singleDashLongOption(const QStringList& arguments, const QString& command)
{
    for (const QString& arg : arguments) {
        // After a bare "--" nothing is an option any more, so a leading dash there means nothing
        // special.
        if (arg == QStringLiteral("--"))
            break;
        // Two-character arguments such as "-a" must be let through: names() below also holds the
        // one-letter names, and "-a" would otherwise be refused as a long option.
        if (!arg.startsWith(u'-') || arg.startsWith(QStringLiteral("--")) || arg.size() < 3)
            continue;
        // The part from the equals sign on is dropped for the lookup: "-address=5" gives
        // "address", and the message then proposes --address. An attached short value such as
        // "-a5" gives "a5", which matches no option and passes.
        const QString name = arg.mid(1).section(u'=', 0, 0);
        for (const QCommandLineOption& o : optionsOf(command))
            if (o.names().contains(name))
                return Text::tr("'%1': a long option takes two dashes: --%2").arg(arg, name);
    }
    return QString();
}

// The one value of an option that takes one: given again with another value
// is an error rather than the last one silently winning.
QString repeatedValue(const QCommandLineParser& p, const QString& command)
{
    for (const QCommandLineOption& o : optionsOf(command)) {
        const QString name = o.names().last();
        // Three kinds may repeat: switches, which carry no value; ports, whose number and
        // duplicates parseCommandLine() checks itself; and the addresses of write, which are
        // merged into one list.
        if (o.valueName().isEmpty() || name == QStringLiteral("port") ||
            (name == QStringLiteral("address") && command == QStringLiteral("write")))
            continue;
        QStringList values = p.values(name);
        // Repeating the same value is harmless and passes: "--speed 9600 --speed 9600" leaves one
        // entry, while 9600 and 19200 leave two and are both named in the error. Values are
        // compared as text, so "1.5" and "1,5" count as different.
        values.removeDuplicates();
        if (values.size() > 1)
            return Text::tr("--%1 given more than once: %2")
                .arg(name, values.join(QStringLiteral(", ")));
    }
    return QString();
}

// Words filled into lines of at most 79 characters.
QString wrapped(const QString& text)
{
    QString out, line;
    // Skipping empty parts collapses runs of spaces, so the pieces of a text may be joined without
    // care for doubled blanks.
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 counts the space before the word. A line of 74 characters takes a word of 4 and
        // ends at 79; a word of 5 would make 80 and starts the next line. A word longer than 79
        // stands uncut on a line of its own.
        if (!line.isEmpty() && line.size() + 1 + word.size() > 79) {
            out += line + u'\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line is still pending when the loop ends and is added here. The result thus ends in
    // exactly one line break, and callers that want a blank line between paragraphs add another.
    return out + line + u'\n';
}

// A sentence begun with a capital letter.
QString capitalized(const QString& text) { return text.left(1).toUpper() + text.mid(1); }

// This help is built apart from the others because verify-journal takes no options, so the option
// list that commandHelp() appends would be wrong for it.
QString verifyJournalHelp()
{
    return Text::tr("Usage: %1").arg(QStringLiteral("bgk verify-journal")) +
           QStringLiteral("\n\n") + capitalized(summaryOf(kVerifyJournal)) +
           QStringLiteral(".\n\n") +
           wrapped(Text::tr(
               "The journal is BGK_JOURNAL, else the default one. Each event's link is "
               "computed again over the link of the event before it and its own content; "
               "a whole chain prints the number of events and the last event's id and link.")) +
           u'\n' +
           wrapped(
               Text::tr("Exit status: 0 the chain is intact, 1 it breaks at the event named (that "
                        "event was changed, or one before it removed or changed), 2 the journal "
                        "cannot be read."));
}

QString commandHelp(const QString& command)
{
    // This has to come first: verify-journal is not in kCommands, so the code below would find
    // neither a usage line nor a summary for it.
    if (command == kVerifyJournal.name)
        return verifyJournalHelp();
    // Both stay empty for a name not handled below. Callers are expected to pass a name already
    // checked, as parseCommandLine() does before it sets inv.command for help.
    QString usage, notes;
    if (command == QStringLiteral("scan"))
        usage = Text::tr("bgk scan [--port P] [--from N] [--to M] [line options]");
    if (command == QStringLiteral("read"))
        usage = Text::tr("bgk read --address N [--port P] [line options]");
    if (command == QStringLiteral("write")) {
        usage =
            Text::tr("bgk write --address LIST [--range V] [--limit1 V] [--limit2 V] [--magcal V] "
                     "[--force] [--port P] [line options]");
        // This text promises the order of writing, the statuses and the rounding that the write
        // command keeps. A change in that behaviour needs a change here and in the translation.
        notes = Text::tr(
            "Values take a point or a comma as the decimal separator, in any locale. Every "
            "detector of the list is identified and read, and every value converted, before "
            "the first write: a value no register can hold (status 2), or a detector that "
            "does not answer (status 1), stops the call with nothing written anywhere. The "
            "values are written in the order range, limit1, limit2, magcal, 300 ms apart, as "
            "the panels write them; a model 760's thresholds and magnetic-calibration "
            "concentration go as per-mille of its range: of the new one when --range is "
            "given too, written once the detector holds it. Then everything is read back; a "
            "value is confirmed when its echo came and the detector holds the value asked, "
            "rounded to its register's step. A threshold above the upper limit of the range "
            "(the new one when --range is given too) can never set off its alarm: it is "
            "refused (status 2) unless --force is given, and the journal records the "
            "override.");
    }
    if (command == QStringLiteral("set-interface")) {
        usage = Text::tr("bgk set-interface --address N [--new-address M] [--new-speed B] "
                         "[--new-parity P] [--force] [--port P] [line options]");
        notes = Text::tr(
            "The detector is identified first: a device that is neither model is refused, "
            "as read refuses it. A new address where anything answers is refused (status 2) "
            "unless --force is given. Then one write of register 0, confirmed only by the "
            "detector's exact echo. The detector answers at its new address, speed and "
            "parity from then on.");
    }
    if (command == QStringLiteral("survey")) {
        usage = Text::tr("bgk survey [--port P]... [--from N] [--to M] [line options]");
        notes = Text::tr("Several --port options survey their lines at once, one worker each.");
    }
    // This parser never parses anything; it serves to lay out the option list in aligned columns,
    // from the same optionsOf() that parsing uses, so help and accepted options cannot drift
    // apart.
    QCommandLineParser p;
    p.addOptions(optionsOf(command));
    QString summary;
    for (const CommandInfo& c : kCommands)
        if (c.name == command)
            summary = summaryOf(c);
    QString text = Text::tr("Usage: %1").arg(usage) + QStringLiteral("\n\n") +
                   capitalized(summary) + QStringLiteral(".\n");
    if (!notes.isEmpty())
        text += u'\n' + wrapped(notes);
    // The option list of QCommandLineParser, without its own usage line.
    QString options = p.helpText();
    // The heading is looked up under Qt's own context, just as the parser does when it writes it,
    // so the search works in either language. Were the heading not found, indexOf() would give -1
    // and mid() would return the whole text, usage line included.
    options =
        options.mid(options.indexOf(QCoreApplication::translate("QCommandLineParser", "Options:")));
    text += u'\n' + options;
    text += u'\n' +
            wrapped(Text::tr("Exit status: 0 all confirmed, 1 a detector did not answer or did not "
                             "confirm, 2 a usage, port, journal or output error, 130, 143 or 129 "
                             "ended by SIGINT, SIGTERM or SIGHUP after the detector under way."));
    return text;
}

} // namespace


QString parityWord(int parityCode)
{
    // The code is first turned into an index into kParities. An unknown code gives a negative
    // index and so an empty string, never the word of some other parity.
    const int item = parityItemForCode(parityCode);
    return item < 0 ? QString() : kParities.value(item);
}

QString fieldName(ConfigField field)
{
    // These words double as long option names in parseCommandLine(), so they must not be
    // translated. Leaving out a default case lets compilers warn when a new ConfigField has no
    // word here.
    switch (field) {
    case ConfigField::Range: return QStringLiteral("range");
    case ConfigField::Limit1: return QStringLiteral("limit1");
    case ConfigField::Limit2: return QStringLiteral("limit2");
    case ConfigField::MagCal: return QStringLiteral("magcal");
    }
    return QString();
}

// The result is a position in kSpeeds, not a bit rate, and -1 when the text is not in the list.
// The comparison is textual, so "09600" is not taken for 9600.
int speedItemFor(const QString& text) { return kSpeeds.indexOf(text.trimmed()); }

// Lowering the case first lets "Even" and "EVEN" match the lower-case words; -1 means no match, as
// with speeds.
int parityItemFor(const QString& text) { return kParities.indexOf(text.trimmed().toLower()); }

int stopBitsItemFor(const QString& text)
{
    QString t = text.trimmed();
    // A decimal comma is accepted as well: "1,5" becomes "1.5" before the lookup.
    t.replace(u',', u'.');
    return kStopBits.indexOf(t);
}

// One bad part rejects the whole list, so a mistyped address cannot leave a command running on the
// rest. A list that is returned is never empty, since each accepted part adds or repeats at least
// one address.
std::optional<QList<int>> parseAddressList(const QString& text)
{
    QList<int> addresses;
    const QStringList parts = text.split(u',');
    for (const QString& part : parts) {
        // A single number yields one piece that is both first and last, so "2" is handled as the
        // range 2 to 2. "10-12" yields two pieces, and "1-2-3" yields three and is refused.
        const QStringList ends = part.split(u'-');
        if (ends.size() > 2)
            return std::nullopt;
        const std::optional<int> from = wholeNumber(ends.first());
        const std::optional<int> to = wholeNumber(ends.last());
        // The tests for missing numbers come first because the later ones dereference them. A
        // range running backwards, such as "12-10", is refused rather than turned round.
        if (!from || !to || *from > *to || *from < modbus::MinAddress || *to > modbus::MaxAddress)
            return std::nullopt;
        // Addresses keep the order in which they were typed, and a later duplicate is dropped:
        // "5,2-6" gives 5, 2, 3, 4, 6. The bounds checked above keep this loop short.
        for (int a = *from; a <= *to; ++a)
            if (!addresses.contains(a))
                addresses << a;
    }
    return addresses;
}

std::optional<double> decimalValue(const QString& text)
{
    // A script's 0.5 and a person's 0,5 alike, in any locale; no grouping.
    QString t = text.trimmed();
    // Two separators can only mean grouping, as in "1,234.5", and are refused. A single comma is a
    // decimal separator, so "1,234" means 1.234.
    if (t.count(u'.') + t.count(u',') > 1)
        return std::nullopt;
    t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    // The conversion also understands words such as "inf" and "nan", which are numbers to it but
    // cannot be a setting; the finiteness test keeps them out.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Makes one line's options from those common to all lines. Either settings.device names the line,
// or it is empty and settings.port holds the index of a Com port.
LineOptions lineFor(const QString& port, const LineOptions& base)
{
    LineOptions line = base;
    line.port = port;
    // Clearing the device first means a value in base cannot survive into the Com branch, which
    // sets only the index.
    line.settings.device.clear();
    const QString t = port.trimmed();
    // Only a four-character name with a digit from 1 to 9 is a Com port, in any case: "com3" gives
    // index 2. "COM10" has five characters and goes to the device branch, as do paths and network
    // addresses. Testing the size first keeps t[3] within the string.
    if (t.size() == 4 && t.startsWith(QStringLiteral("com"), Qt::CaseInsensitive) && t[3] >= u'1' &&
        t[3] <= u'9')
        line.settings.port = t[3].digitValue() - 1;
    else
        line.settings.device = port;
    return line;
}

QString versionText() { return QStringLiteral("bgk %1\n").arg(QStringLiteral(BGK_VERSION)); }

QString helpText(const QString& command)
{
    if (!command.isEmpty())
        return commandHelp(command);
    QString text =
        Text::tr("Usage: %1").arg(Text::tr("bgk COMMAND [options]")) + QStringLiteral("\n\n") +
        Text::tr("Service of model 740 and model 760 gas detectors on RS-485 lines (Modbus RTU).") +
        QStringLiteral("\n\n") + Text::tr("Commands:") + u'\n';
    // verify-journal is appended here so that it is listed although it is not in kCommands. Names
    // are padded to 16 columns and not cut, so a name of 16 characters or more would run into its
    // summary.
    for (const CommandInfo& c : kCommands + QList<CommandInfo>{kVerifyJournal})
        text += QStringLiteral("  %1%2\n").arg(c.name.leftJustified(16), summaryOf(c));
    // The records commands supply their own names and summaries, because runRecordsCommand()
    // handles them before this file's parser is reached.
    for (const QString& name : recordsCommandNames())
        text += QStringLiteral("  %1%2\n").arg(name.leftJustified(16), recordsCommandSummary(name));
    text += u'\n' +
            wrapped(Text::tr(
                "'bgk help COMMAND' or 'bgk COMMAND --help' lists the options of a command; "
                "'bgk --version' tells the version. Output is an aligned table, or CSV with "
                "--csv, JSON lines with --json-lines (each row as its detector is done), or one "
                "JSON document with --json; progress goes to the terminal only.")) +
            wrapped(Text::tr(
                "Exit status: 0 all confirmed, 1 a detector did not answer or did not confirm, "
                "2 a usage, port, journal or output error, 130, 143 or 129 ended by SIGINT, "
                "SIGTERM or SIGHUP; a failure prints one line naming the line and the address."));
    return text;
}

// Checks stop at the first error. Callers must look at parsed.error before anything else: on an
// error the invocation may be only partly filled, and help may be set along with it.
Parsed parseCommandLine(const QStringList& arguments)
{
    Parsed parsed;
    Invocation& inv = parsed.invocation;
    // value(0) gives an empty string for an empty list, so no arguments at all is harmless here.
    // The switch counts only in first place; after a command it is an unknown option.
    if (arguments.value(0) == QStringLiteral("--version")) {
        inv.version = true;
        return parsed;
    }
    if (arguments.isEmpty() || arguments.first() == QStringLiteral("--help") ||
        arguments.first() == QStringLiteral("-h") || arguments.first() == QStringLiteral("help")) {
        inv.help = true;
        // With no arguments both help and the error are set. main() then prints the error followed
        // by the general help on stderr and returns the usage status, whereas "bgk help" prints to
        // stdout and succeeds.
        if (arguments.isEmpty())
            parsed.error = Text::tr("no command given");
        // bgk help COMMAND: that command's help.
        if (arguments.value(0) == QStringLiteral("help") && arguments.size() > 1) {
            inv.command = arguments[1];
            // verify-journal needs a test of its own, as it has help but is missing from
            // kCommands.
            if (inv.command != kVerifyJournal.name &&
                std::none_of(kCommands.begin(), kCommands.end(),
                             [&inv](const CommandInfo& c) { return c.name == inv.command; })) {
                parsed.error = Text::tr("unknown command '%1'").arg(inv.command);
                inv.command.clear();
            } else if (arguments.size() > 2) {
                parsed.error = Text::tr("unexpected argument '%1'").arg(arguments[2]);
            }
        }
        return parsed;
    }
    inv.command = arguments.first();
    bool known = false;
    for (const CommandInfo& c : kCommands)
        known = known || c.name == inv.command;
    if (!known) {
        parsed.error = Text::tr("unknown command '%1'").arg(inv.command);
        // With the name cleared, main()'s hint points to "bgk --help"; otherwise it would suggest
        // the help of a command that does not exist.
        inv.command.clear();
        return parsed;
    }
    // GNU forms: -a5, -pPATH, --port=PATH, -a 5, --port PATH.
    QCommandLineParser p;
    p.addOptions(optionsOf(inv.command));
    parsed.error = singleDashLongOption(arguments.mid(1), inv.command);
    if (!parsed.error.isEmpty())
        return parsed;
    // parse() skips the first entry as the program's name, so one is put in place of the command
    // removed by mid(1). Unlike process(), it returns false on an error instead of printing and
    // exiting, which leaves the message to main().
    if (!p.parse(QStringList{QStringLiteral("bgk")} + arguments.mid(1))) {
        parsed.error = p.errorText();
        return parsed;
    }
    // This comes before the checks of values and required options, so "bgk write --help" works
    // without an address. An option the parser does not know still fails first.
    if (p.isSet(QStringLiteral("help"))) {
        inv.help = true;
        return parsed;
    }
    if (!p.positionalArguments().isEmpty()) {
        parsed.error = Text::tr("unexpected argument '%1'").arg(p.positionalArguments().first());
        return parsed;
    }
    parsed.error = repeatedValue(p, inv.command);
    if (!parsed.error.isEmpty())
        return parsed;
    // Stores the message and returns a copy of parsed, so each check below can end the function in
    // a single return.
    const auto fail = [&parsed](const QString& e) {
        parsed.error = e;
        return parsed;
    };

    const QStringList formats{"json", "json-lines", "csv"};
    QStringList given;
    for (const QString& f : formats)
        if (p.isSet(f))
            given << QStringLiteral("--") + f;
    // The message joins the switches as they were given, for example "--json and --csv exclude
    // each other".
    if (given.size() > 1)
        return fail(Text::tr("%1 exclude each other").arg(given.join(Text::tr(" and "))));
    // At most one of the three is set by now, so the order of these tests does not matter; with
    // none set the output is a table.
    inv.format = p.isSet(QStringLiteral("json"))         ? OutputFormat::Json
                 : p.isSet(QStringLiteral("json-lines")) ? OutputFormat::JsonLines
                 : p.isSet(QStringLiteral("csv"))        ? OutputFormat::Csv
                                                         : OutputFormat::Table;

    inv.requireJournal = p.isSet(QStringLiteral("require-journal"));
    // Settings collected here apply to every port of the call; lineFor() copies them into each
    // line. An option not given leaves the initial value of LineOptions.
    LineOptions base;
    if (p.isSet(QStringLiteral("speed"))) {
        base.settings.speed = speedItemFor(p.value(QStringLiteral("speed")));
        if (base.settings.speed < 0)
            return fail(Text::tr("--speed: one of %1").arg(kSpeeds.join(u' ')));
    }
    if (p.isSet(QStringLiteral("parity"))) {
        base.settings.parity = parityItemFor(p.value(QStringLiteral("parity")));
        if (base.settings.parity < 0)
            return fail(Text::tr("--parity: none, odd or even"));
    }
    if (p.isSet(QStringLiteral("stop-bits"))) {
        base.settings.stopBits = stopBitsItemFor(p.value(QStringLiteral("stop-bits")));
        if (base.settings.stopBits < 0)
            return fail(Text::tr("--stop-bits: 1, 1.5 or 2"));
    }
    // This has to be set before --timeout is examined, because that check relies on timing.early.
    base.timing.early = p.isSet(QStringLiteral("fast"));
    if (p.isSet(QStringLiteral("timeout"))) {
        const std::optional<int> t = wholeNumber(p.value(QStringLiteral("timeout")));
        // Zero is refused here, since it would leave no time for a reply. --net-timeout below does
        // allow 0, because it is an addition to the wait and not the wait itself.
        if (!t || *t < 1 || *t > 60000)
            return fail(Text::tr("--timeout: milliseconds, 1..60000"));
        if (!base.timing.early)
            return fail(Text::tr("--timeout goes with --fast"));
        base.timing.timeoutMs = *t;
    }
    if (p.isSet(QStringLiteral("net-timeout"))) {
        const std::optional<int> t = wholeNumber(p.value(QStringLiteral("net-timeout")));
        if (!t || *t < 0 || *t > 60000)
            return fail(Text::tr("--net-timeout: milliseconds, 0..60000"));
        base.settings.netTimeoutMs = *t;
    }
    // An option not given yields an empty string, which main() takes as no trace wanted.
    inv.traceFile = p.value(QStringLiteral("trace"));
    QStringList ports = p.values(QStringLiteral("port"));
    if (ports.isEmpty())
        ports << kDefaultPort;
    if (ports.size() > 1 && inv.command != QStringLiteral("survey"))
        return fail(Text::tr("--port: one line only; survey takes several"));
    // main() starts a single trace with this one file name for the whole run, so several lines
    // cannot be traced together.
    if (ports.size() > 1 && !inv.traceFile.isEmpty())
        return fail(Text::tr("--trace: one line only"));
    for (const QString& port : ports) {
        if (port.trimmed().isEmpty())
            return fail(Text::tr("--port: empty"));
        for (const LineOptions& l : inv.lines)
            if (l.port == port)
                return fail(Text::tr("--port %1 given twice").arg(port));
        QString wrongAddress;
        // Only the form of a network address is checked, and the parsed result is not kept; the
        // line carries the text on. parseNetAddress() supplies the wording of the error.
        if (looksLikeNetAddress(port) && !parseNetAddress(port, &wrongAddress))
            return fail(QStringLiteral("--port %1").arg(wrongAddress));
        inv.lines << lineFor(port, base);
    }

    // Not a number and out of range both give an empty result, so the caller words the message.
    // Where the option may be left out, the caller tests isSet() first to tell absent from wrong.
    const auto address = [&p](const QString& name) -> std::optional<int> {
        const std::optional<int> a = wholeNumber(p.value(name));
        if (!a || *a < modbus::MinAddress || *a > modbus::MaxAddress)
            return std::nullopt;
        return a;
    };
    if (inv.command == QStringLiteral("scan") || inv.command == QStringLiteral("survey")) {
        if (p.isSet(QStringLiteral("from"))) {
            const auto a = address(QStringLiteral("from"));
            if (!a)
                return fail(Text::tr("--from: an address 1..247"));
            inv.first = *a;
        }
        if (p.isSet(QStringLiteral("to"))) {
            const auto a = address(QStringLiteral("to"));
            if (!a)
                return fail(Text::tr("--to: an address 1..247"));
            inv.last = *a;
        }
        // Tested once both ends are known, so a default counts as well as a given value. Equal
        // ends are allowed and mean a single address.
        if (inv.last < inv.first)
            return fail(Text::tr("--to comes before --from"));
        return parsed;
    }

    // Scan and survey have returned above, so only read, write and set-interface get here, and
    // each of them needs an address.
    if (!p.isSet(QStringLiteral("address")))
        return fail(Text::tr("--address is needed"));
    if (inv.command == QStringLiteral("write")) {
        // -a 2 -a 9 is -a 2,9.
        const auto list = parseAddressList(p.values(QStringLiteral("address")).join(u','));
        if (!list)
            return fail(Text::tr("--address: addresses 1..247, as 2 or 2,5,9 or 10-12"));
        inv.addresses = *list;
        // inv.values follows the order of kConfigFields, whatever order the options had on the
        // command line.
        for (const ConfigField f : kConfigFields) {
            if (!p.isSet(fieldName(f)))
                continue;
            const std::optional<double> v = decimalValue(p.value(fieldName(f)));
            if (!v)
                return fail(Text::tr("--%1: '%2' is not a number")
                                .arg(fieldName(f), p.value(fieldName(f))));
            // Only the form of the number is settled at this point; whether the detector's
            // register can hold it depends on the detector and is left to the write itself.
            inv.values.push_back({f, *v});
        }
        if (inv.values.empty())
            return fail(Text::tr("nothing to write: give --range, --limit1, --limit2 or --magcal"));
        // Asked only for commands that declare --force, as here and under set-interface; for
        // others the parser would know no such option.
        inv.force = p.isSet(QStringLiteral("force"));
        return parsed;
    }
    const auto a = address(QStringLiteral("address"));
    if (!a)
        return fail(Text::tr("--address: one address 1..247"));
    // A list of one, so that read and set-interface use the same field as write.
    inv.addresses = {*a};
    if (inv.command == QStringLiteral("set-interface")) {
        if (p.isSet(QStringLiteral("new-address"))) {
            const auto n = address(QStringLiteral("new-address"));
            if (!n)
                return fail(Text::tr("--new-address: an address 1..247"));
            inv.newAddress = *n;
        }
        if (p.isSet(QStringLiteral("new-speed"))) {
            const int item = speedItemFor(p.value(QStringLiteral("new-speed")));
            // The index is tested first because a negative one has no code. A code of 0 marks a
            // speed that --speed accepts for the line but that cannot be set as a detector's new
            // speed.
            if (item < 0 || speedCodeForItem(item) == 0)
                return fail(Text::tr("--new-speed: one of 1200 2400 4800 9600 19200 38400 57600"));
            inv.newSpeedItem = item;
        }
        if (p.isSet(QStringLiteral("new-parity"))) {
            const int item = parityItemFor(p.value(QStringLiteral("new-parity")));
            if (item < 0)
                return fail(Text::tr("--new-parity: none, odd or even"));
            inv.newParityItem = item;
        }
        inv.force = p.isSet(QStringLiteral("force"));
        // Index 0 is a valid speed or parity, so these fields must keep "not given" apart from
        // zero. Repeating a current setting still counts as a change asked for.
        if (!inv.newAddress && !inv.newSpeedItem && !inv.newParityItem)
            return fail(
                Text::tr("nothing to change: give --new-address, --new-speed or --new-parity"));
    }
    // Reached by read, which needs nothing beyond its address, and by set-interface once its
    // changes are checked.
    return parsed;
}

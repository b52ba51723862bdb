// bgk gas|limits|settings|protocol|due. The rules are in records/; this file
// takes the command line apart, asks the books and prints what they say.
#include "recordcommands.h"

#include "books.h"
#include "commands.h"
#include "output.h"
#include "platform.h"
#include "printer.h"
#include "text.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {

// One records command as the help shows it. The name is also what the command line is matched
// against; the summary is kept untranslated and goes through Text::tr when it is shown.
struct Summary
{
    const char* name;
    const char* summary;
};

// Must stay in the same order as kUsages, because helpOf finds a command's position here and uses
// it as the index there.
const Summary kRecordsCommands[] = {
    {"gas", QT_TRANSLATE_NOOP("bgk", "the register of test-gas cylinders: add, list, retire")},
    {"limits", QT_TRANSLATE_NOOP("bgk", "the permitted errors per model and sub-range: set, list")},
    {"settings", QT_TRANSLATE_NOOP("bgk", "the organisation and the interval between checks")},
    {"protocol", QT_TRANSLATE_NOOP("bgk", "make a detector's protocol from the journal, or list them")},
    {"due", QT_TRANSLATE_NOOP("bgk", "the detectors overdue or due soon, and those without a protocol")},
};

// One entry per command, at the same position as in kRecordsCommands. The texts are printed
// untranslated, and their further lines start with seven spaces, the width of "Usage: ", so that
// the forms stand under each other.
const char* const kUsages[] = {
    "bgk gas add --passport P --cylinder C --component TEXT --conc VALUE --uncertainty VALUE "
    "--expires YYYY-MM-DD [--zero] [--note TEXT]\n"
    "       bgk gas list [--json|--csv]\n"
    "       bgk gas retire PASSPORT",
    "bgk limits set --model 740|760 --range FROM-TO (--absolute VALUE --unit vol|lel | "
    "--relative PERCENT)\n"
    "       bgk limits list [--json|--csv]",
    "bgk settings set organisation TEXT\n"
    "       bgk settings set interval-months N [--serial SN]\n"
    "       bgk settings list [--json]",
    "bgk protocol make --serial SN --gas PASSPORT[,PASSPORT...] [--from TIME --to TIME] "
    "[--temperature T] [--pressure P] [--humidity H] [--technician NAME] [--register-entry TEXT] "
    "[--note TEXT] [--replaces NUMBER] [--json]\n"
    "       bgk protocol list [--serial SN] [--json|--csv]",
    "bgk due [--within DAYS] [--json|--csv]",
};

// The exit statuses the help text explains. Refused serves two cases: a protocol that is not made,
// and a due list that holds an overdue detector.
enum { Ok = 0, Refused = 1, Usage = 2 };

// Says the error, points to the command's help and returns the exit status, so that a caller can
// return the call itself.
int usageError(const QString& command, const QString& text)
{
    sayError(text);
    // The command is put into its own string first, and the result into the translated sentence:
    // for gas it names 'bgk gas --help'.
    platform::print(stderr, Text::tr("'%1' tells more.").arg(QStringLiteral("bgk %1 --help").arg(command)) + u'\n');
    return Usage;
}

// Prints a finished text on standard output. The exit status is Ok, or that of an output error
// once the reason has been said.
int say(const QString& text)
{
    const QString failure = writeStream(stdout, text);
    return failure.isEmpty() ? Ok : outputFailed(failure);
}

// The command must be one of kRecordsCommands. Without a match the index ends one past the last
// entry, and the lookups of the summary and the usage would leave their arrays.
QString helpOf(const QString& command)
{
    int at = 0;
    for (const Summary& s : kRecordsCommands) {
        if (command == QLatin1String(s.name))
            break;
        ++at;
    }
    // Words filled into lines of at most 79 characters.
    const auto wrapped = [](const QString& paragraph) {
        QString out, line;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            // The 1 is the space before the word: after 70 characters a word of 8 still fits,
            // making 79, and a word of 9 starts a new line. A word longer than 79 gets a line of
            // its own, uncut.
            if (!line.isEmpty() && line.size() + 1 + word.size() > 79) {
                out += line + u'\n';
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        // The last line is still unfinished when the loop ends, so it is added here with its line
        // break.
        return out + line + u'\n';
    };
    const QString summary = Text::tr(kRecordsCommands[at].summary);
    QString text = Text::tr("Usage: %1").arg(QString::fromLatin1(kUsages[at])) + QStringLiteral("\n\n");
    // The summaries are written in lower case for lists of commands; here the first letter is
    // raised and a full stop added to make a sentence.
    text += summary.left(1).toUpper() + summary.mid(1) + QStringLiteral(".\n\n");
    text += wrapped(Text::tr("The records are rows of the service journal (BGK_JOURNAL, else the default one), "
                             "never changed: a later row of the same cylinder, limit or setting wins. Numbers "
                             "take a point or a comma. 'man bgk' tells the options."));
    text += wrapped(Text::tr("Exit status: 0 done, 1 a protocol refused (nothing stored) or a detector "
                             "overdue (due), 2 a usage, journal or output error."));
    return text;
}

// The journal, for writing or for reading only.
std::unique_ptr<journal::Store> openStore(journal::Store::Access access, QString* error)
{
    // A null result means failure, with the error text meant for journalError. The caller owns the
    // store that is returned.
    journal::Location location;
    if (!journal::Location::fromEnvironment(&location, error))
        return nullptr;
    auto store = std::make_unique<journal::Store>(location, access);
    if (!store->open()) {
        *error = store->error();
        return nullptr;
    }
    return store;
}

// A journal that does not open, said; the exit status of a journal error.
int journalError(const QString& error)
{
    sayError(error);
    return Usage;
}

// What the books refused, said; the exit status of a journal error.
int refusedBy(const records::Books& books)
{
    sayError(books.error());
    return Usage;
}

// A table, CSV or one JSON document of records.
int printList(OutputFormat format, const QString& command, const QString& listName, const QStringList& columns,
              const QList<Record>& rows)
{
    // A list is printed only after the books have been read without error, so the document carries
    // status 0 and no reasons.
    if (format == OutputFormat::Json)
        return say(renderJson(command, 0, {}, listName, columns, rows));
    QString text;
    if (format == OutputFormat::Csv) {
        text = csvHeading(columns);
        for (const Record& r : rows)
            text += csvRow(r, columns);
        return say(text);
    }
    // All the rows are at hand here, so the widths are measured instead of estimated as in
    // tableWidths. A column "expires" with its 7 letters grows to 10 once a row holds a date.
    QList<int> widths;
    for (const QString& c : columns) {
        int w = columnHeading(c).size();
        for (const Record& r : rows)
            for (const Cell& cell : r)
                if (cell.key == c)
                    w = qMax(w, int(cell.text.size()));
        widths << w;
    }
    // The whole table is built as one text and written in one go, so a failed write is reported
    // once.
    text = tableHeading(columns, widths);
    for (const Record& r : rows)
        text += tableRow(r, columns, widths);
    return say(text);
}

Cell dateCell(const QString& key, const QDate& date)
{
    // A date that is not set becomes an empty cell instead of an empty text, which JSON would show
    // as "" and not as null.
    if (!date.isValid())
        return noneCell(key);
    // ISO form in the table too, so a date reads the same in every format and does not follow the
    // locale.
    return textCell(key, date.toString(Qt::ISODate));
}

Cell optionalCell(const QString& key, const QString& text)
{
    // Shows an empty text as "-" in the table and null in JSON, where textCell would leave a blank
    // and "".
    return text.isEmpty() ? noneCell(key) : textCell(key, text);
}

// The parser of one command's options; false with the usage error said.
struct Options
{
    QCommandLineParser parser;
    QString command;
    // Set when parse returns false; take passes it on to usageError.
    QString error;

    bool parse(const QStringList& arguments, const QList<QCommandLineOption>& options)
    {
        parser.addOptions(options);
        parser.addOption(QCommandLineOption({"h", "help"}, Text::tr("Show this help.")));
        // The parser skips the first argument as the program's name, so one is put in front;
        // without it the first real argument would be lost. Unlike process(), parse() returns on
        // an error and does not end the program.
        if (!parser.parse(QStringList{QStringLiteral("bgk")} + arguments)) {
            error = parser.errorText();
            return false;
        }
        for (const QCommandLineOption& o : options) {
            // The last name is the one used in messages, so an option with a short form should
            // list its long name last.
            QStringList values = parser.values(o.names().last());
            // Repeating the same value is accepted: --serial A --serial A passes, --serial A
            // --serial B does not. Without this check the parser would quietly use the last value.
            values.removeDuplicates();
            if (!o.valueName().isEmpty() && values.size() > 1) {
                error = Text::tr("--%1 given more than once: %2").arg(o.names().last(), values.join(QStringLiteral(", ")));
                return false;
            }
        }
        return true;
    }
    // Parses a command's options: the exit status when the run ends here (a
    // usage error, the help, an argument where none is taken), else nothing.
    std::optional<int> take(const QString& name, const QStringList& arguments, const QList<QCommandLineOption>& options,
                            bool positional)
    {
        // Parsing comes before the help, so --help next to an unknown option is still a usage
        // error. The help comes before the callers' own checks, so it works without the options a
        // command needs.
        if (!parse(arguments, options))
            return usageError(name, error);
        if (isSet("help"))
            return say(helpOf(name));
        // A caller that passes positional as true must check the arguments itself.
        if (!positional && !parser.positionalArguments().isEmpty())
            return usageError(name, Text::tr("unexpected argument '%1'").arg(parser.positionalArguments().first()));
        return std::nullopt;
    }
    bool isSet(const char* name) const { return parser.isSet(QString::fromLatin1(name)); }
    QString value(const char* name) const { return parser.value(QString::fromLatin1(name)); }
    OutputFormat format() const
    {
        // With both options given, --json wins.
        return isSet("json") ? OutputFormat::Json : isSet("csv") ? OutputFormat::Csv : OutputFormat::Table;
    }
};

// Pass false for a command that has no CSV form, so that --csv is refused as an unknown option.
QList<QCommandLineOption> formatOptions(bool csv = true)
{
    QList<QCommandLineOption> o{QCommandLineOption("json", Text::tr("Print one JSON document."))};
    if (csv)
        o << QCommandLineOption("csv", Text::tr("Print CSV."));
    return o;
}

// --- gas ---------------------------------------------------------------

int gasCommand(const QStringList& arguments)
{
    // The action has to be the first argument; an option put before it would be taken for the
    // action.
    const QString verb = arguments.value(0);
    Options o;
    QList<QCommandLineOption> options = formatOptions();
    // The list is replaced, not extended, so add does not accept --json or --csv.
    if (verb == QLatin1String("add"))
        options = {
            {"passport", Text::tr("The certificate (passport) number."), Text::tr("text")},
            {"cylinder", Text::tr("The cylinder's number."), Text::tr("text")},
            {"component", Text::tr("The component (free text, e.g. methane)."), Text::tr("text")},
            {"conc", Text::tr("The certified concentration, %vol."), Text::tr("value")},
            {"uncertainty", Text::tr("Its expanded uncertainty, %vol."), Text::tr("value")},
            {"expires", Text::tr("The expiry date, YYYY-MM-DD."), Text::tr("date")},
            {"zero", Text::tr("A zero gas.")},
            {"note", Text::tr("A note."), Text::tr("text")},
        };
    // Positional arguments are let through because retire takes a passport number; the other
    // actions refuse them below.
    if (const std::optional<int> ended = o.take(QStringLiteral("gas"), arguments.mid(1), options, true))
        return *ended;
    const QStringList rest = o.parser.positionalArguments();
    QString error;
    if (verb == QLatin1String("list")) {
        if (!rest.isEmpty())
            return usageError(QStringLiteral("gas"), Text::tr("unexpected argument '%1'").arg(rest.first()));
        // Listing asks for read access only; retire and add below open the journal for writing.
        const auto store = openStore(journal::Store::Access::Read, &error);
        if (!store)
            return journalError(error);
        // The books get a bare pointer while this function keeps the ownership, so the store must
        // be declared before them and outlive them.
        records::Books books(store.get());
        QList<records::Cylinder> cylinders;
        if (!books.cylinders(&cylinders))
            return refusedBy(books);
        // The keys of the cells must match the column names given to printList: a cell under
        // another key is not shown, and its column prints "-".
        QList<Record> rows;
        for (const records::Cylinder& c : cylinders)
            rows << Record{textCell("passport", c.passport), textCell("cylinder", c.cylinder),
                           textCell("component", c.component), numberCell("conc", c.concentration),
                           numberCell("uncertainty", c.uncertainty), dateCell("expires", c.expires),
                           boolCell("zero", c.zero), boolCell("retired", c.retired), optionalCell("note", c.note)};
        return printList(o.format(), QStringLiteral("gas list"), QStringLiteral("cylinders"),
                         {"passport", "cylinder", "component", "conc", "uncertainty", "expires", "zero", "retired", "note"},
                         rows);
    }
    if (verb == QLatin1String("retire")) {
        if (rest.size() != 1)
            return usageError(QStringLiteral("gas"), Text::tr("give the passport number of one cylinder"));
        const auto store = openStore(journal::Store::Access::Write, &error);
        if (!store)
            return journalError(error);
        records::Books books(store.get());
        if (!books.retireCylinder(rest.first()))
            return refusedBy(books);
        // A change that succeeds prints nothing; the exit status tells.
        return Ok;
    }
    if (verb != QLatin1String("add"))
        return usageError(QStringLiteral("gas"), Text::tr("unknown action '%1': add, list or retire").arg(verb));
    if (!rest.isEmpty())
        return usageError(QStringLiteral("gas"), Text::tr("unexpected argument '%1'").arg(rest.first()));
    // An option that is given but blank counts as missing. The first one missing in this order is
    // named, and a zero gas needs all six as well.
    for (const char* needed : {"passport", "cylinder", "component", "conc", "uncertainty", "expires"})
        if (!o.isSet(needed) || o.value(needed).trimmed().isEmpty())
            return usageError(QStringLiteral("gas"), Text::tr("--%1 is needed").arg(QLatin1String(needed)));
    records::Cylinder c;
    c.passport = o.value("passport").trimmed();
    c.cylinder = o.value("cylinder").trimmed();
    c.component = o.value("component").trimmed();
    c.zero = o.isSet("zero");
    // The note is kept as typed, while the texts above lose the spaces around them.
    c.note = o.value("note");
    const std::optional<double> conc = decimalValue(o.value("conc"));
    const std::optional<double> uncertainty = decimalValue(o.value("uncertainty"));
    // Both ends are allowed, so 0 and 100 pass. An empty optional means the text was not a number
    // and must be tested before the value is used.
    if (!conc || *conc < 0 || *conc > 100)
        return usageError(QStringLiteral("gas"), Text::tr("--conc: a concentration 0..100 %vol"));
    if (!uncertainty || *uncertainty < 0)
        return usageError(QStringLiteral("gas"), Text::tr("--uncertainty: a number not below 0"));
    c.concentration = *conc;
    c.uncertainty = *uncertainty;
    // A day that does not exist, such as 2026-02-30, gives an invalid date and is refused below. A
    // date already past is accepted here.
    c.expires = QDate::fromString(o.value("expires").trimmed(), Qt::ISODate);
    if (!c.expires.isValid())
        return usageError(QStringLiteral("gas"), Text::tr("--expires: a date YYYY-MM-DD"));
    // Opened for writing only after all the options have passed, so a usage error does not touch
    // the journal.
    const auto store = openStore(journal::Store::Access::Write, &error);
    if (!store)
        return journalError(error);
    records::Books books(store.get());
    if (!books.addCylinder(c))
        return refusedBy(books);
    return Ok;
}

// --- limits --------------------------------------------------------------

int limitsCommand(const QStringList& arguments)
{
    const QString verb = arguments.value(0);
    Options o;
    QList<QCommandLineOption> options = formatOptions();
    if (verb == QLatin1String("set"))
        options = {
            {"model", Text::tr("740 or 760."), Text::tr("model")},
            {"range", Text::tr("The sub-range of the certified concentration, %vol: FROM-TO."), Text::tr("range")},
            {"absolute", Text::tr("An absolute limit, in --unit."), Text::tr("value")},
            {"unit", Text::tr("vol (%vol) or lel (%LEL, a model 760)."), Text::tr("unit")},
            {"relative", Text::tr("A relative limit, %."), Text::tr("percent")},
        };
    // Neither action takes positional arguments, so take refuses them for both.
    if (const std::optional<int> ended = o.take(QStringLiteral("limits"), arguments.mid(1), options, false))
        return *ended;
    QString error;
    if (verb == QLatin1String("list")) {
        const auto store = openStore(journal::Store::Access::Read, &error);
        if (!store)
            return journalError(error);
        records::Books books(store.get());
        QList<records::Limit> limits;
        if (!books.limits(&limits))
            return refusedBy(books);
        QList<Record> rows;
        // The number stands without a unit, so the kind column is needed to read the limit.
        for (const records::Limit& l : limits)
            rows << Record{textCell("model", l.model), numberCell("from", l.from), numberCell("to", l.to),
                           textCell("kind", records::limitKindName(l.kind)), numberCell("limit", l.value)};
        return printList(o.format(), QStringLiteral("limits list"), QStringLiteral("limits"),
                         {"model", "from", "to", "kind", "limit"}, rows);
    }
    if (verb != QLatin1String("set"))
        return usageError(QStringLiteral("limits"), Text::tr("unknown action '%1': set or list").arg(verb));
    records::Limit l;
    l.model = o.value("model").trimmed();
    if (l.model != QLatin1String("740") && l.model != QLatin1String("760"))
        return usageError(QStringLiteral("limits"), Text::tr("--model: 740 or 760"));
    // 0-2.5 gives the two parts 0 and 2.5. A minus sign adds a part, so -1-2 gives three and fails
    // the count below.
    const QStringList ends = o.value("range").split(u'-');
    // value() returns an empty text for a part that is not there, so both ends can be read before
    // the count is checked.
    const std::optional<double> from = decimalValue(ends.value(0));
    const std::optional<double> to = decimalValue(ends.value(1));
    // FROM may be 0 but TO must be above it, so an empty range such as 2-2 is refused.
    if (ends.size() != 2 || !from || !to || *from < 0 || *to <= *from)
        return usageError(QStringLiteral("limits"), Text::tr("--range: FROM-TO in %vol, FROM below TO"));
    l.from = *from;
    l.to = *to;
    // Equal means both or neither was given, and one comparison catches the two cases.
    if (o.isSet("absolute") == o.isSet("relative"))
        return usageError(QStringLiteral("limits"), Text::tr("give --absolute with --unit, or --relative"));
    const std::optional<double> value = decimalValue(o.value(o.isSet("absolute") ? "absolute" : "relative"));
    // Unlike an uncertainty, a limit of 0 is refused.
    if (!value || *value <= 0)
        return usageError(QStringLiteral("limits"), Text::tr("the limit: a number above 0"));
    l.value = *value;
    // The unit decides the kind of an absolute limit. lel is taken only for a model 760, so the
    // model has to be checked before this point; a missing --unit ends in the error as well.
    if (o.isSet("absolute")) {
        const QString unit = o.value("unit");
        if (unit == QLatin1String("vol"))
            l.kind = records::LimitKind::AbsoluteVol;
        else if (unit == QLatin1String("lel") && l.model == QLatin1String("760"))
            l.kind = records::LimitKind::AbsoluteLel;
        else
            return usageError(QStringLiteral("limits"), Text::tr("--unit: vol, or lel for a model 760"));
    } else {
        // Refused instead of ignored, since a unit typed with a relative limit suggests that an
        // absolute one was meant.
        if (o.isSet("unit"))
            return usageError(QStringLiteral("limits"), Text::tr("--unit goes with --absolute"));
        l.kind = records::LimitKind::Relative;
    }
    const auto store = openStore(journal::Store::Access::Write, &error);
    if (!store)
        return journalError(error);
    records::Books books(store.get());
    if (!books.setLimit(l))
        return refusedBy(books);
    return Ok;
}

// --- settings ------------------------------------------------------------

int settingsCommand(const QStringList& arguments)
{
    const QString verb = arguments.value(0);
    Options o;
    QList<QCommandLineOption> options = formatOptions(false);
    options << QCommandLineOption("serial", Text::tr("One detector's interval."), Text::tr("serial"));
    // set takes its name and value as positional arguments, so they are let through here and
    // counted below.
    if (const std::optional<int> ended = o.take(QStringLiteral("settings"), arguments.mid(1), options, true))
        return *ended;
    const QStringList rest = o.parser.positionalArguments();
    QString error;
    if (verb == QLatin1String("list")) {
        const auto store = openStore(journal::Store::Access::Read, &error);
        if (!store)
            return journalError(error);
        records::Books books(store.get());
        records::Settings s;
        if (!books.settings(&s))
            return refusedBy(books);
        // The intervals set for single detectors, by serial number. The object is in the document
        // even when it is empty.
        QJsonObject per;
        for (auto it = s.intervalOf.begin(); it != s.intervalOf.end(); ++it)
            per[it.key()] = it.value();
        if (o.isSet("json"))
            return say(QString::fromUtf8(QJsonDocument(QJsonObject{{"organisation", s.organisation},
                                                                   {"interval-months", s.intervalMonths},
                                                                   {"interval-months-of", per}})
                                             .toJson(QJsonDocument::Indented)));
        // The plain form is lines of tab-separated fields, not an aligned table. A detector's own
        // interval repeats the name and adds the serial as a third field, which tells it from the
        // general one.
        QString text = QStringLiteral("organisation\t%1\ninterval-months\t%2\n").arg(s.organisation).arg(s.intervalMonths);
        for (auto it = s.intervalOf.begin(); it != s.intervalOf.end(); ++it)
            text += QStringLiteral("interval-months\t%1\t%2\n").arg(it.value()).arg(it.key());
        return say(text);
    }
    if (verb != QLatin1String("set"))
        return usageError(QStringLiteral("settings"), Text::tr("unknown action '%1': set or list").arg(verb));
    // Exactly two words are taken, so an organisation's name with spaces has to be quoted in the
    // shell.
    if (rest.size() != 2)
        return usageError(QStringLiteral("settings"), Text::tr("give a setting and its value: organisation TEXT "
                                                               "or interval-months N"));
    const auto store = openStore(journal::Store::Access::Write, &error);
    if (!store)
        return journalError(error);
    records::Books books(store.get());
    // The setting's name and value are not checked here: what setSetting refuses is said and ends
    // with the status of a usage error. The serial is empty when --serial is not given.
    if (!books.setSetting(rest[0], rest[1], o.value("serial").trimmed()))
        return refusedBy(books);
    return Ok;
}

// --- protocol ------------------------------------------------------------

// A moment as a person types it, local time: "2026-03-02 10:15[:30]" or ISO.
QDateTime timeValue(const QString& text)
{
    const QString t = text.trimmed();
    // The formats are tried in turn until one fits the whole text. Where the seconds are left out
    // they count as 0.
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    // An invalid time tells the caller that no format fitted.
    return QDateTime();
}

Record protocolRecord(const records::StoredProtocol& s)
{
    const records::Protocol& p = s.protocol;
    // Whatever is neither fit nor unfit is shown as "none".
    const QString verdict = p.verdict == records::Verdict::Fit     ? QStringLiteral("fit")
                            : p.verdict == records::Verdict::Unfit ? QStringLiteral("unfit")
                                                                   : QStringLiteral("none");
    // The row of protocol list. Its keys have to match the columns given there. The id is written
    // as text, so JSON carries it as a string and not as a number.
    return Record{textCell("number", p.number),        dateCell("date", p.date),
                  textCell("serial", p.serial),        textCell("model", p.model),
                  wordCell("verdict", verdict),        dateCell("next_due", p.nextDue),
                  optionalCell("replaces", p.conditions.replaces), optionalCell("replaced_by", s.replacedBy),
                  textCell("id", QString::number(s.id)), textCell("chain", s.chain)};
}

int protocolCommand(const QStringList& arguments, const QDate& today)
{
    // make checks its options, then collects the cylinders, limits, settings and the visit from
    // the books, lets records propose the points and make the protocol, and stores it last.
    // Whatever ends the run earlier therefore stores no protocol.
    const QString verb = arguments.value(0);
    Options o;
    QList<QCommandLineOption> options = formatOptions();
    options << QCommandLineOption("serial", Text::tr("The detector's serial number."), Text::tr("serial"));
    // make replaces the list and so leaves out --csv; its --json prints the protocol itself, not a
    // list.
    if (verb == QLatin1String("make"))
        options = QList<QCommandLineOption>{
            {"json", Text::tr("Print the whole protocol as JSON.")},
            {"serial", Text::tr("The detector's serial number."), Text::tr("serial")},
            {"gas", Text::tr("The cylinders applied, by passport number, separated by commas."), Text::tr("list")},
            {"from", Text::tr("The visit's start, local time YYYY-MM-DD HH:MM (default: the detector's latest "
                              "session in the gas-calibration window)."),
             Text::tr("time")},
            {"to", Text::tr("The visit's end, local time."), Text::tr("time")},
            {"temperature", Text::tr("Ambient temperature, °C."), Text::tr("value")},
            {"pressure", Text::tr("Ambient pressure, kPa."), Text::tr("value")},
            {"humidity", Text::tr("Relative humidity, %."), Text::tr("value")},
            {"technician", Text::tr("Who did it (default: the user's full name)."), Text::tr("name")},
            {"register-entry", Text::tr("The entry number in the state register of verifications."), Text::tr("text")},
            {"note", Text::tr("A note."), Text::tr("text")},
            {"replaces", Text::tr("The number of the protocol this one corrects."), Text::tr("number")},
        };
    if (const std::optional<int> ended = o.take(QStringLiteral("protocol"), arguments.mid(1), options, false))
        return *ended;
    QString error;
    if (verb == QLatin1String("list")) {
        const auto store = openStore(journal::Store::Access::Read, &error);
        if (!store)
            return journalError(error);
        records::Books books(store.get());
        QList<records::StoredProtocol> list;
        // Without --serial an empty text is passed as the serial.
        if (!books.protocols(o.value("serial").trimmed(), &list))
            return refusedBy(books);
        QList<Record> rows;
        for (const records::StoredProtocol& s : list)
            rows << protocolRecord(s);
        return printList(o.format(), QStringLiteral("protocol list"), QStringLiteral("protocols"),
                         {"number", "date", "serial", "model", "verdict", "next_due", "replaces", "replaced_by", "id", "chain"},
                         rows);
    }
    if (verb != QLatin1String("make"))
        return usageError(QStringLiteral("protocol"), Text::tr("unknown action '%1': make or list").arg(verb));
    const QString serial = o.value("serial").trimmed();
    if (serial.isEmpty())
        return usageError(QStringLiteral("protocol"), Text::tr("--serial is needed"));
    // Empty parts are dropped, so A1,,B2 names two cylinders and a lone comma none. Spaces around
    // a number are trimmed later, at the lookup.
    const QStringList gases = o.value("gas").split(u',', Qt::SkipEmptyParts);
    if (gases.isEmpty())
        return usageError(QStringLiteral("protocol"), Text::tr("--gas is needed: the cylinders applied"));
    // Both stay invalid when neither option is given, and go to books.visit like that.
    QDateTime from, to;
    if (o.isSet("from") != o.isSet("to"))
        return usageError(QStringLiteral("protocol"), Text::tr("--from and --to go together"));
    if (o.isSet("from")) {
        from = timeValue(o.value("from"));
        to = timeValue(o.value("to"));
        // Equal times pass; only an end before the start is refused.
        if (!from.isValid() || !to.isValid() || to < from)
            return usageError(QStringLiteral("protocol"),
                              Text::tr("--from, --to: local times YYYY-MM-DD HH:MM, --from first"));
    }
    records::ProtocolInput input;
    input.date = today;
    // True when the option is absent, which leaves the condition empty, and false only when it is
    // given but is not a number. That keeps a condition not measured apart from one mistyped.
    const auto number = [&](const char* name, std::optional<double>* out) {
        if (!o.isSet(name))
            return true;
        *out = decimalValue(o.value(name));
        return out->has_value();
    };
    if (!number("temperature", &input.conditions.temperature) || !number("pressure", &input.conditions.pressure)
        || !number("humidity", &input.conditions.humidity))
        return usageError(QStringLiteral("protocol"), Text::tr("--temperature, --pressure, --humidity: numbers"));
    // The user's full name is taken only when the option is absent; an empty --technician stays
    // empty.
    input.conditions.technician = o.isSet("technician") ? o.value("technician").trimmed() : platform::fullName();
    input.conditions.registerEntry = o.value("register-entry").trimmed();
    input.conditions.note = o.value("note");
    input.conditions.replaces = o.value("replaces").trimmed();
    input.programVersion = journal::Store::programVersion();

    // Opened for writing from the start, since the same store serves the reading below and the
    // storing at the end.
    const auto store = openStore(journal::Store::Access::Write, &error);
    if (!store)
        return journalError(error);
    records::Books books(store.get());
    records::Settings settings;
    records::Visit visit;
    // The chain stops at the first call that fails, so the error refusedBy prints is that call's
    // and no later call can replace it.
    if (!books.cylinders(&input.cylinders) || !books.limits(&input.limits) || !books.settings(&settings)
        || !books.visit(serial, from, to, &visit))
        return refusedBy(books);
    // These two come from the journal's settings and can be filled in only now. The interval is
    // asked for by this detector's serial.
    input.conditions.organisation = settings.organisation;
    input.intervalMonths = settings.intervalFor(serial);
    QList<records::Cylinder> applied;
    // Keeps the order in which the cylinders were typed; a number typed twice is added twice.
    for (const QString& passport : gases) {
        const auto at = std::find_if(input.cylinders.begin(), input.cylinders.end(),
                                     [&](const records::Cylinder& c) { return c.passport == passport.trimmed(); });
        if (at == input.cylinders.end()) {
            // An unknown cylinder counts as a protocol refused, status 1, and not as a usage
            // error.
            sayError(records::Books::unknownCylinder(passport.trimmed()));
            return Refused;
        }
        applied << *at;
    }
    // The points are proposed from the applied cylinders alone, while input still carries the
    // whole register to makeProtocol.
    const QList<records::Point> points = records::proposePoints(visit, applied);
    records::Protocol protocol;
    QString refusal;
    // A refusal ends the run before storeProtocol, which is what the help promises with "nothing
    // stored".
    if (!records::makeProtocol(visit, points, input, &protocol, &refusal)) {
        sayError(refusal);
        return Refused;
    }
    // The protocol is passed by pointer and may be completed while it is stored, so it must be
    // printed after this call and not before.
    if (!books.storeProtocol(&protocol))
        return refusedBy(books);
    // The protocol is already stored here, so a failed write changes the exit status but not the
    // journal. Running the command again would then try to make another one.
    if (o.isSet("json")) {
        QJsonObject json = protocol.toJson();
        return say(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
    }
    // Only the number is printed, on a line of its own, so a script can take it as it is.
    return say(protocol.number + u'\n');
}

// --- due -----------------------------------------------------------------

int dueCommand(const QStringList& arguments, const QDate& today)
{
    Options o;
    QList<QCommandLineOption> options = formatOptions();
    options << QCommandLineOption("within", Text::tr("Days ahead (default 30)."), Text::tr("days"));
    // due has no action word, so all the arguments are parsed, where the other commands cut off
    // the first.
    if (const std::optional<int> ended = o.take(QStringLiteral("due"), arguments, options, false))
        return *ended;
    int within = records::dueSoonDays;
    if (o.isSet("within")) {
        bool ok = false;
        // Text that is not a whole number leaves ok false. 0 is allowed and lists, of the dated
        // detectors, those due today or earlier.
        within = o.value("within").trimmed().toInt(&ok);
        if (!ok || within < 0 || within > 3660)
            return usageError(QStringLiteral("due"), Text::tr("--within: days, 0..3660"));
    }
    QString error;
    const auto store = openStore(journal::Store::Access::Read, &error);
    if (!store)
        return journalError(error);
    records::Books books(store.get());
    QList<records::FleetRow> fleet;
    if (!books.fleet(today, &fleet))
        return refusedBy(books);
    bool overdue = false;
    QList<Record> rows;
    for (const records::FleetRow& f : fleet) {
        // Overdue detectors and those without a protocol are listed whatever the number of days.
        // The others need a next date within it: with 30 days on 1 March, 31 March is listed (30
        // days) and 1 April is not (31).
        const bool listed = f.status == records::Status::Overdue || f.status == records::Status::NoProtocol
                            || (f.nextDue && today.daysTo(*f.nextDue) <= within);
        if (!listed)
            continue;
        // Once set it stays set, so a single overdue detector decides the exit status.
        overdue = overdue || f.status == records::Status::Overdue;
        // An address of 0 or below counts as unknown and gives an empty cell. days_left turns
        // negative once the date has passed: three days late shows -3. A missing date becomes an
        // invalid QDate, which dateCell turns into an empty cell.
        rows << Record{textCell("serial", f.serial),
                       optionalCell("model", f.model),
                       f.address > 0 ? intCell("address", f.address) : noneCell("address"),
                       optionalCell("port", f.port),
                       optionalCell("host", f.host),
                       optionalCell("location", f.location),
                       optionalCell("protocol", f.lastNumber),
                       dateCell("next_due", f.nextDue.value_or(QDate())),
                       f.nextDue ? intCell("days_left", int(today.daysTo(*f.nextDue))) : noneCell("days_left"),
                       wordCell("status", records::statusName(f.status))};
    }
    const int printed = printList(o.format(), QStringLiteral("due"), QStringLiteral("detectors"),
                                  {"serial", "model", "address", "port", "host", "location", "protocol", "next_due",
                                   "days_left", "status"},
                                  rows);
    // An output error goes before the result: a list that could not be printed must not end with
    // the status of an overdue detector.
    if (printed != Ok)
        return printed;
    // Status 1 with the list printed in full lets a script notice an overdue detector without
    // reading the output.
    return overdue ? Refused : Ok;
}

} // namespace

// The names in the table's order. runRecordsCommand uses them to tell its own commands from
// others, so a new entry in the table is recognised at once but still needs its branch there.
QStringList recordsCommandNames()
{
    QStringList names;
    for (const Summary& s : kRecordsCommands)
        names << QString::fromLatin1(s.name);
    return names;
}

// The summary in the run's language, or an empty text for a name that is not in the table.
QString recordsCommandSummary(const QString& name)
{
    for (const Summary& s : kRecordsCommands)
        if (name == QLatin1String(s.name))
            return Text::tr(s.summary);
    return QString();
}

// Nothing is returned when the command is not one of these, so the caller can tell that from an
// exit status, 0 included.
std::optional<int> runRecordsCommand(const QStringList& arguments, const QDate& today)
{
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    const QStringList names = recordsCommandNames();
    // Takes exactly "help" and one name from the table; other uses of help fall through and return
    // nothing.
    if (command == QLatin1String("help") && arguments.size() == 2 && names.contains(arguments[1]))
        return say(helpOf(arguments[1]));
    if (!names.contains(command))
        return std::nullopt;
    // The commands read their action from the first argument, so it must exist; due is the one
    // that runs without.
    if (rest.isEmpty() && command != QLatin1String("due"))
        return usageError(command, Text::tr("an action is needed"));
    // Caught before the dispatch, because gas, limits, settings and protocol would take a leading
    // --help for their action.
    if (rest.size() == 1 && (rest[0] == QLatin1String("--help") || rest[0] == QLatin1String("-h")))
        return say(helpOf(command));
    if (command == QLatin1String("gas"))
        return gasCommand(rest);
    if (command == QLatin1String("limits"))
        return limitsCommand(rest);
    if (command == QLatin1String("settings"))
        return settingsCommand(rest);
    if (command == QLatin1String("protocol"))
        return protocolCommand(rest, today);
    if (command == QLatin1String("due"))
        return dueCommand(rest, today);
    // Reached only when the table names a command that has no branch above.
    return std::nullopt;
}

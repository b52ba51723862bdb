/*
 * Turns what a command did to a detector into events for the service journal, and opens, closes
 * and checks that journal for the command-line program. Both handover functions build their event
 * with journalEvent. For a frame that changes a detector, handOverSent comes first and gives a
 * uid; handOverEvent then takes the same kind of CliEvent with that uid in sentUid and records the
 * outcome against it.
 */
#include "journalseam.h"

#include "commands.h"
#include "journal.h"
#include "printer.h"
#include "recorder.h"
#include "store.h"
#include "text.h"
#include "verify.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// As the connection window shows it.
QString parityText(int item)
{
    // An item outside 0..2, such as the -1 a CliEvent starts with, gives an empty text.
    switch (item) {
    case 0: return QStringLiteral("нет");
    case 1: return QStringLiteral("нечет");
    case 2: return QStringLiteral("чет");
    default: return QString();
    }
}

// As the panels label the fields.
QString fieldText(ConfigField field)
{
    // Without a default label, a compiler that warns about unhandled enumerators points here when
    // ConfigField gains a value.
    switch (field) {
    case ConfigField::Range: return QStringLiteral("Верхний предел диапазона");
    case ConfigField::Limit1: return QStringLiteral("Порог 1");
    case ConfigField::Limit2: return QStringLiteral("Порог 2");
    case ConfigField::MagCal: return QStringLiteral("Концентрация газа при магнитной калибровке");
    }
    return QString();
}

QString outcome(bool confirmed)
{
    return QString::fromUtf8(confirmed ? journal::confirmedText : journal::notConfirmedText);
}

} // namespace

std::optional<int> runJournalCommand(const QStringList& arguments)
{
    // An empty argument list also ends here, because value(0) then gives an empty string.
    if (arguments.value(0) != QLatin1String("verify-journal"))
        return std::nullopt;
    const QStringList rest = arguments.mid(1);
    // Help is given only when it is the sole argument; with anything beside it the usage error
    // below applies.
    if (rest == QStringList{QStringLiteral("--help")} || rest == QStringList{QStringLiteral("-h")}) {
        const QString failure = writeStream(stdout, helpText(arguments.first()));
        return failure.isEmpty() ? StatusOk : outputFailed(failure);
    }
    if (!rest.isEmpty()) {
        sayError(Text::tr("verify-journal takes no arguments; BGK_JOURNAL names the journal"));
        return 2;
    }
    return journal::verifyCommand(QStringLiteral("bgk"));
}

QString openJournal(bool required)
{
    journal::Location location;
    QString error;
    // Without a location there is nothing to try, so this returns before journal::open, whatever
    // required says.
    if (!journal::Location::fromEnvironment(&location, &error))
        return Text::tr("no journal is kept: %1").arg(error);
    // The trial only finds out whether the store can be written. Its error is copied before it is
    // closed, and it is closed before journal::open, so the two do not hold the store at once.
    journal::Store trial(location);
    const bool writable = trial.open();
    const QString why = trial.error();
    trial.close();
    journal::open();
    if (writable)
        return QString();
    // The run ends here: nothing is sent, nothing is kept anywhere.
    if (required)
        return Text::tr("the journal %1 cannot be written (%2); with --require-journal nothing is sent")
            .arg(location.shown(), QString(why).replace(u'\n', u' '));
    // The first place the recorder can keep them in, as it makes it.
    QString kept;
    // The first usable base wins: once kept is set, the short-circuit also stops mkpath from
    // creating directories for later bases. A base "/a/j" in process 4711 gives "/a/j.spill.4711".
    for (const QString& base : journal::Recorder::defaultSpillBases(location)) {
        const QString dir = QFileInfo(base).absolutePath();
        if (kept.isEmpty() && QDir().mkpath(dir) && QFileInfo(dir).isWritable())
            kept = QDir::toNativeSeparators(
                QStringLiteral("%1.spill.%2").arg(base).arg(QCoreApplication::applicationPid()));
    }
    // One arg call fills all three places, so a "%2" inside a path or reason is not replaced in
    // turn.
    return Text::tr("the journal %1 cannot be written (%2); %3")
        .arg(location.shown(), QString(why).replace(u'\n', u' '),
             kept.isEmpty() ? Text::tr("its events are lost")
                            : Text::tr("its events are kept in %1 until it can be").arg(kept));
}

void closeJournal() { journal::close(); }

namespace {

journal::Event journalEvent(const CliEvent& c)
{
    journal::Event e;
    e.context.port = c.port;
    e.context.speed = c.speed;
    e.context.parity = parityText(c.parityItem);
    e.context.address = c.address;
    // With no model known, the serial is left out too, even if the CliEvent has one.
    if (c.model != Model::None) {
        e.context.model = c.model == Model::M740 ? QStringLiteral("740") : QStringLiteral("760");
        e.context.modification = QStringLiteral("мод.2");
        e.context.serial = c.serial;
    }
    switch (c.action) {
    case CliEvent::Action::Scan: {
        e.kind = journal::Kind::Search;
        e.field = QStringLiteral("%1–%2").arg(c.first).arg(c.last);
        QStringList found;
        for (const int a : c.found)
            found << QString::number(a);
        // Detectors found at 2 and 5 give "2 5"; an empty list leaves the value empty and sets an
        // outcome instead.
        e.value = found.join(u' ');
        if (found.isEmpty())
            e.outcome = QString::fromUtf8(journal::noDetectorText);
        break;
    }
    case CliEvent::Action::Read:
        e.kind = journal::Kind::ConfigRead;
        e.field = fieldText(c.field);
        // Either the value or the outcome is set, never both, so a missing reply cannot pass for a
        // reading.
        if (c.replied)
            e.value = c.value;
        else
            e.outcome = QString::fromUtf8(journal::noReplyText);
        break;
    case CliEvent::Action::Write:
        e.kind = journal::Kind::ConfigWrite;
        e.field = fieldText(c.field);
        e.before = c.before;
        e.value = c.value;
        e.word = c.word;
        e.readBack = c.readBack;
        e.outcome = outcome(c.confirmed);
        break;
    case CliEvent::Action::Override:
        e.kind = journal::Kind::Override;
        e.field = fieldText(c.field);
        e.before = c.before;
        e.value = c.value;
        e.outcome = QString::fromUtf8(journal::overrideForcedText);
        break;
    case CliEvent::Action::SetInterface:
        e.kind = journal::Kind::InterfaceChange;
        // The field names the order of the parts in before and value: address 2 at 9600 bit/s
        // without parity reads "2 9600 нет".
        e.field = QStringLiteral("адрес скорость чётность");
        e.before = QStringLiteral("%1 %2 %3").arg(c.address).arg(c.speed).arg(parityText(c.parityItem));
        e.value = QStringLiteral("%1 %2 %3").arg(c.newAddress).arg(c.newSpeed).arg(parityText(c.newParityItem));
        e.word = c.word;
        e.outcome = outcome(c.confirmed);
        break;
    }
    return e;
}

} // namespace

void handOverEvent(const CliEvent& c)
{
    const journal::Event e = journalEvent(c);
    // A uid ties the outcome to the entry made before sending; without one the event stands alone.
    if (c.sentUid.isEmpty())
        journal::record(e);
    else
        journal::recordOutcome(e, c.sentUid);
}

QString handOverSent(const CliEvent& c)
{
    return journal::recordSent(journalEvent(c));
}

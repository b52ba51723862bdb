/*
 * Builds journal events from what callers pass, fills in what they left empty and hands them to
 * the installed sink. Every recording function fills an Event through make or a builder shared by
 * its two rows, and ends in record. For a frame that changes a detector the ...Sent function runs
 * first, and the uid it returns is passed to the matching outcome function. One mutex guards the
 * sink, the context source and the kept detector; it is not recursive, so code holding it must not
 * call another function here that locks it.
 */
#include "journal.h"
#include "platform.h"
#include "sink.h"

#include "connection.h"
#include "func.h"


#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QSysInfo>
#include <QUuid>

namespace journal {

namespace {

struct Names
{
    Kind kind;
    const char* name;
    const char* title;
};

// Indexed by int(kind), so the rows must stand in the order of the enum: ConfigWrite is 2 and
// reads names[2]. A new kind needs its row at the same position and a larger kindCount.
const Names names[kindCount] = {
    {Kind::Connect, "connect", "Подключение"},
    {Kind::ConfigRead, "config-read", "Чтение настройки"},
    {Kind::ConfigWrite, "config-write", "Запись настройки"},
    {Kind::InterfaceChange, "interface-change", "Смена адреса и скорости"},
    {Kind::CurrentCalibration, "current-calibration", "Калибровка тока"},
    {Kind::GasCalibration, "gas-calibration", "Калибровка по газу"},
    {Kind::LiveReading, "live-reading", "Концентрация"},
    {Kind::Search, "search", "Поиск адресов"},
    {Kind::Cylinder, "cylinder", "Баллон"},
    {Kind::Limit, "limit", "Предел погрешности"},
    {Kind::Setting, "setting", "Настройка учёта"},
    {Kind::Location, "location", "Место установки"},
    {Kind::Protocol, "protocol", "Протокол"},
    {Kind::Override, "override", "Запись вопреки предупреждению"},
};

QMutex mutex;
// Not owned: whoever installs a sink keeps it alive until installSink(nullptr) has returned.
Sink* sink = nullptr;
std::function<Context()> contextSource;
QString detectorModel;
QString detectorSerial;

} // namespace

QString kindName(Kind kind)
{
    return QString::fromLatin1(names[int(kind)].name);
}

// An unknown name gives false and leaves *kind untouched; the reader of spill files turns a line
// away on that answer.
bool kindFromName(const QString& name, Kind* kind)
{
    for (const Names& n : names) {
        if (name == QLatin1String(n.name)) {
            *kind = n.kind;
            return true;
        }
    }
    return false;
}

QString kindTitle(Kind kind)
{
    return QString::fromUtf8(names[int(kind)].title);
}

// record holds the mutex for the whole of a write, so this returns only after a write in progress
// has ended. close() depends on it when it destroys the recorder right after removing it here.
void installSink(Sink* s)
{
    QMutexLocker lock(&mutex);
    sink = s;
}

bool isOpen()
{
    QMutexLocker lock(&mutex);
    return sink != nullptr;
}

void setContextSource(std::function<Context()> source)
{
    QMutexLocker lock(&mutex);
    contextSource = std::move(source);
}

void setDetector(const QString& model, const QString& serial)
{
    QMutexLocker lock(&mutex);
    detectorModel = model;
    detectorSerial = serial;
}

void clearDetector()
{
    setDetector(QString(), QString());
}

Context currentContext()
{
    std::function<Context()> source;
    Context c;
    {
        QMutexLocker lock(&mutex);
        // Copied under the lock and called after it is released: the source is foreign code, and
        // one that called back into the journal would otherwise block on this mutex.
        source = contextSource;
        c.model = detectorModel;
        c.serial = detectorSerial;
    }
    if (source) {
        const Context line = source();
        c.port = line.port;
        c.speed = line.speed;
        c.parity = line.parity;
        c.address = line.address;
        // The detector kept by setDetector wins over the source's, field by field. The source of
        // followCurrentConnection leaves both empty, so with it they come from setDetector alone.
        if (c.model.isEmpty())
            c.model = line.model;
        if (c.serial.isEmpty())
            c.serial = line.serial;
    }
    // Follows from the model being known; a modification reported by the source is not used.
    if (!c.model.isEmpty())
        c.modification = QStringLiteral("мод.2");
    return c;
}

void record(Event event)
{
    {
        // Without a sink the call ends here, before any clock, login or uid work. The lock is
        // dropped again because currentContext below takes the same mutex.
        QMutexLocker lock(&mutex);
        if (!sink)
            return;
    }
    // Time and offset go together: a caller that supplies a valid time must supply its utcOffset
    // too, since it is then left as given.
    if (!event.time.isValid()) {
        event.time = QDateTime::currentDateTimeUtc();
        // The local offset changes at most on the hour; asking the time zone
        // database for it at every event is the dearest part of recording.
        static QMutex offsetMutex;
        static qint64 offsetMinute = -1;
        static int offset = 0;
        const qint64 minute = event.time.toSecsSinceEpoch() / 60;
        QMutexLocker lock(&offsetMutex);
        // Events at 12:00:05 and 12:00:50 UTC fall in the same minute and share one lookup; the
        // initial -1 forces the first one.
        if (minute != offsetMinute) {
            offset = event.time.toLocalTime().offsetFromUtc();
            offsetMinute = minute;
        }
        event.utcOffset = offset;
    }
    // Looked up once, by the first event that finds a sink, and kept for the rest of the run.
    static const QString login = platform::loginName();
    static const QString host = QSysInfo::machineHostName();
    if (event.login.isEmpty())
        event.login = login;
    if (event.host.isEmpty())
        event.host = host;
    if (event.uid.isEmpty())
        event.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The port decides whether a context was given: when it is empty the whole context is
    // replaced, including a model or serial the caller had set.
    if (event.context.port.isEmpty())
        event.context = currentContext();
    // The sink is asked for again because it may have been removed since the first check.
    QMutexLocker lock(&mutex);
    if (sink)
        sink->write(event);
}

namespace {

Event make(Kind kind)
{
    Event e;
    e.kind = kind;
    return e;
}

QString outcomeOf(bool confirmed)
{
    return QString::fromUtf8(confirmed ? confirmedText : notConfirmedText);
}

// Address 1, speed 9600 and parity "нет" give "1 9600 нет".
QString wordsOf(int address, int speed, const QString& parity)
{
    return QStringLiteral("%1 %2 %3").arg(address).arg(speed).arg(parity);
}

} // namespace

void connectionAttempt(const QString& outcome)
{
    Event e = make(Kind::Connect);
    e.outcome = outcome;
    record(e);
}

void configRead(const QString& field, const QString& shown, bool replied)
{
    Event e = make(Kind::ConfigRead);
    e.field = field;
    // A failed read leaves the value empty and says so in the outcome, which tells it from a
    // setting that is shown blank.
    if (replied)
        e.value = shown;
    else
        e.outcome = QString::fromUtf8(noReplyText);
    record(e);
}

namespace {

// Used for both the sent row and the outcome row, so that the two agree in field, before, value
// and word.
Event configWriteEvent(const QString& field, const QString& before, const QString& sent, int word)
{
    Event e = make(Kind::ConfigWrite);
    e.field = field;
    e.before = before;
    e.value = sent;
    e.word = word;
    return e;
}

Event interfaceChangeEvent(int oldAddress, int oldSpeed, const QString& oldParity, int newAddress,
                           int newSpeed, const QString& newParity, int word)
{
    Event e = make(Kind::InterfaceChange);
    e.field = QStringLiteral("адрес скорость чётность");
    e.before = wordsOf(oldAddress, oldSpeed, oldParity);
    e.value = wordsOf(newAddress, newSpeed, newParity);
    e.word = word;
    return e;
}

Event commandEvent(Kind kind, const QString& what, const QString& typed, int word)
{
    Event e = make(kind);
    e.field = what;
    e.value = typed;
    e.word = word;
    return e;
}

} // namespace

bool Event::isSent() const
{
    // Both conditions count: a row with a sentUid completes another one, whatever its outcome
    // says.
    return sentUid.isEmpty() && outcome == QString::fromUtf8(sentText);
}

QString recordSent(Event event)
{
    // Clearing the read-back and sentUid lets a caller pass a fuller event and still get a row for
    // which isSent() holds.
    event.outcome = QString::fromUtf8(sentText);
    event.readBack.clear();
    event.sentUid.clear();
    if (event.uid.isEmpty())
        event.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Taken before the event is moved away. It is returned even when no journal is open, so
    // callers can pass it on without asking.
    const QString uid = event.uid;
    record(std::move(event));
    return uid;
}

// The event should come with an empty uid, so that record gives this row one of its own; the sent
// row's uid belongs in sentUid only.
void recordOutcome(Event event, const QString& sentUid)
{
    event.sentUid = sentUid;
    record(std::move(event));
}

QString configWriteSent(const QString& field, const QString& before, const QString& sent, int word)
{
    return recordSent(configWriteEvent(field, before, sent, word));
}

void configWrite(const QString& field, const QString& before, const QString& sent, int word,
                 const QString& readBack, bool confirmed, const QString& sentUid)
{
    Event e = configWriteEvent(field, before, sent, word);
    e.readBack = readBack;
    e.outcome = outcomeOf(confirmed);
    recordOutcome(e, sentUid);
}

QString interfaceChangeSent(int oldAddress, int oldSpeed, const QString& oldParity, int newAddress,
                            int newSpeed, const QString& newParity, int word)
{
    return recordSent(interfaceChangeEvent(oldAddress, oldSpeed, oldParity, newAddress, newSpeed, newParity, word));
}

void interfaceChange(int oldAddress, int oldSpeed, const QString& oldParity, int newAddress,
                     int newSpeed, const QString& newParity, int word, bool confirmed,
                     const QString& sentUid)
{
    Event e = interfaceChangeEvent(oldAddress, oldSpeed, oldParity, newAddress, newSpeed, newParity, word);
    e.outcome = outcomeOf(confirmed);
    recordOutcome(e, sentUid);
}

QString currentCalibrationSent(const QString& point, const QString& typed, int word)
{
    return recordSent(commandEvent(Kind::CurrentCalibration, point, typed, word));
}

void currentCalibration(const QString& point, const QString& typed, int word, bool confirmed,
                        const QString& sentUid)
{
    Event e = commandEvent(Kind::CurrentCalibration, point, typed, word);
    e.outcome = outcomeOf(confirmed);
    recordOutcome(e, sentUid);
}

QString gasCalibrationSent(const QString& command, const QString& typed, int word)
{
    return recordSent(commandEvent(Kind::GasCalibration, command, typed, word));
}

// Unlike the other calibration, the outcome is the caller's own wording and is stored as it comes,
// not derived from a yes or no.
void gasCalibration(const QString& command, const QString& typed, int word, const QString& outcome,
                    const QString& sentUid)
{
    Event e = commandEvent(Kind::GasCalibration, command, typed, word);
    e.outcome = outcome;
    recordOutcome(e, sentUid);
}

void thresholdOverride(const QString& field, const QString& value, const QString& range, const char* how)
{
    Event e = make(Kind::Override);
    e.field = field;
    e.value = value;
    e.before = range;
    e.outcome = QString::fromUtf8(how);
    record(e);
}

void liveReading(const QString& shown, double percentVol, bool replied)
{
    Event e = make(Kind::LiveReading);
    if (replied) {
        e.value = shown;
        e.number = percentVol;
        // Set only with a reply, so that the default number 0 is not taken for a measured zero.
        e.hasNumber = true;
    } else {
        e.outcome = QString::fromUtf8(noReplyText);
    }
    record(e);
}

void addressSearch(int from, int to, const QList<int>& found, const Context& line)
{
    Event e = make(Kind::Search);
    // With a port set here, record keeps this context and does not ask for the current
    // connection's.
    e.context = line;
    e.field = QStringLiteral("%1–%2").arg(from).arg(to);
    QStringList list;
    for (int a : found)
        list << QString::number(a);
    // Addresses 1, 5 and 17 become "1 5 17"; an empty list gives an empty value and the outcome
    // for no detector.
    e.value = list.join(QLatin1Char(' '));
    e.outcome = found.isEmpty() ? QString::fromUtf8(noDetectorText) : QString();
    record(e);
}

Context lineContext(int portItem, int speedItem, int parityItem, const QString& addressText)
{
    static const int bauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    // The names of the connection window's parity list.
    static const char* const parities[] = {"нет", "нечет", "чет"};
    Context c;
    c.port = portDevicePath(portItem);
    // Item 3 gives 9600. An index outside the list, such as -1 for no selection, gives 0, the mark
    // for unknown; parity becomes empty in the same way. Both lists must keep the order of the
    // window's items.
    c.speed = speedItem >= 0 && speedItem < 8 ? bauds[speedItem] : 0;
    c.parity = parityItem >= 0 && parityItem < 3 ? QString::fromUtf8(parities[parityItem]) : QString();
    // Text that is not a number yields 0, the mark for an unknown address.
    c.address = addressText.trimmed().toInt();
    return c;
}

void followCurrentConnection()
{
    // The connection is read anew each time a context is asked for, so later changes of port or
    // speed show in the next event.
    setContextSource([] {
        const Connection& c = currentConnection();
        const PortSettings s = c.portSettings();
        return lineContext(s.port, s.speed, s.parity, c.addressText());
    });
}

} // namespace journal

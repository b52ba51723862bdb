#include "recorder.h"

#include "platform.h"
#include "privatefiles.h"
#include "seams.h"

#include <algorithm>
#include <memory>


#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <QWaitCondition>

namespace journal {

namespace {

// What this file says for a person, in the run's language where the program
// loads a translation (bgk); the windows load none and show it as written.
struct RecorderText
{
    Q_DECLARE_TR_FUNCTIONS(Journal)
};

QJsonObject toJson(const Event& e)
{
    QJsonObject o;
    o[QStringLiteral("uid")] = e.uid;
    o[QStringLiteral("time")] = e.time.toUTC().toString(Qt::ISODateWithMs);
    o[QStringLiteral("offset")] = e.utcOffset;
    o[QStringLiteral("kind")] = kindName(e.kind);
    o[QStringLiteral("login")] = e.login;
    o[QStringLiteral("host")] = e.host;
    o[QStringLiteral("port")] = e.context.port;
    o[QStringLiteral("speed")] = e.context.speed;
    o[QStringLiteral("parity")] = e.context.parity;
    o[QStringLiteral("address")] = e.context.address;
    o[QStringLiteral("model")] = e.context.model;
    o[QStringLiteral("modification")] = e.context.modification;
    o[QStringLiteral("serial")] = e.context.serial;
    o[QStringLiteral("field")] = e.field;
    o[QStringLiteral("before")] = e.before;
    o[QStringLiteral("value")] = e.value;
    o[QStringLiteral("word")] = e.word;
    o[QStringLiteral("readBack")] = e.readBack;
    o[QStringLiteral("outcome")] = e.outcome;
    if (e.hasNumber)
        o[QStringLiteral("number")] = e.number;
    if (!e.sentUid.isEmpty())
        o[QStringLiteral("sentUid")] = e.sentUid;
    return o;
}

bool fromJson(const QJsonObject& o, Event* e)
{
    if (!kindFromName(o[QStringLiteral("kind")].toString(), &e->kind))
        return false;
    e->uid = o[QStringLiteral("uid")].toString();
    e->time = QDateTime::fromString(o[QStringLiteral("time")].toString(), Qt::ISODateWithMs).toUTC();
    if (e->uid.isEmpty() || !e->time.isValid())
        return false;
    e->utcOffset = o[QStringLiteral("offset")].toInt();
    e->login = o[QStringLiteral("login")].toString();
    e->host = o[QStringLiteral("host")].toString();
    e->context.port = o[QStringLiteral("port")].toString();
    e->context.speed = o[QStringLiteral("speed")].toInt();
    e->context.parity = o[QStringLiteral("parity")].toString();
    e->context.address = o[QStringLiteral("address")].toInt();
    e->context.model = o[QStringLiteral("model")].toString();
    e->context.modification = o[QStringLiteral("modification")].toString();
    e->context.serial = o[QStringLiteral("serial")].toString();
    e->field = o[QStringLiteral("field")].toString();
    e->before = o[QStringLiteral("before")].toString();
    e->value = o[QStringLiteral("value")].toString();
    e->word = o[QStringLiteral("word")].toInt(-1);
    e->readBack = o[QStringLiteral("readBack")].toString();
    e->outcome = o[QStringLiteral("outcome")].toString();
    e->hasNumber = o.contains(QStringLiteral("number"));
    e->number = o[QStringLiteral("number")].toDouble();
    e->sentUid = o[QStringLiteral("sentUid")].toString();
    return true;
}

// A spill file of a run that is still going belongs to that run:
// "<base>.spill.<pid>" or "<base>.spill.<pid>.<n>".
bool ownerGone(const QString& file)
{
    const int at = file.lastIndexOf(QLatin1String(".spill."));
    if (at < 0)
        return false;
    bool ok = false;
    const qint64 pid = file.mid(at + 7).section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
    if (!ok)
        return false;
    if (pid == QCoreApplication::applicationPid())
        return true;
    return !platform::processRunning(pid);
}

// What sets a journal apart, however its location was written: the file
// itself, or the server, database and role.
QString identityOf(const Location& l)
{
    if (!l.postgres) {
        const QFileInfo file(l.path);
        QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        if (folder.isEmpty())
            folder = QDir::cleanPath(file.absolutePath());
        return folder + QLatin1Char('/') + file.fileName();
    }
    return QStringLiteral("postgresql://%1@%2:%3/%4")
        .arg(l.user.isEmpty() ? platform::loginName() : l.user,
             l.host.isEmpty() ? QStringLiteral("localhost") : l.host.toLower())
        .arg(l.port > 0 ? l.port : 5432)
        .arg(l.database);
}

// The events of a journal an earlier version kept elsewhere by default go
// into the default one; the file is then renamed, so that it is read once
// and nothing in it is lost.
void takeInEarlierJournals(Store& store)
{
    if (store.location().postgres || store.location().path != Location::defaultLocation().path)
        return;
    for (const QString& path : Location::earlierDefaultPaths()) {
        if (path == store.location().path || !QFileInfo(path).isFile())
            continue;
        Location earlier;
        earlier.path = path;
        QList<Event> events;
        {
            Store old(earlier, Store::Access::Read);
            if (!old.open() || !old.select(Filter(), [&](const Event& e) { events.prepend(e); }))
                continue;
        }
        if (!store.append(events))
            continue;
        const QString taken = path + QStringLiteral(".taken-in");
        for (const char* tail : {"", "-wal", "-shm"}) {
            const QString from = path + QLatin1String(tail);
            if (QFileInfo::exists(from))
                QFile::rename(from, taken + QLatin1String(tail));
        }
    }
}

} // namespace

QStringList Recorder::defaultSpillBases(const Location& location)
{
    const QString identity = identityOf(location);
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    QStringList bases;
    // Beside a SQLite journal, when its folder is the user's alone.
    if (!location.postgres)
        bases << identity;
    // Beside the journal may be the very place that cannot be written.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    bases << cache + QStringLiteral("/BGK740L/journal-") + key;
    return bases;
}

// What the caller threads and the journal's own thread share. The worker
// holds it too, so that a worker still held by a server that does not
// answer outlives the recorder safely.
struct Recorder::State
{
    Location location;
    QStringList spillBases;
    QStringList earlierBases;  // only read: where earlier versions spilled
    int retryMs = 0;

    QMutex mutex;
    QWaitCondition changed;
    struct Waiting
    {
        qint64 seq = 0;
        Event event;
        bool spilled = false;
    };
    QList<Waiting> waiting;
    qint64 lastSeq = 0;
    qint64 committedThrough = 0;
    bool storeOpen = false;
    bool attempting = false;  // the worker is opening or writing
    bool stalled = false;     // a writer gave up waiting for the worker
    bool wake = false;
    bool ending = false;
    bool recorderGone = false;
    QString lastError;
    bool told = false;
    bool toldLost = false;
    QStringList toTell;
    std::function<void()> post;  // shows toTell on the recorder's thread
    // This run's spill file, created when first needed.
    QFile spill;
    QString spillPath;
    QString spillError;

    QStringList spillFiles() const;
    bool openSpill();
    bool spillWaiting();
    void dropOwnSpill();
    void tell(bool kept);
    bool takeInSpills(Store& store);
    bool setAside(const QString& spill, const QList<QByteArray>& lines);
    void run();
};

QStringList Recorder::State::spillFiles() const
{
    QStringList files;
    for (const QString& base : spillBases + earlierBases) {
        const QFileInfo info(base);
        const QDir dir = info.dir();
        // Links are listed too: they are refused when opened, never followed.
        // The names are matched here rather than by a name filter: a filter
        // is a regular expression, and on Windows a regular expression used
        // on this thread leaves per-thread state whose clean-up at the
        // thread's end crashes the program (MinGW's thread_local).
        const QString prefix = info.fileName() + QStringLiteral(".spill.");
        const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::Hidden);
        for (const QString& name : names) {
            if (!name.startsWith(prefix) || name.size() == prefix.size())
                continue;
            const QString path = dir.filePath(name);
            if (ownerGone(path))
                files << path;
        }
    }
    return files;
}

bool Recorder::State::openSpill()
{
    const QString own = QFileInfo(location.path).path();
    const QString suffix = QStringLiteral(".spill.%1").arg(QCoreApplication::applicationPid());
    QStringList refused;
    for (const QString& base : spillBases) {
        const QString folder = QFileInfo(base).path();
        QString error;
        // The journal's own folder is left as its owner set it; the tool's
        // own folders are made the user's alone.
        if (!privatefiles::makeFolder(folder, location.postgres || folder != own, &error)) {
            refused << error;
            continue;
        }
        for (int n = 0; n < 100; ++n) {
            const QString path = base + suffix + (n ? QLatin1Char('.') + QString::number(n) : QString());
            if (privatefiles::createFile(spill, path, &error)) {
                spillPath = path;
                return true;
            }
            if (!QFileInfo::exists(path))
                break;
        }
        refused << error;
    }
    spillError = refused.join(QStringLiteral("; "));
    return false;
}

bool Recorder::State::spillWaiting()
{
    bool all = true;
    for (const Waiting& w : waiting)
        all = all && w.spilled;
    if (all)
        return true;
    if (!spill.isOpen() && !openSpill())
        return false;
    for (Waiting& w : waiting) {
        if (w.spilled)
            continue;
        QByteArray line = QJsonDocument(toJson(w.event)).toJson(QJsonDocument::Compact);
        line += '\n';
        // Handed to the system at once: a killed program loses none of it.
        if (spill.write(line) != line.size() || !spill.flush()) {
            spillError = spillPath + QStringLiteral(": ") + spill.errorString();
            spill.close();
            spillPath.clear();
            return false;
        }
        w.spilled = true;
    }
    return true;
}

void Recorder::State::dropOwnSpill()
{
    if (spillPath.isEmpty())
        return;
    spill.close();
    QFile::remove(spillPath);
    spillPath.clear();
}

void Recorder::State::tell(bool kept)
{
    if (!told || (!kept && !toldLost)) {
        if (kept)
            toTell << RecorderText::tr(
                          "Журнал обслуживания недоступен: %1.\nРабота продолжается; события "
                          "сохраняются в файле %2 и будут записаны в журнал, когда он станет "
                          "доступен.")
                          .arg(lastError, QDir::toNativeSeparators(spillPath));
        else
            toTell << RecorderText::tr(
                          "Журнал обслуживания недоступен: %1.\nСохранить события негде (%2). "
                          "Работа продолжается, но события хранятся только в памяти программы "
                          "и будут потеряны, если журнал не станет доступен до её закрытия.")
                          .arg(lastError, spillError);
        toldLost = toldLost || !kept;
    }
    told = true;
}

// Runs on the worker, the mutex not held: the files of other recorders.
bool Recorder::State::takeInSpills(Store& store)
{
    QString own;
    {
        QMutexLocker lock(&mutex);
        own = spillPath;
    }
    for (const QString& path : spillFiles()) {
        // The events in this recorder's own file are written from the list.
        if (path == own)
            continue;
        QFile file;
        QString error;
        // Another user's file, or a link in place of one, is never read: its
        // rows would be planted in this user's journal.
        if (!privatefiles::openOwnFile(file, path, &error))
            continue;
        QList<Event> events;
        QList<QByteArray> lines, setAsideLines;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            Event e;
            if (fromJson(QJsonDocument::fromJson(line).object(), &e)) {
                events << e;
                lines << line;
            } else {
                setAsideLines << line;
            }
        }
        file.close();
        if (!store.append(events)) {
            // One at a time: a line the journal refuses keeps no other out.
            int refused = 0;
            for (int i = 0; i < events.size(); ++i) {
                if (!store.append({events[i]})) {
                    setAsideLines << lines[i];
                    ++refused;
                }
            }
            // Refused because the journal is away: all of it waits.
            if (refused > 0 && store.schemaVersion() < 0)
                return false;
        }
        if (!setAsideLines.isEmpty() && !setAside(path, setAsideLines))
            continue;
        // Whatever was taken in is kept once: the store skips known events.
        QFile::remove(path);
    }
    return true;
}

bool Recorder::State::setAside(const QString& spillFile, const QList<QByteArray>& lines)
{
    const int at = spillFile.lastIndexOf(QLatin1String(".spill."));
    const QString base = spillFile.left(at) + QStringLiteral(".rejected.") + spillFile.mid(at + 7);
    QFile file;
    QString error, path;
    for (int n = 0; n < 100 && !file.isOpen(); ++n) {
        path = n ? base + QLatin1Char('.') + QString::number(n) : base;
        if (!privatefiles::createFile(file, path, &error) && !QFileInfo::exists(path))
            break;
    }
    if (!file.isOpen())
        return false;
    bool ok = true;
    for (const QByteArray& line : lines)
        ok = ok && file.write(line + '\n') == line.size() + 1;
    ok = ok && file.flush();
    file.close();
    if (!ok) {
        QFile::remove(path);
        return false;
    }
    QMutexLocker lock(&mutex);
    toTell << RecorderText::tr(
                  "Журнал обслуживания не принял %1 событий из %2; они отложены в файле %3.")
                  .arg(lines.size())
                  .arg(QDir::toNativeSeparators(spillFile), QDir::toNativeSeparators(path));
    return true;
}

// The journal's own thread: opens the store, writes what waits, and when the
// journal is away saves it to the spill file and tries again later.
void Recorder::State::run()
{
    Store store(location);
    QDeadlineTimer retry(0);
    QMutexLocker lock(&mutex);
    for (;;) {
        const bool due = !storeOpen && (wake || (retryMs > 0 && retry.hasExpired()));
        if (!ending && !((storeOpen && !waiting.isEmpty()) || due)) {
            if (!storeOpen && retryMs > 0 && !waiting.isEmpty())
                changed.wait(&mutex, retry);
            else
                changed.wait(&mutex);
            continue;
        }
        wake = false;
        if (ending && (!storeOpen || waiting.isEmpty()))
            break;
        QList<Event> batch;
        for (const Waiting& w : waiting)
            batch << w.event;
        const qint64 through = waiting.isEmpty() ? committedThrough : waiting.last().seq;
        attempting = true;
        lock.unlock();
        bool ok = store.isOpen();
        if (!ok) {
            ok = store.open() && takeInSpills(store);
            if (ok)
                takeInEarlierJournals(store);
        }
        ok = ok && store.append(batch);
        const QString failure = ok ? QString() : store.error();
        if (!ok)
            store.close();
        lock.relock();
        attempting = false;
        stalled = false;
        storeOpen = ok;
        if (ok) {
            bool hadSpill = false;
            while (!waiting.isEmpty() && waiting.first().seq <= through) {
                hadSpill = hadSpill || waiting.first().spilled;
                waiting.removeFirst();
            }
            committedThrough = through;
            // What this run spilled is in the journal now.
            if (hadSpill && std::none_of(waiting.begin(), waiting.end(), [](const Waiting& w) { return w.spilled; }))
                dropOwnSpill();
            lastError.clear();
        } else {
            lastError = failure;
            // Where the events will wait is known, and said, before any waits.
            tell((spill.isOpen() || openSpill()) && spillWaiting());
            retry.setRemainingTime(retryMs);
        }
        changed.wakeAll();
        if (!toTell.isEmpty() && post && !recorderGone)
            post();
    }
    lock.unlock();
}

QStringList Recorder::earlierSpillBases(const Location& location)
{
    // Named after the journal's location as it was written, by program.
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(location.describe().toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    QStringList bases;
    for (const char* program : {"BGK740L", "bgk"})
        bases << cache + QLatin1Char('/') + QLatin1String(program) + QStringLiteral("/journal-") + key;
    bases << QDir::tempPath() + QStringLiteral("/BGK740L-journal-%1-%2").arg(platform::userKey(), key);
    if (location.postgres)
        bases << Location::defaultLocation().path + QLatin1Char('-') + key;
    return bases;
}

Recorder::Recorder(const Location& location, QStringList spillBases, int retryMs)
    : state_(std::make_shared<State>())
{
    state_->location = location;
    if (spillBases.isEmpty()) {
        state_->spillBases = defaultSpillBases(location);
        state_->earlierBases = earlierSpillBases(location);
    } else {
        state_->spillBases = spillBases;
    }
    state_->retryMs = retryMs;
    state_->post = [this] { QMetaObject::invokeMethod(this, [this] { tellWaiting(); }, Qt::QueuedConnection); };
}

Recorder::~Recorder()
{
    State& s = *state_;
    QMutexLocker lock(&s.mutex);
    // No box at the end of a run: what cannot be written goes to a spill file.
    s.recorderGone = true;
    s.ending = true;
    s.changed.wakeAll();
    if (!worker_.joinable()) {
        s.spillWaiting();
        return;
    }
    // The last events are written if the journal answers in time; they are
    // in the spill file whatever happens.
    const auto busy = [&] { return s.attempting || (s.storeOpen && !s.waiting.isEmpty()); };
    const QDeadlineTimer deadline(finalWaitMs);
    while (busy() && s.changed.wait(&s.mutex, deadline)) {
    }
    s.spillWaiting();
    if (busy()) {
        // Held by a server that does not answer: left to end with the program.
        worker_.detach();
        return;
    }
    lock.unlock();
    worker_.join();
}

void Recorder::start()
{
    QMutexLocker lock(&state_->mutex);
    startWorker();
}

void Recorder::startWorker()
{
    if (worker_.joinable())
        return;
    state_->wake = true;
    worker_ = std::thread([state = state_] { state->run(); });
}

QStringList Recorder::spillFiles() const
{
    return state_->spillFiles();
}

void Recorder::write(const Event& event)
{
    State& s = *state_;
    QMutexLocker lock(&s.mutex);
    const qint64 seq = ++s.lastSeq;
    s.waiting.append({seq, event, false});
    startWorker();
    // Without a pause between tries, every event tries the journal again.
    if (s.retryMs == 0)
        s.wake = true;
    s.changed.wakeAll();
    // Back to the caller once the event is committed, or saved in the spill
    // file: at once when the journal is away, after a bounded wait when it
    // does not answer in time.
    const QDeadlineTimer deadline(commitWaitMs);
    while (s.committedThrough < seq) {
        const bool known = std::any_of(s.waiting.begin(), s.waiting.end(),
                                       [&](const State::Waiting& w) { return w.seq == seq && w.spilled; });
        if (known)
            break;
        if (s.stalled || (!s.storeOpen && !s.attempting && !s.wake) || !s.changed.wait(&s.mutex, deadline)) {
            if (s.committedThrough >= seq)
                break;
            // The journal's thread is held: the next events do not wait for it.
            if (s.attempting)
                s.stalled = true;
            s.spillWaiting();
            break;
        }
    }
    if (QThread::currentThread() == thread() && !s.toTell.isEmpty()) {
        lock.unlock();
        tellWaiting();
    }
}

void Recorder::flush()
{
    QMutexLocker lock(&state_->mutex);
    startWorker();
    state_->wake = true;
    state_->changed.wakeAll();
}

void Recorder::tellWaiting()
{
    // The box waits for the user while messages go on; events recorded
    // meanwhile are written by the journal's thread.
    for (;;) {
        QString text;
        {
            QMutexLocker lock(&state_->mutex);
            if (state_->toTell.isEmpty() || state_->recorderGone)
                return;
            text = state_->toTell.takeFirst();
        }
        seams::infoBox(text);
    }
}

bool Recorder::available() const
{
    QMutexLocker lock(&state_->mutex);
    return state_->storeOpen && state_->waiting.isEmpty();
}

int Recorder::waiting() const
{
    QMutexLocker lock(&state_->mutex);
    return state_->waiting.size();
}

QString Recorder::lastError() const
{
    QMutexLocker lock(&state_->mutex);
    return state_->lastError;
}

const QStringList& Recorder::spillBases() const
{
    return state_->spillBases;
}

namespace {
std::unique_ptr<Recorder> programRecorder;
}

void open()
{
    Location location;
    QString error;
    if (!Location::fromEnvironment(&location, &error)) {
        seams::infoBox(RecorderText::tr("Журнал обслуживания не ведётся: %1").arg(error));
        return;
    }
    programRecorder = std::make_unique<Recorder>(location);
    followCurrentConnection();
    installSink(programRecorder.get());
    // The store is opened, and the spill files of earlier runs taken in, by
    // the first event of the run: the start of the program loads no database
    // driver, and a run that records nothing touches no journal.
}

void close()
{
    installSink(nullptr);
    programRecorder.reset();
}

Recorder* recorder()
{
    return programRecorder.get();
}

} // namespace journal

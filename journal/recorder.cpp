#include "recorder.h"

#include "platform.h"
#include "privatefiles.h"
#include "seams.h"

#include <memory>


#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

namespace journal {

namespace {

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
            Store old(earlier);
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

Recorder::Recorder(const Location& location, QStringList spillBases, int retryMs)
    : store_(location)
    , spillBases_(spillBases.isEmpty() ? defaultSpillBases(location) : spillBases)
    , retryMs_(retryMs)
{
    retryTimer_.setInterval(std::max(retryMs, 1));
    connect(&retryTimer_, &QTimer::timeout, this, [this] { flush(); });
}

Recorder::~Recorder()
{
    QMutexLocker lock(&mutex_);
    // No box at the end of a run: what cannot be written goes to a spill file.
    told_ = true;
    ending_ = true;
    if (probe_)
        probe_->wait();
    if (!waiting_.isEmpty() && !flushing_)
        flushLocked(lock, true);
    spillWaiting();
    delete probe_;
}

void Recorder::start()
{
    QMutexLocker lock(&mutex_);
    flushLocked(lock, true);
}

QStringList Recorder::spillFiles() const
{
    QStringList files;
    for (const QString& base : spillBases_) {
        const QFileInfo info(base);
        const QDir dir = info.dir();
        // Links are listed too: they are refused when opened, never followed.
        const QStringList names = dir.entryList({info.fileName() + QStringLiteral(".spill.*")},
                                                QDir::Files | QDir::System | QDir::Hidden);
        for (const QString& name : names) {
            const QString path = dir.filePath(name);
            if (ownerGone(path))
                files << path;
        }
    }
    return files;
}

bool Recorder::takeInSpills()
{
    for (const QString& path : spillFiles()) {
        QFile file;
        QString error;
        // Another user's file, or a link in place of one, is never read: its
        // rows would be planted in this user's journal.
        if (!privatefiles::openOwnFile(file, path, &error))
            continue;
        if (path == spillPath_) {
            spill_.close();
            spillPath_.clear();
        }
        QList<Event> events;
        QList<QByteArray> lines, setAside;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            Event e;
            if (fromJson(QJsonDocument::fromJson(line).object(), &e)) {
                events << e;
                lines << line;
            } else {
                setAside << line;
            }
        }
        file.close();
        if (!store_.append(events)) {
            // One at a time: a line the journal refuses keeps no other out.
            int refused = 0;
            for (int i = 0; i < events.size(); ++i) {
                if (!store_.append({events[i]})) {
                    setAside << lines[i];
                    ++refused;
                }
            }
            // Refused because the journal is away: all of it waits.
            if (refused > 0 && store_.schemaVersion() < 0)
                return false;
        }
        if (!setAside.isEmpty() && !setAsideLines(path, setAside))
            continue;
        // Whatever was taken in is kept once: the store skips known events.
        QFile::remove(path);
    }
    return true;
}

bool Recorder::setAsideLines(const QString& spill, const QList<QByteArray>& lines)
{
    const int at = spill.lastIndexOf(QLatin1String(".spill."));
    const QString base = spill.left(at) + QStringLiteral(".rejected.") + spill.mid(at + 7);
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
    toTell_ << QStringLiteral("Журнал обслуживания не принял %1 событий из %2; они отложены в файле %3.")
                   .arg(lines.size())
                   .arg(QDir::toNativeSeparators(spill), QDir::toNativeSeparators(path));
    return true;
}

bool Recorder::openSpill()
{
    const QString own = QFileInfo(store_.location().path).path();
    const QString suffix = QStringLiteral(".spill.%1").arg(QCoreApplication::applicationPid());
    QStringList refused;
    for (const QString& base : spillBases_) {
        const QString folder = QFileInfo(base).path();
        QString error;
        // The journal's own folder is left as its owner set it; the tool's
        // own folders are made the user's alone.
        if (!privatefiles::makeFolder(folder, store_.location().postgres || folder != own, &error)) {
            refused << error;
            continue;
        }
        for (int n = 0; n < 100; ++n) {
            const QString path = base + suffix + (n ? QLatin1Char('.') + QString::number(n) : QString());
            if (privatefiles::createFile(spill_, path, &error)) {
                spillPath_ = path;
                return true;
            }
            if (!QFileInfo::exists(path))
                break;
        }
        refused << error;
    }
    spillError_ = refused.join(QStringLiteral("; "));
    return false;
}

bool Recorder::spillWaiting()
{
    bool all = true;
    for (const Waiting& w : waiting_)
        all = all && w.spilled;
    if (all)
        return true;
    if (!spill_.isOpen() && !openSpill())
        return false;
    for (Waiting& w : waiting_) {
        if (w.spilled)
            continue;
        QByteArray line = QJsonDocument(toJson(w.event)).toJson(QJsonDocument::Compact);
        line += '\n';
        // Handed to the system at once: a killed program loses none of it.
        if (spill_.write(line) != line.size() || !spill_.flush()) {
            spillError_ = spillPath_ + QStringLiteral(": ") + spill_.errorString();
            spill_.close();
            spillPath_.clear();
            return false;
        }
        w.spilled = true;
    }
    return true;
}

void Recorder::write(const Event& event)
{
    QMutexLocker lock(&mutex_);
    waiting_.append({event, false});
    if (QThread::currentThread() != thread() || flushing_) {
        // Written by the recorder's own thread; saved meanwhile when the
        // journal is away, and a write about to leave is kept before it does.
        if (!store_.isOpen() || event.isSent())
            spillWaiting();
        if (QThread::currentThread() != thread())
            QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
        return;
    }
    flushLocked(lock, false);
}

void Recorder::flush()
{
    QMutexLocker lock(&mutex_);
    if (flushing_)
        return;
    flushLocked(lock, true);
}

Recorder::Attempt Recorder::openLocked(bool force, QString* failure)
{
    if (probe_) {
        if (!probe_->isFinished())
            return Attempt::Pending;
        probe_->wait();
        delete probe_;
        probe_ = nullptr;
        if (!probeAnswered_) {
            *failure = probeError_;
            return Attempt::Failed;
        }
        // The server answered a moment ago: opened here, at once.
    } else {
        if (!force && sinceTry_.isValid() && sinceTry_.elapsed() < retryMs_)
            return Attempt::Failed;
        sinceTry_.start();
        if (store_.location().postgres) {
            // At the end of a run nothing waits for a server: what waits is
            // in the spill file already.
            if (ending_)
                return Attempt::Failed;
            startProbe();
            return Attempt::Pending;
        }
    }
    if (store_.open() && takeInSpills()) {
        takeInEarlierJournals(store_);
        return Attempt::Opened;
    }
    *failure = store_.error();
    return Attempt::Failed;
}

void Recorder::startProbe()
{
    const Location location = store_.location();
    probeAnswered_ = false;
    probeError_.clear();
    probe_ = QThread::create([this, location] {
        Store trial(location);
        probeAnswered_ = trial.open();
        probeError_ = trial.error();
    });
    // The verdict is taken by the next write, or by this flush when none comes.
    connect(probe_, &QThread::finished, this, [this] { flush(); }, Qt::QueuedConnection);
    probe_->start();
}

void Recorder::flushLocked(QMutexLocker<QMutex>& lock, bool force)
{
    flushing_ = true;
    bool ok = true;
    QString failure;
    if (!store_.isOpen()) {
        switch (openLocked(force, &failure)) {
        case Attempt::Opened:
            break;
        case Attempt::Failed:
            ok = false;
            break;
        case Attempt::Pending:
            // Safe in the spill file while the server is being reached.
            spillWaiting();
            flushing_ = false;
            return;
        }
    }
    if (ok && !waiting_.isEmpty()) {
        QList<Event> events;
        for (const Waiting& w : waiting_)
            events << w.event;
        ok = store_.append(events);
        if (ok) {
            const bool hadSpill = std::any_of(waiting_.begin(), waiting_.end(),
                                              [](const Waiting& w) { return w.spilled; });
            waiting_.clear();
            if (hadSpill)
                takeInSpills();
        } else {
            failure = store_.error();
        }
    }
    if (ok) {
        lastError_.clear();
        retryTimer_.stop();
        tellWaiting(lock);
        flushing_ = false;
        return;
    }
    if (!failure.isEmpty())
        lastError_ = failure;
    store_.close();
    // Where the events will wait is known, and said, before any waits.
    const bool kept = (spill_.isOpen() || openSpill()) && spillWaiting();
    if (!retryTimer_.isActive() && QThread::currentThread() == thread())
        retryTimer_.start();
    tellOnce(lock, kept);
    flushing_ = false;
}

void Recorder::tellOnce(QMutexLocker<QMutex>& lock, bool kept)
{
    if (!told_ || (!kept && !toldLost_)) {
        if (kept)
            toTell_ << QStringLiteral("Журнал обслуживания недоступен: %1.\nРабота продолжается; события "
                                      "сохраняются в файле %2 и будут записаны в журнал, когда он станет "
                                      "доступен.")
                           .arg(lastError_, QDir::toNativeSeparators(spillPath_));
        else
            toTell_ << QStringLiteral("Журнал обслуживания недоступен: %1.\nСохранить события негде (%2). "
                                      "Работа продолжается, но события хранятся только в памяти программы "
                                      "и будут потеряны, если журнал не станет доступен до её закрытия.")
                           .arg(lastError_, spillError_);
        toldLost_ = toldLost_ || !kept;
    }
    told_ = true;
    tellWaiting(lock);
}

void Recorder::tellWaiting(QMutexLocker<QMutex>& lock)
{
    // The box waits for the user while messages go on; events recorded
    // meanwhile wait in the list.
    while (!toTell_.isEmpty() && !ending_) {
        const QString text = toTell_.takeFirst();
        lock.unlock();
        seams::infoBox(text);
        lock.relock();
    }
}

bool Recorder::available() const
{
    QMutexLocker lock(&mutex_);
    return store_.isOpen() && waiting_.isEmpty();
}

int Recorder::waiting() const
{
    QMutexLocker lock(&mutex_);
    return waiting_.size();
}

QString Recorder::lastError() const
{
    QMutexLocker lock(&mutex_);
    return lastError_;
}

namespace {
std::unique_ptr<Recorder> programRecorder;
}

void open()
{
    Location location;
    QString error;
    if (!Location::fromEnvironment(&location, &error)) {
        seams::infoBox(QStringLiteral("Журнал обслуживания не ведётся: %1").arg(error));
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

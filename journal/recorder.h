// The program's journal: events go to the store as they happen. When the
// store cannot be written (a read-only or full disk, a server that is down)
// the user is told once, the service goes on, and the events wait: in memory
// and in a spill file beside the journal, from which they are taken in as
// soon as the journal can be written again, at the latest at the next start.
//
// A PostgreSQL server is first reached from a thread of its own, and the
// store is opened on the recorder's thread only once it has answered there:
// a server that does not answer must not hold the windows for the length of
// its connect timeout, neither at the start nor at every retry.
#pragma once

#include "sink.h"
#include "store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

namespace journal {

class Recorder : public QObject, public Sink
{
    Q_OBJECT

public:
    // spillBases: where waiting events are saved, tried in order, each only
    // in a folder of the user's alone; each process creates its own
    // "<base>.spill.<pid>", a private file. Lines the journal refuses when
    // one is taken in are set aside in "<base>.rejected.<pid>".
    // Empty: defaultSpillBases().
    explicit Recorder(const Location& location, QStringList spillBases = {},
                      int retryMs = 10000);
    // Writes what waits, or saves it to a spill file.
    ~Recorder() override;

    // Opens the store and takes in the spill files left by earlier runs.
    void start();
    void write(const Event& event) override;
    // Tries to write what waits now (the thread that started the recorder).
    void flush();

    bool available() const;
    int waiting() const;
    QString lastError() const;
    const QStringList& spillBases() const { return spillBases_; }

    static QStringList defaultSpillBases(const Location& location);
    // The spill files waiting to be taken in, ours and those of runs that ended.
    QStringList spillFiles() const;

private:
    enum class Attempt { Opened, Failed, Pending };
    Attempt openLocked(bool force, QString* failure);
    void startProbe();
    void flushLocked(QMutexLocker<QMutex>& lock, bool force);
    bool takeInSpills();
    bool setAsideLines(const QString& spill, const QList<QByteArray>& lines);
    bool openSpill();
    // False when what waits could not be saved anywhere.
    bool spillWaiting();
    void tellOnce(QMutexLocker<QMutex>& lock, bool kept);
    void tellWaiting(QMutexLocker<QMutex>& lock);

    struct Waiting
    {
        Event event;
        bool spilled = false;
    };

    mutable QMutex mutex_;
    Store store_;
    QStringList spillBases_;
    int retryMs_;
    QList<Waiting> waiting_;
    QElapsedTimer sinceTry_;
    QTimer retryTimer_;
    QString lastError_;
    bool told_ = false;
    bool toldLost_ = false;
    QStringList toTell_;
    // This run's spill file, created when first needed.
    QFile spill_;
    QString spillPath_;
    QString spillError_;
    bool flushing_ = false;
    bool ending_ = false;
    // The server's trial connection: running, then its verdict, read on the
    // recorder's thread once the thread has finished.
    QThread* probe_ = nullptr;
    bool probeAnswered_ = false;
    QString probeError_;
};

// The journal of the program: opened from BGK_JOURNAL (or the default place)
// and installed for journal::record(); closed at the end of the run. Its
// store is opened by the first event recorded.
void open();
void close();
// The program's recorder while open, else nullptr.
Recorder* recorder();

} // namespace journal

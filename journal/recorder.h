// The program's journal: events go to the store as they happen. When the
// store cannot be written (a read-only or full disk, a server that is down)
// the user is told once, the service goes on, and the events wait: in memory
// and in a spill file beside the journal, from which they are taken in as
// soon as the journal can be written again, at the latest at the next start.
//
// The store is opened and written on the journal's own thread: a server
// that does not answer holds neither the windows nor bgk for longer than a
// short, bounded wait, after which the events wait in the spill file.
#pragma once

#include "sink.h"
#include "store.h"

#include <memory>
#include <thread>

#include <QObject>
#include <QStringList>

namespace journal {

class Recorder : public QObject, public Sink
{
    Q_OBJECT

public:
    // spillBases: where waiting events are saved, tried in order, each only
    // in a folder of the user's alone; each process creates its own
    // "<base>.spill.<pid>", a private file. Lines the journal refuses when
    // one is taken in are set aside in "<base>.rejected.<pid>".
    // Empty: defaultSpillBases(). retryMs: the pause between tries of a
    // journal that is away; 0 tries again with every event.
    explicit Recorder(const Location& location, QStringList spillBases = {},
                      int retryMs = 10000);
    // Writes what waits if the journal answers in time, else saves it to a
    // spill file.
    ~Recorder() override;

    // Opens the store and takes in the spill files left by earlier runs, on
    // the journal's own thread (so does the first event when not started).
    void start();
    // Returns once the event is committed to the journal or saved in the
    // spill file: at once when the journal is away, after commitWaitMs at
    // the most when it does not answer.
    void write(const Event& event) override;
    // Tries the journal again now.
    void flush();

    bool available() const;
    int waiting() const;
    QString lastError() const;
    const QStringList& spillBases() const;

    static QStringList defaultSpillBases(const Location& location);
    // Where earlier versions of the tool kept spill files: read (with the
    // same checks of their owner) by a recorder with the default bases,
    // never written.
    static QStringList earlierSpillBases(const Location& location);
    // The spill files waiting to be taken in, ours and those of runs that ended.
    QStringList spillFiles() const;

    static constexpr int commitWaitMs = 1000;
    static constexpr int finalWaitMs = 3000;

private:
    struct State;
    void startWorker();
    // Shows what the journal's thread has to say, on the recorder's thread.
    void tellWaiting();

    std::shared_ptr<State> state_;
    std::thread worker_;
};

// The journal of the program: opened from BGK_JOURNAL (or the default place)
// and installed for journal::record(); closed at the end of the run. Its
// store is opened by the first event recorded.
void open();
void close();
// The program's recorder while open, else nullptr.
Recorder* recorder();

} // namespace journal

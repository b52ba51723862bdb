// The device end of a pseudo-terminal line, scripted by a test: the tool
// opens the slave path, the peer reads requests from the master end and
// answers each with the next scripted reply.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

class PtyPeer
{
public:
    struct Reply
    {
        QByteArray bytes;    // empty: stay silent
        int delayMs = 0;     // after the request came in
        bool hangUp = false; // then close the line, as a device that goes away
        // Held back until the next request has come in, then sent just
        // before that request's reply: a reply that comes only after its
        // exchange has given up and the next request has gone out, however
        // long the tool took for that.
        bool untilNextRequest = false;
    };

    PtyPeer();
    ~PtyPeer();

    bool isOpen() const { return master_ >= 0; }
    // The tool's end of the line: a symlink of this peer's own to the
    // pseudo-terminal, gone once the line is closed, as the device node of an
    // adapter that is unplugged. The terminal's number may meanwhile belong
    // to another program's line.
    QString slavePath() const { return slavePath_; }
    int slaveFd() const { return slave_; }

    // Answers the coming requests, one reply each, in this order; silent after.
    void script(const QList<Reply>& replies);
    // Puts bytes on the line at once, as a detector that answers early.
    void send(const QByteArray& bytes);
    // The requests received so far (8 bytes each).
    QList<QByteArray> requests() const;
    // Closes the device end at once: the tool's end is hung up, as when an
    // adapter is unplugged.
    void hangUp();

private:
    void serve();
    void closeLine();

    std::atomic<int> master_{-1};
    std::atomic<int> slave_{-1};
    QTemporaryDir dir_;
    QString slavePath_;
    mutable QMutex mutex_;
    QList<Reply> script_;
    QList<QByteArray> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

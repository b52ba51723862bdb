/*
 * Plays a serial device on a pseudo-terminal, with a thread that cuts the incoming bytes into
 * 8-byte requests and answers them from a script. The constructor opens the pair, links the slave
 * into the temporary folder and starts the thread; hangUp stops and joins it, then closes the
 * line. The mutex guards the script and the recorded requests, which the test and the serving
 * thread share.
 */
#include "ptypeer.h"

#include <chrono>

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer()
{
    char name[128] = {};
    termios raw{};
    cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, name, &raw, nullptr) != 0)
        return;
    master_ = master;
    // Kept open besides the tool's own descriptor: on Linux a master whose slaves are all closed
    // reports a hang-up, and poll would return at once instead of waiting.
    slave_ = slave;
    slavePath_ = dir_.filePath(QStringLiteral("line"));
    if (!dir_.isValid() || !QFile::link(QString::fromLocal8Bit(name), slavePath_)) {
        closeLine();
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

PtyPeer::~PtyPeer() { hangUp(); }

void PtyPeer::hangUp()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    closeLine();
}

void PtyPeer::closeLine()
{
    QFile::remove(slavePath_);
    for (std::atomic<int>* fd : {&master_, &slave_}) {
        // The exchange hands each descriptor out once, so a hangUp after serve has closed the line
        // finds -1 and closes nothing twice.
        const int old = fd->exchange(-1);
        if (old >= 0)
            ::close(old);
    }
}

void PtyPeer::script(const QList<Reply>& replies)
{
    QMutexLocker lock(&mutex_);
    script_ = replies;
}

void PtyPeer::send(const QByteArray& bytes)
{
    if (::write(master_, bytes.constData(), static_cast<size_t>(bytes.size())) < 0)
        qWarning("pty peer: write failed");
}

QList<QByteArray> PtyPeer::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

void PtyPeer::serve()
{
    QByteArray pending;
    QByteArray held; // a reply waiting for the next request
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        char chunk[256];
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0)
            continue;
        pending.append(chunk, static_cast<int>(n));
        // A read may end inside a request: 5 bytes, then 11, give two requests, and a rest under 8
        // waits in pending.
        while (pending.size() >= 8) {
            const QByteArray request = pending.left(8);
            pending.remove(0, 8);
            Reply reply;
            {
                QMutexLocker lock(&mutex_);
                requests_.append(request);
                if (!script_.isEmpty())
                    reply = script_.takeFirst();
            }
            if (!held.isEmpty()) {
                send(held);
                held.clear();
            }
            if (reply.delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
            if (reply.untilNextRequest)
                held = reply.bytes;
            else if (!reply.bytes.isEmpty())
                send(reply.bytes);
            if (reply.hangUp) {
                closeLine();
                return;
            }
        }
    }
}

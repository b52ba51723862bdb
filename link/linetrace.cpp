/*
 * Turns reports of line traffic into time-stamped text lines in one file. The open file is the
 * only state, shared by all threads under one mutex, and a null pointer means the trace is off.
 * The reporting functions first ask whether it is on, so that no hex text is built for nothing,
 * and then pass their line to a common writer that looks again under the lock.
 */
#include "linetrace.h"

#include <memory>

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace linetrace {

namespace {

// Frames come from the user-interface thread and from the worker of an
// address search, one exchange at a time, but never through one lock less.
QMutex mutex;
std::unique_ptr<QFile> file;

QByteArray hex(const std::uint8_t* data, unsigned n)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(n)).toHex(' ').toUpper();
}

void write(const QByteArray& line)
{
    // The lock is not recursive, so a caller must not hold it. The file is tested again because
    // stop() may have run since the caller asked active().
    QMutexLocker lock(&mutex);
    if (file == nullptr)
        return;
    const QByteArray time =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    file->write(time + ' ' + line + '\n');
    // Flushed line by line, so that the last lines before a crash are not left in the buffer.
    file->flush();
}

} // namespace

bool start(const QString& path, QString* error)
{
    // The old trace ends first, so a failed start leaves tracing off. stop() takes the mutex
    // itself and must run before the lock below, or the thread would wait for itself.
    stop();
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        if (error != nullptr)
            *error = f->errorString();
        return false;
    }
    QMutexLocker lock(&mutex);
    file = std::move(f);
    return true;
}

void stop()
{
    QMutexLocker lock(&mutex);
    file.reset();
}

bool active()
{
    QMutexLocker lock(&mutex);
    return file != nullptr;
}

void sent(const std::uint8_t* frame, unsigned n)
{
    if (active())
        write("TX " + hex(frame, n));
}

void received(const std::uint8_t* reply, unsigned n, bool fits)
{
    if (!active())
        return;
    if (n == 0)
        write("RX no reply");
    else
        write("RX " + hex(reply, n) + (fits ? "  fits" : "  does not fit"));
}

void discarded(const std::uint8_t* bytes, unsigned n)
{
    if (active() && n > 0)
        write("RX " + hex(bytes, n) + "  late, discarded");
}

void transport(const char* direction, const char* what, const std::uint8_t* bytes, unsigned n)
{
    if (active() && n > 0)
        write(QByteArray(direction) + ' ' + what + ": " + hex(bytes, n));
}

void note(const QString& text)
{
    if (active())
        write("-- " + text.toUtf8());
}

} // namespace linetrace

/*
 * Reads the simulator's traffic log and writes to its control pipe. The log answers for both:
 * requests are picked out of its lines, and a command counts as taken once it shows up there.
 */
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

SimProcess::~SimProcess() { stop(); }

namespace {
constexpr int kControlTimeoutMs = 10000;
} // namespace

QString SimProcess::log() const
{
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList SimProcess::requests() const
{
    QStringList out;
    for (const QString& line : log().split(u'\n')) {
        const int at = line.indexOf(QStringLiteral("<- "));
        if (at >= 0)
            out << line.mid(at + 3).trimmed();
    }
    return out;
}

bool SimProcess::control(const QString& command)
{
    QFile fifo(control_);
    if (control_.isEmpty() || !fifo.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    fifo.write((command + u'\n').toUtf8());
    fifo.close();
    const QString taken = QStringLiteral("control: ") + command;
    const QDeadlineTimer deadline(kControlTimeoutMs);
    while (!log().contains(taken) && !deadline.hasExpired())
        QThread::msleep(10);
    // Reads the log once more, so that a command logged just as the deadline passes still counts.
    return log().contains(taken);
}

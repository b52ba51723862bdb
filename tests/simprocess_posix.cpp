/*
 * Starts the simulator as a child process and ends it. start first stops a previous run, then
 * passes paths in the temporary folder for the link, the log and, unless the arguments name one,
 * the control pipe, and reads standard output until a line ends in "ready". A start that times out
 * or sees the child exit goes through stop, so no process stays behind.
 */
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtDebug>

#ifndef DETECTOR_SIM
#error "DETECTOR_SIM must name the detector-sim program (see tests/CMakeLists.txt)"
#endif

namespace {
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;
} // namespace

bool SimProcess::start(const QStringList& args)
{
    stop();
    if (!dir_.isValid()) {
        qWarning() << "SimProcess: no temporary folder";
        return false;
    }
    link_ = dir_.filePath(QStringLiteral("line"));
    log_ = dir_.filePath(QStringLiteral("traffic.log"));
    // Readers of the log search all of it, so lines of an earlier run would pass for this one's.
    QFile::remove(log_);
    QStringList all =
        args + QStringList{QStringLiteral("--link"), link_, QStringLiteral("--log"), log_};
    const int named = args.indexOf(QStringLiteral("--control"));
    if (named >= 0 && named + 1 < args.size()) {
        control_ = args.at(named + 1);
    } else {
        control_ = dir_.filePath(QStringLiteral("control"));
        all << QStringLiteral("--control") << control_;
    }

    // Its complaints go to the test's own output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(DETECTOR_SIM), all);
    if (!process_.waitForStarted(kStartTimeoutMs)) {
        qWarning() << "SimProcess: cannot run" << DETECTOR_SIM << process_.errorString();
        return false;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    QByteArray out;
    while (!deadline.hasExpired()) {
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine();
            out += line;
            // The prefix is 22 characters long, hence mid(22). The address is picked up only if
            // this line comes before the ready line, which ends the reading.
            if (line.startsWith("detector-sim: gateway "))
                gateway_ = QString::fromUtf8(line.mid(22).trimmed());
            if (line.trimmed().endsWith("ready"))
                return true;
        }
        if (process_.state() != QProcess::Running)
            break;
        // At least 1 ms, as the deadline may run out between the loop's check and this call.
        process_.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    }
    qWarning().noquote() << "SimProcess: detector-sim did not get ready:" << out
                         << process_.readAll();
    stop();
    return false;
}

QString SimProcess::linkPath() const { return link_; }

void SimProcess::stop()
{
    // Makes stop harmless before the first start and when repeated, which start and the destructor
    // rely on.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        qWarning() << "SimProcess: detector-sim ignored SIGTERM; killed";
        process_.kill();
        process_.waitForFinished(kStopTimeoutMs);
    }
}

#include "shared.h"

#include "interrupt.h"
#include "text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <memory>

namespace cli {

// The options that make a line, as a worker of a survey is given them.
QStringList lineArguments(const LineOptions& line)
{
    QStringList args{QStringLiteral("--port"), line.port, QStringLiteral("--speed"),
                     kSpeeds.value(line.settings.speed), QStringLiteral("--parity"),
                     kParities.value(line.settings.parity), QStringLiteral("--stop-bits"),
                     kStopBits.value(line.settings.stopBits)};
    if (line.settings.netTimeoutMs >= 0)
        args << QStringLiteral("--net-timeout") << QString::number(line.settings.netTimeoutMs);
    if (line.timing.early)
        args << QStringLiteral("--fast") << QStringLiteral("--timeout")
             << QString::number(line.timing.timeoutMs);
    return args;
}

// A record of a worker's JSON, in the columns and formats of this process.
Record recordFromJson(const QJsonObject& o)
{
    static const QStringList order{"port", "address", "model", "modification", "serial",
                                   "speed", "parity", "range", "limit1", "limit2", "magcal"};
    const bool m760 = o.value(QStringLiteral("model")).toString() == QStringLiteral("760");
    Record r;
    for (const QString& key : order) {
        if (!o.contains(key))
            continue;
        const QJsonValue v = o.value(key);
        if (v.isNull())
            r << noneCell(key);
        else if (key == QStringLiteral("parity") || key == QStringLiteral("model"))
            r << wordCell(key, v.toString());
        else if (v.isString())
            r << textCell(key, v.toString());
        else if (key == QStringLiteral("address") || key == QStringLiteral("speed"))
            r << intCell(key, v.toInt());
        else
            r << numberCell(key, v.toDouble(), m760 && key != QStringLiteral("range"));
    }
    return r;
}

// A survey of several lines at once: one worker process per line, each this
// program surveying its one line. Their records are taken as each worker
// prints them, one JSON line per detector.
Outcome runSurveyWorkers(const Invocation& inv, const QString& program)
{
    Outcome out;
    out.listName = QStringLiteral("detectors");
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < inv.lines.size(); ++i) {
        auto p = std::make_unique<QProcess>();
        interrupts::prepareWorker(*p);
        p->start(program, QStringList{QStringLiteral("survey")} + lineArguments(inv.lines[i]) +
                              QStringList{QStringLiteral("--from"), QString::number(inv.first),
                                          QStringLiteral("--to"), QString::number(inv.last),
                                          QStringLiteral("--json-lines")});
        workers.push_back(std::move(p));
    }
    Progress progress;
    progress.show(Text::tr("surveying several lines at once: %1").arg(inv.lines.size()));
    const auto take = [&out](QProcess& p) {
        while (p.canReadLine()) {
            const QJsonObject o = QJsonDocument::fromJson(p.readLine()).object();
            if (!o.isEmpty())
                out.add(recordFromJson(o));
        }
    };
    // Each worker's pipes are read in turn, so that none of them waits on a
    // full pipe; each request to stop is passed on to every worker, and so is
    // an output that can no longer be written.
    int forwarded = 0;
    for (bool running = true; running;) {
        running = false;
        for (const auto& p : workers) {
            if (p->state() != QProcess::NotRunning)
                p->waitForFinished(20);
            take(*p);
            running = running || p->state() != QProcess::NotRunning;
        }
        const int requests = interrupts::count() + (out.outputLost ? 1 : 0);
        for (; forwarded < requests; ++forwarded)
            for (const auto& p : workers)
                if (p->state() != QProcess::NotRunning)
                    interrupts::forward(*p);
    }
    for (int i = 0; i < inv.lines.size(); ++i) {
        QProcess& p = *workers[i];
        take(p);
        // Its warnings about the journal are this program's, said already.
        // It writes UTF-8 on every system (platform::consoleText; Windows'
        // code page would garble its Russian).
        for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split(u'\n'))
            if (line.startsWith(QStringLiteral("bgk: ")) && !line.startsWith(QStringLiteral("bgk: warning: ")))
                out.reasons << line.mid(5);
            else if (line.startsWith(QStringLiteral("bgk: warning: ")) && line.contains(QStringLiteral("://")))
                out.warnings << line.mid(14); // its network line's, not the journal's
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() < 0) {
            out.fail(StatusUsage,
                     Text::tr("%1: the survey of this line failed").arg(inv.lines[i].port));
            continue;
        }
        // A worker stopped by this program's request says so in its reasons;
        // the status is this program's own.
        const int status = p.exitCode();
        out.status = qMax(out.status, status > StatusUsage ? int(StatusUsage) : status);
    }
    if (interrupts::count() > 0) {
        out.stopped = true;
        out.status = interrupts::status();
    }
    return out;
}

} // namespace cli

#include "shared.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace cli {

// The options that make a line, as a worker of a survey is given them.
QStringList lineArguments(const LineOptions& line)
{
    QStringList args{QStringLiteral("--port"), line.port, QStringLiteral("--speed"),
                     kSpeeds.value(line.settings.speed), QStringLiteral("--parity"),
                     kParities.value(line.settings.parity), QStringLiteral("--stop-bits"),
                     kStopBits.value(line.settings.stopBits)};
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
// program surveying its one line, their inventories joined in line order.
Outcome runSurveyWorkers(const Invocation& inv, const QString& program)
{
    Outcome out;
    out.listName = QStringLiteral("detectors");
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < inv.lines.size(); ++i) {
        auto p = std::make_unique<QProcess>();
        p->setStandardOutputFile(dir.filePath(QStringLiteral("out%1").arg(i)));
        p->setStandardErrorFile(dir.filePath(QStringLiteral("err%1").arg(i)));
        p->start(program, QStringList{QStringLiteral("survey")} + lineArguments(inv.lines[i]) +
                              QStringList{QStringLiteral("--from"), QString::number(inv.first),
                                          QStringLiteral("--to"), QString::number(inv.last),
                                          QStringLiteral("--json")});
        workers.push_back(std::move(p));
    }
    Progress progress;
    for (int i = 0; i < inv.lines.size(); ++i) {
        QProcess& p = *workers[i];
        progress.show(QStringLiteral("surveying %1 lines at once").arg(inv.lines.size()));
        const bool ended = p.waitForFinished(-1);
        const LineOptions& line = inv.lines[i];
        QFile outFile(dir.filePath(QStringLiteral("out%1").arg(i)));
        outFile.open(QIODevice::ReadOnly);
        const QJsonObject top = QJsonDocument::fromJson(outFile.readAll()).object();
        if (!ended || p.exitStatus() != QProcess::NormalExit || top.isEmpty()) {
            out.fail(StatusUsage, QStringLiteral("%1: the survey of this line failed").arg(line.port));
            continue;
        }
        for (const QJsonValue& d : top.value(QStringLiteral("detectors")).toArray())
            out.records << recordFromJson(d.toObject());
        for (const QJsonValue& reason : top.value(QStringLiteral("reasons")).toArray())
            out.reasons << reason.toString();
        out.status = qMax(out.status, top.value(QStringLiteral("status")).toInt());
    }
    return out;
}

} // namespace cli

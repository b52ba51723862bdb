/*
 * Builds the journal events of one service visit in memory, in time order. recordedAt fills the
 * fields the events share, and visitEvents adds two settings read before the start, a series of
 * readings, and a zero and a span calibration, each as a sent row and its outcome.
 */
#include "recordedvisit.h"

#include <algorithm>

#include <QUuid>

journal::Event recordedAt(journal::Kind kind, const QString& serial, const QDateTime& time)
{
    journal::Event e;
    e.kind = kind;
    e.time = time;
    e.login = QStringLiteral("engineer");
    e.host = QStringLiteral("laptop");
    e.context.port = QStringLiteral("/dev/ttyUSB0");
    e.context.address = 7;
    e.context.model = QStringLiteral("740");
    e.context.serial = serial;
    // Has to differ from event to event, since an outcome names its sent row by this uid.
    e.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return e;
}

QList<journal::Event> visitEvents(const QString& serial, const QDateTime& start)
{
    QList<journal::Event> events;
    journal::Event range = recordedAt(journal::Kind::ConfigRead, serial, start.addSecs(-5));
    range.field = QStringLiteral("Верхний предел диапазона");
    range.value = QStringLiteral("5,00");
    events << range;
    journal::Event threshold = recordedAt(journal::Kind::ConfigRead, serial, start.addSecs(-4));
    threshold.field = QStringLiteral("Порог 1");
    threshold.value = QStringLiteral("1,5");
    events << threshold;
    // 54 readings, from 0 to 106 s: the first 0.0 is index 15, at 30 s, the first 2.31 index 30,
    // at 60 s, and the first 2.0 index 42, at 84 s.
    QList<double> values = QList<double>(15, 0.04) + QList<double>(12, 0.0) + QList<double>{0.8, 1.9, 2.25}
                           + QList<double>(12, 2.31) + QList<double>(12, 2.0);
    for (int i = 0; i < values.size(); ++i) {
        journal::Event e = recordedAt(journal::Kind::LiveReading, serial, start.addSecs(2 * i));
        e.value = QString::number(values[i]);
        e.number = values[i];
        e.hasNumber = true;
        events << e;
    }
    // These seconds follow from the lengths above: zeroing is sent at 29 and done at 30, the span
    // sent at 83 and done at 84, just as the readings change. Change both together.
    for (const auto& [second, typed] : QList<QPair<int, QString>>{{29, QString()}, {83, QStringLiteral("2,00")}}) {
        journal::Event sent = recordedAt(journal::Kind::GasCalibration, serial, start.addSecs(second));
        sent.field = typed.isEmpty() ? QStringLiteral("ноль") : QStringLiteral("концентрация");
        sent.value = typed;
        sent.outcome = QString::fromUtf8(journal::sentText);
        journal::Event done = recordedAt(journal::Kind::GasCalibration, serial, start.addSecs(second + 1));
        done.field = sent.field;
        done.value = typed;
        done.outcome = QStringLiteral("Готово");
        done.sentUid = sent.uid;
        events << sent << done;
    }
    std::sort(events.begin(), events.end(),
              [](const journal::Event& a, const journal::Event& b) { return a.time < b.time; });
    return events;
}


// A program that records events as the tool does, for the journal tests:
// journalwriter COUNT SPILLBASE [PAUSEMS] records COUNT configuration reads
// into the journal BGK_JOURNAL names, PAUSEMS apart (5 unless given), and
// prints each event's uid once the recording call has returned, that is
// once the event is as good as on screen.
#include "recorder.h"
#include "sink.h"

#include <cstdio>

#include <QCoreApplication>
#include <QThread>

namespace {
class Echo : public journal::Sink
{
public:
    journal::Recorder* recorder = nullptr;
    void write(const journal::Event& e) override
    {
        recorder->write(e);
        std::printf("%s\n", qPrintable(e.uid));
        std::fflush(stdout);
    }
};
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    const int pause = argc == 4 ? QByteArray(argv[3]).toInt() : 5;
    journal::Location location;
    QString error;
    if (!journal::Location::fromEnvironment(&location, &error))
        return 2;
    journal::Recorder recorder(location, {QString::fromLocal8Bit(argv[2])}, 0);
    Echo echo;
    echo.recorder = &recorder;
    journal::installSink(&echo);
    recorder.start();
    const int count = QByteArray(argv[1]).toInt();
    for (int i = 0; i < count; ++i) {
        journal::configRead(QStringLiteral("Порог 1"), QString::number(i), true);
        if (pause > 0)
            QThread::msleep(pause);
    }
    journal::installSink(nullptr);
    return 0;
}

// The address search of the connection window: which range it scans, the
// lines of its log, and the worker that probes each address with a read of
// register 0 while the window stays responsive.
#pragma once

#include "func.h"

#include <cstdint>

#include <QChar>
#include <QString>
#include <QThread>

// The range typed into the two fields. An empty field, or a text that is no
// whole number (only possible by pasting), is refused like a range outside
// 1..247 or one that ends before it starts.
struct SearchRange
{
    bool valid = false;
    int first = 0;
    int last = 0;
};
SearchRange checkSearchRange(const QString& fromText, const QString& toText);

// Digits and Backspace go into a range field; everything else is dropped.
bool searchKeyPasses(QChar key);


// The lines of the log and the one message of the search.
QString searchTitleLine();
QString searchRangeLine(int first, int last);
QString probeLine(int address, bool found);
QString searchBlankLine();
QString searchDoneLine();
QString searchStoppedLine();
QString searchRangeMessage();

// The worker of one search. It owns the port from its start until it ends,
// and hands every change of the window to the user-interface thread through
// its signals, in the order it issues them, without waiting for them.
class TMyThread : public QThread
{
    Q_OBJECT

public:
    // The range texts and the port settings as they stood when the search
    // was started.
    TMyThread(const QString& fromText, const QString& toText, const PortSettings& settings,
              QObject* parent = nullptr);

signals:
    void logCleared();
    void lineAdded(const QString& line);
    void addressFound(const QString& addressText);
    void rangeRefused(const QString& message);
    void captionReset();

protected:
    void run() override;

private:
    const QString fromText_;
    const QString toText_;
    const PortSettings settings_;
    int iMBA1 = 0;
    int iMBA2 = 0;
    int iMBA = 0;
    std::uint8_t MBASearch = 0;
};

// The worker of the current or last search; none before the first.
extern TMyThread* MyThread;

// The one place where the command-line program hands over what it did to a
// detector to the service journal. Every command reports each action here
// and nowhere else.
#pragma once

#include "configuration.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <QString>

struct CliEvent
{
    enum class Action { Scan, Read, Write, SetInterface, Override };
    Action action = Action::Read;
    // The line and the detector.
    QString port;    // as given: "Com4" or a device path
    int speed = 0;   // bit/s
    int parityItem = -1; // 0 none, 1 odd, 2 even
    int address = 0; // 0 for a scan, which concerns the line
    Model model = Model::None;
    QString serial;  // "LV…", empty when unknown
    // Read and Write: the value, as printed. Override (a threshold above
    // the range written with --force): field, value, and before the range.
    ConfigField field = ConfigField::Range;
    QString before;   // Write: as read before
    QString value;    // Read: as read; Write: as asked
    QString readBack; // Write
    int word = -1;    // the register value written, -1 when none
    bool replied = true;   // Read
    bool confirmed = false; // Write, SetInterface
    // Scan
    int first = 0, last = 0;
    QList<int> found;
    // SetInterface
    int newAddress = 0, newSpeed = 0, newParityItem = -1;
    // Write and SetInterface: the uid handOverSent gave for the frame.
    QString sentUid;
};

void handOverEvent(const CliEvent& event);
// A Write or SetInterface just before its frame leaves (what is sent, no
// outcome yet); the uid for the event's sentUid when its outcome is handed over.
QString handOverSent(const CliEvent& event);

// "bgk verify-journal": the check of the journal's chain (journal/verify.h);
// its exit status, or nothing when the command line asks for another command.
std::optional<int> runJournalCommand(const QStringList& arguments);

// Opens and closes the journal of the program (BGK_JOURNAL, else the
// default place), as the windows do. Opening tries the journal at once:
// empty when it can be written, else why not and where the events are kept
// meanwhile, in one line; when the journal is required, why not and that
// nothing is sent.
QString openJournal(bool required);
void closeJournal();

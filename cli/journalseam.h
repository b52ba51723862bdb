// The one place where the command-line program hands over what it did to a
// detector, for the service journal. Every command reports each action here
// and nowhere else.
#pragma once

#include <QString>

struct CliEvent
{
    QString action;   // "scan", "read", "write", "set-interface"
    QString port;     // device as given
    int speed = 0;    // bit/s
    QString parity;   // none, odd, even
    int address = 0;  // 0 when the event concerns the line (a scan)
    QString model;    // "740", "760", empty when unknown
    QString serial;   // "LV…", empty when unknown
    QString field;    // what was read or written
    QString before;   // the value before a write, as read
    QString value;    // the value read, or asked for
    int word = -1;    // the register value sent, -1 when none
    QString readBack; // what a write read back
    QString outcome;  // "confirmed", "not confirmed", "refused", "no reply", "found …"
};

void handOverEvent(const CliEvent& event);

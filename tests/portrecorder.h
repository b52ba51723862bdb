// What the tests of the port layer over a pseudo-terminal share: the reply
// bytes as received, and recorders in the seams for the error boxes and the
// sleeps, which are still really made (the replies need them).
#pragma once

#include "func.h"
#include "seams.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

inline QByteArray bytes(const char* hex) { return QByteArray::fromHex(hex); }

// The first n bytes of the receive buffer, and whether all of it is zero.
inline QByteArray received(unsigned n)
{
    return QByteArray(reinterpret_cast<const char*>(bufR), int(n));
}
inline bool bufRIsZero() { return received(sizeof bufR).count('\0') == int(sizeof bufR); }

class PortRecorder
{
protected:
    QStringList errors;
    QList<int> sleeps;

    // The default seams again, then error boxes and sleeps recorded; no
    // search running.
    void recordSeams()
    {
        errors.clear();
        sleeps.clear();
        Fserch = false;
        seams::resetHooks();
        seams::hooks().errorBox = [this](const QString& text) { errors << text; };
        seams::hooks().sleep = [this](int ms) {
            sleeps << ms;
            seams::defaultSleep(ms);
        };
    }
};

// What the calibration window tests share: the simulator on the connection's
// line with the port open, and recorders in the seams for message boxes and
// sleeps.
#pragma once

#include "simprocess.h"

#include <functional>

#include <QString>
#include <QStringList>

class QWidget;

class CalibrationRig
{
public:
    // Installs the recorders: message boxes become events ("info:text",
    // "error:text", "conversion:text"), and so does every sleep ("sleep N").
    // The calibrations' own waits (8, 10, 12 and 350 ms) are recorded
    // without sleeping; the port's waits are really made, as the simulator
    // needs them to answer.
    void install();
    void uninstall();

    // Starts the simulator with `args`, points Com4 at it, enters `address`
    // in the connection window and opens the port with its settings.
    bool connect(SimProcess& sim, const QStringList& args, const QString& address = "1");

    // The control that Tab moves the focus to from `from`.
    static QWidget* nextTabStop(QWidget* from);

    // The events since the last clear, the port's 5 ms read passes left out
    // and runs of one sleep written as "sleep N x count".
    QStringList events() const;
    void clear();

    // Runs once, at the next processing of pending messages (that is, in
    // the middle of the next exchange).
    std::function<void()> duringMessages;
    // Called with each message box's event as it is shown, while the box
    // would be open.
    std::function<void(const QString&)> onMessage;
    // Called with each sleep's length before it is made.
    std::function<void(int ms)> onSleep;

private:
    QStringList events_;
};

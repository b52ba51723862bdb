// Why a serial port did not open, kept apart so that the user can be told
// what to do about it: plug the adapter in, join the group that owns the
// device, close the program that holds it, or name a terminal device.
#pragma once

#include <QString>
#include <QStringList>

enum class PortFailureKind {
    None,
    NoPort,       // no port item selected
    NoDevice,     // nothing at the path, or no hardware behind it
    NoPermission, // the user may not open the device
    Taken,        // another program holds it: exclusive mode or a lock
    NotTerminal,  // the path names something that is not a terminal
    Other,
};

struct PortFailure
{
    PortFailureKind kind = PortFailureKind::None;
    QString path;  // the device tried
    int error = 0; // errno of the refusal

    // NoPermission: who may open the device, and who the user is.
    QString user;
    QString owner;
    QString group;
    QString mode;                // "crw-rw----"
    bool groupMayOpen = false;   // the group may read and write, and is not root's
    bool listedInGroup = false;  // the user is a member of that group...
    bool groupInSession = false; // ...and this session already has it

    // Taken: the programs that have it open, "name (PID n)", where visible.
    QStringList holders;
    // NoDevice: the USB serial adapters present now.
    QStringList adapters;
};

// What a refusal with `error` (an errno value) on opening `path` means,
// with what the system tells about the device, its owners and its holders.
PortFailure diagnosePortFailure(const QString& path, int error);
// A device that opened but is not a terminal.
PortFailure notTerminalFailure(const QString& path);

// The USB serial adapters in `devDir` now (ttyUSB*, ttyACM*), full paths,
// in natural order.
QStringList serialAdapters(const QString& devDir = QStringLiteral("/dev"));
// The programs that have `path` open, as "name (PID n)"; only processes the
// caller may look into are seen.
QStringList programsHolding(const QString& path);

// The reason in words, for beneath "Не удалось открыть порт": the device
// tried and what stopped it.
QString portFailureText(const PortFailure& failure);

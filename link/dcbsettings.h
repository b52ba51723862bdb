// The Win32 side of the port's line settings, apart so that tests can check
// the record it builds.
#pragma once

#include <windows.h>

struct PortSettings;

// Applies the speed, parity and stop-bit selections to a device-control
// block: 8 data bits, binary mode, no flow control of any kind, no
// characters replaced or dropped. Items outside a list leave that setting
// as the port reported it. One and a half stop bits exist here.
void applyLineSettings(DCB& dcb, const PortSettings& settings);

// The time-outs under which every read returns at once with what has come
// and a write gives up after writeTimeoutMs: the link keeps its own
// schedule, the same on every system.
COMMTIMEOUTS immediateTimeouts(int writeTimeoutMs);

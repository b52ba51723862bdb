// The termios side of the POSIX port, apart so that tests can check the
// record it builds.
#pragma once

#include <termios.h>

struct PortSettings;

// Applies the speed, stop-bit and data-bit selections to a line-settings
// record, and makes it raw without flow control. Parity is left to
// applyParity: some ports (pseudo-terminals) refuse it, and a refusal must
// not cost the rest. Items outside a list leave that setting as it was;
// one and a half stop bits cannot be expressed in termios and are left too.
void applyLineSettings(termios& tio, const PortSettings& settings);
void applyParity(termios& tio, int parityItem);

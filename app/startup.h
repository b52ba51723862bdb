// Start-up of the program: the windows, created once and kept for the run.
#pragma once

#include <functional>

#include <QIcon>

// Creates the eight windows, the connection window first, and sets Form1
// to Form10. They are then only shown, hidden, enabled and disabled.
void createWindows();
// The same at the program's start: the connection window is created and
// shown first, the seven hidden windows once it has been painted, so that
// the user sees it sooner. Any input event that comes earlier has them
// created before it is handled: nothing the user does finds a window
// missing. `beforeHidden` runs then too, just before they are created (the
// program opens its service journal there).
void createWindowsShowingTheFirst(std::function<void()> beforeHidden = {});
// Destroys them in the reverse order, at the end of the run.
void destroyWindows();

// The tool's icon: the housing of a stationary detector with its sensor.
QIcon toolIcon();

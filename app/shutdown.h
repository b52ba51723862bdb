// The end of the program. Whatever ends it — the connection window closed,
// the session ending, SIGTERM, SIGINT or SIGHUP — it ends in order: once no
// exchange holds the line, the open windows are closed from the top down,
// each through its own close handler, so that a model 740 in current-output
// calibration is taken out of it (value window: register 2 := 0; chooser:
// register 1 := 0) before the panel closes the port.
#pragma once

// Routes the system's requests to end (SIGTERM, SIGINT and SIGHUP; on
// Windows the session ending) and the platform's request to quit to
// endProgramInOrder. Call once, with the application object and the windows
// created.
void installTerminationHandlers();

// Ends the program in order: open message boxes are closed, a running
// address search is stopped, and once the line is free the windows are
// closed top-down and the event loop ends. A second request while the first
// is under way does nothing more.
void endProgramInOrder();

// Closes every open window but the connection window, the topmost first,
// through its close handler. The line must be free.
void closeWindowsInOrder();

// Runs the user-interface loop until the program ends, then closes what is
// still open in order, closes the port and destroys the windows. Returns
// the loop's result.
int runUntilEnd();

// Requests from outside to stop bgk: SIGINT (Ctrl+C), SIGTERM and SIGHUP on
// POSIX systems, the console's control events on Windows. The commands look
// at them between detectors, so that a detector's sequence is never cut in
// two: the first request ends the run before the next detector, the second
// at the next exchange. One implementation file per system.
#pragma once

class QProcess;

namespace interrupts {

// Takes the requests instead of the system's default of ending the program
// at once, and makes a write to a closed pipe an error of the write rather
// than the program's end. Call once, first thing.
void install();

// How many requests came so far.
int count();
// The exit status the first request asks for (128 + the signal: 130
// SIGINT, 143 SIGTERM, 129 SIGHUP); 0 while none came.
int status();
// The name of the first request for messages ("SIGINT"), as Text::tr takes
// it; empty while none came.
const char* name();

// Whether the reader of the standard output has gone (a pipe closed by
// `| head -1`): the run ends as at a request, without waiting for its next
// row to find out.
bool outputGone();

// A worker of a survey: started in a process group of its own (a Ctrl+C at
// the terminal reaches it once, through its parent), and ended by the system
// when its parent ends, however that ends. Call before starting it.
void prepareWorker(QProcess& worker);
// Passes one request on to a worker (SIGTERM; on Windows an event the
// worker waits on, which needs no shared console).
void forward(QProcess& worker);

} // namespace interrupts

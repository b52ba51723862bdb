#include "journalseam.h"

// No journal is linked into the command-line program yet: the events end
// here. This is where they are to be recorded when there is one.
void handOverEvent(const CliEvent& event) { Q_UNUSED(event); }

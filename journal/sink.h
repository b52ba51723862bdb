// Where recorded events go. journal::record() completes an event and hands
// it to the installed sink; with none installed it is dropped.
#pragma once

#include "journal.h"

namespace journal {

class Sink
{
public:
    virtual ~Sink() = default;
    // Called with a complete event, on any thread, one call at a time.
    virtual void write(const Event& event) = 0;
};

// Installs the sink (not owned); nullptr removes it.
void installSink(Sink* sink);

} // namespace journal

/*
 * Reads the requested addresses of one line in turn, building a record from the identity and then
 * the readings; an unidentified detector is skipped, and a stop request ends the loop.
 */
#include "shared.h"
#include "text.h"

namespace cli {

Outcome runRead(const Invocation& inv, const LineOptions& line)
{
    return onLine(line, QStringLiteral("detectors"), [&](Outcome& out) {
        for (const int address : inv.addresses) {
            if (stopRequested(out, Text::tr("%1 not read").arg(deviceName(line, address))))
                break;
            Identity id;
            if (!identified(line, address, id, out))
                continue;
            Record r = identityRecord(line, address, id);
            readInto(r, line, address, id, out);
            out.add(r);
        }
    });
}

} // namespace cli

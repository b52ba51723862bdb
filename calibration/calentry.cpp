#include "calentry.h"

#include "convert.h"
#include "seams.h"

EntryVerdict checkEntry(const QString& text, double lower, double upper)
{
    if (text.isEmpty())
        return EntryVerdict::Empty;
    const double value = StrToFloat(text);
    if (value > upper)
        return EntryVerdict::AboveUpper;
    if (value < lower)
        return EntryVerdict::BelowLower;
    return EntryVerdict::Accepted;
}

void blockingWait(int count, int ms)
{
    for (int i = 0; i < count; ++i)
        seams::sleep(ms);
}

// The check of a journal's chain as the programs run it (BGK740L
// --journal-verify, bgk verify-journal): the journal BGK_JOURNAL names, or
// the default one, read only.
//   status 0   the chain is whole: "<journal>: N events, chain intact, last
//              event <id> <SHA-256 in capitals>" on the standard output, as
//              the PDF report prints it
//   status 1   it breaks: the first row that breaks it named on stderr
//   status 2   the journal cannot be read
#pragma once

#include <QString>

namespace journal {

int verifyCommand(const QString& program);

} // namespace journal

// What the records say to a person when they refuse something, in the run's
// language where the program loads a translation (bgk); the windows load
// none and show it as written. The protocol's own words stay Russian.
#pragma once

#include <QCoreApplication>

namespace records {

struct RecordsText
{
    Q_DECLARE_TR_FUNCTIONS(Records)
};

} // namespace records

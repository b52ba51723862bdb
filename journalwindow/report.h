// The service report of one detector, as a PDF: its identity, the history
// of what was read, written and calibrated, and its last gas calibration
// with the live concentration drawn over time and the zero and span
// commands marked.
#pragma once

#include "store.h"

bool writeReport(journal::Store& store, const QString& serial, const QString& file, QString* error);

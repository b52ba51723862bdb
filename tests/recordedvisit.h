// A visit as the panel and the gas-calibration window record it, for the
// tests of the records: the range read, zero gas shown as 0.04 and zeroed,
// then 2.0 %vol shown as 2.31 and spanned to 2.0; a reading every 2 s.
#pragma once

#include "journal.h"

#include <QList>

journal::Event recordedAt(journal::Kind kind, const QString& serial, const QDateTime& time);
QList<journal::Event> visitEvents(const QString& serial, const QDateTime& start);

// A stored protocol as one A4 page in Russian: what the customer is handed
// after a visit. Drawn from the journal row alone, so that drawing it again
// gives the same page; the row's id and chain value are printed for
// --journal-verify.
#pragma once

#include "books.h"
#include "store.h"

// Written whole or not at all (a temporary file, then renamed), never over
// the journal.
bool writeProtocolPdf(journal::Store& store, const QString& number, const QString& file, QString* error);
bool writeProtocolPdf(const records::StoredProtocol& stored, const journal::Location& location, const QString& file,
                      QString* error);
// The fleet's list as it is shown, on as many A4 pages as it takes.
bool writeFleetPdf(const QList<records::FleetRow>& rows, const QDate& today, const journal::Location& location,
                   const QString& file, QString* error);

// BGK740L --protocol-pdf NUMBER FILE: the PDF of a stored protocol, without
// a window; the exit code (0 written, 1 not, 2 a usage error).
bool asksForProtocolPdf(int argc, char** argv);
int runProtocolPdf(const QStringList& arguments);

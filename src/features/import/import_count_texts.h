#pragma once

#include <QString>

// The import screens' texts that carry a count, each through the shared plural helper so that a
// single row or credit reads in the singular.
namespace kelvanto::import_texts {

// A count as every import text writes it: "100,020".
QString number(qint64 n);

// The mapping step: "2 rows", "Look up 2 companies", the credit estimate's sentence.
QString rowCount(qint64 rows);
QString lookUpButton(qint64 rows);
QString creditEstimate(qint64 credits);

// How many rows a search finds: "No rows match", "1 row matches", "1,204 rows match".
QString matchCountText(qint64 rows);

// The progress card's title while a sheet's rows are prepared and stored, before its run starts:
// "Starting the import of 2 companies…", or "Adding 2 companies to the import…".
QString startingTitle(qint64 rows, bool adding);

// The mapping step, under the cap when there is an import to add to: rows added to it keep its
// own cap (0: none), so the note says which cap a run of this sheet spends against.
QString capKept(qint64 cap, qint64 used);

// The progress card's "· 2 credits used".
QString creditsUsed(qint64 credits);

// Restoring an export: the question before, the note after.
QString restoreQuestion(qint64 companies, const QString& fileName);
QString restored(qint64 companies);

// What the follow-up actions report when they found something (n > 0).
QString rematched(qint64 rows);
QString retried(qint64 rows);
QString domainsFound(qint64 domains);
QString uploaded(qint64 rows);

}  // namespace kelvanto::import_texts

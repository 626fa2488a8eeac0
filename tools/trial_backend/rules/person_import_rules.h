#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelvanto::trial {

class TrialStore;

// The person-import stand-in: the staging list of the seed kept in memory, with uploads merged by
// e-mail, an auto-map job that advances over several status reads, batch roll-ups, register
// searches, accepting and undoing domains, processing, quick imports, status changes, deletion and
// suppression, all answering from that one list.
// Processing a person (in a batch or by a quick import) holds them as a contact of the matched
// company, watches the company and puts them on the chosen list.
void installPersonImportRules(TrialStore& store);

// The address's row of the global contact list as a person's page shows it ({"personImportId",
// "fullName", "organisation", "position", "status", "sourceFileName", "uploadedAt", …}), if any.
std::optional<QJsonObject> stagedPerson(const QString& email);

// Puts the address on the global contact list's suppression list (`reason`: "bounced",
// "unsubscribed"…), adding a row for an address the list does not hold yet, so it is not e-mailed
// again. Already suppressed rows are left as they are.
void suppressAddress(const QString& email, const QString& reason);

}  // namespace kelvanto::trial

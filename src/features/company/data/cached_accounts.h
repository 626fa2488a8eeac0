#pragma once

#include "features/company/data/company_models.h"
#include "platform/box_store/box_store.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace kelvanto::cached_accounts {

// Adds `stored`, an entry of the box "parsed_accounts" (figures read out of one filed PDF), to the
// readings of its company when that is one of `numbers`. Walked in key order, the reading whose
// document id sorts first keeps its figures for a year; later ones only fill its blanks.
void addReading(QHash<QString, AccountsSummary>& readings, const QVariant& stored,
                const QSet<QString>& numbers);

// The register's accounts cached in `companyEntry` (an entry of the box "companies") joined with
// the company's readings; none when neither has any.
std::optional<AccountsSummary> joined(const QVariant& companyEntry,
                                      const std::optional<AccountsSummary>& readings);

// joined() for each of `numbers`, from the two boxes as held (Box::held()): uses nothing but its
// arguments, so it may run on any thread. Companies with no figures are left out.
QHash<QString, AccountsSummary> joinedFromHeld(const QSet<QString>& numbers,
                                               const std::vector<Box::Held>& companies,
                                               const std::vector<Box::Held>& parsedReadings);

}  // namespace kelvanto::cached_accounts

#pragma once

#include <QJsonObject>
#include <QString>

namespace kelvanto::trial {

class TrialStore;

// The shared watch list as the backend keeps it: one snake_case record per company, the form
// GET "/watchlist" answers with, written through the program's camelCase bodies (one company,
// many at once) and the validated tick, which records who set it and when.
void installWatchlistRules(TrialStore& store);

// Puts a company on the watch list (or changes its record) from a camelCase write body; fields
// the body leaves out keep their values, and a new record takes its name and SIC codes from the
// register when it has them. Other rules that watch a company use it too.
QJsonObject watchCompany(TrialStore& store, const QString& companyNumber, const QJsonObject& body);

// The register's profile of a company (seeded, or of the generated register), or empty.
QJsonObject registerProfile(const TrialStore& store, const QString& companyNumber);

}  // namespace kelvanto::trial

#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kelvanto::trial {

class TrialStore;

// A company's history on its page: follow-ups ticked done or open again are kept, and the counts
// above the history follow the entries.
void installCompanyActivitiesRules(TrialStore& store);

// Everything recorded against the company, newest first: its own history and every entry of its
// deals, in the history's shape. The company page lists it and the deal page's History counts it.
QList<QJsonObject> companyHistory(const TrialStore& store, const QString& companyNumber);

}  // namespace kelvanto::trial

#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto::trial {

class TrialStore;

// The leads board's writes: moves, new leads, matches, stage changes and the mailshot tidy-up,
// applied to the seeded board so the next load shows them; a stage that holds leads is not deleted.
void installLeadsRules(TrialStore& store);

// The leads whose contact is one of these addresses, every status, as a person's page lists them:
// {"leadId", "title", "status", "stageName", "companyNumber", "companyName", "attention",
// "createdAt", "updatedAt"}.
QList<QJsonObject> leadsOfAddresses(const QStringList& emails);

// A lead an import made: it joins the board's first shown stage, open, with a new id (answered;
// nothing when no leads rules are installed). `lead` gives its title, company, contact and the rest.
std::optional<qint64> addImportedLead(QJsonObject lead);

// A deal sent back from the pipeline: an open lead in the board's first shown stage takes its
// place, with its title, company, owner, the primary contact of its `detail` reply and what was
// logged on its `timeline`, and a note of `reason` (may be empty). Answers the new lead's id, or
// nothing when no leads rules are installed. Its scheduled activities are the caller's to hand on:
// a lead's timeline lists the agenda's activities on it ("leadId") with their due times and states.
std::optional<qint64> takeBackDeal(const QJsonObject& deal, const QJsonObject& detail,
                                   const QList<QJsonObject>& timeline, const QString& reason);

}  // namespace kelvanto::trial

#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kelvanto::trial {

class TrialStore;

// The engagement store: the top-contacts ranking (all campaigns or one), one contact's engagement
// by address, event recording that counts what is new and what it already holds, and the score
// recomputation.
void installEngagementRules(TrialStore& store);

// One address's engagement figures as every screen shows them (Top Contacts, the engagement chip,
// the contact page, segment members): "openCount", "clickCount", "leadScore", "engagementScore",
// "bounced", "unsubscribed", "lastEngagedAt" where held; empty when nothing is held.
// The lead score is worked out here, one way for every screen: see scoredFigures.
QJsonObject engagementOf(const TrialStore& store, const QString& email);

// Rows that name a person by "email" (a campaign's recipients or ranking), each "leadScore" they
// carry made the one engagementOf gives.
QJsonArray withHeldScores(const TrialStore& store, const QJsonArray& rows);

}  // namespace kelvanto::trial

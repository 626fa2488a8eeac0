#pragma once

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
QJsonObject engagementOf(const TrialStore& store, const QString& email);

}  // namespace kelvanto::trial

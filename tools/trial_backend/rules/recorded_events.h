#pragma once

#include "rules/people_events.h"

#include <QJsonObject>
#include <QList>

namespace kelvanto::trial {

class TrialStore;

// Takes newly recorded e-mail events (in the program's upload form: "email", "event", "campaign",
// "eventAt", "url", "isUnique", "userAgent", "reason"…) into the one store of people's events, so
// every figure worked out from it counts them (see people_events.h), and adds them to what SendGrid
// relays of their campaign: the events are SendGrid's own, so its counts of the send (requests,
// delivered, raw opens…) count them too.
void foldRecordedEvents(TrialStore& store, const QList<QJsonObject>& events);

}  // namespace kelvanto::trial

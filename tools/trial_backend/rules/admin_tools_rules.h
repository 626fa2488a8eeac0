#pragma once

#include <QString>

#include <optional>

namespace kelvanto::trial {

class TrialStore;

// The administration tools on the trial backend: the enquiry mailbox's switch, check and inbox
// actions, the deal workflow rules, the activity outcomes and the unsubscribe groups' sync and
// report, each kept in memory. The lead qualification bar has rules of its own.
void installAdminToolsRules(TrialStore& store);

// The name of an activity outcome as the outcomes screen holds it now, if there is one.
std::optional<QString> activityOutcomeName(qint64 outcomeId);

}  // namespace kelvanto::trial

#pragma once

namespace kelvanto::trial {

class TrialStore;

// The administration tools on the trial backend: the enquiry mailbox's switch, check and inbox
// actions, the lead qualification rule with its preview and apply, the deal workflow rules, the
// activity outcomes and the unsubscribe groups' sync and report, each kept in memory.
void installAdminToolsRules(TrialStore& store);

}  // namespace kelvanto::trial

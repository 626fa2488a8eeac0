#pragma once

namespace kelvanto::trial {

class TrialStore;

// The engagement store: the top-contacts ranking (all campaigns or one), one contact's engagement
// by address, event recording that counts what is new and what it already holds, and the score
// recomputation.
void installEngagementRules(TrialStore& store);

}  // namespace kelvanto::trial

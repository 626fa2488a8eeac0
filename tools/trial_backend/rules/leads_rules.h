#pragma once

namespace kelvanto::trial {

class TrialStore;

// The leads board's writes: moves, new leads, matches, stage changes and the mailshot tidy-up,
// applied to the seeded board so the next load shows them; a stage that holds leads is not deleted.
void installLeadsRules(TrialStore& store);

}  // namespace kelvanto::trial

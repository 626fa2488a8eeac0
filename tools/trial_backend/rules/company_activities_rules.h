#pragma once

namespace kelvanto::trial {

class TrialStore;

// A company's history on its page: follow-ups ticked done or open again are kept, and the counts
// above the history follow the entries.
void installCompanyActivitiesRules(TrialStore& store);

}  // namespace kelvanto::trial

#pragma once

namespace kelvanto::trial {

class TrialStore;

// The unverified company's watch-list entry and company merges.
void installCompanyMergeRules(TrialStore& store);

}  // namespace kelvanto::trial

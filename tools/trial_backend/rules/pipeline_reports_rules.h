#pragma once

namespace kelvanto::trial {

class TrialStore;

// The pipeline report, worked out from the deals and stages the board holds when it is asked for
// (for everyone, or for one owner), so Reports and the board always agree.
void installPipelineReportsRules(TrialStore& store);

}  // namespace kelvanto::trial

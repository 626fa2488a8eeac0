#pragma once

namespace kelvanto::trial {

class TrialStore;

// Deal and lead imports, their saved mappings, the two review queues (held deal rows and lead
// contacts with the e-mail finder) and the pipeline report. A deals import whose company matches a
// known company becomes a deal on the board; the rest are held.
void installPipelineImportRules(TrialStore& store);

}  // namespace kelvanto::trial

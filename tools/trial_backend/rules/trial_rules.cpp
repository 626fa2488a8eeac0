#include "rules/trial_rules.h"

#include "rules/pipeline_rules.h"
#include "trial_store.h"

namespace kelvanto::trial {

void installTrialRules(TrialStore& store) {
    // One line per feature, e.g. installLeadsRules(store);
    installPipelineRules(store);
}

}  // namespace kelvanto::trial

#include "rules/trial_rules.h"

#include "rules/leads_rules.h"
#include "trial_store.h"

namespace kelvanto::trial {

void installTrialRules(TrialStore& store) {
    // One line per feature.
    installLeadsRules(store);
}

}  // namespace kelvanto::trial

#pragma once

#include "rules/people_events.h"

namespace kelvanto::trial {

class TrialStore;

// The engagement store's routes: the top-contacts ranking (all campaigns or one), one contact's
// engagement by address (under a company when asked), event recording that counts what is new and
// what it already holds, and the score recomputation. Every figure is worked out from the people's
// own events (people_events.h), one way for every screen.
void installEngagementRules(TrialStore& store);

}  // namespace kelvanto::trial

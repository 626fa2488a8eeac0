#pragma once

namespace kelvanto::trial {

class TrialStore;

// Contact lists on the trial backend: a contact's shared flags and list memberships are written
// into the seeded company contacts (and the lists' counts, and the company page's lists by
// address), so later reads show them.
void installContactListsRules(TrialStore& store);

}  // namespace kelvanto::trial

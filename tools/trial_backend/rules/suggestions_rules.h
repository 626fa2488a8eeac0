#pragma once

namespace kelvanto::trial {

class TrialStore;

// The suggestions board and the team settings: a raised suggestion, a decision on one and a saved
// setting are stamped with the signed-in user and the time, and a decision keeps its note.
void installSuggestionsRules(TrialStore& store);

}  // namespace kelvanto::trial

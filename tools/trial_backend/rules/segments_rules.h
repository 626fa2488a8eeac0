#pragma once

namespace kelvanto::trial {

class TrialStore;

// Segments of the contact lists: the saved segments of a list with their counts worked out over
// the list's members now, a segment's members, the live count of unsaved rules, and creating,
// changing and deleting segments.
void installSegmentsRules(TrialStore& store);

}  // namespace kelvanto::trial

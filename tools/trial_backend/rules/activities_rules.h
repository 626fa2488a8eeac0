#pragma once

namespace kelvanto::trial {

class TrialStore;

// The activities agenda of the trial stack: the seeded activities placed relative to the day the
// backend starts, their overdue count, completions with an outcome and activities scheduled with
// a person, all kept in memory until the backend stops.
void installActivitiesRules(TrialStore& store);

}  // namespace kelvanto::trial

#pragma once

namespace kelvanto::trial {

class TrialStore;

// Every feature's own write rules (see TrialStore::addRule), added after the seed is read so a rule
// can take its feature's starting data from it. Each feature keeps its rules in a file of this
// folder and one line in installTrialRules.
void installTrialRules(TrialStore& store);

}  // namespace kelvanto::trial

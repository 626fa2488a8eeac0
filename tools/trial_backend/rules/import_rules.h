#pragma once

namespace kelvanto::trial {

class TrialStore;

// The company import's "/imports" store, starting from the seed's "/trial/import" (a finished
// import: its job and rows) and kept in memory as the tests' register keeps it. Installed before
// the register's rules, whose own, empty import store it stands in for.
void installImportRules(TrialStore& store);

}  // namespace kelvanto::trial

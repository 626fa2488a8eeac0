#pragma once

namespace kelvanto::trial {

class TrialStore;

// The administrators' tools: the accounts and administrators ("/admin"), acting on the
// Authentication emulator when FIREBASE_AUTH_EMULATOR_HOST names one and on the seed's accounts
// otherwise; the duplicate companies' suggestions, held-company search and their merges.
void installAdminRules(TrialStore& store);

}  // namespace kelvanto::trial

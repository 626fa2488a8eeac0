#pragma once

namespace kelvanto::trial {

class TrialStore;

// The company register of the seed's "/trial/register": searches, profiles, officers, domains and
// contacts of its companies, and the current import kept in memory. A search also lists the
// seed's own search entries, first, as before; numbers and names the register does not hold are
// left to the seed.
void installRegisterRules(TrialStore& store);

}  // namespace kelvanto::trial

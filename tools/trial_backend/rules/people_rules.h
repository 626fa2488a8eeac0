#pragma once

namespace kelvanto::trial {

class TrialStore;

// People: GET /contacts/person answers the dossier of any of a person's addresses from the seed,
// and POST /contacts/person/{id}/emails records another address, refusing one already held.
void installPeopleRules(TrialStore& store);

}  // namespace kelvanto::trial

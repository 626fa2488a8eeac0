#pragma once

namespace kelvanto::trial {

class TrialStore;

// People: GET /contacts/person answers the dossier of any of a person's addresses, gathered from
// what the other screens hold (their companies and flags, lists, leads, deals, engagement and
// Global Contact List row) with the seed's own history of them; POST /contacts/person/{id}/emails
// records another address, refusing one already held, and holds it as a contact.
void installPeopleRules(TrialStore& store);

}  // namespace kelvanto::trial

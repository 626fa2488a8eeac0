#pragma once

namespace kelvanto::trial {

class TrialStore;

// The backend's copy of the company groups, as the group service repeats each change to it:
// PUT "/groups/<id>" keeps a group's details (its members stay), PUT "/groups/<id>/members" its
// whole member list (and the details sent with it), POST and DELETE "/groups/<id>/members/<n>"
// add and remove one company, DELETE "/groups/<id>" drops the group. GET "/groups",
// "/groups/<id>" and "/groups/<id>/members" read it back. A member change for a group the
// backend does not know answers 404, so the client sends the group again in full; deleting a
// group that is already gone succeeds, so it is not sent again for ever.
void installGroupsRules(TrialStore& store);

}  // namespace kelvanto::trial

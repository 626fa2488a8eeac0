#pragma once

namespace kelvanto::trial {

class TrialStore;

// The SendGrid relay (campaign matrix, single sends and their figures, all e-mail's totals, the
// account and the status check) and the campaign engagement replies (verified counts, links,
// timeline and recipients by type), keyed by the "campaign" query value. SendGrid's own figures
// are as it relays them; every verified one is worked out from the people's events
// (people_events.h).
void installSendgridRules(TrialStore& store);

}  // namespace kelvanto::trial

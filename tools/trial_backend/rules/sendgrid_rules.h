#pragma once

namespace kelvanto::trial {

class TrialStore;

// The SendGrid relay (campaign matrix, single sends and their figures, all e-mail's totals, the
// account and the status check) and the campaign engagement replies (verified counts, links,
// timeline, recipients by type and the per-campaign ranking), keyed by the "campaign" query value.
// Installed before the engagement rules, whose top-contacts ranking it extends.
void installSendgridRules(TrialStore& store);

}  // namespace kelvanto::trial

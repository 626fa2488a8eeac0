#pragma once

namespace kelvanto::trial {

class TrialStore;

// The person-import stand-in: the staging list of the seed kept in memory, with uploads merged by
// e-mail, an auto-map job that advances over several status reads, batch roll-ups, register
// searches, accepting and undoing domains, processing, quick imports, status changes, deletion and
// suppression, all answering from that one list.
void installPersonImportRules(TrialStore& store);

}  // namespace kelvanto::trial

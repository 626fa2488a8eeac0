#pragma once

#include <QString>

#include <optional>

namespace kelvanto::trial {

class TrialStore;

// Deal and lead imports, their saved mappings, the two review queues (held deal rows and lead
// contacts with the e-mail finder) and the pipeline report. A deals import whose company matches a
// known company becomes a deal on the board; the rest are held. What a row could not use as the
// file gave it (an owner not on the team, a stage the board lacks, a date that is none) is said in
// the import's "notUsed".
void installPipelineImportRules(TrialStore& store);

// The address Lead Contacts holds for a person named at an organisation, when one was found or given.
std::optional<QString> leadContactEmail(const QString& person, const QString& organisation);

}  // namespace kelvanto::trial

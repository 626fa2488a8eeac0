#pragma once

namespace kelvanto::trial {

class TrialStore;

// The lead qualification bar: the stored rule, a preview of any rule and its apply, all worked
// out from the trial's own contacts and their engagement and from the leads board, so the
// preview's figures are what the apply then does:
// - a contact meets the bar on its human opens and clicks, the campaigns those came from and its
//   lead score (any or all of the thresholds above 0; with none, any open or click will do);
// - an open mailshot lead whose contact falls below the bar is archived when someone worked it (an
//   owner, a note or call logged, or moved on from the first stage), else removed, its engagement
//   kept on To Process;
// - a contact that meets the bar and has no lead gets one in the board's first stage.
// A lead in any other state (promoted, snoozed, archived, merged) is left alone.
void installLeadQualificationRules(TrialStore& store);

}  // namespace kelvanto::trial

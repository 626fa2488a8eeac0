#pragma once

namespace kelvanto::trial {

class TrialStore;

// The register's filing documents: GET "/documents/<id>/pdf" answers the PDF kept in the seed's
// documents/ folder (an accounts filing's own, or a specimen of the filing's kind), and
// GET "/documents/<id>/accounts" the figures read from an accounts document, which are the ones
// it shows and the company's accounts summary holds for that period.
void installDocumentsRules(TrialStore& store);

}  // namespace kelvanto::trial

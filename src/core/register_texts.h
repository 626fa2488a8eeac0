#pragma once

#include <QString>

namespace kelvanto {

// The company register answers with codes ("ltd", "accounts-with-accounts-type-full"); these give
// the words a reader expects. A code not in the tables is spelled out ("some-new-code" → "Some new
// code"); text that is no code (capitals, blanks, punctuation) is returned as it is.

// A filing's description: "accounts-with-accounts-type-full" → "Full accounts".
QString filingDescriptionLabel(const QString& description);

// A company type: "ltd" → "Private limited company".
QString companyTypeLabel(const QString& type);

// A company name as a title a person would type: a name written all in capitals, as the register
// keeps them, in title case with its usual short forms ("HARBOUR & SONS (UK) LTD" → "Harbour & Sons
// (UK) Ltd"); a name with any small letter is left as it is.
QString readableCompanyName(const QString& name);

// An officer's role, as the company page lists officers: "managing-director" → "Managing Director",
// "llp-designated-member" → "LLP Designated Member"; text that is no code is returned as it is.
QString officerRoleLabel(const QString& role);

// Any register code spelled out: "private-unlimited" → "Private unlimited"; other text unchanged.
QString spelledOutCode(const QString& code);

}  // namespace kelvanto

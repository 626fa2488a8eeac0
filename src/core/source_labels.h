#pragma once

#include <QString>

namespace kelvanto {

// Where a lead or a deal came from, in a reader's words. The backend keeps short keys ("inbound-email",
// "watch list", "manual"); a known key has its label ("manual" → "Added manually"), any other key in
// lower-case words joined by dashes, underscores or blanks is spelled out ("trade-show" → "Trade
// show"), and text a person typed (capitals, punctuation) is shown as written. Surrounding blanks are
// dropped; a blank source gives the empty text.
QString sourceLabel(const QString& source);

}  // namespace kelvanto

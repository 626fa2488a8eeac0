/*
 * Words two confirmation questions and returns them as requests; nothing is shown, looked up or
 * removed here, so asking the question and acting on the answer stay with the caller.
 */
#include "features/company/widgets/contact_confirmations.h"

namespace kelvanto {

// `held` is only quoted in the text, as the number of addresses that may shrink, and does not
// alter the wording.
velmora::ConfirmRequest recheckEmailsRequest(const QString& companyName, int held) {
    velmora::ConfirmRequest request(
        QStringLiteral("Re-check for new emails?"),
        QStringLiteral("This searches Hunter again for ") + companyName +
            QStringLiteral(
                " and uses about one Hunter credit.\n\nThe fresh result becomes the Hunter-found list, "
                "so an address Hunter no longer returns will drop out of the ") +
            QString::number(held) +
            QStringLiteral(
                " held now. Emails you added by hand are always kept.\n\nIf the search finds nothing, "
                "your current contacts are left untouched."));
    request.confirmLabel = QStringLiteral("Re-check");
    return request;
}

velmora::ConfirmRequest removeEmailRequest(const QString& email) {
    velmora::ConfirmRequest request(
        QStringLiteral("Remove email?"),
        QStringLiteral("Remove ") + email + QStringLiteral(" from this company’s contacts?"));
    request.confirmLabel = QStringLiteral("Remove");
    // Set for the removal alone; the re-check request leaves this field as it was constructed.
    request.destructive = true;
    return request;
}

}  // namespace kelvanto

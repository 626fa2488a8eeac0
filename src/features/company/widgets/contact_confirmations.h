#pragma once

#include "velmora_design/dialogs.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kelvanto {

// The two yes-or-no questions of the contacts card, on the kit's confirmation dialog (so the
// kit's next-answer hook answers them in tests).

// "Re-check for new emails?": what a fresh lookup costs and what happens to the `held`
// addresses; "Re-check" confirms.
velmora::ConfirmRequest recheckEmailsRequest(const QString& companyName, int held);
// "Remove email?" for one address; "Remove" confirms.
velmora::ConfirmRequest removeEmailRequest(const QString& email);

}  // namespace kelvanto

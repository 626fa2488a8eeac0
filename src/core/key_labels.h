#pragma once

#include <QString>

namespace kelvanto {

// The backend and the mail service keep short keys ("click", "group_unsubscribe", "triggered");
// these give the words a reader expects. A key not in a table is spelled out ("some_new_key" →
// "Some new key"); text that is no key (capitals, blanks, punctuation) is returned as it is.

// What happened to a sent email: "open" → "Opened", "click" → "Clicked", "delivered" → "Delivered".
QString emailEventLabel(const QString& key);

// Where a mail campaign stands: "triggered" → "Triggered", "draft" → "Draft", "in_progress" →
// "In progress".
QString campaignStatusLabel(const QString& key);

}  // namespace kelvanto

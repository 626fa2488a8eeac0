#pragma once

#include <QString>
#include <QStringView>

namespace kelvanto {

// Every text that carries a count says it through these, so that no screen shows "1 companies"
// or "message(s)". English needs only the one-or-many choice; the count is written as
// formatCount writes it ("1,204").

// The word for a count: `one` for exactly 1, else `many` (0 takes the plural: "0 companies").
QString pluralWord(qint64 n, QStringView one, QStringView many);

// The count and its word: "1 company", "0 companies", "1,204 companies".
QString countOf(qint64 n, QStringView one, QStringView many);

}  // namespace kelvanto

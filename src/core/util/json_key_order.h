#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto::json {

// The keys of the object held under `member` of the top-level object of the JSON text, in the
// order the text gives them (QJsonObject sorts its keys); a key given twice counts at its first
// place. None when the text is not a JSON object or `member` holds no object; when `member`
// occurs twice, its last object counts. Meant for text already known to be valid JSON.
std::optional<QStringList> memberKeysInOrder(const QByteArray& text, const QString& member);

}  // namespace kelvanto::json

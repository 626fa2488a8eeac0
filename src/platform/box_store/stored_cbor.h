#pragma once

#include <QCborStreamReader>
#include <QString>

#include <optional>

namespace kelvanto {

// The text at the reader, read in whatever chunks it was stored in; nothing for damaged bytes.
// For records read straight from a box's stored CBOR.
inline std::optional<QString> readStoredCborText(QCborStreamReader& r) {
    QString text;
    auto chunk = r.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        text += chunk.data;
        chunk = r.readString();
    }
    if (chunk.status != QCborStreamReader::EndOfString) return std::nullopt;
    return text;
}

}  // namespace kelvanto

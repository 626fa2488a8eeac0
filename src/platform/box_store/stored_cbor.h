#pragma once

#include <QCborStreamReader>
#include <QString>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <optional>

namespace kelvanto {

using StoredCborBytes = QVarLengthArray<char, 256>;

// The bytes of the text or byte string at the reader, in whatever chunks it was stored in, into
// `bytes`; false for damaged bytes. No check that a text is UTF-8.
inline bool readStoredCborUtf8(QCborStreamReader& r, StoredCborBytes& bytes) {
    bytes.clear();
    for (;;) {
        const qsizetype chunk = r.currentStringChunkSize();
        if (chunk < 0) return false;
        const qsizetype had = bytes.size();
        bytes.resize(had + chunk);
        const auto part = r.readStringChunk(bytes.data() + had, chunk);
        if (part.status == QCborStreamReader::EndOfString) {
            bytes.resize(had);
            return true;
        }
        if (part.status != QCborStreamReader::Ok) return false;
        bytes.resize(had + part.data);
    }
}

// The text at the reader, read in whatever chunks it was stored in; nothing for damaged bytes or
// bytes that are not UTF-8. For records read straight from a box's stored CBOR: one string made
// per text, where the reader's own readString() grows one chunk by chunk.
inline std::optional<QString> readStoredCborText(QCborStreamReader& r) {
    if (!r.isString()) return std::nullopt;
    StoredCborBytes bytes;
    if (!readStoredCborUtf8(r, bytes)) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArrayView(bytes.data(), bytes.size()));
    if (utf8.hasError()) return std::nullopt;
    return text;
}

}  // namespace kelvanto

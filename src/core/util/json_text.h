#pragma once

#include <QByteArray>
#include <QChar>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

// Writing JSON strings straight as text, byte for byte what QJsonDocument writes, for request
// bodies too large to build as QJsonValues first.
namespace kelvanto::json {

// A JSON string as QJsonDocument writes it, quotes included; for text the plain writer below
// does not take (control characters, or anything else a caller leaves to Qt).
inline QByteArray qtStringText(const QString& text) {
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return list.sliced(1, list.size() - 2);
}

namespace detail {
inline char byteOf(char c) {
    return c;
}
inline char byteOf(QChar c) {
    return char(c.unicode());
}
}  // namespace detail

// Writes `text` as a quoted JSON string at `o`, escaping '"' and '\' as QJsonDocument does, and
// gives the end of what it wrote. `text` is UTF-8 bytes, or UTF-16 of ASCII only, without any
// character below U+0020; `o` needs room for 2 + 2 x its size.
template <typename Text>
char* writePlainString(char* o, const Text& text) {
    *o++ = '"';
    for (const auto c : text) {
        const char ch = detail::byteOf(c);
        if (ch == '"' || ch == '\\') *o++ = '\\';
        *o++ = ch;
    }
    *o++ = '"';
    return o;
}

}  // namespace kelvanto::json

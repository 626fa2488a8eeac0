#pragma once

#include <QString>

#include <initializer_list>

namespace kelvanto {

// Builds a backend path from its segments, each percent-encoded on its own, so outside text
// ("12/../admin?x") always stays one segment: apiPath({"companies", number, "officers"}).
// An empty, "." or ".." segment is refused with an ApiException (status 0) before anything is sent.
QString apiPath(std::initializer_list<QString> segments);

// Encodes one query value or path segment completely ("+" and "/" included).
QString encodeComponent(const QString& text);

}  // namespace kelvanto

#pragma once

// What the files of the web and socials card share: texts both its panels and its actions use,
// and one small helper. Internal to the card.
#include <QString>

#include <optional>

namespace kelvanto::websocials {

inline const QString kWebSocialsCardSource = QStringLiteral("WebSocialsCard");
inline const QString kWatchFirst = QStringLiteral("Watch this company to add its links.");
inline const QString kGoogleFailed = QStringLiteral("Couldn’t open Google");
inline const QString kWebsiteLabel = QStringLiteral("website");
inline const QString kLinkedinLabel = QStringLiteral("LinkedIn");

// The value trimmed; none when it is none or blank.
inline std::optional<QString> trimmedValue(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    const QString t = value->trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace kelvanto::websocials

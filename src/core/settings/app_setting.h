#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kelvanto {

// One team-wide setting as the backend lists it under "/settings". The label and hint are for
// the admin screen that edits the settings.
struct AppSetting {
    QString key;
    std::optional<QString> value;  // unchanged: "" stays ""
    QString label;
    std::optional<QString> hint;
    std::optional<QString> updatedBy;

    // Key and label take the text form of whatever is sent; value, hint and updatedBy must be texts
    // when present (anything else throws std::runtime_error, failing the whole reply).
    static AppSetting fromJson(const QJsonObject& o);
    QJsonObject toJson() const;

    friend bool operator==(const AppSetting&, const AppSetting&) = default;
};

// The settings of a "/settings" reply: the object's "settings" list (missing or null: empty), in
// the reply's order. An element that is not an object throws std::runtime_error.
QList<AppSetting> appSettingsFromReply(const QJsonValue& reply);

}  // namespace kelvanto

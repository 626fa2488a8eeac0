/*
 * Converts team settings between JSON and AppSetting. appSettingsFromReply first reduces the reply
 * to one array, then passes each element through fromJson, so a wrongly typed field in one setting
 * abandons the list built so far. toJson writes an absent optional as null and fromJson reads null
 * as absent, so a setting comes back equal after a round trip.
 */
#include "core/settings/app_setting.h"

#include "core/util/json_read.h"

#include <QJsonArray>

#include <stdexcept>

namespace kelvanto {

namespace {

// Missing and null both give none, while "" is kept as a real empty text. A number such as 5
// throws here, where json::text would give "5".
std::optional<QString> strictText(const QJsonObject& o, const QString& key) {
    const QJsonValue v = json::field(o, key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString())
        throw std::runtime_error("A team setting's \"" + key.toStdString() + "\" is not a text.");
    return v.toString();
}

QJsonValue nullable(const std::optional<QString>& s) {
    return s ? QJsonValue(*s) : QJsonValue();
}

}  // namespace

AppSetting AppSetting::fromJson(const QJsonObject& o) {
    AppSetting s;
    s.key = json::text(o, QStringLiteral("key"));
    s.value = strictText(o, QStringLiteral("value"));
    s.label = json::text(o, QStringLiteral("label"));
    s.hint = strictText(o, QStringLiteral("hint"));
    s.updatedBy = strictText(o, QStringLiteral("updatedBy"));
    return s;
}

QJsonObject AppSetting::toJson() const {
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("value"), nullable(value)},
                       {QStringLiteral("label"), label},
                       {QStringLiteral("hint"), nullable(hint)},
                       {QStringLiteral("updatedBy"), nullable(updatedBy)}};
}

QList<AppSetting> appSettingsFromReply(const QJsonValue& reply) {
    // Starts as null, so a null or missing reply ends in the empty list below, just as an object
    // without "settings" does.
    QJsonValue items;
    // A bare array is taken as the list itself, without the surrounding object.
    if (reply.isArray()) {
        items = reply;
    } else if (reply.isObject()) {
        items = reply.toObject().value(QLatin1String("settings"));
    } else if (!reply.isNull() && !reply.isUndefined()) {
        throw std::runtime_error("The settings reply is not an object.");
    }
    if (items.isUndefined() || items.isNull()) return {};
    if (!items.isArray()) throw std::runtime_error("The settings reply's \"settings\" is not a list.");
    QList<AppSetting> out;
    const QJsonArray array = items.toArray();
    out.reserve(array.size());
    for (const QJsonValue& e : array) {
        if (!e.isObject()) throw std::runtime_error("A team setting is not an object.");
        out.append(AppSetting::fromJson(e.toObject()));
    }
    return out;
}

}  // namespace kelvanto

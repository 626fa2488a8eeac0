#include "features/sendgrid/data/sendgrid_repository.h"

#include "core/api/api_path.h"

namespace kelvanto {

namespace {

std::optional<QString> textOrNone(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

}  // namespace

SendgridStatus SendgridStatus::fromJson(const QJsonObject& o) {
    SendgridStatus s;
    s.configured =
        o.value(QStringLiteral("configured")).toBool(false) && o.value(QStringLiteral("configured")).isBool();
    s.ok = o.value(QStringLiteral("ok")).isBool() && o.value(QStringLiteral("ok")).toBool();
    s.type = textOrNone(o, QStringLiteral("type"));
    if (const QJsonValue r = o.value(QStringLiteral("reputation")); r.isDouble()) s.reputation = r.toDouble();
    s.email = textOrNone(o, QStringLiteral("email"));
    s.error = textOrNone(o, QStringLiteral("error"));
    return s;
}

QCoro::Task<SendgridStatus> SendgridRepository::status() {
    const QString path = apiPath({QStringLiteral("sendgrid"), QStringLiteral("status")});
    co_return co_await m_api.get(path,
                                 [](const QJsonValue& v) { return SendgridStatus::fromJson(v.toObject()); });
}

}  // namespace kelvanto

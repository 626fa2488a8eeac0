/*
 * Talks to the administration endpoints and turns their JSON into AppUser and AdminUser lists.
 * Reads go through m_api.get and listOf(), which tolerates odd replies; changes go through
 * m_api.write with the caller's ticket and name the account by email, not uid. A failure thrown by
 * either call passes on to the caller.
 */
#include "features/admin/data/admin_repository.h"

#include "core/api/api_path.h"
#include "core/util/json_read.h"

#include <QJsonArray>

#include <algorithm>

namespace kelvanto {

namespace {

// An absent key and an explicit null both give nullopt, so {} and {"email": null} read the same.
std::optional<QString> presentText(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return json::valueText(v);
}

QJsonObject emailBody(const QString& email) {
    return QJsonObject{{QStringLiteral("email"), email}};
}

}  // namespace

AppUser AppUser::fromJson(const QJsonObject& o) {
    AppUser u;
    u.uid = json::valueText(o.value(QStringLiteral("uid")));
    u.email = presentText(o, QStringLiteral("email"));
    // Without a status in the reply, the AppUser keeps the one it was made with.
    if (auto status = presentText(o, QStringLiteral("status"))) u.status = *status;
    u.role = presentText(o, QStringLiteral("role"));
    for (const QJsonValue& s : o.value(QStringLiteral("screens")).toArray())
        u.screens.append(json::valueText(s));
    return u;
}

AdminUser AdminUser::fromJson(const QJsonObject& o) {
    return AdminUser{json::valueText(o.value(QStringLiteral("uid"))),
                     presentText(o, QStringLiteral("email"))};
}

// Accepts a bare array or an object holding it under key: [{...}] and {"users": [{...}]} give the
// same list. Any other shape gives an empty list instead of an error, and entries that are not
// objects are skipped, so [{...}, 5] yields one.
QList<QJsonObject> BackendAdminRepository::listOf(const QJsonValue& reply, const QString& key) {
    const QJsonArray items = reply.isArray() ? reply.toArray() : reply.toObject().value(key).toArray();
    QList<QJsonObject> out;
    for (const QJsonValue& v : items)
        if (v.isObject()) out.append(v.toObject());
    return out;
}

// The partition keeps the order within both groups: active A, pending B, disabled C, pending D
// come back as B, D, A, C.
QCoro::Task<QList<AppUser>> BackendAdminRepository::listUsers() {
    const QString path = apiPath({QStringLiteral("admin"), QStringLiteral("users")});
    const QJsonValue reply = co_await m_api.get(path);
    QList<AppUser> users;
    for (const QJsonObject& o : listOf(reply, QStringLiteral("users"))) users.append(AppUser::fromJson(o));
    // Those waiting for a decision come first, as the screen's help says, whatever order the
    // backend sent; the rest keep its order.
    std::stable_partition(users.begin(), users.end(),
                          [](const AppUser& u) { return u.status == QLatin1String("pending"); });
    co_return users;
}

// Arguments are taken by value so they live in the coroutine while it waits. The body carries role
// and screens together on each call; an empty screens list is sent as an empty array.
QCoro::Task<void> BackendAdminRepository::authoriseUser(WriteTicket ticket, QString email, QString role,
                                                        QStringList screens) {
    const QString path =
        apiPath({QStringLiteral("admin"), QStringLiteral("users"), QStringLiteral("authorise")});
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("role"), role},
                           {QStringLiteral("screens"), QJsonArray::fromStringList(screens)}};
    co_await m_api.write(ticket, "POST", path, body);
}

QCoro::Task<void> BackendAdminRepository::disableUser(WriteTicket ticket, QString email) {
    const QString path =
        apiPath({QStringLiteral("admin"), QStringLiteral("users"), QStringLiteral("disable")});
    const QJsonObject body = emailBody(email);
    co_await m_api.write(ticket, "POST", path, body);
}

QCoro::Task<QList<AdminUser>> BackendAdminRepository::listAdmins() {
    const QString path = apiPath({QStringLiteral("admin"), QStringLiteral("admins")});
    const QJsonValue reply = co_await m_api.get(path);
    QList<AdminUser> admins;
    for (const QJsonObject& o : listOf(reply, QStringLiteral("admins")))
        admins.append(AdminUser::fromJson(o));
    co_return admins;
}

QCoro::Task<void> BackendAdminRepository::grantAdmin(WriteTicket ticket, QString email) {
    const QString path =
        apiPath({QStringLiteral("admin"), QStringLiteral("admins"), QStringLiteral("grant")});
    const QJsonObject body = emailBody(email);
    co_await m_api.write(ticket, "POST", path, body);
}

// Differs from grantAdmin() only in the last path segment; the body and the write are the same.
QCoro::Task<void> BackendAdminRepository::revokeAdmin(WriteTicket ticket, QString email) {
    const QString path =
        apiPath({QStringLiteral("admin"), QStringLiteral("admins"), QStringLiteral("revoke")});
    const QJsonObject body = emailBody(email);
    co_await m_api.write(ticket, "POST", path, body);
}

}  // namespace kelvanto

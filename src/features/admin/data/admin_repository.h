#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto {

// One signed-up account as the administrators see it. Status is "pending", "authorised" or
// "disabled"; screens are the destination names allowed under the custom role.
struct AppUser {
    QString uid;
    std::optional<QString> email;
    QString status = QStringLiteral("pending");
    std::optional<QString> role;
    QStringList screens;

    static AppUser fromJson(const QJsonObject& o);
};

// One administrator.
struct AdminUser {
    QString uid;
    std::optional<QString> email;

    static AdminUser fromJson(const QJsonObject& o);
};

// Who may use the program and what each person sees. The backend turns every change into the
// person's token claims, which reach them at their next token refresh.
class AdminRepository {
public:
    virtual ~AdminRepository() = default;
    virtual QCoro::Task<QList<AppUser>> listUsers() = 0;
    virtual QCoro::Task<void> authoriseUser(WriteTicket ticket, QString email, QString role,
                                            QStringList screens) = 0;
    virtual QCoro::Task<void> disableUser(WriteTicket ticket, QString email) = 0;
    virtual QCoro::Task<QList<AdminUser>> listAdmins() = 0;
    virtual QCoro::Task<void> grantAdmin(WriteTicket ticket, QString email) = 0;
    virtual QCoro::Task<void> revokeAdmin(WriteTicket ticket, QString email) = 0;
};

class BackendAdminRepository : public AdminRepository {
public:
    explicit BackendAdminRepository(ApiClient& api) : m_api(api) {}

    QCoro::Task<QList<AppUser>> listUsers() override;
    QCoro::Task<void> authoriseUser(WriteTicket ticket, QString email, QString role,
                                    QStringList screens) override;
    QCoro::Task<void> disableUser(WriteTicket ticket, QString email) override;
    QCoro::Task<QList<AdminUser>> listAdmins() override;
    QCoro::Task<void> grantAdmin(WriteTicket ticket, QString email) override;
    QCoro::Task<void> revokeAdmin(WriteTicket ticket, QString email) override;

    // The list of a reply that is either the list itself or an object holding it under `key`;
    // anything else is an empty list, and elements that are not objects are skipped.
    static QList<QJsonObject> listOf(const QJsonValue& reply, const QString& key);

private:
    ApiClient& m_api;
};

}  // namespace kelvanto

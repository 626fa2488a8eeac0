#pragma once

#include "core/api/api_client.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelvanto {

// Whether the server's SendGrid key is set and working, and the account it belongs to.
struct SendgridStatus {
    bool configured = false;
    bool ok = false;
    std::optional<QString> type;
    std::optional<double> reputation;
    std::optional<QString> email;
    std::optional<QString> error;

    static SendgridStatus fromJson(const QJsonObject& o);
};

// The backend's SendGrid connection. Holds nothing but the client.
class SendgridRepository {
public:
    explicit SendgridRepository(ApiClient& api) : m_api(api) {}

    QCoro::Task<SendgridStatus> status();

private:
    ApiClient& m_api;
};

}  // namespace kelvanto

// Refused: a change sent straight through the client.
#include "core/api/api_client.h"

namespace kelvanto {

QCoro::Task<QJsonValue> sendPastTheRunner(ApiClient& api) {
    return api.post(QStringLiteral("/contact-lists"), QJsonObject());
}

}  // namespace kelvanto

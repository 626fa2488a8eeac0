#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// Polls "/mailbox/status" (the full poller arrives with the navigation shell).
class MailboxHealthService : public QObject {
    Q_OBJECT
public:
    explicit MailboxHealthService(ApiClient& api, QObject* parent = nullptr) : QObject(parent), m_api(api) {}
    void start() {}

private:
    ApiClient& m_api;
};

}  // namespace kelvanto

#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// Contact lists and unsubscribe groups (filled in with the contact lists).
class ContactListsRepository : public QObject {
    Q_OBJECT
public:
    explicit ContactListsRepository(ApiClient& api, QObject* parent = nullptr) : QObject(parent), m_api(api) {}
    ApiClient& api() const { return m_api; }

private:
    ApiClient& m_api;
};

}  // namespace kelvanto

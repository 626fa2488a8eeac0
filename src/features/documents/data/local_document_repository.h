#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// Downloaded filing documents (filled in with the documents).
class LocalDocumentRepository : public QObject {
    Q_OBJECT
public:
    explicit LocalDocumentRepository(ApiClient& api, QObject* parent = nullptr) : QObject(parent), m_api(api) {}
    ApiClient& api() const { return m_api; }

private:
    ApiClient& m_api;
};

}  // namespace kelvanto

#pragma once

#include "core/api/api_client.h"
#include "features/groups/data/firestore_group_repository.h"

#include <QObject>

namespace kelvanto {

// The group store, with every change repeated to the backend's "/groups".
class OracleMirroredGroupRepository : public QObject {
    Q_OBJECT
public:
    OracleMirroredGroupRepository(FirestoreGroupRepository* store, ApiClient& api, QObject* parent = nullptr)
        : QObject(parent), m_store(store), m_api(api) {
        m_store->setParent(this);
    }
    FirestoreGroupRepository& store() const { return *m_store; }

private:
    FirestoreGroupRepository* m_store;
    ApiClient& m_api;
};

}  // namespace kelvanto

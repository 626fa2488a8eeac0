#pragma once

#include <QObject>

namespace kelvanto {

// Company groups in the cloud store's collection "groups" (filled in with the groups).
class FirestoreGroupRepository : public QObject {
    Q_OBJECT
public:
    explicit FirestoreGroupRepository(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace kelvanto

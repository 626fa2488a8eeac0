#pragma once

#include "core/api/api_client.h"
#include "features/groups/data/firestore_group_repository.h"

#include <QHash>
#include <QObject>

namespace kelvanto {

// The group service every screen uses: the cloud group store, with every change repeated to
// the backend's "/groups" after the store took it. A mirror call that fails does not fail the
// change; it is remembered per group and the group is sent again in full (details and member
// list) after the next snapshot or when resendPending() runs (the backend is back).
class OracleMirroredGroupRepository : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the store.
    OracleMirroredGroupRepository(FirestoreGroupRepository* store, ApiClient& api, QObject* parent = nullptr);
    FirestoreGroupRepository& store() const { return *m_store; }

    void watchGroups() { m_store->watchGroups(); }
    QList<Group> currentGroups() const { return m_store->currentGroups(); }
    QCoro::Task<void> whenReady() { return m_store->whenReady(); }

    QCoro::Task<Group> createGroup(QString name);
    QCoro::Task<void> renameGroup(QString id, QString name);
    QCoro::Task<void> setShared(QString id, bool shared);
    QCoro::Task<void> deleteGroup(QString id);
    QCoro::Task<void> addCompany(QString id, QString companyNumber);
    QCoro::Task<void> removeCompany(QString id, QString companyNumber);
    QCoro::Task<void> setCompanies(QString id, QStringList companyNumbers);
    // One commit in the store; the backend then gets the full member lists of both groups.
    QCoro::Task<void> copyCompanies(QString targetId, QStringList companyNumbers);
    QCoro::Task<void> moveCompanies(QString sourceId, QString targetId, QStringList companyNumbers);

    // Sends again every group whose mirror call failed; never throws for the backend.
    QCoro::Task<void> resendPending();
    // Ids of the groups the backend still misses a change of.
    QStringList groupsAwaitingMirror() const { return m_debts.keys(); }

signals:
    void groupsChanged(const QList<kelvanto::Group>& groups);

private:
    enum class Debt { sync, remove };

    std::optional<Group> findCurrent(const QString& id) const;
    QCoro::Task<bool> mirror(QString groupId, Debt onFailure, QByteArray method, QString path,
                             QJsonValue body);
    QCoro::Task<bool> upsert(QString id);
    QCoro::Task<bool> replaceMembers(QString id, QStringList companyNumbers);
    QCoro::Task<void> finishCopyOrMove(QString sourceId, QString targetId, QCoro::Task<void> storing);
    void owe(const QString& id, Debt debt);

    FirestoreGroupRepository* m_store;
    ApiClient& m_api;
    QHash<QString, Debt> m_debts;
    bool m_resending = false;
};

}  // namespace kelvanto

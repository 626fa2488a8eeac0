#pragma once

#include "core/api/api_client.h"
#include "features/groups/data/firestore_group_repository.h"
#include "features/groups/data/group_mirror_outbox.h"

#include <QObject>

namespace kelvanto {

// The group service every screen uses: the cloud group store, with every change repeated to
// the backend's "/groups" after the store took it. A mirror call that fails does not fail the
// change. When the backend could not be reached, the call is owed: kept in a box of the local
// store (so a restart keeps it too) and made good by sending the group again in full (details
// and member list), or the deletion again, after the next snapshot or when resendPending() runs
// (the backend is back). A call the backend refuses outright is not owed.
class OracleMirroredGroupRepository : public QObject {
    Q_OBJECT
public:
    // Takes ownership of the store; `outbox` keeps the owed calls and must outlive this.
    OracleMirroredGroupRepository(FirestoreGroupRepository* store, ApiClient& api, Box& outbox,
                                  QObject* parent = nullptr);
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
    // One commit in the store (array union and removal, so colleagues' changes of the member
    // lists are kept); the backend then gets the same changes member by member.
    QCoro::Task<void> copyCompanies(QString targetId, QStringList companyNumbers);
    QCoro::Task<void> moveCompanies(QString sourceId, QString targetId, QStringList companyNumbers);

    // Makes good the signed-in user's owed calls, oldest first, once the store has read the
    // groups (they are sent as they are now); never throws for the backend.
    QCoro::Task<void> resendPending();
    // Ids of the groups the backend still misses a change of.
    QStringList groupsAwaitingMirror() const { return m_outbox.groupIds(); }

signals:
    void groupsChanged(const QList<kelvanto::Group>& groups);

private:
    using Debt = GroupMirrorOutbox::Kind;
    enum class Sent { done, refused, unreachable };

    std::optional<Group> findCurrent(const QString& id) const;
    QString currentUid() const;
    // One backend call; tells how it went and changes nothing here.
    QCoro::Task<Sent> send(QByteArray method, QString path, QJsonValue body);
    // A mirror call of a change just made: owed when the backend could not take it.
    QCoro::Task<bool> mirror(QString groupId, Debt onFailure, QByteArray method, QString path,
                             QJsonValue body);
    QCoro::Task<bool> upsert(QString id);
    QCoro::Task<bool> replaceMembers(QString id, QStringList companyNumbers);
    QCoro::Task<Sent> resendGroup(QString id);
    QCoro::Task<void> finishCopyOrMove(QString sourceId, QString targetId, QStringList companyNumbers,
                                       QCoro::Task<void> storing);
    // One member call per number (POST adds, DELETE removes).
    QCoro::Task<void> mirrorMembers(QString groupId, QByteArray method, QStringList companyNumbers);
    void owe(const QString& id, Debt debt);

    FirestoreGroupRepository* m_store;
    ApiClient& m_api;
    GroupMirrorOutbox m_outbox;
    bool m_resending = false;
};

}  // namespace kelvanto

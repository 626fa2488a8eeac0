#pragma once

#include "features/groups/data/group.h"
#include "platform/app_activity/app_activity.h"
#include "platform/firestore/firestore_client.h"
#include "platform/firestore/firestore_live_query.h"
#include "platform/firestore/firestore_outbox.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelvanto {

// The signed-in user as the group store needs it.
struct GroupUser {
    QString uid;
    QString email;
};

// Company groups in the cloud store's collection "groups": the user's own groups and every
// shared group, read by two live queries, merged into one list sorted by name, published on
// groupsChanged and backed up in the box "groups" (tagged with its user, so another user of
// this computer never sees them). Own writes go through an outbox kept in a box of its own: they
// show in currentGroups() at once (and again after a restart) until the cloud store has them,
// wait there in order while the store cannot be reached, and are withdrawn when it refuses them.
class FirestoreGroupRepository : public QObject {
    Q_OBJECT
public:
    // Uses the Firebase app's project and the build's address (or FIRESTORE_EMULATOR_HOST).
    // `outbox` keeps the writes the cloud store has not confirmed and must outlive this.
    explicit FirestoreGroupRepository(Box& outbox, QObject* parent = nullptr);
    FirestoreGroupRepository(firestore::ClientOptions options, Box& outbox, QObject* parent = nullptr);
    ~FirestoreGroupRepository() override;

    firestore::Client& client() const { return *m_client; }
    firestore::Outbox& outbox() const { return *m_outbox; }
    void setTokenSource(firestore::IdTokenSource source) { m_client->setTokenSource(std::move(source)); }
    // How often the live queries read: the short interval while `activity` says the window is
    // active (always, without one).
    void setPollIntervals(firestore::PollIntervals intervals);
    void setActivity(AppActivity* activity);
    firestore::PollIntervals pollIntervals() const { return m_pollIntervals; }
    // How long whenReady() waits for the first reads.
    void setReadyTimeout(std::chrono::milliseconds timeout) { m_readyTimeout = timeout; }

    // Sign-in state; none when nobody is signed in. A different user drops every group held.
    void setSignedInUser(std::optional<GroupUser> user);
    const std::optional<GroupUser>& signedInUser() const { return m_user; }

    // Starts the live queries and soon after publishes the present list on groupsChanged.
    void watchGroups();
    // At once: the merged list, else this user's backup.
    QList<Group> currentGroups() const;
    // Both queries have answered for the signed-in user.
    bool isReady() const { return m_ready; }
    // Starts the queries and waits until both have answered; fails when there is no user, a
    // first read fails, or the wait times out.
    QCoro::Task<void> whenReady();

    // Each change is refused without a signed-in user. It completes when the cloud store has
    // taken it, or when the store is out of reach (the change then waits in the outbox and stays
    // in the list); it fails with the store's refusal.
    // Never shared.
    QCoro::Task<Group> createGroup(QString name);
    QCoro::Task<void> renameGroup(QString id, QString name);
    QCoro::Task<void> setShared(QString id, bool shared);
    QCoro::Task<void> addCompany(QString id, QString companyNumber);
    QCoro::Task<void> removeCompany(QString id, QString companyNumber);
    QCoro::Task<void> setCompanies(QString id, QStringList companyNumbers);
    QCoro::Task<void> deleteGroup(QString id);
    // Array union into the target (and removal from the source) in one commit, so concurrent
    // changes of the member lists by colleagues are kept.
    QCoro::Task<void> copyCompanies(QString targetId, QStringList companyNumbers);
    QCoro::Task<void> moveCompanies(QString sourceId, QString targetId, QStringList companyNumbers);

signals:
    // The group stream: every published list.
    void groupsChanged(const QList<kelvanto::Group>& groups);
    // Both queries have answered once more.
    void snapshotReceived();
    // Internal: the first reads for this user have ended, well or not.
    void firstLoadSettled();

private:
    // An own write in the list before the live queries show it: waiting in the outbox, or
    // confirmed and waiting for both queries to read after it.
    struct PendingWrite {
        qint64 seq = 0;
        QList<firestore::Write> writes;
        firestore::Timestamp madeAt;
        bool confirmed = false;
        quint64 ownAfter = 0;
        quint64 sharedAfter = 0;
        bool ownSeen = false;
        bool sharedSeen = false;
    };

    void start();
    void attach();
    void detachQueries();
    void onRead(bool own, quint64 number, const QList<firestore::Document>& documents);
    void onFailed(bool own, const firestore::FirestoreException& error);
    void merge(bool forcePublish = false);
    void writeBackup(const QList<Group>& groups);
    QList<Group> readBackup(const QString& uid) const;
    QString currentUid() const { return m_user ? m_user->uid : QString(); }

    // Builds the writes of one change (may throw the refusal) and queues them.
    QCoro::Task<void> submit(const std::function<QList<firestore::Write>()>& build);
    QCoro::Task<void> write(QList<firestore::Write> writes);
    static QCoro::Task<Group> finishCreate(Group group, QCoro::Task<void> writing);
    void reloadPending();
    static void applyPending(const PendingWrite& p, QMap<QString, Group>& groups);
    void dropPending(qint64 seq);
    void confirmPending(qint64 seq);
    void onRefused(qint64 seq, const firestore::FirestoreException& error);
    bool windowActive() const { return !m_activity || m_activity->isActive(); }

    std::unique_ptr<firestore::Client> m_client;
    std::unique_ptr<firestore::Outbox> m_outbox;
    std::unique_ptr<firestore::LiveQuery> m_ownQuery;
    std::unique_ptr<firestore::LiveQuery> m_sharedQuery;
    firestore::PollIntervals m_pollIntervals;
    QPointer<AppActivity> m_activity;
    std::chrono::milliseconds m_readyTimeout{20'000};
    std::optional<GroupUser> m_user;
    bool m_started = false;
    bool m_ready = false;
    std::optional<firestore::FirestoreException> m_firstLoadError;
    QString m_attachedUid;
    QMap<QString, Group> m_own;
    QMap<QString, Group> m_shared;
    QList<PendingWrite> m_pending;
    QList<Group> m_current;
};

}  // namespace kelvanto

#include "features/groups/data/oracle_mirrored_group_repository.h"

#include "core/api/api_path.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/spawn.h"
#include "platform/box_store/box_store.h"

#include <QJsonArray>
#include <QPointer>

namespace kelvanto {

namespace {

// Paths are made outside the coroutines (GCC 12 cannot keep string literals in their frames);
// an id that cannot be a path segment gives an empty path, and nothing is sent.
QString pathOf(std::initializer_list<QString> segments) {
    try {
        return apiPath(segments);
    } catch (const ApiException&) {
        return {};
    }
}
QString groupPath(const QString& id) {
    return pathOf({QStringLiteral("groups"), id});
}
QString membersPath(const QString& id) {
    return pathOf({QStringLiteral("groups"), id, QStringLiteral("members")});
}
QString memberPath(const QString& id, const QString& number) {
    return pathOf({QStringLiteral("groups"), id, QStringLiteral("members"), number});
}

QJsonObject detailsOf(const Group& g) {
    return {{QStringLiteral("name"), g.name},
            {QStringLiteral("ownerUid"), g.ownerUid},
            {QStringLiteral("ownerEmail"), g.ownerEmail},
            {QStringLiteral("shared"), g.shared}};
}

QJsonObject membersBody(const QStringList& numbers, const std::optional<Group>& group) {
    QJsonObject body = group ? detailsOf(*group) : QJsonObject();
    body.insert(QStringLiteral("companyNumbers"), QJsonArray::fromStringList(numbers));
    return body;
}

// Worth sending again: the backend was out of reach, busy, or did not know the group yet.
bool worthResending(const ApiException& e) {
    const int s = e.statusCode();
    return s == 0 || s == 404 || s == 408 || s == 429 || s >= 500;
}

}  // namespace

OracleMirroredGroupRepository::OracleMirroredGroupRepository(FirestoreGroupRepository* store, ApiClient& api,
                                                             Box& outbox, QObject* parent)
    : QObject(parent), m_store(store), m_api(api), m_outbox(outbox) {
    m_store->setParent(this);
    connect(m_store, &FirestoreGroupRepository::groupsChanged, this,
            &OracleMirroredGroupRepository::groupsChanged);
    connect(m_store, &FirestoreGroupRepository::snapshotReceived, this, [this] {
        if (!m_outbox.isEmpty() && !m_resending) spawn(resendPending(), QStringLiteral("Groups"));
    });
}

QString OracleMirroredGroupRepository::currentUid() const {
    return m_store->signedInUser() ? m_store->signedInUser()->uid : QString();
}

std::optional<Group> OracleMirroredGroupRepository::findCurrent(const QString& id) const {
    for (const Group& g : m_store->currentGroups())
        if (g.id == id) return g;
    return std::nullopt;
}

void OracleMirroredGroupRepository::owe(const QString& id, Debt debt) {
    try {
        m_outbox.owe(id, debt, currentUid());
    } catch (const BoxStoreError& e) {
        ErrorLog::instance().log(
            QStringLiteral("A group change for the backend could not be kept on this computer"),
            QString::fromUtf8(e.what()), QStringLiteral("Groups"));
    }
}

QCoro::Task<OracleMirroredGroupRepository::Sent> OracleMirroredGroupRepository::send(QByteArray method,
                                                                                     QString path,
                                                                                     QJsonValue body) {
    // ApiClient logs every failure; the change itself stands in the cloud store. Any success status
    // is done whatever its body holds: an unreadable body taken for "out of reach" would owe the
    // change for good and hold every later one behind it.
    try {
        co_await m_api.write(WriteTicket::wayOut(WriteTicket::WayOut::groupMirror), method, path, body);
        co_return Sent::done;
    } catch (const ApiException& e) {
        co_return worthResending(e) ? Sent::unreachable : Sent::refused;
    } catch (const std::exception&) {
        co_return Sent::unreachable;
    }
}

QCoro::Task<bool> OracleMirroredGroupRepository::mirror(QString groupId, Debt onFailure, QByteArray method,
                                                        QString path, QJsonValue body) {
    if (path.isEmpty()) co_return true;
    QPointer<OracleMirroredGroupRepository> self(this);
    const Sent sent = co_await send(method, path, body);
    // A definite refusal is not owed (it would be refused again), and leaves earlier debts alone.
    if (self && sent == Sent::unreachable) owe(groupId, onFailure);
    co_return sent == Sent::done;
}

QCoro::Task<bool> OracleMirroredGroupRepository::upsert(QString id) {
    const std::optional<Group> g = findCurrent(id);
    if (!g) co_return true;
    co_return co_await mirror(id, Debt::sync, QByteArray("PUT"), groupPath(id), detailsOf(*g));
}

QCoro::Task<bool> OracleMirroredGroupRepository::replaceMembers(QString id, QStringList companyNumbers) {
    co_return co_await mirror(id, Debt::sync, QByteArray("PUT"), membersPath(id),
                              membersBody(companyNumbers, findCurrent(id)));
}

QCoro::Task<Group> OracleMirroredGroupRepository::createGroup(QString name) {
    QPointer<OracleMirroredGroupRepository> self(this);
    const Group g = co_await m_store->createGroup(name);
    if (!self) co_return g;
    if (findCurrent(g.id))
        co_await upsert(g.id);
    else
        co_await mirror(g.id, Debt::sync, QByteArray("PUT"), groupPath(g.id), detailsOf(g));
    co_return g;
}

QCoro::Task<void> OracleMirroredGroupRepository::renameGroup(QString id, QString name) {
    QPointer<OracleMirroredGroupRepository> self(this);
    co_await m_store->renameGroup(id, name);
    if (self) co_await upsert(id);
}

QCoro::Task<void> OracleMirroredGroupRepository::setShared(QString id, bool shared) {
    QPointer<OracleMirroredGroupRepository> self(this);
    co_await m_store->setShared(id, shared);
    if (self) co_await upsert(id);
}

QCoro::Task<void> OracleMirroredGroupRepository::deleteGroup(QString id) {
    QPointer<OracleMirroredGroupRepository> self(this);
    co_await m_store->deleteGroup(id);
    if (!self) co_return;
    co_await mirror(id, Debt::remove, QByteArray("DELETE"), groupPath(id), QJsonValue());
}

QCoro::Task<void> OracleMirroredGroupRepository::addCompany(QString id, QString companyNumber) {
    QPointer<OracleMirroredGroupRepository> self(this);
    co_await m_store->addCompany(id, companyNumber);
    if (!self) co_return;
    // The backend learns of the group before it gets the member.
    co_await upsert(id);
    if (!self) co_return;
    co_await mirror(id, Debt::sync, QByteArray("POST"), memberPath(id, companyNumber), QJsonObject());
}

QCoro::Task<void> OracleMirroredGroupRepository::removeCompany(QString id, QString companyNumber) {
    QPointer<OracleMirroredGroupRepository> self(this);
    co_await m_store->removeCompany(id, companyNumber);
    if (!self) co_return;
    co_await mirror(id, Debt::sync, QByteArray("DELETE"), memberPath(id, companyNumber), QJsonValue());
}

QCoro::Task<void> OracleMirroredGroupRepository::setCompanies(QString id, QStringList companyNumbers) {
    QPointer<OracleMirroredGroupRepository> self(this);
    co_await m_store->setCompanies(id, companyNumbers);
    if (!self) co_return;
    co_await replaceMembers(id, companyNumbers);
}

QCoro::Task<void> OracleMirroredGroupRepository::copyCompanies(QString targetId, QStringList companyNumbers) {
    return finishCopyOrMove(QString(), targetId, companyNumbers,
                            m_store->copyCompanies(targetId, companyNumbers));
}

QCoro::Task<void> OracleMirroredGroupRepository::moveCompanies(QString sourceId, QString targetId,
                                                               QStringList companyNumbers) {
    return finishCopyOrMove(sourceId, targetId, companyNumbers,
                            m_store->moveCompanies(sourceId, targetId, companyNumbers));
}

QCoro::Task<void> OracleMirroredGroupRepository::finishCopyOrMove(QString sourceId, QString targetId,
                                                                  QStringList companyNumbers,
                                                                  QCoro::Task<void> storing) {
    QPointer<OracleMirroredGroupRepository> self(this);
    co_await std::move(storing);
    if (!self) co_return;
    // The backend gets the same changes member by member (the group first, so that it knows it):
    // a member list sent whole would put back what a colleague changed since this store last read.
    co_await upsert(targetId);
    if (!self) co_return;
    co_await mirrorMembers(targetId, QByteArray("POST"), companyNumbers);
    if (!self || sourceId.isEmpty() || sourceId == targetId) co_return;
    co_await mirrorMembers(sourceId, QByteArray("DELETE"), companyNumbers);
}

QCoro::Task<void> OracleMirroredGroupRepository::mirrorMembers(QString groupId, QByteArray method,
                                                               QStringList companyNumbers) {
    QPointer<OracleMirroredGroupRepository> self(this);
    const QJsonValue body = method == "POST" ? QJsonValue(QJsonObject()) : QJsonValue();
    for (const QString& number : companyNumbers) {
        const QString path = memberPath(groupId, number);
        if (path.isEmpty()) continue;
        const Sent sent = co_await send(method, path, body);
        if (!self) co_return;
        // Out of reach: the group is owed and goes in full, as the store then has it, once the
        // backend is back; the members left are in it.
        if (sent == Sent::unreachable) {
            owe(groupId, Debt::sync);
            co_return;
        }
    }
}

QCoro::Task<OracleMirroredGroupRepository::Sent> OracleMirroredGroupRepository::resendGroup(QString id) {
    const std::optional<Group> g = findCurrent(id);
    const QString details = groupPath(id);
    const QString members = membersPath(id);
    if (!g || details.isEmpty() || members.isEmpty()) co_return Sent::done;  // gone: nothing to send
    QPointer<OracleMirroredGroupRepository> self(this);
    // The group in full: its details, then its whole member list.
    const Sent sent = co_await send(QByteArray("PUT"), details, detailsOf(*g));
    if (!self || sent != Sent::done) co_return sent;
    co_return co_await send(QByteArray("PUT"), members, membersBody(g->companyNumbers, findCurrent(id)));
}

QCoro::Task<void> OracleMirroredGroupRepository::resendPending() {
    const QString uid = currentUid();
    // Groups go out as the store has them now, so the store must have read them.
    if (m_resending || m_outbox.isEmpty() || uid.isEmpty() || !m_store->isReady()) co_return;
    QPointer<OracleMirroredGroupRepository> self(this);
    m_resending = true;
    const QList<GroupMirrorOutbox::Debt> debts = m_outbox.all();
    for (const GroupMirrorOutbox::Debt& d : debts) {
        if (d.uid != uid || !m_outbox.contains(d.seq)) continue;  // another user's, or made good
        const qint64 before = m_outbox.nextSeq();
        Sent sent = Sent::done;
        if (d.kind == Debt::remove) {
            const QString path = groupPath(d.groupId);
            if (!path.isEmpty()) sent = co_await send(QByteArray("DELETE"), path, QJsonValue());
        } else {
            sent = co_await resendGroup(d.groupId);
        }
        if (!self) co_return;
        // Still out of reach: this and the rest wait for the next turn, in order.
        if (sent == Sent::unreachable) break;
        try {
            if (sent == Sent::refused)
                m_outbox.settle(d.seq);  // refused itself: sending it again would be refused again
            else  // the group as it is now makes good every sync owed before; a deletion, everything
                m_outbox.settleGroup(d.groupId, before, d.kind == Debt::sync);
        } catch (const BoxStoreError& e) {
            ErrorLog::instance().log(QStringLiteral("A group change for the backend could not be cleared"),
                                     QString::fromUtf8(e.what()), QStringLiteral("Groups"));
        }
    }
    m_resending = false;
}

}  // namespace kelvanto

#include "moc_oracle_mirrored_group_repository.cpp"

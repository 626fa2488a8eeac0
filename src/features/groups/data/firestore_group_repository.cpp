#include "features/groups/data/firestore_group_repository.h"

#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/util/clock.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace kelvanto {

using firestore::FieldFilter;
using firestore::FieldTransform;
using firestore::FirestoreException;
using firestore::Precondition;
using firestore::Value;
using firestore::Write;

namespace {

const QString kCollection = QStringLiteral("groups");
// The backup entry's tag: whose groups these are.
const QString kBackupOwnerKey = QStringLiteral("backup_owner_uid");

QString documentPath(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id == QLatin1String(".") ||
        id == QLatin1String(".."))
        throw FirestoreException(QStringLiteral("INVALID_ARGUMENT"),
                                 QStringLiteral("There is no group \"%1\".").arg(id));
    return kCollection + QLatin1Char('/') + id;
}

QList<Value> stringValues(const QStringList& list) {
    QList<Value> out;
    out.reserve(list.size());
    for (const QString& s : list) out.append(Value::string(s));
    return out;
}

// A task that fails with `e`, so a refused call fails where it is awaited, like any other.
QCoro::Task<void> refuse(FirestoreException e) {
    throw e;
    co_return;
}
QCoro::Task<Group> refuseGroup(FirestoreException e) {
    throw e;
    co_return Group();
}

void unionInto(QStringList& members, const QStringList& added) {
    for (const QString& n : added)
        if (!members.contains(n)) members.append(n);
}

}  // namespace

FirestoreGroupRepository::FirestoreGroupRepository(QObject* parent)
    : FirestoreGroupRepository(firestore::ClientOptions::fromApp({}), parent) {}

FirestoreGroupRepository::FirestoreGroupRepository(firestore::ClientOptions options, QObject* parent)
    : QObject(parent), m_client(std::make_unique<firestore::Client>(std::move(options))) {}

FirestoreGroupRepository::~FirestoreGroupRepository() = default;

void FirestoreGroupRepository::setPollInterval(std::chrono::milliseconds interval) {
    m_pollInterval = interval;
    if (m_ownQuery) m_ownQuery->setInterval(interval);
    if (m_sharedQuery) m_sharedQuery->setInterval(interval);
}

void FirestoreGroupRepository::setSignedInUser(std::optional<GroupUser> user) {
    if (user && user->uid.isEmpty()) user.reset();
    const bool sameUser = (user ? user->uid : QString()) == currentUid();
    m_user = std::move(user);
    if (sameUser) return;
    if (m_started) {
        attach();
        return;
    }
    // Not listening yet: still forget what the previous user had in memory.
    m_own.clear();
    m_shared.clear();
    m_pending.clear();
    m_current.clear();
}

void FirestoreGroupRepository::start() {
    m_started = true;
    attach();
}

void FirestoreGroupRepository::detachQueries() {
    m_ownQuery.reset();
    m_sharedQuery.reset();
    m_own.clear();
    m_shared.clear();
    m_pending.clear();
    m_ready = false;
    m_firstLoadError.reset();
}

void FirestoreGroupRepository::attach() {
    const QString uid = currentUid();
    if (uid == m_attachedUid && (uid.isEmpty() || m_ownQuery)) return;
    detachQueries();

    if (uid.isEmpty()) {
        // Signed out: nothing of the previous user stays in memory.
        m_attachedUid.clear();
        m_current.clear();
        emit groupsChanged(m_current);
        emit firstLoadSettled();
        return;
    }

    m_attachedUid = uid;
    m_current = readBackup(uid);
    m_ownQuery = std::make_unique<firestore::LiveQuery>(
        *m_client, kCollection, QList<FieldFilter>{{QStringLiteral("ownerUid"), Value::string(uid)}});
    m_sharedQuery = std::make_unique<firestore::LiveQuery>(
        *m_client, kCollection, QList<FieldFilter>{{QStringLiteral("shared"), Value::boolean(true)}});
    for (auto* q : {m_ownQuery.get(), m_sharedQuery.get()}) {
        const bool own = q == m_ownQuery.get();
        q->setInterval(m_pollInterval);
        connect(
            q, &firestore::LiveQuery::read, this,
            [this, own](quint64 n, const QList<firestore::Document>& docs, bool) { onRead(own, n, docs); });
        connect(q, &firestore::LiveQuery::failed, this,
                [this, own](const FirestoreException& e) { onFailed(own, e); });
    }
    emit groupsChanged(m_current);
    m_ownQuery->start();
    m_sharedQuery->start();
}

void FirestoreGroupRepository::onRead(bool own, quint64 number, const QList<firestore::Document>& documents) {
    QMap<QString, Group>& target = own ? m_own : m_shared;
    target.clear();
    for (const firestore::Document& d : documents) {
        const Group g = Group::fromDocument(d);
        target.insert(g.id, g);
    }
    for (PendingWrite& p : m_pending) {
        if (!p.confirmed) continue;
        if (own && number >= p.ownAfter) p.ownSeen = true;
        if (!own && number >= p.sharedAfter) p.sharedSeen = true;
    }
    // A confirmed write leaves the overlay once both queries have read after it.
    m_pending.removeIf([](const PendingWrite& p) { return p.confirmed && p.ownSeen && p.sharedSeen; });

    const bool wasReady = m_ready;
    m_ready = m_ownQuery && m_sharedQuery && m_ownQuery->hasResult() && m_sharedQuery->hasResult();
    merge();
    if (!m_ready) return;
    if (!wasReady) {
        m_firstLoadError.reset();
        emit firstLoadSettled();
    }
    emit snapshotReceived();
}

void FirestoreGroupRepository::onFailed(bool own, const FirestoreException& error) {
    qDebug().noquote() << QStringLiteral("FirestoreGroupRepository: ") +
                              (own ? QStringLiteral("own groups") : QStringLiteral("shared groups")) +
                              QStringLiteral(" listener error [") + error.code() + QStringLiteral("]: ") +
                              error.message();
    if (!m_ready) {
        m_firstLoadError = error;
        emit firstLoadSettled();
    }
}

void FirestoreGroupRepository::merge(bool forcePublish) {
    QMap<QString, Group> merged = m_own;
    for (auto it = m_shared.begin(); it != m_shared.end(); ++it) merged.insert(it.key(), it.value());
    for (const PendingWrite& p : m_pending) p.apply(merged);
    const QList<Group> list = sortedByName(merged.values());
    if (!forcePublish && list == m_current) return;
    m_current = list;
    writeBackup(list);
    emit groupsChanged(m_current);
}

void FirestoreGroupRepository::writeBackup(const QList<Group>& groups) {
    if (m_attachedUid.isEmpty()) return;
    try {
        Box& box = HiveBoxes::groupsBox();
        std::map<BoxKey, QVariant> entries;
        for (const Group& g : groups) {
            QVariantMap m = g.toMap();
            m.insert(kBackupOwnerKey, m_attachedUid);
            entries.insert_or_assign(BoxKey(g.id), QVariant(m));
        }
        box.replaceAll(entries);
    } catch (const std::exception& e) {
        ErrorLog::instance().log(QStringLiteral("The groups could not be saved on this computer"),
                                 QString::fromUtf8(e.what()), QStringLiteral("Groups"));
    }
}

QList<Group> FirestoreGroupRepository::readBackup(const QString& uid) const {
    QList<Group> out;
    if (uid.isEmpty() || !HiveBoxes::isOpen()) return out;
    for (const auto& [key, value] : HiveBoxes::groupsBox().entries()) {
        const QVariantMap m = asStringKeyedMap(value);
        if (m.isEmpty()) {
            ErrorLog::instance().log(QStringLiteral("Skipped an unreadable saved group"), key.toString(),
                                     QStringLiteral("Groups"));
            continue;
        }
        if (m.value(kBackupOwnerKey).toString() != uid) continue;  // another user's groups
        out.append(Group::fromMap(m));
    }
    return sortedByName(out);
}

void FirestoreGroupRepository::watchGroups() {
    start();
    QPointer<FirestoreGroupRepository> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) emit self->groupsChanged(self->currentGroups());
    });
}

QList<Group> FirestoreGroupRepository::currentGroups() const {
    if (!m_current.isEmpty()) return m_current;
    return readBackup(m_attachedUid.isEmpty() ? currentUid() : m_attachedUid);
}

QCoro::Task<void> FirestoreGroupRepository::whenReady() {
    if (currentUid().isEmpty())
        throw FirestoreException(QStringLiteral("UNAUTHENTICATED"), QStringLiteral("Sign in to use groups."));
    start();
    if (m_ready) co_return;
    QPointer<FirestoreGroupRepository> self(this);
    const QString uid = currentUid();
    co_await qCoro(this, &FirestoreGroupRepository::firstLoadSettled, m_readyTimeout);
    if (!self)
        throw FirestoreException(QStringLiteral("CANCELLED"),
                                 QStringLiteral("The groups are no longer available."));
    if (m_ready && currentUid() == uid) co_return;
    if (m_firstLoadError)
        throw FirestoreException(
            m_firstLoadError->code(),
            QStringLiteral("The groups could not be loaded: ") + m_firstLoadError->message());
    throw FirestoreException(QStringLiteral("UNAVAILABLE"),
                             QStringLiteral("The groups have not loaded yet."));
}

// ---- Writes ----

quint64 FirestoreGroupRepository::addPending(Apply apply) {
    PendingWrite p;
    p.token = m_nextToken++;
    p.apply = std::move(apply);
    m_pending.append(std::move(p));
    return m_pending.last().token;
}

void FirestoreGroupRepository::dropPending(quint64 token) {
    m_pending.removeIf([token](const PendingWrite& p) { return p.token == token; });
}

void FirestoreGroupRepository::confirmPending(quint64 token) {
    if (!m_ownQuery || !m_sharedQuery) {
        dropPending(token);
        merge();
        return;
    }
    for (PendingWrite& p : m_pending) {
        if (p.token != token) continue;
        p.confirmed = true;
        p.ownAfter = m_ownQuery->nextReadNumber();
        p.sharedAfter = m_sharedQuery->nextReadNumber();
    }
    m_ownQuery->refreshNow();
    m_sharedQuery->refreshNow();
}

QCoro::Task<void> FirestoreGroupRepository::write(QList<Write> writes, Apply apply) {
    QPointer<FirestoreGroupRepository> self(this);
    const QString uid = m_attachedUid;
    const quint64 token = addPending(std::move(apply));
    merge();
    try {
        co_await m_client->commit(writes);
    } catch (...) {
        if (self && m_attachedUid == uid) {
            dropPending(token);
            merge();
        }
        throw;
    }
    if (!self || m_attachedUid != uid) co_return;
    confirmPending(token);
}

// The public changes are plain functions that build their writes and hand them to write():
// GCC 12 cannot keep the string literals of these initialisers in a coroutine frame.

QCoro::Task<Group> FirestoreGroupRepository::createGroup(QString name) {
    try {
        if (currentUid().isEmpty())
            throw FirestoreException(QStringLiteral("UNAUTHENTICATED"),
                                     QStringLiteral("Sign in to create a group."));
        const QDateTime now = Clock::now();
        Group g;
        g.id = firestore::Client::newDocumentId();
        g.name = name.trimmed();
        g.ownerUid = m_user->uid;
        g.ownerEmail = m_user->email;
        g.createdAt = now;
        g.updatedAt = now;
        start();
        return finishCreate(g, write({Write::set(documentPath(g.id), g.toFields(),
                                                 {FieldTransform::serverTime(QStringLiteral("createdAt")),
                                                  FieldTransform::serverTime(QStringLiteral("updatedAt"))},
                                                 Precondition::mustNotExist())},
                                     [g](QMap<QString, Group>& groups) {
                                         if (!groups.contains(g.id)) groups.insert(g.id, g);
                                     }));
    } catch (const FirestoreException& e) {
        return refuseGroup(e);
    }
}

QCoro::Task<Group> FirestoreGroupRepository::finishCreate(Group group, QCoro::Task<void> writing) {
    co_await std::move(writing);
    co_return group;
}

QCoro::Task<void> FirestoreGroupRepository::renameGroup(QString id, QString name) {
    try {
        const QString trimmed = name.trimmed();
        const QDateTime now = Clock::now();
        return write({Write::update(documentPath(id), {{QStringLiteral("name"), Value::string(trimmed)}},
                                    {FieldTransform::serverTime(QStringLiteral("updatedAt"))})},
                     [id, trimmed, now](QMap<QString, Group>& groups) {
                         if (auto it = groups.find(id); it != groups.end()) {
                             it->name = trimmed;
                             it->updatedAt = now;
                         }
                     });
    } catch (const FirestoreException& e) {
        return refuse(e);
    }
}

QCoro::Task<void> FirestoreGroupRepository::setShared(QString id, bool shared) {
    try {
        const QDateTime now = Clock::now();
        return write({Write::update(documentPath(id), {{QStringLiteral("shared"), Value::boolean(shared)}},
                                    {FieldTransform::serverTime(QStringLiteral("updatedAt"))})},
                     [id, shared, now](QMap<QString, Group>& groups) {
                         if (auto it = groups.find(id); it != groups.end()) {
                             it->shared = shared;
                             it->updatedAt = now;
                         }
                     });
    } catch (const FirestoreException& e) {
        return refuse(e);
    }
}

QCoro::Task<void> FirestoreGroupRepository::addCompany(QString id, QString companyNumber) {
    return moveCompanies(QString(), id, QStringList{companyNumber});
}

QCoro::Task<void> FirestoreGroupRepository::removeCompany(QString id, QString companyNumber) {
    try {
        const QDateTime now = Clock::now();
        return write({Write::update(documentPath(id), {},
                                    {FieldTransform::arrayRemove(QStringLiteral("companyNumbers"),
                                                                 {Value::string(companyNumber)}),
                                     FieldTransform::serverTime(QStringLiteral("updatedAt"))})},
                     [id, companyNumber, now](QMap<QString, Group>& groups) {
                         if (auto it = groups.find(id); it != groups.end()) {
                             it->companyNumbers.removeAll(companyNumber);
                             it->updatedAt = now;
                         }
                     });
    } catch (const FirestoreException& e) {
        return refuse(e);
    }
}

QCoro::Task<void> FirestoreGroupRepository::setCompanies(QString id, QStringList companyNumbers) {
    try {
        const QDateTime now = Clock::now();
        return write({Write::update(documentPath(id),
                                    {{QStringLiteral("companyNumbers"), Value::stringArray(companyNumbers)}},
                                    {FieldTransform::serverTime(QStringLiteral("updatedAt"))})},
                     [id, companyNumbers, now](QMap<QString, Group>& groups) {
                         if (auto it = groups.find(id); it != groups.end()) {
                             it->companyNumbers = companyNumbers;
                             it->updatedAt = now;
                         }
                     });
    } catch (const FirestoreException& e) {
        return refuse(e);
    }
}

QCoro::Task<void> FirestoreGroupRepository::deleteGroup(QString id) {
    try {
        return write({Write::remove(documentPath(id))},
                     [id](QMap<QString, Group>& groups) { groups.remove(id); });
    } catch (const FirestoreException& e) {
        return refuse(e);
    }
}

QCoro::Task<void> FirestoreGroupRepository::copyCompanies(QString targetId, QStringList companyNumbers) {
    return moveCompanies(QString(), targetId, companyNumbers);
}

QCoro::Task<void> FirestoreGroupRepository::moveCompanies(QString sourceId, QString targetId,
                                                          QStringList companyNumbers) {
    try {
        const QDateTime now = Clock::now();
        const bool move = !sourceId.isEmpty() && sourceId != targetId;
        QList<Write> writes{Write::update(
            documentPath(targetId), {},
            {FieldTransform::arrayUnion(QStringLiteral("companyNumbers"), stringValues(companyNumbers)),
             FieldTransform::serverTime(QStringLiteral("updatedAt"))})};
        if (move)
            writes.append(Write::update(
                documentPath(sourceId), {},
                {FieldTransform::arrayRemove(QStringLiteral("companyNumbers"), stringValues(companyNumbers)),
                 FieldTransform::serverTime(QStringLiteral("updatedAt"))}));
        return write(writes, [sourceId, targetId, companyNumbers, now, move](QMap<QString, Group>& groups) {
            if (auto it = groups.find(targetId); it != groups.end()) {
                unionInto(it->companyNumbers, companyNumbers);
                it->updatedAt = now;
            }
            if (!move) return;
            if (auto it = groups.find(sourceId); it != groups.end()) {
                for (const QString& n : companyNumbers) it->companyNumbers.removeAll(n);
                it->updatedAt = now;
            }
        });
    } catch (const FirestoreException& e) {
        return refuse(e);
    }
}

}  // namespace kelvanto

#include "features/groups/data/firestore_group_repository.h"

#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/util/clock.h"
#include "platform/async/signal_wait.h"
#include "platform/box_store/box_store.h"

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

}  // namespace

FirestoreGroupRepository::FirestoreGroupRepository(Box& outbox, QObject* parent)
    : FirestoreGroupRepository(firestore::ClientOptions::fromApp({}), outbox, parent) {}

FirestoreGroupRepository::FirestoreGroupRepository(firestore::ClientOptions options, Box& outbox,
                                                   QObject* parent)
    : QObject(parent),
      m_client(std::make_unique<firestore::Client>(std::move(options))),
      m_outbox(std::make_unique<firestore::Outbox>(*m_client, outbox)) {
    connect(m_outbox.get(), &firestore::Outbox::landed, this, &FirestoreGroupRepository::confirmPending);
    connect(m_outbox.get(), &firestore::Outbox::refused, this, &FirestoreGroupRepository::onRefused);
}

FirestoreGroupRepository::~FirestoreGroupRepository() = default;

void FirestoreGroupRepository::setPollIntervals(firestore::PollIntervals intervals) {
    m_pollIntervals = intervals;
    if (m_ownQuery) m_ownQuery->setIntervals(intervals);
    if (m_sharedQuery) m_sharedQuery->setIntervals(intervals);
}

void FirestoreGroupRepository::setActivity(AppActivity* activity) {
    if (m_activity) disconnect(m_activity, nullptr, this, nullptr);
    m_activity = activity;
    if (activity)
        connect(activity, &AppActivity::activeChanged, this, [this](bool active) {
            if (m_ownQuery) m_ownQuery->setActive(active);
            if (m_sharedQuery) m_sharedQuery->setActive(active);
        });
    for (auto* q : {m_ownQuery.get(), m_sharedQuery.get()})
        if (q) q->setActive(windowActive());
}

void FirestoreGroupRepository::setSignedInUser(std::optional<GroupUser> user) {
    if (user && user->uid.isEmpty()) user.reset();
    const bool sameUser = (user ? user->uid : QString()) == currentUid();
    m_user = std::move(user);
    if (sameUser) return;
    // Only the signed-in user's waiting writes go out, with that user's token.
    m_outbox->setSender(currentUid());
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
    reloadPending();
    m_ownQuery = std::make_unique<firestore::LiveQuery>(
        *m_client, kCollection, QList<FieldFilter>{{QStringLiteral("ownerUid"), Value::string(uid)}});
    m_sharedQuery = std::make_unique<firestore::LiveQuery>(
        *m_client, kCollection, QList<FieldFilter>{{QStringLiteral("shared"), Value::boolean(true)}});
    for (auto* q : {m_ownQuery.get(), m_sharedQuery.get()}) {
        const bool own = q == m_ownQuery.get();
        q->setIntervals(m_pollIntervals);
        q->setActive(windowActive());
        connect(
            q, &firestore::LiveQuery::read, this,
            [this, own](quint64 n, const QList<firestore::Document>& docs, bool) { onRead(own, n, docs); });
        connect(q, &firestore::LiveQuery::failed, this,
                [this, own](const FirestoreException& e) { onFailed(own, e); });
    }
    if (m_pending.isEmpty())
        emit groupsChanged(m_current);
    else  // the backup with this user's writes that were still waiting when the program last ended
        merge(true);
    m_ownQuery->start();
    m_sharedQuery->start();
}

void FirestoreGroupRepository::reloadPending() {
    m_pending.clear();
    for (const firestore::Outbox::Entry& e : m_outbox->entries())
        if (e.tag == m_attachedUid) m_pending.append(PendingWrite{e.seq, e.writes, e.madeAt});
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
    // The store answers again: what waits in the outbox goes now rather than at the next retry.
    if (!m_outbox->isEmpty()) m_outbox->flush();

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
    // Before any read (a restart), the backup stands in for what the queries will bring.
    if (m_ownQuery && !m_ownQuery->hasResult() && m_sharedQuery && !m_sharedQuery->hasResult())
        for (const Group& g : readBackup(m_attachedUid)) merged.insert(g.id, g);
    for (const PendingWrite& p : m_pending) applyPending(p, merged);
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
    co_await waitForSignal(this, &FirestoreGroupRepository::firstLoadSettled, m_readyTimeout);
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

void FirestoreGroupRepository::applyPending(const PendingWrite& p, QMap<QString, Group>& groups) {
    for (const Write& w : p.writes) {
        const QString id = w.documentPath.section(QLatin1Char('/'), -1);
        std::optional<firestore::Fields> current;
        if (auto it = groups.constFind(id); it != groups.constEnd()) {
            current = it->toFields();
            current->insert(QStringLiteral("createdAt"),
                            Value::timestamp(firestore::Timestamp::fromDateTime(it->createdAt)));
            current->insert(QStringLiteral("updatedAt"),
                            Value::timestamp(firestore::Timestamp::fromDateTime(it->updatedAt)));
        }
        const std::optional<firestore::Fields> after = firestore::applyLocally(w, current, p.madeAt);
        if (!after) {
            groups.remove(id);
            continue;
        }
        firestore::Document d;
        d.name = w.documentPath;
        d.fields = *after;
        groups.insert(id, Group::fromDocument(d));
    }
}

void FirestoreGroupRepository::dropPending(qint64 seq) {
    m_pending.removeIf([seq](const PendingWrite& p) { return p.seq == seq; });
}

void FirestoreGroupRepository::confirmPending(qint64 seq) {
    if (!m_ownQuery || !m_sharedQuery) {
        dropPending(seq);
        merge();
        return;
    }
    for (PendingWrite& p : m_pending) {
        if (p.seq != seq) continue;
        p.confirmed = true;
        p.ownAfter = m_ownQuery->nextReadNumber();
        p.sharedAfter = m_sharedQuery->nextReadNumber();
    }
    m_ownQuery->refreshNow();
    m_sharedQuery->refreshNow();
}

void FirestoreGroupRepository::onRefused(qint64 seq, const FirestoreException& error) {
    dropPending(seq);
    merge();
    // A caller that waits hears of it; a write that waited through a restart or an outage has
    // nobody left to tell.
    if (!m_outbox->isAwaited(seq))
        ErrorLog::instance().log(QStringLiteral("The cloud store refused a group change made earlier"),
                                 QStringLiteral("[") + error.code() + QStringLiteral("] ") + error.message(),
                                 QStringLiteral("Groups"));
}

QCoro::Task<void> FirestoreGroupRepository::write(QList<Write> writes) {
    const QString uid = currentUid();
    const firestore::Timestamp madeAt = firestore::Timestamp::fromDateTime(Clock::now());
    qint64 seq = 0;
    try {
        seq = m_outbox->append(uid, writes, madeAt);
    } catch (const BoxStoreError& e) {
        throw FirestoreException(
            QStringLiteral("INTERNAL"),
            QStringLiteral("The change could not be kept on this computer: ") + QString::fromUtf8(e.what()));
    }
    m_pending.append(PendingWrite{seq, writes, madeAt});
    merge();
    // Landing and refusal update the list through the outbox's signals; this waits only to tell.
    co_await m_outbox->outcome(seq);
}

QCoro::Task<void> FirestoreGroupRepository::submit(const std::function<QList<Write>()>& build) {
    QList<Write> writes;
    try {
        if (currentUid().isEmpty())
            throw FirestoreException(QStringLiteral("UNAUTHENTICATED"),
                                     QStringLiteral("Sign in to change groups."));
        writes = build();
    } catch (const FirestoreException& e) {
        return refuse(e);
    }
    return write(std::move(writes));
}

// The public changes are plain functions that build their writes and hand them to submit():
// GCC 12 cannot keep the string literals of these initialisers in a coroutine frame.

QCoro::Task<Group> FirestoreGroupRepository::createGroup(QString name) {
    if (currentUid().isEmpty())
        return refuseGroup(FirestoreException(QStringLiteral("UNAUTHENTICATED"),
                                              QStringLiteral("Sign in to create a group.")));
    const QDateTime now = Clock::now();
    Group g;
    g.id = firestore::Client::newDocumentId();
    g.name = name.trimmed();
    g.ownerUid = m_user->uid;
    g.ownerEmail = m_user->email;
    g.createdAt = now;
    g.updatedAt = now;
    start();
    return finishCreate(
        g, submit([&g] {
            return QList<Write>{Write::set(documentPath(g.id), g.toFields(),
                                           {FieldTransform::serverTime(QStringLiteral("createdAt")),
                                            FieldTransform::serverTime(QStringLiteral("updatedAt"))},
                                           Precondition::mustNotExist())};
        }));
}

QCoro::Task<Group> FirestoreGroupRepository::finishCreate(Group group, QCoro::Task<void> writing) {
    co_await std::move(writing);
    co_return group;
}

QCoro::Task<void> FirestoreGroupRepository::renameGroup(QString id, QString name) {
    return submit([&] {
        return QList<Write>{Write::update(documentPath(id),
                                          {{QStringLiteral("name"), Value::string(name.trimmed())}},
                                          {FieldTransform::serverTime(QStringLiteral("updatedAt"))})};
    });
}

QCoro::Task<void> FirestoreGroupRepository::setShared(QString id, bool shared) {
    return submit([&] {
        return QList<Write>{Write::update(documentPath(id),
                                          {{QStringLiteral("shared"), Value::boolean(shared)}},
                                          {FieldTransform::serverTime(QStringLiteral("updatedAt"))})};
    });
}

QCoro::Task<void> FirestoreGroupRepository::addCompany(QString id, QString companyNumber) {
    return moveCompanies(QString(), id, QStringList{companyNumber});
}

QCoro::Task<void> FirestoreGroupRepository::removeCompany(QString id, QString companyNumber) {
    return submit([&] {
        return QList<Write>{Write::update(
            documentPath(id), {},
            {FieldTransform::arrayRemove(QStringLiteral("companyNumbers"), {Value::string(companyNumber)}),
             FieldTransform::serverTime(QStringLiteral("updatedAt"))})};
    });
}

QCoro::Task<void> FirestoreGroupRepository::setCompanies(QString id, QStringList companyNumbers) {
    return submit([&] {
        return QList<Write>{Write::update(
            documentPath(id), {{QStringLiteral("companyNumbers"), Value::stringArray(companyNumbers)}},
            {FieldTransform::serverTime(QStringLiteral("updatedAt"))})};
    });
}

QCoro::Task<void> FirestoreGroupRepository::deleteGroup(QString id) {
    return submit([&] { return QList<Write>{Write::remove(documentPath(id))}; });
}

QCoro::Task<void> FirestoreGroupRepository::copyCompanies(QString targetId, QStringList companyNumbers) {
    return moveCompanies(QString(), targetId, companyNumbers);
}

QCoro::Task<void> FirestoreGroupRepository::moveCompanies(QString sourceId, QString targetId,
                                                          QStringList companyNumbers) {
    return submit([&] {
        QList<Write> writes{Write::update(
            documentPath(targetId), {},
            {FieldTransform::arrayUnion(QStringLiteral("companyNumbers"), stringValues(companyNumbers)),
             FieldTransform::serverTime(QStringLiteral("updatedAt"))})};
        if (!sourceId.isEmpty() && sourceId != targetId)
            writes.append(Write::update(
                documentPath(sourceId), {},
                {FieldTransform::arrayRemove(QStringLiteral("companyNumbers"), stringValues(companyNumbers)),
                 FieldTransform::serverTime(QStringLiteral("updatedAt"))}));
        return writes;
    });
}

}  // namespace kelvanto

#include "moc_firestore_group_repository.cpp"

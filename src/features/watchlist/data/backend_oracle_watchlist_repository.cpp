#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include "features/watchlist/data/watchlist_reply.h"

#include "core/api/api_path.h"
#include "core/api/outcome_unknown.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/util/clock.h"
#include "core/util/json_read.h"
#include "core/util/worker_thread.h"
#include "platform/async/signal_wait.h"
#include "platform/box_store/box_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace kelvanto {

namespace {

const QString kLogSource = QStringLiteral("Watchlist");

bool validNumber(const QString& n) {
    return !n.isEmpty() && n != QLatin1String(".") && n != QLatin1String("..");
}

void requireValidNumber(const QString& n) {
    if (!validNumber(n)) throw ApiException(0, QStringLiteral("Invalid company number \"%1\".").arg(n));
}

QVariant mapOrNull(const std::optional<WatchedCompany>& c) {
    return c ? QVariant(c->toMap()) : QVariant::fromValue(nullptr);
}

// A change sent before may have reached the backend with its answer lost: sent again, a removal
// finds nothing to remove (404) and an add finds the company already there (409). Both mean the
// change is done; taken as refusals they would bring back a removed company or drop an added one.
bool alreadyApplied(const WatchlistChange& change, const ApiException& e) {
    if (change.attempts == 0) return false;
    switch (change.kind) {
        case WatchlistChange::Kind::remove:
            return e.statusCode() == 404;
        case WatchlistChange::Kind::put:
        case WatchlistChange::Kind::bulk:
            return e.statusCode() == 409;
        case WatchlistChange::Kind::validated:
            return false;
    }
    return false;
}

// Whether `box` holds just what `before` held: the same keys, each with the same bytes or value.
bool holdsAsBefore(const Box& box, const std::vector<Box::Held>& before) {
    const std::vector<Box::Held> now = box.held();
    return std::equal(
        now.cbegin(), now.cend(), before.cbegin(), before.cend(), [](const Box::Held& a, const Box::Held& b) {
            const bool sameBytes =
                (a.stored.constData() == b.stored.constData() && a.stored.size() == b.stored.size()) ||
                a.stored == b.stored;
            return a.key == b.key && sameBytes && a.value == b.value;
        });
}

// Writes `change` (the reply's entries, already encoded, and the ones it dropped) to the mirror.
// Thousands of records take SQLite far longer than a frame: they go through a connection of
// their own on a worker, and the box's memory then takes the same change.
QCoro::Task<void> writeMirror(QPointer<QObject> owner, Box& box, Box::Change change) {
    if (!change.puts.empty() || change.clearFirst) {
        box.apply(change);  // values not encoded yet: written here
        co_return;
    }
    Box::EncodedChange encoded;
    encoded.removals = change.removals;
    encoded.puts.reserve(change.encodedPuts.size());
    for (const auto& [key, bytes] : change.encodedPuts) encoded.puts.emplace_back(key, bytes);
    std::vector<Box::Held> before = box.held();
    auto write = [path = box.filePath(), encoded = std::move(encoded)]() mutable {
        Box::writeElsewhere(path, encoded);
        return std::make_shared<Box::EncodedChange>(std::move(encoded));
    };
    const std::shared_ptr<Box::EncodedChange> written = co_await runOnWorkerThread(std::move(write));
    if (!owner) co_return;  // closing: the file has it, read at the next start
    if (holdsAsBefore(box, before)) {
        box.took(std::move(*written));
        co_return;
    }
    // A change made here meanwhile may have reached the file first: the reply's entries are
    // written again after it, as a write made at once would have been.
    box.apply(change);
}

}  // namespace

QJsonArray BackendOracleWatchlistRepository::replyItems(const QJsonValue& reply) {
    if (reply.isArray()) return reply.toArray();
    if (reply.isObject() && reply.toObject().value(QLatin1String("items")).isArray())
        return reply.toObject().value(QLatin1String("items")).toArray();
    throw std::runtime_error("The watch list reply has an unexpected shape.");
}

BackendOracleWatchlistRepository::BackendOracleWatchlistRepository(ApiClient& api, QObject* parent)
    : QObject(parent), m_api(api) {}

BackendOracleWatchlistRepository::~BackendOracleWatchlistRepository() = default;

void BackendOracleWatchlistRepository::setOutboxPath(const QString& path) {
    m_outbox.reset();
    m_waiting.reset();
    m_outboxPath = path;
}

Box& BackendOracleWatchlistRepository::box() const {
    return HiveBoxes::watchlistBox();
}

WatchlistOutbox& BackendOracleWatchlistRepository::outbox() {
    if (!m_outbox) {
        QString path = m_outboxPath;
        if (path.isEmpty())
            path = QFileInfo(box().filePath()).dir().filePath(QStringLiteral("watchlist_outbox.sqlite"));
        m_outbox = std::make_unique<WatchlistOutbox>(path);
    }
    return *m_outbox;
}

int BackendOracleWatchlistRepository::pendingChangeCount() {
    return outbox().size();
}

bool BackendOracleWatchlistRepository::isWaiting(const QString& companyNumber) {
    if (!m_waiting) {
        QSet<QString> numbers;
        for (const WatchlistChange& c : outbox().all())
            for (const QString& n : c.companyNumbers()) numbers.insert(n);
        m_waiting = std::move(numbers);
    }
    return m_waiting->contains(companyNumber);
}

qint64 BackendOracleWatchlistRepository::enqueue(const WatchlistChange& change) {
    const qint64 seq = outbox().append(change);
    m_waiting.reset();
    emit waitingChanged();
    return seq;
}

void BackendOracleWatchlistRepository::dequeue(qint64 seq) {
    outbox().remove(seq);
    m_waiting.reset();
    emit waitingChanged();
}

// ---- Reading the box ----

void BackendOracleWatchlistRepository::reportUnreadable(const QString& key, const UnreadableRecord& e) const {
    // One damaged entry must not take the whole list with it; it is reported once per run.
    if (m_reportedBadKeys.contains(key)) return;
    m_reportedBadKeys.insert(key);
    ErrorLog::instance().log(QStringLiteral("Skipped an unreadable watch list entry"),
                             key + QStringLiteral(": ") + QString::fromUtf8(e.what()), kLogSource);
}

std::optional<WatchedCompany> BackendOracleWatchlistRepository::readEntry(const QString& key,
                                                                          const QVariant& stored) const {
    try {
        const QVariantMap map = asStringKeyedMap(stored);
        if (map.isEmpty()) throw UnreadableRecord("not a map");
        return WatchedCompany::fromMap(map);
    } catch (const UnreadableRecord& e) {
        reportUnreadable(key, e);
        return std::nullopt;
    }
}

QList<WatchedCompany> BackendOracleWatchlistRepository::readMirror() const {
    QList<WatchedCompany> out;
    const Box& mirror = box();
    out.reserve(mirror.size());
    // Records still in their stored bytes are read straight from them; decoding each into a
    // QVariantMap first cost most of the first open of a long list.
    mirror.forEachStored([&](const BoxKey& key, const QByteArray* cbor) {
        std::optional<WatchedCompany> c;
        if (cbor) {
            try {
                c = WatchedCompany::fromStoredCbor(*cbor);
            } catch (const UnreadableRecord& e) {
                reportUnreadable(key.toString(), e);
                return;
            }
        }
        // A record held decoded, or bytes left to the full decoder (which reports damage).
        if (!c) c = readEntry(key.toString(), mirror.get(key));
        if (c) out.append(std::move(*c));
    });
    return out;
}

std::optional<WatchedCompany> BackendOracleWatchlistRepository::get(const QString& companyNumber) const {
    if (!box().contains(companyNumber)) return std::nullopt;
    return readEntry(companyNumber, box().get(companyNumber));
}

QCoro::Task<bool> BackendOracleWatchlistRepository::isWatched(QString companyNumber) {
    co_return box().contains(companyNumber);
}

// ---- Sorting ----

QList<WatchedCompany> BackendOracleWatchlistRepository::sorted(QList<WatchedCompany> companies) {
    struct Key {
        bool overdue;
        bool hasDue;
        qint64 due;
        QString name;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(companies.size()));
    for (qsizetype i = 0; i < companies.size(); ++i) {
        const WatchedCompany& c = companies[i];
        keys.push_back({c.accountsOverdue, c.accountsNextDue.has_value(),
                        c.accountsNextDue ? c.accountsNextDue->toJulianDay() : 0, QString(), i});
        if (!c.accountsNextDue) keys.back().name = c.companyName.toLower();
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.overdue != b.overdue) return a.overdue;
        if (a.hasDue != b.hasDue) return a.hasDue;
        if (a.hasDue) return a.due < b.due;
        return a.name < b.name;
    });
    QList<WatchedCompany> out;
    out.reserve(companies.size());
    for (const Key& k : keys) out.append(std::move(companies[k.index]));
    return out;
}

// ---- Loading ----

QCoro::Task<QList<WatchedCompany>> BackendOracleWatchlistRepository::all() {
    QPointer<BackendOracleWatchlistRepository> self(this);
    // Changes made while offline go first, so the list that comes back already holds them.
    co_await drain();
    if (!self) co_return {};

    // (Paths are built before co_await: GCC 12 cannot keep a string literal inside its expression.)
    const QString path = apiPath({QStringLiteral("watchlist")});
    WatchlistReplyRead read;
    try {
        // The whole list: the collection's room, taken as it arrives, and read on a worker thread
        // against the mirror as it is once the reply is in, so a change made here meanwhile stays.
        QByteArray body = co_await m_api.getCollectionBytes(path);
        if (!self) co_return {};
        std::vector<Box::Held> mirror = box().held();
        auto readAgainstMirror = [mirror = std::move(mirror)](const QJsonValue& reply) {
            return readWatchlistReply(reply, mirror);
        };
        read = co_await ApiClient::readCollection("GET", path, std::move(body), std::move(readAgainstMirror));
    } catch (const ReplyTooLarge&) {
        throw;  // said on screen: the mirror would stand in for a list that can no longer come
    } catch (const ApiException& e) {
        // A reply of the wrong shape is one too (status 0): never taken for an empty list.
        if (!self) throw;
        if (e.statusCode() == 0 || e.statusCode() == 503) {
            m_lastListHeld = true;
            co_return sorted(readMirror());
        }
        throw;
    }
    if (!self) co_return read.companies;
    m_readList = true;
    m_lastListHeld = false;
    if (read.skipped > 0)
        ErrorLog::instance().log(
            QStringLiteral("Skipped %1 unreadable watch list entries from the server").arg(read.skipped),
            std::nullopt, kLogSource);

    // An empty list from the backend cannot be told from a lost one: the box stays, and goes back
    // to the backend once per run.
    if (read.companies.isEmpty() && box().size() > 0) {
        co_await reseedFromMirror();
        if (!self) co_return {};
        co_return sorted(readMirror());
    }

    // The backend's list is the watch list. Only what differs is written.
    if (!read.mirrorChange.isEmpty()) {
        const QPointer<QObject> owner(this);
        co_await writeMirror(owner, box(), std::move(read.mirrorChange));
        if (!self) co_return read.companies;
    }
    if (outbox().isEmpty()) co_return read.companies;
    reapplyPending();
    co_return sorted(readMirror());
}

QCoro::Task<void> BackendOracleWatchlistRepository::reseedFromMirror() {
    if (m_reseeded) co_return;
    m_reseeded = true;  // before sending: a load meanwhile shows the box without sending it again
    QVariantMap entries;
    QJsonArray bodies;
    for (const WatchedCompany& c : readMirror()) {
        entries.insert(c.companyNumber, c.toMap());
        bodies.append(c.toBody());
    }
    if (bodies.isEmpty()) co_return;
    // One change in the outbox, in order with the user's own: a company removed meanwhile is
    // removed after it, and a backend still out of reach gets it later.
    WatchlistChange change;
    change.kind = WatchlistChange::Kind::bulk;
    change.body = QJsonObject{{QStringLiteral("companies"), bodies}};
    change.after = entries;
    change.before = entries;  // the box does not change
    try {
        co_await settle(enqueue(change));
    } catch (const ApiException&) {
        // Refused (the client has logged it) or busy (it waits): the box is shown either way.
    }
}

void BackendOracleWatchlistRepository::reapplyPending() {
    for (const WatchlistChange& change : outbox().all()) {
        switch (change.kind) {
            case WatchlistChange::Kind::put:
            case WatchlistChange::Kind::validated:
                box().put(change.companyNumber, change.after);
                break;
            case WatchlistChange::Kind::remove:
                box().remove(change.companyNumber);
                break;
            case WatchlistChange::Kind::bulk: {
                std::map<BoxKey, QVariant> entries;
                const QVariantMap after = change.after.toMap();
                for (auto it = after.begin(); it != after.end(); ++it)
                    entries.insert_or_assign(BoxKey(it.key()), it.value());
                box().putAll(entries);
                break;
            }
        }
    }
}

// ---- Changes ----

QCoro::Task<void> BackendOracleWatchlistRepository::add(WatchedCompany company) {
    const QJsonObject body = company.toBody();
    co_await putOne(std::move(company), body);
}

QCoro::Task<void> BackendOracleWatchlistRepository::restore(WatchedCompany company) {
    const QJsonObject body = company.toRestoringBody();
    co_await putOne(std::move(company), body);
}

QCoro::Task<void> BackendOracleWatchlistRepository::putOne(WatchedCompany company, QJsonObject body) {
    requireValidNumber(company.companyNumber);
    const std::optional<WatchedCompany> before = get(company.companyNumber);
    box().put(company.companyNumber, company.toMap());
    WatchlistChange change;
    change.kind = WatchlistChange::Kind::put;
    change.companyNumber = company.companyNumber;
    change.body = std::move(body);
    change.after = company.toMap();
    change.before = mapOrNull(before);
    const qint64 seq = enqueue(change);
    emit entriesChanged({company.companyNumber});
    co_await settle(seq);
}

QCoro::Task<void> BackendOracleWatchlistRepository::addAll(QList<WatchedCompany> companies) {
    if (companies.isEmpty()) co_return;
    for (const WatchedCompany& c : companies) requireValidNumber(c.companyNumber);
    std::map<BoxKey, QVariant> entries;
    QVariantMap after;
    QVariantMap before;
    QJsonArray bodies;
    for (const WatchedCompany& c : companies) {
        entries.insert_or_assign(BoxKey(c.companyNumber), QVariant(c.toMap()));
        after.insert(c.companyNumber, c.toMap());
        if (!before.contains(c.companyNumber))
            before.insert(c.companyNumber, mapOrNull(get(c.companyNumber)));
        bodies.append(c.toBody());
    }
    box().putAll(entries);
    WatchlistChange change;
    change.kind = WatchlistChange::Kind::bulk;
    change.body = QJsonObject{{QStringLiteral("companies"), bodies}};
    change.after = after;
    change.before = before;
    const qint64 seq = enqueue(change);
    emit entriesChanged(after.keys());
    co_await settle(seq);
}

QCoro::Task<void> BackendOracleWatchlistRepository::remove(QString companyNumber) {
    requireValidNumber(companyNumber);
    const std::optional<WatchedCompany> before = get(companyNumber);
    box().remove(companyNumber);
    WatchlistChange change;
    change.kind = WatchlistChange::Kind::remove;
    change.companyNumber = companyNumber;
    change.after = QVariant::fromValue(nullptr);
    change.before = mapOrNull(before);
    const qint64 seq = enqueue(change);
    emit entriesChanged({companyNumber});
    co_await settle(seq);
}

QCoro::Task<WatchedCompany> BackendOracleWatchlistRepository::setValidated(QString companyNumber,
                                                                           bool validated) {
    requireValidNumber(companyNumber);
    const std::optional<WatchedCompany> before = get(companyNumber);
    const WatchedCompany base = before.value_or(WatchedCompany(companyNumber, companyNumber, Clock::now()));
    WatchedCompanyChanges changes;
    changes.validated = validated;
    changes.validatedAt = validated ? Clearable<QDateTime>(Clock::now()) : Clearable<QDateTime>(cleared);
    const WatchedCompany local = base.copyWith(changes);
    box().put(companyNumber, local.toMap());

    WatchlistChange change;
    change.kind = WatchlistChange::Kind::validated;
    change.companyNumber = companyNumber;
    change.body = QJsonObject{{QStringLiteral("validated"), validated}};
    change.after = local.toMap();
    change.before = mapOrNull(before);
    QPointer<BackendOracleWatchlistRepository> self(this);
    const qint64 seq = enqueue(change);
    emit entriesChanged({companyNumber});
    const std::optional<QJsonValue> reply = co_await settle(seq);
    if (!reply || !self) co_return local;
    // The drain has written the backend's answer into the box already.
    co_return get(companyNumber).value_or(local);
}

QCoro::Task<void> BackendOracleWatchlistRepository::flushPending() {
    co_await drain();
}

// ---- The outbox ----

void BackendOracleWatchlistRepository::putBack(const WatchlistChange& change) {
    const QVariantMap beforeByNumber = change.kind == WatchlistChange::Kind::bulk
                                           ? change.before.toMap()
                                           : QVariantMap{{change.companyNumber, change.before}};
    for (auto it = beforeByNumber.begin(); it != beforeByNumber.end(); ++it) {
        // A later change of the same company stands; it carries its own way back.
        if (outbox().hasLaterChangeFor(it.key(), change.seq)) continue;
        if (it.value().isNull() || asStringKeyedMap(it.value()).isEmpty())
            box().remove(it.key());
        else
            box().put(it.key(), it.value());
    }
}

void BackendOracleWatchlistRepository::applyValidatedReply(const QString& companyNumber,
                                                           const QJsonValue& reply) {
    if (!reply.isObject()) return;
    const std::optional<WatchedCompany> current = get(companyNumber);
    if (!current) return;  // removed meanwhile: the answer must not bring it back
    const QVariantMap r = reply.toObject().toVariantMap();
    const QVariant tick = r.value(QStringLiteral("validated"));
    WatchedCompanyChanges changes;
    changes.validated = (tick.typeId() == QMetaType::Bool && tick.toBool()) ||
                        ((tick.typeId() == QMetaType::Double || tick.typeId() == QMetaType::LongLong ||
                          tick.typeId() == QMetaType::Int) &&
                         tick.toDouble() == 1.0);
    const QVariant at = r.value(QStringLiteral("validated_at"));
    if (at.typeId() == QMetaType::QString) changes.validatedAt = json::parseDateTime(at.toString());
    const QVariant by = r.value(QStringLiteral("validated_by"));
    changes.validatedBy = (by.isValid() && !by.isNull())
                              ? std::optional<QString>(json::valueText(QJsonValue::fromVariant(by)))
                              : std::optional<QString>();
    box().put(companyNumber, current->copyWith(changes).toMap());
}

// Any success status takes the change, whatever the reply's body holds (JSON, "OK", a page,
// nothing): a body that could not be read must not hold the change, and every later one, back.
// Only the tick's answer is read, leniently, for the stamp it carries.
QCoro::Task<QJsonValue> BackendOracleWatchlistRepository::send(WatchlistChange change) {
    const WriteTicket ticket = WriteTicket::wayOut(WriteTicket::WayOut::watchlistOutbox);
    const QString watchlist = QStringLiteral("watchlist");
    switch (change.kind) {
        case WatchlistChange::Kind::put: {
            const QString path = apiPath({watchlist, change.companyNumber});
            const QByteArray method("PUT");
            co_await m_api.write(ticket, method, path, change.body);
            co_return QJsonValue();
        }
        case WatchlistChange::Kind::bulk: {
            const QString path = apiPath({watchlist, QStringLiteral("bulk")});
            const QByteArray method("POST");
            co_await m_api.write(ticket, method, path, change.body);
            co_return QJsonValue();
        }
        case WatchlistChange::Kind::remove: {
            const QString path = apiPath({watchlist, change.companyNumber});
            const QByteArray method("DELETE");
            co_await m_api.write(ticket, method, path);
            co_return QJsonValue();
        }
        case WatchlistChange::Kind::validated: {
            const QString path = apiPath({watchlist, change.companyNumber, QStringLiteral("validated")});
            const QByteArray reply = co_await m_api.putBytes(ticket, path, change.body);
            QJsonValue read;
            if (!parseJsonValue(reply, &read)) read = QJsonValue();
            co_return read;
        }
    }
    co_return QJsonValue();
}

QCoro::Task<void> BackendOracleWatchlistRepository::drain() {
    QPointer<BackendOracleWatchlistRepository> self(this);
    if (m_draining) {
        // Changes queued meanwhile are picked up by the running drain.
        co_await waitForSignal(this, &BackendOracleWatchlistRepository::drained);
        co_return;
    }
    m_draining = true;
    m_stall.reset();
    try {
        while (true) {
            const std::optional<WatchlistChange> change = outbox().first();
            if (!change) break;
            if (change->kind != WatchlistChange::Kind::bulk && !validNumber(change->companyNumber)) {
                dequeue(change->seq);  // a damaged record can never be sent
                continue;
            }
            outbox().markAttempted(change->seq);
            QJsonValue reply;
            try {
                reply = co_await send(*change);
            } catch (const ApiException& e) {
                if (!self) co_return;
                if (e.statusCode() == 0 || e.statusCode() == 503) {
                    m_stall = e;  // the backend cannot take it now; everything after it waits too
                    m_stallUnanswered = dynamic_cast<const OutcomeUnknown*>(&e) != nullptr;
                    break;
                }
                if (!alreadyApplied(*change, e)) {
                    // A definite refusal: ApiClient has logged it; the box gets its old entry back.
                    dequeue(change->seq);
                    putBack(*change);
                    m_outcomes.insert(change->seq, Outcome{false, e, {}});
                    emit entriesChanged(change->companyNumbers());
                    continue;
                }
            }
            if (!self) co_return;
            dequeue(change->seq);
            if (change->kind == WatchlistChange::Kind::validated) {
                applyValidatedReply(change->companyNumber, reply);
                emit entriesChanged({change->companyNumber});
            }
            m_outcomes.insert(change->seq, Outcome{true, std::nullopt, reply});
        }
    } catch (...) {
        if (self) {
            m_draining = false;
            emit drained();
        }
        throw;
    }
    m_draining = false;
    emit drained();
}

std::optional<ApiException> BackendOracleWatchlistRepository::notTakenBecause() const {
    if (!m_stall || m_stallUnanswered) return std::nullopt;
    return m_stall;
}

QCoro::Task<std::optional<QJsonValue>> BackendOracleWatchlistRepository::settle(qint64 seq) {
    QPointer<BackendOracleWatchlistRepository> self(this);
    co_await drain();
    if (!self) co_return std::nullopt;
    // A change that waits behind a drain already running is picked up by it; one queued after
    // that drain stopped gets a drain of its own.
    if (!m_outcomes.contains(seq) && !m_stall && !m_draining) {
        bool stillQueued = false;
        for (const WatchlistChange& c : outbox().all()) stillQueued = stillQueued || c.seq == seq;
        if (stillQueued) {
            co_await drain();
            if (!self) co_return std::nullopt;
        }
    }
    if (m_outcomes.contains(seq)) {
        const Outcome o = m_outcomes.take(seq);
        if (o.sent) co_return o.reply;
        throw *o.error;
    }
    if (m_stall && m_stall->statusCode() == 503) throw *m_stall;
    co_return std::nullopt;
}

}  // namespace kelvanto

#include "moc_backend_oracle_watchlist_repository.cpp"

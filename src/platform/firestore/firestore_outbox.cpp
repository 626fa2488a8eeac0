/*
 * Turns commits into JSON text kept in a box, reads them back at start-up and sends those of the
 * current sender through the client, one after another. append() saves a commit before it joins
 * the queue in memory, then flush() starts send(), whose loop m_sending keeps from running twice
 * at once. A commit that is taken or refused leaves queue and box, while one that meets an
 * unreachable service stays for the retry timer. outcome() registers its number in m_awaited,
 * waits for settled() and takes its result from m_results. The outbox may be deleted while a
 * coroutine is suspended, so send() and outcome() look at a QPointer after resuming.
 */
#include "platform/firestore/firestore_outbox.h"

#include "platform/async/detached_task.h"
#include "platform/async/signal_wait.h"
#include "platform/box_store/box_store.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace kelvanto::firestore {

namespace {

const QString kSource = QStringLiteral("Cloud Firestore");

// ---- The stored form of a commit ----

QString transformKindName(FieldTransform::Kind k) {
    // These names are part of the stored form and must match transformKindFrom(); with a changed
    // spelling, commits already saved under the old one can no longer be read.
    switch (k) {
        case FieldTransform::Kind::serverTime:
            return QStringLiteral("serverTime");
        case FieldTransform::Kind::arrayUnion:
            return QStringLiteral("arrayUnion");
        case FieldTransform::Kind::arrayRemove:
            return QStringLiteral("arrayRemove");
    }
    return {};
}

// An unknown name gives none, which makes writeFrom() refuse the write and entryFrom() the whole
// commit.
std::optional<FieldTransform::Kind> transformKindFrom(const QString& s) {
    if (s == QLatin1String("serverTime")) return FieldTransform::Kind::serverTime;
    if (s == QLatin1String("arrayUnion")) return FieldTransform::Kind::arrayUnion;
    if (s == QLatin1String("arrayRemove")) return FieldTransform::Kind::arrayRemove;
    return std::nullopt;
}

QJsonArray valuesJson(const QList<Value>& values) {
    QJsonArray out;
    for (const Value& v : values) out.append(v.toJson());
    return out;
}

QList<Value> valuesFrom(const QJsonArray& wire) {
    QList<Value> out;
    for (const QJsonValue& v : wire) out.append(Value::fromJson(v.toObject()));
    return out;
}

QJsonObject storedWrite(const Write& w) {
    QJsonObject o{{QStringLiteral("kind"),
                   w.kind == Write::Kind::remove ? QStringLiteral("remove") : QStringLiteral("update")},
                  {QStringLiteral("path"), w.documentPath},
                  {QStringLiteral("fields"), fieldsToJson(w.fields)}};
    // No key stands for no mask, which differs from an empty mask: applyLocally() replaces the
    // whole document for the first and keeps its plain fields for the second.
    if (w.updateMask) o.insert(QStringLiteral("mask"), QJsonArray::fromStringList(*w.updateMask));
    QJsonArray transforms;
    for (const FieldTransform& t : w.transforms)
        transforms.append(QJsonObject{{QStringLiteral("field"), t.fieldPath},
                                      {QStringLiteral("kind"), transformKindName(t.kind)},
                                      {QStringLiteral("values"), valuesJson(t.elements)}});
    o.insert(QStringLiteral("transforms"), transforms);
    if (w.precondition) {
        QJsonObject p;
        if (w.precondition->exists) p.insert(QStringLiteral("exists"), *w.precondition->exists);
        if (w.precondition->updateTime)
            p.insert(QStringLiteral("updateTime"), w.precondition->updateTime->toString());
        o.insert(QStringLiteral("precondition"), p);
    }
    return o;
}

// Strict where a guess would change what is sent: an unknown kind, an empty path or an unknown
// transform gives none. Missing fields or transforms read as empty.
std::optional<Write> writeFrom(const QJsonObject& o) {
    Write w;
    const QString kind = o.value(QLatin1String("kind")).toString();
    if (kind != QLatin1String("update") && kind != QLatin1String("remove")) return std::nullopt;
    w.kind = kind == QLatin1String("remove") ? Write::Kind::remove : Write::Kind::update;
    w.documentPath = o.value(QLatin1String("path")).toString();
    if (w.documentPath.isEmpty()) return std::nullopt;
    w.fields = fieldsFromJson(o.value(QLatin1String("fields")).toObject());
    if (o.value(QLatin1String("mask")).isArray()) {
        QStringList mask;
        for (const QJsonValue& v : o.value(QLatin1String("mask")).toArray()) mask.append(v.toString());
        w.updateMask = mask;
    }
    for (const QJsonValue& v : o.value(QLatin1String("transforms")).toArray()) {
        const QJsonObject t = v.toObject();
        const auto tk = transformKindFrom(t.value(QLatin1String("kind")).toString());
        if (!tk) return std::nullopt;
        w.transforms.append(FieldTransform{t.value(QLatin1String("field")).toString(), *tk,
                                           valuesFrom(t.value(QLatin1String("values")).toArray())});
    }
    if (o.value(QLatin1String("precondition")).isObject()) {
        const QJsonObject p = o.value(QLatin1String("precondition")).toObject();
        Precondition pre;
        if (p.value(QLatin1String("exists")).isBool()) pre.exists = p.value(QLatin1String("exists")).toBool();
        if (p.contains(QLatin1String("updateTime")))
            pre.updateTime = Timestamp::parse(p.value(QLatin1String("updateTime")).toString());
        w.precondition = pre;
    }
    return w;
}

// The sequence number is not stored in the value, because it is the box key; entryFrom() gets it
// back from there.
QVariant storedEntry(const Outbox::Entry& e) {
    QJsonArray writes;
    for (const Write& w : e.writes) writes.append(storedWrite(w));
    return QVariantMap{
        {QStringLiteral("tag"), e.tag},
        {QStringLiteral("made_at"), e.madeAt.micros()},
        {QStringLiteral("writes"), QString::fromUtf8(QJsonDocument(writes).toJson(QJsonDocument::Compact))}};
}

// Gives the whole commit or none: an empty tag, no writes or a single unreadable write refuses it,
// since sending the remaining writes would be a different change.
std::optional<Outbox::Entry> entryFrom(qint64 seq, const QVariant& stored) {
    QVariantMap m;
    // Both Qt map types are accepted. Other stored types leave `m` empty, so the tag check below
    // turns them down.
    if (stored.typeId() == QMetaType::QVariantMap) {
        m = stored.toMap();
    } else if (stored.typeId() == QMetaType::QVariantHash) {
        const QVariantHash h = stored.toHash();
        for (auto it = h.begin(); it != h.end(); ++it) m.insert(it.key(), it.value());
    }
    Outbox::Entry e;
    e.seq = seq;
    e.tag = m.value(QStringLiteral("tag")).toString();
    e.madeAt = Timestamp::fromMicros(m.value(QStringLiteral("made_at")).toLongLong());
    const QJsonDocument doc = QJsonDocument::fromJson(m.value(QStringLiteral("writes")).toString().toUtf8());
    if (e.tag.isEmpty() || !doc.isArray() || doc.array().isEmpty()) return std::nullopt;
    for (const QJsonValue& v : doc.array()) {
        std::optional<Write> w = writeFrom(v.toObject());
        if (!w) return std::nullopt;
        e.writes.append(*w);
    }
    return e;
}

void transform(Fields& fields, const FieldTransform& t, Timestamp localTime) {
    switch (t.kind) {
        case FieldTransform::Kind::serverTime:
            fields.insert(t.fieldPath, Value::timestamp(localTime));
            return;
        case FieldTransform::Kind::arrayUnion: {
            // A missing field or one that is not an array reads as an empty list, so a union
            // creates the array and arrayRemove leaves an empty one.
            QList<Value> values = fields.value(t.fieldPath).toArray();
            // The check runs against the growing list, so repeats among the new elements go in
            // once: [a, b] with b, c, c becomes [a, b, c].
            for (const Value& v : t.elements)
                if (!values.contains(v)) values.append(v);
            fields.insert(t.fieldPath, Value::array(values));
            return;
        }
        case FieldTransform::Kind::arrayRemove: {
            QList<Value> values = fields.value(t.fieldPath).toArray();
            // Takes out each occurrence: [a, b, a] without a becomes [b].
            for (const Value& v : t.elements) values.removeAll(v);
            fields.insert(t.fieldPath, Value::array(values));
            return;
        }
    }
}

}  // namespace

// Plain fields come first and transforms after them, so a transform works on the values this same
// write has just set. The write's precondition plays no part in the result.
std::optional<Fields> applyLocally(const Write& write, std::optional<Fields> current, Timestamp localTime) {
    if (write.kind == Write::Kind::remove) return std::nullopt;
    Fields fields;
    if (write.updateMask) {
        // An update changes only a document that is there.
        if (!current) return std::nullopt;
        fields = *current;
        // The mask alone decides what changes. With {a: 1, b: 2}, mask [a, b] and fields {a: 5},
        // the result is {a: 5}: b is named but has no value, so it is deleted. A field outside the
        // mask is ignored.
        for (const QString& path : *write.updateMask) {
            if (write.fields.contains(path))
                fields.insert(path, write.fields.value(path));
            else
                fields.remove(path);
        }
    } else {
        // Without a mask the write replaces everything, so `current` does not matter and a missing
        // document is created.
        fields = write.fields;
    }
    for (const FieldTransform& t : write.transforms) transform(fields, t, localTime);
    return fields;
}

bool Outbox::isTransient(const FirestoreException& e) {
    // A code outside this list counts as a final refusal, and send() then drops the commit for
    // good.
    static const QStringList codes{QStringLiteral("UNAVAILABLE"), QStringLiteral("DEADLINE_EXCEEDED"),
                                   QStringLiteral("RESOURCE_EXHAUSTED"), QStringLiteral("ABORTED")};
    return codes.contains(e.code());
}

// Loads what an earlier run left waiting, for all tags. Nothing goes out yet, because m_sender is
// still empty until setSender() is called.
Outbox::Outbox(Client& client, Box& box, QObject* parent) : QObject(parent), m_client(client), m_box(box) {
    m_retry.setSingleShot(true);
    m_retry.setInterval(std::chrono::seconds(30));
    connect(&m_retry, &QTimer::timeout, this, &Outbox::flush);
    for (const auto& [key, value] : box.entries()) {
        if (!key.isInt()) continue;
        // Counted before the entry is decoded, so the number of an unreadable entry is not given
        // out again and its stored data is not overwritten. With keys 3 and 7, the next number is
        // 8 even if 7 cannot be read.
        m_nextSeq = std::max(m_nextSeq, key.toInt() + 1);
        if (std::optional<Entry> e = entryFrom(key.toInt(), value))
            m_entries.append(*e);
        else
            qWarning().noquote() << QStringLiteral(
                                        "Skipped an unreadable waiting Cloud Firestore change (%1)")
                                        .arg(key.toInt());
    }
}

void Outbox::setSender(const QString& tag) {
    if (tag == m_sender) return;
    m_sender = tag;
    // Whoever waits for a change of another user hears that it waits for that user's return.
    const QList<Entry> entries = m_entries;
    QPointer<Outbox> self(this);
    // settle() emits a signal, and its receivers may change the queue or delete the outbox; hence
    // the loop over a copy and the check before each step.
    for (const Entry& e : entries)
        if (self && e.tag != tag) settle(e.seq, Result{false, std::nullopt});
    // If a send is under way this does nothing, but the running loop reads m_sender anew on each
    // pass and goes on with the new sender.
    if (self) flush();
}

qint64 Outbox::append(const QString& tag, QList<Write> writes, Timestamp madeAt) {
    Entry e{m_nextSeq, tag, std::move(writes), madeAt};
    // Saved before anything in memory changes: if put() throws, the number stays unused and the
    // queue holds no commit that a restart would lose.
    m_box.put(BoxKey(e.seq), storedEntry(e));
    ++m_nextSeq;
    m_entries.append(e);
    // Sent on the next turn of the event loop, so the caller is waiting for the outcome by then.
    QPointer<Outbox> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->flush();
    });
    return e.seq;
}

QList<Outbox::Entry> Outbox::entries() const {
    return m_entries;
}

void Outbox::flush() {
    // Returning while a send runs loses nothing, since the loop looks for a further entry after
    // each commit and finds newly appended ones too.
    if (m_sending || m_sender.isEmpty()) return;
    m_retry.stop();
    startDetached(send(), kSource);
}

void Outbox::forget(qint64 seq) {
    // The entry leaves memory even if the box then fails; otherwise send() would find the same
    // entry first again and repeat it without end.
    m_entries.removeIf([seq](const Entry& e) { return e.seq == seq; });
    try {
        m_box.remove(BoxKey(seq));
    } catch (const BoxStoreError& e) {
        // Sent again after a restart at worst; the service takes a repeated change alike.
        qWarning().noquote() << QString::fromUtf8(e.what());
    }
}

void Outbox::settle(qint64 seq, Result result) {
    // Without a waiting caller the result is discarded, so m_results does not fill up with
    // outcomes that are never taken.
    if (!m_awaited.contains(seq)) return;
    // Stored before the signal, because the woken caller looks in m_results.
    m_results.insert(seq, std::move(result));
    emit settled(seq);
}

QCoro::Task<void> Outbox::send() {
    QPointer<Outbox> self(this);
    m_sending = true;
    while (true) {
        const QString sender = m_sender;
        // Searched afresh on each pass, as the queue may change during the commit. Entries of
        // other tags are passed over and keep their place: with 1 (A), 2 (B), 3 (A) and sender A,
        // 1 and then 3 go out.
        const auto next = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                       [&sender](const Entry& e) { return e.tag == sender; });
        if (sender.isEmpty() || next == m_entries.cend()) break;
        // A copy, since an append() during the wait below may move the list's storage.
        const Entry entry = *next;
        std::optional<FirestoreException> failure;
        try {
            co_await m_client.commit(entry.writes);
        } catch (const FirestoreException& e) {
            failure = e;
        }
        if (!self) co_return;
        if (failure && isTransient(*failure)) {
            // Out of reach: everything of this sender waits, in order, for the next try.
            m_sending = false;
            // m_sending is already false here, so a receiver of the signals below can start a new
            // round with flush(), which also stops this timer.
            m_retry.start();
            emit deferred();
            // A copy: a caller told its change waits may make another one at once.
            const QList<Entry> waiting = m_entries;
            for (const Entry& e : waiting)
                if (self && e.tag == sender) settle(e.seq, Result{false, std::nullopt});
            co_return;
        }
        // Done before the signals, so receivers of landed() and refused() no longer find the entry
        // in entries(). A refused commit goes as well and does not block those behind it.
        forget(entry.seq);
        if (failure) {
            emit refused(entry.seq, *failure);
            if (self) settle(entry.seq, Result{false, failure});
        } else {
            emit landed(entry.seq);
            if (self) settle(entry.seq, Result{true, std::nullopt});
        }
        if (!self) co_return;
    }
    m_sending = false;
}

QCoro::Task<bool> Outbox::outcome(qint64 seq) {
    QPointer<Outbox> self(this);
    // Must come before the first wait, because settle() ignores numbers that are not in this set.
    // The signal wakes each waiting caller, so the loop goes on until this number has its own
    // result.
    m_awaited.insert(seq);
    while (self && !m_results.contains(seq)) co_await waitForSignal(this, &Outbox::settled);
    if (!self)
        throw FirestoreException(QStringLiteral("CANCELLED"), QStringLiteral("The change was not sent."));
    m_awaited.remove(seq);
    const Result r = m_results.take(seq);
    if (r.error) throw *r.error;
    // False leaves the commit queued. When it is sent later, landed() or refused() tells of it,
    // and outcome() does so only if called again.
    co_return r.landed;
}

}  // namespace kelvanto::firestore

#include "moc_firestore_outbox.cpp"

/*
 * Keeps the list of owed group changes in memory and in the box, one entry per debt under its
 * sequence number. The constructor rebuilds the list from the box, owe adds to both, and the
 * settle methods remove from both. Each change touches the box first, so a throwing box leaves the
 * list as it was.
 */
#include "features/groups/data/group_mirror_outbox.h"

#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "platform/box_store/box_store.h"

namespace kelvanto {

namespace {

const QString kGroupId = QStringLiteral("group_id");
const QString kKind = QStringLiteral("kind");
const QString kUid = QStringLiteral("uid");

QString kindName(GroupMirrorOutbox::Kind k) {
    return k == GroupMirrorOutbox::Kind::remove ? QStringLiteral("remove") : QStringLiteral("sync");
}

}  // namespace

GroupMirrorOutbox::GroupMirrorOutbox(Box& box) : m_box(box) {
    for (const auto& [key, value] : box.entries()) {
        if (!key.isInt()) continue;
        // Raised before the entry is checked, so the number of a skipped entry, which stays in the
        // box, is not given out again and its record is not overwritten.
        m_nextSeq = std::max(m_nextSeq, key.toInt() + 1);
        const QVariantMap m = asStringKeyedMap(value);
        const QString kind = m.value(kKind).toString();
        Debt d{key.toInt(), m.value(kGroupId).toString(),
               kind == QLatin1String("remove") ? Kind::remove : Kind::sync, m.value(kUid).toString()};
        if (d.groupId.isEmpty() || (kind != QLatin1String("remove") && kind != QLatin1String("sync"))) {
            ErrorLog::instance().log(QStringLiteral("Skipped an unreadable waiting group change"),
                                     key.toString(), QStringLiteral("Groups"));
            continue;
        }
        m_debts.append(d);
    }
}

qint64 GroupMirrorOutbox::owe(const QString& groupId, Kind kind, const QString& uid) {
    const Debt d{m_nextSeq, groupId, kind, uid};
    m_box.put(BoxKey(d.seq), QVariantMap{{kGroupId, groupId}, {kKind, kindName(kind)}, {kUid, uid}});
    ++m_nextSeq;
    m_debts.append(d);
    return d.seq;
}

bool GroupMirrorOutbox::contains(qint64 seq) const {
    return std::any_of(m_debts.cbegin(), m_debts.cend(), [seq](const Debt& d) { return d.seq == seq; });
}

QStringList GroupMirrorOutbox::groupIds() const {
    QStringList out;
    for (const Debt& d : m_debts)
        if (!out.contains(d.groupId)) out.append(d.groupId);
    return out;
}

void GroupMirrorOutbox::settle(qint64 seq) {
    if (!contains(seq)) return;
    m_box.remove(BoxKey(seq));
    m_debts.removeIf([seq](const Debt& d) { return d.seq == seq; });
}

// With debts 3 (sync), 5 (remove) and 7 (sync) of one group and `before` 7, syncsOnly settles just
// 3, otherwise 3 and 5. Debt 7 stays because the bound is exclusive, which spares a debt owed
// after the caller noted nextSeq().
void GroupMirrorOutbox::settleGroup(const QString& groupId, qint64 before, bool syncsOnly) {
    QList<BoxKey> keys;
    for (const Debt& d : m_debts)
        if (d.groupId == groupId && d.seq < before && (!syncsOnly || d.kind == Kind::sync))
            keys.append(BoxKey(d.seq));
    if (keys.isEmpty()) return;
    m_box.removeAll(keys);
    m_debts.removeIf([&keys](const Debt& d) { return keys.contains(BoxKey(d.seq)); });
}

}  // namespace kelvanto

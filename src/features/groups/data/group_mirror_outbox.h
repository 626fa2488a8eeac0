#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kelvanto {

class Box;

// Group changes the backend still owes us, kept in a box of the local store so they survive a
// restart. Each is one missed call: the group to send again in full, or the group to delete,
// for the user who made the change. Kept until sending it again went through or was refused.
class GroupMirrorOutbox {
public:
    enum class Kind { sync, remove };
    struct Debt {
        qint64 seq = 0;
        QString groupId;
        Kind kind = Kind::sync;
        QString uid;
    };

    // `box` must outlive this.
    explicit GroupMirrorOutbox(Box& box);

    // Throws BoxStoreError when the box cannot be written.
    qint64 owe(const QString& groupId, Kind kind, const QString& uid);
    // Oldest first.
    const QList<Debt>& all() const { return m_debts; }
    bool contains(qint64 seq) const;
    bool isEmpty() const { return m_debts.isEmpty(); }
    // The number the next debt will get: debts below it were owed before now.
    qint64 nextSeq() const { return m_nextSeq; }
    // Ids of the groups with a debt, each once, oldest first.
    QStringList groupIds() const;
    void settle(qint64 seq);
    // Settles every debt of the group owed before `before` (all of them when a later call of the
    // same kind, or a deletion, made them moot).
    void settleGroup(const QString& groupId, qint64 before, bool syncsOnly);

private:
    Box& m_box;
    QList<Debt> m_debts;
    qint64 m_nextSeq = 1;
};

}  // namespace kelvanto

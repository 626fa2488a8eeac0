#pragma once

#include "features/groups/data/group.h"

#include <QSet>
#include <QStringList>

namespace kelvanto {

// The user's own order of the group tabs on this computer ("group_order_ids").
class GroupOrder {
public:
    void load();
    const QStringList& ids() const { return m_ids; }
    void setOrder(const QStringList& ids);
    // Groups named in the saved order first, in that order; then the rest in the given order.
    QList<Group> sort(const QList<Group>& groups) const;

private:
    QStringList m_ids;
};

// The shared groups the user chose not to see on this computer ("hidden_group_ids").
class HiddenGroups {
public:
    void load();
    bool isHidden(const QString& id) const { return m_ids.contains(id); }
    void hide(const QString& id);
    const QSet<QString>& ids() const { return m_ids; }

private:
    QSet<QString> m_ids;
};

}  // namespace kelvanto

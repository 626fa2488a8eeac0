/*
 * Keeps the tab order and the hidden group ids in memory, each backed by a list in the
 * preferences. Until load() has run both are empty. Changes update memory and then save the whole
 * list.
 */
#include "features/groups/data/group_order.h"

#include "platform/preferences/preferences.h"

#include <algorithm>

namespace kelvanto {

namespace {
const QString kOrderKey = QStringLiteral("group_order_ids");
const QString kHiddenKey = QStringLiteral("hidden_group_ids");
}  // namespace

void GroupOrder::load() {
    m_ids = Preferences::stringList(kOrderKey);
}

void GroupOrder::setOrder(const QStringList& ids) {
    m_ids = ids;
    Preferences::setStringList(kOrderKey, m_ids);
}

// Saved ids without a group are skipped. With saved order C, X, A and groups A, B, C the result is
// C, A, B.
QList<Group> GroupOrder::sort(const QList<Group>& groups) const {
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < groups.size(); ++i) index.insert(groups[i].id, i);
    QList<Group> out;
    out.reserve(groups.size());
    QSet<qsizetype> taken;
    for (const QString& id : m_ids) {
        const auto it = index.find(id);
        if (it == index.end() || taken.contains(it.value())) continue;
        taken.insert(it.value());
        out.append(groups[it.value()]);
    }
    for (qsizetype i = 0; i < groups.size(); ++i)
        if (!taken.contains(i)) out.append(groups[i]);
    return out;
}

void HiddenGroups::load() {
    const QStringList stored = Preferences::stringList(kHiddenKey);
    m_ids = QSet<QString>(stored.begin(), stored.end());
}

void HiddenGroups::hide(const QString& id) {
    m_ids.insert(id);
    QStringList list(m_ids.begin(), m_ids.end());
    // A QSet has no fixed order, so sorting makes equal sets save as equal lists.
    std::sort(list.begin(), list.end());
    Preferences::setStringList(kHiddenKey, list);
}

}  // namespace kelvanto

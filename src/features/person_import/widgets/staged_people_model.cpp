#include "features/person_import/widgets/staged_people_model.h"

#include "features/person_import/global_contacts/master_contacts_controller.h"

namespace kelvanto {

StagedPeopleModel::StagedPeopleModel(MasterContactsController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
    refresh();
}

int StagedPeopleModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StagedPeopleModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !m_controller) return {};
    const Row& r = m_rows[index.row()];
    const staged::Group& g = m_controller->groups()[r.group];
    switch (role) {
        case Qt::DisplayRole:
            if (r.kind == Kind::header) return g.key;
            return m_controller->listing()->rows[r.person].displayName();
        case KindRole:
            return int(r.kind);
        case GroupRole:
            return r.group;
        case PersonRole:
            return r.person;
        case OpenRole:
            return isOpen(g.key);
        default:
            return {};
    }
}

bool StagedPeopleModel::isOpen(const QString& key) const {
    if (m_closed.contains(key)) return false;
    return m_opened.contains(key) || m_openedBySearch.contains(key);
}

void StagedPeopleModel::toggleOpen(const QString& key) {
    if (isOpen(key)) {
        m_opened.remove(key);
        m_closed.insert(key);
    } else {
        m_closed.remove(key);
        m_opened.insert(key);
    }
    refresh();
}

void StagedPeopleModel::refresh() {
    beginResetModel();
    m_rows.clear();
    if (m_controller && m_controller->listing()) {
        const bool searching = !m_controller->filter().search.trimmed().isEmpty();
        const QList<staged::Group>& groups = m_controller->groups();
        for (int gi = 0; gi < groups.size(); ++gi) {
            const staged::Group& g = groups[gi];
            // A folded group opens by itself only when a search is on the first time it is shown.
            if (!m_seen.contains(g.key)) {
                m_seen.insert(g.key);
                if (searching) m_openedBySearch.insert(g.key);
            }
            m_rows.append({Kind::header, gi, -1});
            if (g.rows.size() == 1 || isOpen(g.key))
                for (int p : g.rows) m_rows.append({Kind::person, gi, p});
        }
    }
    endResetModel();
}

int StagedPeopleModel::firstRowOf(const QString& letter) const {
    if (!m_controller) return -1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind == Kind::header && m_controller->groups()[m_rows[i].group].letter == letter)
            return i;
    return -1;
}

}  // namespace kelvanto

#include "moc_staged_people_model.cpp"

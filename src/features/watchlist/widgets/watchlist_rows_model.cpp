/*
 * Turns the controller's current list into rows and, one row at a time, into the data a card
 * paints. refresh() builds light rows from either the group view or the filtered watch list;
 * card() gathers the fuller data the first time a row is asked for and keeps it under the row's
 * index. The CardData methods then derive their texts from what card() stored, without going back
 * to the controller.
 */
#include "features/watchlist/widgets/watchlist_rows_model.h"

#include "core/sic_codes.h"
#include "core/util/worker_thread.h"
#include "features/company/data/backend_company_repository.h"
#include "features/watchlist/watchlist_controller.h"
#include "features/watchlist/watchlist_logic.h"

namespace kelvanto {

#define S(x) QStringLiteral(x)

// ---- CardData ----

std::optional<QString> CardData::website() const {
    if (!company || !company->website) return std::nullopt;
    const QString w = company->website->trimmed();
    // A website of only spaces counts as none, so callers can test the optional alone.
    if (w.isEmpty()) return std::nullopt;
    return w;
}

// Verified but without a website. This is what separates "No domain" from "Fetch domain" in
// webLine().
bool CardData::noDomainMarked() const {
    return company && company->websiteVerified && !website();
}

// A lookup result that holds neither a domain nor a contact counts as no contacts.
bool CardData::hasContacts() const {
    return contacts && ((contacts->domain && !contacts->domain->isEmpty()) || !contacts->contacts.isEmpty());
}

std::optional<QString> CardData::notePreview() const {
    if (!company || !company->notes) return std::nullopt;
    QString n = company->notes->trimmed();
    // The text is trimmed before the break is searched, so leading blank lines do not give an
    // empty preview: "\n\nCall back\nMonday" becomes "Call back".
    const int br = int(n.indexOf(QLatin1Char('\n')));
    if (br >= 0) n = n.left(br);
    n = n.trimmed();
    if (n.isEmpty()) return std::nullopt;
    return n;
}

std::optional<QString> CardData::sicLabel() const {
    if (sicCodes.isEmpty()) return std::nullopt;
    QString label = SicCodes::labelled(sicCodes.first());
    // Three codes give the first one's label followed by "  (+2 more)".
    if (sicCodes.size() >= 2) label += S("  (+") + QString::number(sicCodes.size() - 1) + S(" more)");
    return label;
}

QString CardData::webLine() const {
    if (hasContacts()) {
        // The host of the company's own website wins; the domain found with the contacts is used
        // only when that host is empty. With "acme.com" and three contacts the line reads "Domain:
        // acme.com · Potential emails identified: 3"; without a domain the dot is left out too.
        const QString given = website() ? watchlist::hostOf(*website()) : QString();
        const QString domain = !given.isEmpty() ? given : contacts->domain.value_or(QString());
        QStringList parts;
        if (!domain.isEmpty()) parts << S("Domain: ") + domain;
        if (!contacts->contacts.isEmpty())
            parts << (domain.isEmpty() ? QString() : S("· ")) + S("Potential emails identified: ") +
                         QString::number(contacts->contacts.size());
        return parts.join(QLatin1Char(' '));
    }
    if (website()) return watchlist::hostOf(*website());
    if (noDomainMarked()) return S("No domain");
    return S("Fetch domain");
}

bool CardData::webLineIsLink() const {
    // False only for a marked company without contacts, the one case where webLine() says "No
    // domain".
    return !noDomainMarked() || hasContacts() || website();
}

QString CardData::domainMenuLabel() const {
    if (noDomainMarked()) return S("Set / recheck domain");
    if (website() || hasContacts()) return S("Recheck domain");
    return {};
}

// ---- WatchlistRowsModel ----

WatchlistRowsModel::WatchlistRowsModel(WatchlistController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {}

int WatchlistRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WatchlistRowsModel::data(const QModelIndex& index, int r) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& row = m_rows[index.row()];
    switch (r) {
        case Qt::DisplayRole: {
            // Asking for the name builds the whole card and may start a profile fetch. The two
            // roles below read the row alone.
            const CardData& d = card(index.row());
            return d.company ? d.company->companyName : (d.profile ? d.profile->companyName : row.number);
        }
        case NumberRole:
            return row.number;
        case WatchedRole:
            return row.companyIndex >= 0;
        default:
            return {};
    }
}

void WatchlistRowsModel::refresh() {
    beginResetModel();
    // Ten thousand rows hold the last references to as many numbers: freed on a worker.
    if (m_rows.size() > 1000)
        destroyOnWorkerThread(std::exchange(m_rows, {}));
    else
        m_rows.clear();
    // Cards are kept by row index, so they must go together with the rows or a new row would show
    // an old company.
    m_cards.clear();
    if (m_controller && m_controller->companies()) {
        if (m_controller->showsGroupView()) {
            for (const watchlist::GroupRow& g : m_controller->groupViewRows()) {
                Row row;
                row.number = g.number;
                row.companyIndex = g.watched ? 0 : -1;  // any index: the card reads the company by number
                if (g.profile) row.profile = std::make_shared<const CompanyProfile>(*g.profile);
                row.loading = g.loading;
                m_rows.append(row);
            }
        } else {
            const QList<WatchedCompany>& all = *m_controller->companies();
            const QList<int>& indexes = m_controller->rowIndexes();
            m_rows.reserve(indexes.size());
            for (int i : indexes) {
                Row row;
                row.number = all[i].companyNumber;
                // data() and card() only test the sign of this index; the company itself is looked
                // up by number.
                row.companyIndex = i;
                m_rows.append(row);
            }
        }
    }
    endResetModel();
}

QString WatchlistRowsModel::numberAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row].number : QString();
}

// The reference points into m_cards. A later call that adds a card, or refresh(), can invalidate
// it, so finish with one card before asking for the next.
const CardData& WatchlistRowsModel::card(int rowIndex) const {
    const auto found = m_cards.constFind(rowIndex);
    if (found != m_cards.constEnd()) return *found;
    CardData d;
    if (rowIndex < 0 || rowIndex >= m_rows.size() || !m_controller) return m_cards[rowIndex] = d;
    const Row& row = m_rows[rowIndex];
    d.number = row.number;
    if (row.companyIndex >= 0) d.company = m_controller->watched(row.number);
    if (row.profile) d.profile = *row.profile;
    d.loading = row.loading;
    // A member neither watched nor with a profile held: its profile is fetched once it is shown.
    if (d.loading) m_controller->fetchProfile(row.number);
    // The selection is copied into the kept card, so a change shows only after refresh() has
    // emptied the cache.
    d.selectionMode = m_controller->selectionMode();
    d.selected = m_controller->isSelected(row.number);
    if (d.company) {
        d.waiting = m_controller->isWaiting(row.number);
        const QPointer<BackendCompanyRepository> repo = m_controller->services().companies;
        if (repo) {
            if (const std::optional<AccountsSummary> acc = repo->cachedFullAccounts(row.number))
                d.latest = acc->latest();
            d.contacts = repo->cachedContactsForCompany(row.number);
            // The codes stored with the watched company come first; the repository's are used only
            // when it has none.
            d.sicCodes =
                d.company->sicCodes.isEmpty() ? repo->cachedSicCodes(row.number) : d.company->sicCodes;
        } else {
            d.sicCodes = d.company->sicCodes;
        }
        d.groupNames = m_controller->groupNamesOf(row.number);
    }
    return m_cards[rowIndex] = d;
}

}  // namespace kelvanto

#include "moc_watchlist_rows_model.cpp"

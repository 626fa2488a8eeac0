#pragma once

#include "features/company/data/company_models.h"
#include "features/company/data/contact_models.h"
#include "features/watchlist/data/watched_company.h"

#include <QAbstractListModel>
#include <QPointer>

#include <memory>
#include <optional>

namespace kelvanto {

class WatchlistController;

// Everything one card shows, read once from the controller and the company caches.
struct CardData {
    QString number;
    std::optional<WatchedCompany> company;  // none: a group member not on the watch list
    std::optional<CompanyProfile> profile;
    bool loading = false;
    std::optional<AccountsPeriod> latest;
    std::optional<CompanyContacts> contacts;
    QStringList sicCodes;
    QStringList groupNames;
    bool selectionMode = false;
    bool selected = false;
    bool waiting = false;  // a change saved here has not reached the backend yet

    // What the card derives.
    std::optional<QString> website() const;
    bool noDomainMarked() const;
    bool hasContacts() const;
    std::optional<QString> notePreview() const;
    std::optional<QString> sicLabel() const;
    // The web line's text, and whether it is a link.
    QString webLine() const;
    bool webLineIsLink() const;
    // The menu's domain entry: "Set / recheck domain", "Recheck domain" or empty (none).
    QString domainMenuLabel() const;
};

// The rows of the list: the filtered watch list or the selected group's members. Card data is made
// when a row is first painted and kept until the rows change.
class WatchlistRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NumberRole = Qt::UserRole + 1, WatchedRole };

    explicit WatchlistRowsModel(WatchlistController* controller, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Reads the rows again from the controller.
    void refresh();
    const CardData& card(int row) const;
    QString numberAt(int row) const;

private:
    // Small: the list makes one per watched company on every change. A group member's profile
    // (there are few) is held apart.
    struct Row {
        QString number;
        int companyIndex = -1;
        std::shared_ptr<const CompanyProfile> profile;
        bool loading = false;
    };
    QPointer<WatchlistController> m_controller;
    QList<Row> m_rows;
    mutable QHash<int, CardData> m_cards;
};

}  // namespace kelvanto

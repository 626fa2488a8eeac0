#pragma once

#include "features/company/data/company_models.h"
#include "features/company/data/contact_models.h"
#include "features/watchlist/data/watched_company.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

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
    struct Row {
        QString number;
        int companyIndex = -1;
        std::optional<CompanyProfile> profile;
        bool loading = false;
    };
    QPointer<WatchlistController> m_controller;
    QList<Row> m_rows;
    mutable QHash<int, CardData> m_cards;
};

// Paints a fixed-height company card (or a shared-member tile) and reports clicks on its parts.
class CompanyCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 202;
    static constexpr int kGap = 8;

    enum class Part { card, tick, menu, web, add };
    explicit CompanyCardDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The painted ⋮ and the shared tile's add button are no widgets: their tooltips come from here.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // What the pointer at `pos` would be told, or the empty text.
    static QString toolTipAt(const CardData& card, const QRect& rect, const QPoint& pos);
    // Which part of a card lies under `pos` (in the row's rectangle `rect`).
    static Part partAt(const CardData& card, const QRect& rect, const QPoint& pos);
    static QRect cardRect(const QRect& rowRect);

    // A card being swiped away: drawn `offset` pixels to the left (offset <= 0) over the
    // "Stop watching" background. Row -1 swipes nothing.
    void setSwipe(int row, int offset);
    int swipeRow() const { return m_swipeRow; }
    int swipeOffset() const { return m_swipeOffset; }

signals:
    void clicked(int row, kelvanto::CompanyCardDelegate::Part part, QPoint globalPos);

private:
    void paintCard(QPainter* p, const QRect& r, const CardData& card, bool hovered) const;
    void paintSharedTile(QPainter* p, const QRect& r, const CardData& card, bool hovered) const;
    void paintSwipeBackground(QPainter* p, const QRect& rowRect) const;

    int m_swipeRow = -1;
    int m_swipeOffset = 0;
};

}  // namespace kelvanto

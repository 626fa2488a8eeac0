#pragma once

#include "features/contacts_lists/data/contact_list.h"

#include <QAbstractListModel>
#include <QColor>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace kelvanto {

// The companies Company Contacts shows, one row each, as closed cards. An opened card is a widget
// the screen puts over its row; closed cards are only painted, so thousands of them cost nothing
// until one is opened.
class CompanyCardsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        SubtitleRole = Qt::UserRole + 1,
        CountRole,
        TintRole,       // QColor, invalid for none
        SelectionRole,  // in selection mode: 0 none, 1 some, 2 all; invalid outside it
        CompanyNumberRole,
    };

    using SelectionOf = std::function<std::optional<bool>(const CompanyWithContacts&)>;

    explicit CompanyCardsModel(QObject* parent = nullptr);

    // Replaces every row. `selection` is given only in selection mode.
    void setCompanies(QList<CompanyWithContacts> companies, SelectionOf selection);
    // Repaints every row's selection box.
    // Gives the rows new data when `companies` are the companies held now, in the same order, and
    // says whether it did; the rows stay, and so do the widgets a view holds over them.
    bool updateCompanies(QList<CompanyWithContacts> companies, SelectionOf selection);
    void selectionChanged();
    const QList<CompanyWithContacts>& companies() const { return m_companies; }
    int rowOf(const QString& companyNumber) const;

    // The card's subtitle: "No. <number>", and " · <status label>" when the status is flagged.
    static QString subtitleOf(const CompanyWithContacts& company);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<CompanyWithContacts> m_companies;
    SelectionOf m_selection;
};

// Paints a closed card: the selection box in selection mode, the title, the subtitle, the count and
// an opening chevron; a card without contacts shows "Open company" instead. Rows that carry an
// opened card take that card's height.
class HeldCompanyCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 68;
    static constexpr int kEmptyCardHeight = 96;

    using OpenHeight = std::function<int(const QModelIndex&)>;  // 0: the card is closed
    explicit HeldCompanyCardDelegate(OpenHeight openHeight, QObject* parent = nullptr);

    // Where a click lands on a closed card.
    // `title`: the company name on a closed card (a page that opens the company from it says so).
    enum class Part { none, selectBox, openCompany, title, card };
    static Part partAt(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& pos);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    OpenHeight m_openHeight;
};

}  // namespace kelvanto

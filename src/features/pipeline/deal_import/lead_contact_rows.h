#pragma once

#include "features/pipeline/data/pipeline_results.h"
#include "velmora_design/velmora_colors.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

class QMenu;

namespace kelvanto {

// The badge of a staged lead contact: "Unmatched company" without a company, whatever its address;
// then "Promoted"; then "Needs email" without an address; else "Ready".
struct LeadBadge {
    QString text;
    velmora::ColorRole colour;
};
LeadBadge leadBadge(const LeadContact& contact);

// The first line under a contact's name: its organisation type, then the company name, else the
// organisation, else "(no company)", joined by " · ".
QString leadContactLine(const LeadContact& contact);

// The menu of a contact that is not promoted. Each entry's object name is its value: "find",
// "email", "contact" (only with an address), "company" (only with a company), "promote", "delete".
QMenu* makeLeadContactMenu(const LeadContact& contact, QWidget* parent);

// The lead contacts shown under the current filter.
class LeadContactsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LineRole = Qt::UserRole + 1, BadgeRole, EmailRole, PromotedRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void setContacts(QList<LeadContact> contacts);
    const QList<LeadContact>& contacts() const { return m_contacts; }

private:
    QList<LeadContact> m_contacts;
};

// Paints one contact at a fixed height of three lines: the avatar, the name, the company line, the
// badge with the address, and at the right a menu button (a bin for a promoted contact). Reports
// clicks on that button and on the rest of the row.
class LeadContactDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 84;
    using QStyledItemDelegate::QStyledItemDelegate;

    static QRect trailingButtonRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    // `at`: where to open the menu, in global coordinates.
    void trailingClicked(int row, QPoint at);
    void rowClicked(int row);
};

}  // namespace kelvanto

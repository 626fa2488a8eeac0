#pragma once

#include "features/pipeline/data/pipeline_results.h"
#include "velmora_design/velmora_colors.h"

#include <QAbstractListModel>
#include <QSet>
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
    enum Role { LineRole = Qt::UserRole + 1, BadgeRole, EmailRole, PromotedRole, MarkedRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void setContacts(QList<LeadContact> contacts);
    const QList<LeadContact>& contacts() const { return m_contacts; }
    // The contacts (by id) whose change is on its way or may have been done: shown greyed, they
    // take no press.
    void setMarked(QSet<qint64> marked);

private:
    QList<LeadContact> m_contacts;
    QSet<qint64> m_marked;
};

// Paints one contact at a fixed height of three lines: the avatar, the name, the company line, the
// badge with the address, and at the right a menu button (a bin for a promoted contact). Reports
// clicks on that button and on the rest of the row; a marked row's button shows disabled and the
// row takes no click.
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

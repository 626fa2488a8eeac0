#pragma once

#include "features/company/data/company_merge_repository.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace kelvanto {

// The companies a held-company search found, in the backend's order.
class HeldCompaniesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NumberRole = Qt::UserRole + 1, SecondLineRole, DissolvedRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void setCompanies(QList<HeldCompany> companies);
    const QList<HeldCompany>& companies() const { return m_companies; }

    // "<number> · <n> contact(s)", and " · DISSOLVED" for a dissolved company.
    static QString secondLine(const HeldCompany& company);

private:
    QList<HeldCompany> m_companies;
};

// A dense row: a building icon (in the error colour for a dissolved company), the name, and the
// number, contacts and dissolved mark under it.
class HeldCompanyDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace kelvanto

#pragma once

#include "features/segments/data/segment_models.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace kelvanto {

// The members of one segment, in the backend's order (a segment can hold thousands).
class SegmentMembersModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { MemberRole = Qt::UserRole + 1, SubtitleRole, TrailingRole };
    using QAbstractListModel::QAbstractListModel;

    void setMembers(QList<SegmentMember> members);
    const QList<SegmentMember>& members() const { return m_members; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Position, company name and address, each when present and not empty, joined by " · ".
    static QString subtitleFor(const SegmentMember& member);
    // "Lead 72", or nothing without a lead score.
    static QString trailingFor(const SegmentMember& member);

private:
    QList<SegmentMember> m_members;
};

// Paints a dense member row: the name on one line, the subtitle on up to two, the lead score at the
// end; every second row lightly shaded, a thin divider under each.
class SegmentMemberDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 64;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kelvanto

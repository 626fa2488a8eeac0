#pragma once

#include "features/sendgrid/data/sendgrid_models.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace kelvanto {

// Lead-score bands: 70 and above hot (green), 40 to 69 warm (primary), below 40 or none cool.
enum class ScoreBand { hot, warm, cool };
ScoreBand scoreBand(std::optional<qint64> score);
QColor scoreBandColor(std::optional<qint64> score);

// The ranked contacts, in the backend's order.
class TopContactsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ContactRole = Qt::UserRole + 1, RankRole, SubtitleRole, CountsRole, ScoreTextRole };
    using QAbstractListModel::QAbstractListModel;

    void setContacts(QList<TopContact> contacts);
    const QList<TopContact>& contacts() const { return m_contacts; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Position and company name, each when present and not empty, joined by " · ".
    static QString subtitleFor(const TopContact& contact);
    // "12o · 3c"
    static QString countsFor(const TopContact& contact);
    // The lead score, or "—" without one.
    static QString scoreTextFor(const TopContact& contact);

private:
    QList<TopContact> m_contacts;
};

// Paints a ranked row: the rank, the score circle in its band colour, the name and subtitle, and
// the open and click counts.
class TopContactDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 60;
    static constexpr int kCircle = 36;
    // Where the score circle of a row stands.
    static QRect circleRect(const QRect& row);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kelvanto

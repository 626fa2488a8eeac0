#pragma once

#include "features/pipeline/data/pipeline_results.h"

#include <QAbstractListModel>
#include <QSet>
#include <QStyledItemDelegate>

namespace kelvanto {

// What a held deal row shows: its title or "(untitled)", and "Org: …", the stage and the value
// ("£" and the number as received) joined by " · ".
QString stagingTitle(const DealImportStagingRow& row);
QString stagingSubtitle(const DealImportStagingRow& row);

// The held rows of the deal staging queue.
class StagingRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, StgIdRole, MarkedRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void setRows(QList<DealImportStagingRow> rows);
    const DealImportStagingRow& rowAt(int row) const { return m_rows[row]; }
    // The rows (by stgId) whose change is on its way or may have been done: shown greyed, their
    // buttons take no press.
    void setMarked(QSet<qint64> marked);

private:
    QList<DealImportStagingRow> m_rows;
    QSet<qint64> m_marked;
};

// Paints one held row at a fixed height: a question mark, the title, the subtitle on up to two
// lines, a filled "Map" button and a bin; reports clicks on the two buttons. A marked row's
// buttons are drawn disabled and take no click.
class StagingRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the two buttons sit in a row's rectangle.
    static QRect mapButtonRect(const QRect& row);
    static QRect discardButtonRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void mapClicked(int row);
    void discardClicked(int row);
};

}  // namespace kelvanto

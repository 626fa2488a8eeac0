#pragma once

#include "features/watchlist/widgets/company_card_layout.h"
#include "features/watchlist/widgets/watchlist_rows_model.h"

#include <QStyledItemDelegate>

namespace kelvanto {

// Paints a company card of the fixed card height (or a shared-member tile) and reports clicks on its parts.
class CompanyCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 8;  // below each card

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

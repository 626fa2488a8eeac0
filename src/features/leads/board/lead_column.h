#pragma once

#include "core/widgets/pointer_draggable.h"
#include "features/leads/data/lead_models.h"
#include "velmora_design/end_room_list_view.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QTimer;

class QStackedLayout;

Q_DECLARE_METATYPE(kelvanto::Lead)

namespace kelvanto {

// The leads of one board column, for its list view.
class LeadCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { LeadRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setLeads(QList<Lead> leads);
    const QList<Lead>& leads() const { return m_leads; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<Lead> m_leads;
};

// Where each part of a card stands; shared by painting and tooltips.
struct LeadCardGeometry {
    QRect card;
    QRect flag;  // empty without attention
    QRect title;
    QRect subtitle;
    QRect origin;
    QRect summary;
    QRect score;    // empty without a score
    QRect linkOff;  // empty when matched
};

// Paints a lead card: the attention flag, the title, who and which company, where it came from,
// repeat engagement, the score and whether a company is matched. Every card has the same height,
// so a column of thousands lays out at once.
class LeadCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int cardHeight(const QFont& base);
    static LeadCardGeometry geometry(const QRect& itemRect, const Lead& lead, const QFont& base);
    // The card alone, drawn into `rect` (the drag image is made with it too).
    static void paintCard(QPainter& painter, const QRect& rect, const Lead& lead, const QFont& base,
                          bool hovered);
    // The "Added …" and "Updated …" lines of a card's tooltip (empty when neither date reads).
    static QString datesToolTip(const Lead& lead);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The tooltip of the card part under `pos`: the flag's reason, "No company matched yet" on the
    // broken link, else the card's dates (empty when neither reads).
    static QString toolTipAt(const QRect& itemRect, const Lead& lead, const QFont& base, const QPoint& pos);
};

// A column's list of cards. A press and a move start a drag at once: a copy of the card follows
// the pointer, the card left behind fades, and on release the PointerDropTarget under the pointer
// (if it takes the lead) receives it. A click without a move opens the lead.
class LeadColumnView : public velmora::EndRoomListView {
    Q_OBJECT
public:
    // The pointer rests this long on a card before its tooltip shows.
    static constexpr int kToolTipDelayMs = 600;

    explicit LeadColumnView(QWidget* parent = nullptr);
    QTimer* hoverTimer() const { return m_hoverTimer; }

    int dragRow() const { return m_dragRow; }
    bool isDragging() const { return m_dragRow >= 0; }
    QWidget* feedbackWidget() const { return m_feedback; }
    // How wide the lifted card is.
    void setFeedbackWidth(int width) { m_feedbackWidth = width; }

signals:
    void leadActivated(const kelvanto::Lead& lead);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void track(const QPoint& pos);
    void showHoverText();

    void startDrag(const QPointF& globalPos);
    void follow(const QPointF& globalPos);
    void endDrag(const QPointF& globalPos, bool cancelled);
    PointerDropTarget* targetAt(const QPointF& globalPos) const;
    Lead leadAt(int row) const;

    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    QTimer* m_hoverTimer;
    QPoint m_hoverPos;
    QString m_hoverText;
    int m_dragRow = -1;
    int m_feedbackWidth = 200;
    QPointF m_grabOffset;
    QPointer<QLabel> m_feedback;
    QPointer<PointerDropTarget> m_hovered;
    Lead m_dragged;
};

// One stage of the board: its name and count over its cards, a drop target for leads of other
// stages, tinted and outlined while one hovers.
class LeadColumn : public PointerDropTarget {
    Q_OBJECT
public:
    explicit LeadColumn(const LeadStage& stage, QWidget* parent = nullptr);

    const LeadStage& stage() const { return m_stage; }
    void setLeads(QList<Lead> leads);
    const QList<Lead>& leads() const { return m_model->leads(); }
    LeadColumnView* view() const { return m_view; }
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyLabel() const { return m_empty; }
    void setColumnWidth(int width);

signals:
    void leadDropped(const kelvanto::Lead& lead, const kelvanto::LeadStage& stage);
    void leadActivated(const kelvanto::Lead& lead);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LeadStage m_stage;
    LeadCardModel* m_model;
    LeadColumnView* m_view;
    QLabel* m_count;
    QLabel* m_empty;
    QStackedLayout* m_stack;
};

}  // namespace kelvanto

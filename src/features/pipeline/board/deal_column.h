#pragma once

#include "features/pipeline/board/deal_card.h"
#include "features/pipeline/data/pipeline_models.h"
#include "velmora_design/end_room_list_view.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

#include <optional>

class QDrag;
class QMimeData;
class QTimer;

Q_DECLARE_METATYPE(kelvanto::Deal)

namespace kelvanto {

// The deals one board column shows, already filtered and sorted, as the column's list view reads
// them. A drag carries a deal as MIME data of its own type; a drop is offered to the model, which
// says whether this column takes the deal there and reports where it landed.
class DealColumnModel : public QAbstractListModel {
    Q_OBJECT
public:
    static inline const QString kMimeType = QStringLiteral("application/x-kelvanto-deal");

    enum Roles { DealRole = Qt::UserRole + 1, DealIdRole };

    // The deal a drag carries: its id and the stage it comes from.
    struct Dragged {
        qint64 dealId = 0;
        qint64 stageId = 0;
    };
    static std::optional<Dragged> draggedDeal(const QMimeData* data);

    explicit DealColumnModel(const PipelineStage& stage, QObject* parent = nullptr);

    const PipelineStage& stage() const { return m_stage; }
    // The shown deals; `reorderAllowed`: deals of this stage may be dropped between its cards.
    // False when the same deals were shown already (most keystrokes of a search): nothing changed.
    bool setDeals(QList<Deal> deals, bool reorderAllowed);
    const QList<Deal>& deals() const { return m_deals; }
    bool reorderAllowed() const { return m_reorderAllowed; }
    int rowOf(qint64 dealId) const;
    // What the card of a row shows, worked out once per version of its deal.
    const DealCardLook& lookAt(int row) const;
    // The widths of its texts, measured once per deal and font.
    const DealCardDelegate::Measured& measuredAt(int row, const QFont& base) const;
    // The card's height at `cardWidth`, kept per deal until the width or the deal changes.
    int cardHeightAt(int row, int cardWidth, const QFont& base) const;
    // Its texts laid out at `cardWidth`, kept likewise.
    const DealCardDelegate::Texts& textsAt(int row, int cardWidth, const QFont& base) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    // `row` ≥ 0: before the shown card `row` (the row count: after the last), which takes a deal of
    // another stage, and one of this stage while reordering is allowed. `row` −1: on the column
    // itself, which takes deals of other stages only.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // Reports the drop through `dealDropped`; the board does the moving, and a reload shows it.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    void dealDropped(qint64 dealId, const kelvanto::DealDropPoint& point);

private:
    struct Entry {
        Deal deal;
        DealCardLook look;
        int font = 0;  // the font generation `measured` was taken in
        DealCardDelegate::Measured measured;
        int width = -1;  // the card width `height` was worked out at
        int height = 0;
        DealCardDelegate::Texts texts;
    };
    Entry& entryAt(int row) const;

    PipelineStage m_stage;
    QList<Deal> m_deals;
    bool m_reorderAllowed = true;
    // Looks of every deal this column has shown, so a keystroke that brings a card back does not
    // work it out again.
    mutable QHash<qint64, Entry> m_entries;
    // The font cards are measured in, and how many fonts there have been (0: none yet).
    mutable QFont m_font;
    mutable int m_fontGeneration = 0;
};

// A column's list of painted cards. A press and a move start a drag of an editable deal (the card
// follows the pointer raised, and stays behind faded); a click or Return opens the deal. While a
// deal is dragged over it the list shows where it would land with a line above or below a card;
// where no card takes the deal it asks its column to light up instead.
class DealColumnView : public velmora::EndRoomListView {
    Q_OBJECT
public:
    static constexpr int kToolTipDelayMs = 600;

    explicit DealColumnView(QWidget* parent = nullptr);

    DealColumnModel* dealModel() const;
    // The row being dragged from this list (drawn faded), or −1.
    int dragRow() const { return m_dragRow; }
    // Where a hovering deal would land: before or after the card of `landingRow()` (−1: nowhere).
    int landingRow() const { return m_landingRow; }
    bool landingBelow() const { return m_landingBelow; }
    // The width of the raised card that follows the pointer.
    void setLiftedWidth(int width) { m_liftedWidth = width; }
    int liftedWidth() const { return m_liftedWidth; }
    QTimer* hoverTimer() const { return m_hoverTimer; }
    // The card of a row, in the viewport's coordinates.
    QRect cardRect(int row) const;

signals:
    void dealActivated(qint64 dealId);
    // A drag is about to run (the source card is already faded).
    void dragStarted(QDrag* drag);
    // A deal of another stage is over a part of the list no card takes it on (the column lights
    // up), or no longer is.
    void bodyHovered(bool over);
    // The column's own drop: such a deal let go there.
    void bodyDropped(const QMimeData* data);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where a drop at `pos` goes: a card's row and half, the column body (row −1), or refused.
    struct Target {
        bool accepted = false;
        int row = -1;
        bool below = false;
    };
    Target targetAt(const QMimeData* data, const QPoint& pos) const;
    void setLanding(int row, bool below);
    void setBodyHover(bool over);
    void track(const QPoint& pos);
    void showHoverText();
    qint64 dealIdAt(int row) const;

    QPersistentModelIndex m_pressed;
    QPoint m_pressPos;
    int m_dragRow = -1;
    int m_liftedWidth = 228;
    int m_landingRow = -1;
    bool m_landingBelow = false;
    bool m_bodyHover = false;
    // The card under the pointer and whether over its flag: the hover text waits on it.
    int m_hoverRow = -1;
    bool m_hoverFlag = false;
    QTimer* m_hoverTimer;
};

}  // namespace kelvanto

#pragma once

#include "core/widgets/pointer_draggable.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPixmap>

class QLabel;
class QScrollArea;
class QVBoxLayout;

Q_DECLARE_METATYPE(kelvanto::Deal)

namespace kelvanto {

class DealCard;

// The deal a drag carries, or none for anything else.
std::optional<Deal> draggedDeal(const QVariant& data);

// The dragged tile's stand-in in its column: the tile itself at 35 % opacity, from a snapshot
// taken as the drag starts, while the tile is still on show (a hidden tile grabs blank).
class FadedTile : public QWidget {
public:
    explicit FadedTile(QWidget* tile) : m_tile(tile) {}
    void capture();
    const QPixmap& snapshot() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_tile;
    QPixmap m_image;
};

// One tile's place in a column: the card (draggable when the user may edit the deal) and a drop
// target that draws a 3-pixel line above or below the tile where a hovering deal would land.
class DealSlot : public PointerDropTarget {
    Q_OBJECT
public:
    enum class Landing { none, above, below };

    DealSlot(const Deal& deal, const PipelineStage& stage, int columnWidth, bool reorderAllowed,
             QWidget* parent = nullptr);

    const Deal& deal() const { return m_deal; }
    DealCard* card() const { return m_card; }
    PointerDraggable* draggable() const { return m_draggable; }
    // What stands in the tile's place while it is dragged; null for a tile that cannot be.
    FadedTile* standIn() const { return m_standIn; }
    Landing landing() const { return m_landing; }
    bool reorderAllowed() const { return m_reorderAllowed; }

signals:
    void openRequested(const kelvanto::Deal& deal);
    void dropRequested(const kelvanto::Deal& dragged, const kelvanto::DealDropPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void track(const QPoint& pos);

    Deal m_deal;
    PipelineStage m_stage;
    bool m_reorderAllowed;
    DealCard* m_card;
    PointerDraggable* m_draggable;
    FadedTile* m_standIn = nullptr;
    Landing m_landing = Landing::none;
};

// One stage of the board: a header with the stage's mark, name, count and total, then a tile per
// shown deal. Deals of other stages may be dropped anywhere on it; reordering within the column
// happens on the tiles only, and only while `reorderAllowed`. Tiles are made only where they can
// be seen: none while the column lies outside the board's view (`inView` false), and in a long
// column as the list scrolls.
class StageColumn : public PointerDropTarget {
    Q_OBJECT
public:
    // Tiles made up front, and again each time the list nears its end.
    static constexpr int kTileBatch = 8;

    StageColumn(const PipelineStage& stage, QList<Deal> deals, int width, bool reorderAllowed,
                QWidget* parent = nullptr, bool inView = true);

    const PipelineStage& stage() const { return m_stage; }
    const QList<Deal>& deals() const { return m_deals; }
    // The slots made so far, in order.
    QList<DealSlot*> tiles() const { return m_slots; }
    // The total line, or null when the column has none.
    QLabel* totalLabel() const;
    QLabel* countLabel() const { return m_count; }
    // Makes every remaining tile now.
    void makeAllTiles();
    // Whether the column has come into the board's view; until it has, it makes no tiles.
    bool isInView() const { return m_inView; }
    // The column has come into view: its first tiles are made now (and it keeps them after).
    void bringIntoView();
    // Shows `deals` instead, keeping the tiles of deals that are still shown unchanged.
    void setDeals(QList<Deal> deals, bool reorderAllowed);

    // "£1,234,567": whole pounds, halves away from zero.
    static QString money(double total);
    // The mark's colour: green for a won stage, the error colour for a lost one, else primary.
    static QColor markColor(const PipelineStage& stage);

signals:
    void openRequested(const kelvanto::Deal& deal);
    void dropRequested(const kelvanto::Deal& dragged, const kelvanto::PipelineStage& stage,
                       const kelvanto::DealDropPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void makeTiles(int upTo);
    static void retire(DealSlot* slot);

    PipelineStage m_stage;
    QList<Deal> m_deals;
    int m_width;
    bool m_reorderAllowed;
    bool m_inView;
    QList<DealSlot*> m_slots;
    QLabel* m_totalLabel = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_hint = nullptr;
    QHash<qint64, DealSlot*> m_reuse;  // tiles of the previous list, while the new one is made
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
};

}  // namespace kelvanto

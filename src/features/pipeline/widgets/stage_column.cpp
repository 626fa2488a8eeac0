#include "features/pipeline/widgets/stage_column.h"

#include "features/pipeline/widgets/deal_card.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

std::optional<Deal> draggedDeal(const QVariant& data) {
    if (!data.canConvert<Deal>() || data.metaType() != QMetaType::fromType<Deal>()) return std::nullopt;
    return data.value<Deal>();
}

namespace {

// The stage's colour mark.
class StageMark : public QWidget {
public:
    StageMark(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

}  // namespace

// ---- FadedTile ----

void FadedTile::capture() {
    m_image = m_tile->grab();
}

void FadedTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(0.35);
    p.drawPixmap(0, 0, m_image);
}

// ---- DealSlot ----

DealSlot::DealSlot(const Deal& deal, const PipelineStage& stage, int columnWidth, bool reorderAllowed,
                   QWidget* parent)
    : PointerDropTarget(parent), m_deal(deal), m_stage(stage), m_reorderAllowed(reorderAllowed) {
    setObjectName(QStringLiteral("slot_") + QString::number(deal.dealId));
    auto* col = new QVBoxLayout(this);
    // Room above and below the tile for the landing line.
    col->setContentsMargins(0, 4, 0, 4);
    m_card = new DealCard(deal);
    const bool canDrag = deal.canEdit();
    if (canDrag) m_standIn = new FadedTile(m_card);
    m_draggable = PointerDraggable::make(deal, m_card, nullptr, m_standIn, canDrag);
    if (canDrag) {
        connect(m_draggable, &PointerDraggable::dragStarting, m_standIn, &FadedTile::capture);
        const int liftedWidth = std::max(columnWidth - 32, 120);
        m_draggable->setFeedbackFactory([deal, liftedWidth] {
            auto* lifted = new DealCard(deal, true);
            lifted->setFixedWidth(liftedWidth);
            return lifted;
        });
    } else {
        m_draggable->setCursor(Qt::PointingHandCursor);
    }
    col->addWidget(m_draggable);
    connect(m_draggable, &PointerDraggable::clicked, this, [this] { emit openRequested(m_deal); });

    const qint64 ownStage = stage.stageId;
    const bool reorder = reorderAllowed;
    setWillAccept([ownStage, reorder](const QVariant& data) {
        const std::optional<Deal> d = draggedDeal(data);
        return d && (d->stageId != ownStage || reorder);
    });
    connect(this, &PointerDropTarget::pointerMoved, this, &DealSlot::track);
    connect(this, &PointerDropTarget::hoverChanged, this, [this](bool hovered) {
        if (hovered) {
            track(pointerPos());
        } else if (m_landing != Landing::none) {
            m_landing = Landing::none;
            update();
        }
    });
    connect(this, &PointerDropTarget::dropped, this, [this](const QVariant& data) {
        const std::optional<Deal> d = draggedDeal(data);
        // Where the pointer let go (the line itself has already gone with the hover).
        const bool below = pointerPos().y() >= height() / 2.0;
        m_landing = Landing::none;
        update();
        if (d) emit dropRequested(*d, DealDropPoint{m_deal.dealId, below});
    });
}

void DealSlot::track(const QPoint& pos) {
    if (!isHovered()) return;
    const Landing now = pos.y() >= height() / 2.0 ? Landing::below : Landing::above;
    if (now == m_landing) return;
    m_landing = now;
    update();
}

void DealSlot::paintEvent(QPaintEvent*) {
    if (m_landing == Landing::none) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VelmoraThemes::color(ColorRole::primary));
    const double y = m_landing == Landing::above ? 0.5 : height() - 3.5;
    p.drawRoundedRect(QRectF(4, y, width() - 8, 3), 2, 2);
}

// ---- StageColumn ----

StageColumn::StageColumn(const PipelineStage& stage, QList<Deal> deals, int width, bool reorderAllowed,
                         QWidget* parent, bool inView)
    : PointerDropTarget(parent),
      m_stage(stage),
      m_width(width),
      m_reorderAllowed(reorderAllowed),
      m_inView(inView) {
    setObjectName(QStringLiteral("stage_") + QString::number(stage.stageId));
    setFixedWidth(width);
    const qint64 ownStage = stage.stageId;
    // The body takes deals of other stages only; its own deals move on the tiles.
    setWillAccept([ownStage](const QVariant& data) {
        const std::optional<Deal> d = draggedDeal(data);
        return d && d->stageId != ownStage;
    });
    connect(this, &PointerDropTarget::dropped, this, [this](const QVariant& data) {
        if (const std::optional<Deal> d = draggedDeal(data)) emit dropRequested(*d, m_stage, DealDropPoint{});
    });

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(2, 10, 2, 2);
    col->setSpacing(0);

    auto* head = new QHBoxLayout();
    head->setContentsMargins(10, 0, 10, 8);
    head->setSpacing(8);
    head->addWidget(new StageMark(markColor(stage), this));
    auto* name = new ElidedLabel(stage.name, this);
    name->setObjectName(QStringLiteral("stageName"));
    setTextStyle(name, TextStyle::titleSmall);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    head->addWidget(name, 1);
    m_count = makeLabel(QString(), TextStyle::labelMedium, "onSurfaceVariant", this);
    m_count->setObjectName(QStringLiteral("stageCount"));
    head->addWidget(m_count);
    col->addLayout(head);
    col->addWidget(makeDivider(this));

    m_totalLabel = makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", this);
    m_totalLabel->setObjectName(QStringLiteral("stageTotal"));
    m_totalLabel->setContentsMargins(10, 6, 10, 0);
    col->addWidget(m_totalLabel);

    m_hint = makeLabel(QStringLiteral("Drop a deal here"), TextStyle::bodySmall, "onSurfaceVariant", this);
    m_hint->setObjectName(QStringLiteral("emptyDropHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    col->addWidget(m_hint, 1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("stageList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column's own panel shows through the list.
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea#stageList, QScrollArea#stageList > QWidget, "
                       "QWidget#stageListPage { background: transparent; }"));
    auto* page = new QWidget(m_scroll);
    page->setObjectName(QStringLiteral("stageListPage"));
    m_list = new QVBoxLayout(page);
    m_list->setContentsMargins(8, 4, 8, 8);
    m_list->setSpacing(0);
    m_list->addStretch(1);
    m_scroll->setWidget(page);
    col->addWidget(m_scroll, 1);
    // More tiles as the list nears its end, or while the tiles made do not fill it.
    const auto more = [this] {
        QScrollBar* bar = m_scroll->verticalScrollBar();
        if (m_inView && m_slots.size() < m_deals.size() && bar->value() >= bar->maximum() - bar->pageStep())
            makeTiles(int(m_slots.size()) + kTileBatch);
    };
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, more);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, more, Qt::QueuedConnection);
    setDeals(std::move(deals), reorderAllowed);
}

QLabel* StageColumn::totalLabel() const {
    return m_totalLabel->isHidden() ? nullptr : m_totalLabel;
}

void StageColumn::setDeals(QList<Deal> deals, bool reorderAllowed) {
    // Tiles of deals still shown, unchanged, are kept: a keystroke in the search only re-lays them.
    QHash<qint64, DealSlot*> old;
    for (DealSlot* slot : std::as_const(m_slots)) {
        m_list->removeWidget(slot);
        old.insert(slot->deal().dealId, slot);
    }
    m_slots.clear();
    m_deals = std::move(deals);
    m_reorderAllowed = reorderAllowed;
    m_reuse = std::move(old);
    makeTiles(m_inView ? kTileBatch : 0);
    for (DealSlot* unused : std::as_const(m_reuse)) retire(unused);
    m_reuse.clear();

    m_count->setText(QString::number(m_deals.size()));
    double sum = 0;
    for (const Deal& d : std::as_const(m_deals)) sum += d.value.value_or(0.0);
    m_totalLabel->setText(sum > 0 ? money(sum) : QString());
    m_totalLabel->setHidden(sum <= 0);
    m_hint->setHidden(!m_deals.isEmpty());
    m_scroll->setHidden(m_deals.isEmpty());
}

void StageColumn::retire(DealSlot* slot) {
    // Gone from view at once and nameless, so nothing finds it while it waits to be deleted.
    slot->hide();
    slot->setObjectName(QString());
    slot->deleteLater();
}

void StageColumn::makeAllTiles() {
    m_inView = true;
    makeTiles(int(m_deals.size()));
}

void StageColumn::bringIntoView() {
    if (m_inView) return;
    m_inView = true;
    makeTiles(kTileBatch);
}

void StageColumn::makeTiles(int upTo) {
    upTo = std::min<int>(upTo, int(m_deals.size()));
    QWidget* page = m_scroll->widget();
    for (int i = int(m_slots.size()); i < upTo; ++i) {
        const Deal& deal = m_deals[i];
        DealSlot* slot = m_reuse.take(deal.dealId);
        if (slot && (!(slot->deal() == deal) || slot->reorderAllowed() != m_reorderAllowed)) {
            retire(slot);
            slot = nullptr;
        }
        if (!slot) {
            slot = new DealSlot(deal, m_stage, m_width, m_reorderAllowed, page);
            connect(slot, &DealSlot::openRequested, this, &StageColumn::openRequested);
            connect(slot, &DealSlot::dropRequested, this, [this](const Deal& d, const DealDropPoint& point) {
                emit dropRequested(d, m_stage, point);
            });
        }
        m_list->insertWidget(m_list->count() - 1, slot);
        slot->show();
        m_slots.append(slot);
    }
}

QString StageColumn::money(double total) {
    return wholePoundsLabel(total);
}

QColor StageColumn::markColor(const PipelineStage& stage) {
    if (stage.isWon) return QColor(0x4C, 0xAF, 0x50);
    if (stage.isLost) return VelmoraThemes::color(ColorRole::error);
    return VelmoraThemes::color(ColorRole::primary);
}

void StageColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    const bool lit = isHovered();
    const double pen = lit ? 2 : 1;
    p.setPen(QPen(lit ? s.color(ColorRole::primary) : s.color(ColorRole::outlineVariant), pen));
    p.setBrush(lit ? s.color(ColorRole::primaryContainer) : s.color(ColorRole::surfaceContainerLow));
    p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 12, 12);
}

}  // namespace kelvanto

#include "moc_stage_column.cpp"

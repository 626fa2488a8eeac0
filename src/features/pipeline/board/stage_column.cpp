#include "features/pipeline/board/stage_column.h"

#include "core/format.h"
#include "core/widgets/list_place.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

// The stage's colour mark, in the current theme's colours.
class StageMark : public QWidget {
public:
    StageMark(PipelineStage stage, QWidget* parent) : QWidget(parent), m_stage(std::move(stage)) {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(StageColumn::markColor(m_stage));
        p.drawEllipse(rect());
    }

private:
    PipelineStage m_stage;
};

}  // namespace

StageColumn::StageColumn(const PipelineStage& stage, QList<Deal> deals, int width, bool reorderAllowed,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("stage_") + QString::number(stage.stageId));
    setAcceptDrops(true);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(2, 10, 2, 2);
    col->setSpacing(0);

    auto* head = new QHBoxLayout();
    head->setContentsMargins(10, 0, 10, 8);
    head->setSpacing(8);
    m_mark = new StageMark(stage, this);
    head->addWidget(m_mark);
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

    m_model = new DealColumnModel(stage, this);
    m_view = new DealColumnView(this);
    m_view->setModel(m_model);
    col->addSpacing(4);
    col->addWidget(m_view, 1);
    connect(m_view, &DealColumnView::dealActivated, this, &StageColumn::openRequested);
    connect(m_view, &DealColumnView::bodyHovered, this, &StageColumn::setHighlighted);
    connect(m_view, &DealColumnView::bodyDropped, this, &StageColumn::dropOnColumn);
    connect(m_model, &DealColumnModel::dealDropped, this, [this](qint64 dealId, const DealDropPoint& point) {
        emit dropRequested(dealId, this->stage(), point);
    });

    setColumnWidth(width);
    setDeals(std::move(deals), reorderAllowed);
}

QLabel* StageColumn::totalLabel() const {
    return m_totalLabel->isHidden() ? nullptr : m_totalLabel;
}

void StageColumn::setDeals(QList<Deal> deals, bool reorderAllowed) {
    double sum = 0;
    for (const Deal& d : std::as_const(deals)) sum += d.value.value_or(0.0);
    m_count->setText(QString::number(deals.size()));
    m_totalLabel->setText(sum > 0 ? money(sum) : QString());
    m_totalLabel->setHidden(sum <= 0);
    m_hint->setHidden(!deals.isEmpty());
    m_view->setHidden(deals.isEmpty());

    // Only the rows change: the list stays where it was scrolled to, on the card it was on. The
    // same rows again are left as laid out: laying out a column of thousands is a frame's work.
    const ListPlace place = takeListPlace(*m_view, DealColumnModel::DealIdRole);
    if (m_model->setDeals(std::move(deals), reorderAllowed))
        restoreListPlace(*m_view, place, DealColumnModel::DealIdRole);
}

void StageColumn::setColumnWidth(int width) {
    setFixedWidth(width);
    m_view->setLiftedWidth(std::max(width - 32, 120));
}

void StageColumn::refreshTheme() {
    m_mark->update();
    m_view->viewport()->update();
    update();
}

bool StageColumn::takes(const QMimeData* data) const {
    const std::optional<DealColumnModel::Dragged> d = DealColumnModel::draggedDeal(data);
    return d && d->stageId != stage().stageId;
}

void StageColumn::setHighlighted(bool on) {
    if (on == m_highlighted) return;
    m_highlighted = on;
    update();
}

void StageColumn::dropOnColumn(const QMimeData* data) {
    // On the column, not on a card: after the last card shown.
    if (const std::optional<DealColumnModel::Dragged> d = DealColumnModel::draggedDeal(data);
        d && takes(data))
        emit dropRequested(d->dealId, stage(), DealDropPoint{});
}

void StageColumn::dragEnterEvent(QDragEnterEvent* event) {
    // Let in (so the moves that follow come here); whether it may land is for each move to say.
    if (DealColumnModel::draggedDeal(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void StageColumn::dragMoveEvent(QDragMoveEvent* event) {
    const bool ok = takes(event->mimeData());
    setHighlighted(ok);
    if (ok) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void StageColumn::dragLeaveEvent(QDragLeaveEvent* event) {
    setHighlighted(false);
    event->accept();
}

void StageColumn::dropEvent(QDropEvent* event) {
    setHighlighted(false);
    if (!takes(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    dropOnColumn(event->mimeData());
}

QString StageColumn::money(double total) {
    return formatMoney(total);
}

QColor StageColumn::markColor(const PipelineStage& stage) {
    if (stage.isWon) return velmora::fixedColor(velmora::FixedColor::wonStageMark);
    if (stage.isLost) return VelmoraThemes::color(ColorRole::error);
    return VelmoraThemes::color(ColorRole::primary);
}

void StageColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    const double pen = m_highlighted ? 2 : 1;
    p.setPen(QPen(m_highlighted ? s.color(ColorRole::primary) : s.color(ColorRole::outlineVariant), pen));
    // Lit, the panel takes the primary container colour as a tint, so the header's text stays
    // readable on it in every theme (High Contrast's container is black).
    QColor fill = s.color(ColorRole::surfaceContainerLow);
    if (m_highlighted) {
        QColor tint = s.color(ColorRole::primaryContainer);
        tint.setAlphaF(0.35f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 12, 12);
        fill = tint;
        p.setPen(QPen(s.color(ColorRole::primary), pen));
    }
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 12, 12);
}

}  // namespace kelvanto

#include "moc_stage_column.cpp"

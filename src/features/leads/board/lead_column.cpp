/*
 * Shows one stage of a lead board as a column of cards that can be opened, hovered for details or
 * dragged to another column. The column switches between a hint and a list view whose model hands
 * whole leads to the delegate and the view. Painting and tool tips take their rectangles from the
 * same geometry(), so hit areas match what is drawn. Dragging is done by hand with mouse events: a
 * press notes the card, the first move lifts a picture of it, follow() moves that and highlights
 * the target, and endDrag() clears the drag state before it tells the target. The receiving column
 * passes the drop on together with its own stage.
 */
#include "features/leads/board/lead_column.h"

#include "core/format.h"
#include "features/leads/league/score_chip.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace {

constexpr int kPad = 10;
constexpr int kGap = 8;  // between cards
constexpr int kIcon = 16;

// Size and weight of the base font are replaced, so card heights do not follow the base font's own
// size.
QFont sized(const QFont& base, int px, QFont::Weight weight = QFont::Normal) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}
QFont titleFont(const QFont& b) {
    return sized(b, 14, QFont::Bold);
}
QFont bodyFont(const QFont& b) {
    return sized(b, 12);
}
QFont originFont(const QFont& b) {
    return sized(b, 11, QFont::DemiBold);
}

// Up to `maxLines` lines of `text` wrapped into `rect`, the last cut with an ellipsis.
void drawWrapped(QPainter& p, const QRect& rect, const QString& text, const QFont& font, int maxLines) {
    // The layout only finds the line breaks; the text itself is drawn with the painter's current
    // font and pen. The caller must set the same font on the painter first, or the breaks will not
    // fit.
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // A word wider than the card is broken inside the word instead of running over the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int y = 0;
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        // The line is invalid once all the text is used up, so a short title stops here.
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        const bool last = i == maxLines - 1;
        const int start = line.textStart();
        // When text remains after the last permitted line, everything from that line's start is
        // elided as one string. With two lines and a title needing three, the second shows its own
        // words and as much of the rest as fits, then the ellipsis. simplified() turns line breaks
        // in the rest into spaces.
        if (last && start + line.textLength() < text.size()) {
            const QString rest = text.mid(start).simplified();
            p.drawText(QRect(rect.left(), rect.top() + y, rect.width(), fm.height()), Qt::AlignLeft,
                       fm.elidedText(rest, Qt::ElideRight, rect.width()));
            break;
        }
        p.drawText(QRect(rect.left(), rect.top() + y, rect.width(), fm.height()), Qt::AlignLeft,
                   text.mid(start, line.textLength()).trimmed());
        y += fm.height();
    }
    layout.endLayout();
}

void drawLine(QPainter& p, const QRect& rect, const QString& text, const QFont& font, const QColor& color) {
    // geometry() can leave a rectangle empty, for instance a summary with no width left beside the
    // chip.
    if (rect.isEmpty() || text.isEmpty()) return;
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

}  // namespace

// ---- Model ----

void LeadCardModel::setLeads(QList<Lead> leads) {
    // The reset makes the view drop its indexes into the old list, so a row number from before
    // this call may name another lead afterwards.
    beginResetModel();
    m_leads = std::move(leads);
    endResetModel();
}

int LeadCardModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_leads.size());
}

QVariant LeadCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_leads.size()) return {};
    const Lead& lead = m_leads.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return lead.title;
        case LeadRole:
            // The whole lead travels in the variant, so the delegate and the view need no access
            // to the model's list.
            return QVariant::fromValue(lead);
        default:
            return {};
    }
}

// ---- Delegate ----

int LeadCardDelegate::cardHeight(const QFont& base) {
    // Two title lines are reserved even for a short title, so that all cards in one font have the
    // same height; the view's uniform item sizes rely on that. The other terms must match the gaps
    // in geometry(). With line heights of 17, 15 and 14 the sum is 10 + 34 + 4 + 15 + 2 + 14 + 6 +
    // 20 + 10 = 115.
    const int title = QFontMetrics(titleFont(base)).height() * 2;
    const int body = QFontMetrics(bodyFont(base)).height();
    const int origin = QFontMetrics(originFont(base)).height();
    return kPad + title + 4 + body + 2 + origin + 6 + std::max(body, 20) + kPad;
}

// Rectangles are in the coordinates of itemRect. Those for the flag, the chip and the link icon
// stay empty when the lead has no use for them, and painting and tool tips rely on that. The item
// is taller than the card by the gap below it.
LeadCardGeometry LeadCardDelegate::geometry(const QRect& itemRect, const Lead& lead, const QFont& base) {
    LeadCardGeometry g;
    g.card = QRect(itemRect.left(), itemRect.top(), itemRect.width(), cardHeight(base));
    const QRect inner = g.card.adjusted(kPad, kPad, -kPad, -kPad);
    const int titleLine = QFontMetrics(titleFont(base)).height();
    const int body = QFontMetrics(bodyFont(base)).height();
    const int origin = QFontMetrics(originFont(base)).height();
    int x = inner.left();
    if (lead.attention) {
        g.flag = QRect(x, inner.top() + (titleLine - kIcon) / 2, kIcon, kIcon);
        x += kIcon + 6;
    }
    // QRect::right() is the last pixel inside, hence the + 1. For a card 240 wide at x = 0 the
    // inner area runs from 10 to 229; with a flag x is 32 and the title gets 198.
    const int titleWidth = inner.right() - x + 1;
    // A title that fits on one line takes one, and the subtitle and origin move up. The spare
    // height ends up above the bottom row.
    const bool oneLine = QFontMetrics(titleFont(base)).horizontalAdvance(lead.title) <= titleWidth;
    g.title = QRect(x, inner.top(), titleWidth, titleLine * (oneLine ? 1 : 2));
    int y = g.title.bottom() + 1 + 4;
    g.subtitle = QRect(inner.left(), y, inner.width(), body);
    y += body + 2;
    g.origin = QRect(inner.left(), y, inner.width(), origin);
    const int rowHeight = std::max(body, 20);
    // The bottom row is measured from the card's lower edge, so it lines up across cards whatever
    // their titles need.
    const int rowTop = inner.bottom() + 1 - rowHeight;
    // The row is filled from the right, with `right` as the first pixel no longer free. From 230,
    // an unmatched lead puts its icon at 214 and leaves 208; a chip 40 wide then sits at 168 and
    // leaves 162, so the summary runs from 10 with a width of 152.
    int right = inner.right() + 1;
    if (!lead.isMatched()) {
        g.linkOff = QRect(right - kIcon, rowTop + (rowHeight - kIcon) / 2, kIcon, kIcon);
        right -= kIcon + 6;
    }
    // This tests whether a score is present, not its value: a score of 0 still gets its chip.
    if (lead.score) {
        const QSize s = ScoreChip::sizeFor(*lead.score, true, base);
        g.score = QRect(right - s.width(), rowTop + (rowHeight - s.height()) / 2, s.width(), s.height());
        right -= s.width() + 6;
    }
    g.summary = QRect(inner.left(), rowTop, std::max(0, right - inner.left()), rowHeight);
    return g;
}

// A date that formats to nothing adds no line. With neither date the result is empty, which
// callers take as no tool tip.
QString LeadCardDelegate::datesToolTip(const Lead& lead) {
    QStringList lines;
    const QString added = formatIsoDate(lead.createdAt.value_or(QString()));
    if (!added.isEmpty()) lines << QStringLiteral("Added ") + added;
    const QString updated = formatIsoDate(lead.updatedAt.value_or(QString()));
    if (!updated.isEmpty()) lines << QStringLiteral("Updated ") + updated;
    return lines.join(QLatin1Char('\n'));
}

void LeadCardDelegate::paintCard(QPainter& p, const QRect& rect, const Lead& lead, const QFont& base,
                                 bool hovered) {
    const LeadCardGeometry g = geometry(rect, lead, base);
    const auto& theme = VelmoraThemes::current();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme.cardBorder.isValid() ? theme.cardBorder : theme.divider, 1));
    p.setBrush(
        VelmoraThemes::color(hovered ? ColorRole::surfaceContainerLow : ColorRole::surfaceContainerLowest));
    // The outline is centred on its path, so half a pixel of inset keeps the 1 px line inside the
    // card.
    p.drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    if (!g.flag.isEmpty())
        velmora::paintIcon(p, g.flag, QStringLiteral("flag"),
                           velmora::fixedColor(velmora::FixedColor::leadFlagAmber));
    p.setPen(VelmoraThemes::color(ColorRole::onSurface));
    // Set on the painter because drawWrapped() uses its font argument for measuring only.
    p.setFont(titleFont(base));
    drawWrapped(p, g.title, lead.title, titleFont(base), 2);
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    drawLine(p, g.subtitle, lead.subtitle(), bodyFont(base), muted);
    drawLine(p, g.origin, leadOrigin(lead), originFont(base), VelmoraThemes::color(ColorRole::primary));
    drawLine(p, g.summary, leadEngagementSummary(lead), bodyFont(base), muted);
    if (lead.score) ScoreChip::paint(p, g.score, *lead.score, true, base);
    if (!g.linkOff.isEmpty()) velmora::paintIcon(p, g.linkOff, QStringLiteral("link_off"), muted);
    p.restore();
}

void LeadCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const Lead lead = index.data(LeadCardModel::LeadRole).value<Lead>();
    const auto* view = qobject_cast<const LeadColumnView*>(option.widget);
    // While a card is dragged, its place in the list stays filled but faded, and without the hover
    // colour. In a widget of another class nothing counts as lifted.
    const bool lifted = view && view->dragRow() == index.row();
    painter->save();
    if (lifted) painter->setOpacity(0.35);
    paintCard(*painter, option.rect, lead, option.font, !lifted && (option.state & QStyle::State_MouseOver));
    painter->restore();
}

QSize LeadCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The gap belongs to the item but not to the card: geometry() starts at the item's top, which
    // leaves these pixels free below.
    return {option.rect.width(), cardHeight(option.font) + kGap};
}

QString LeadCardDelegate::toolTipAt(const QRect& itemRect, const Lead& lead, const QFont& base,
                                    const QPoint& pos) {
    const LeadCardGeometry g = geometry(itemRect, lead, base);
    // The small icons are tested before the dates, which answer for the rest of the item. An empty
    // rectangle contains no point, so an absent icon cannot match.
    if (g.flag.contains(pos)) return lead.attentionReason.value_or(QStringLiteral("Flagged for attention"));
    if (g.linkOff.contains(pos)) return QStringLiteral("No company matched yet");
    return datesToolTip(lead);
}

bool LeadCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    // LeadColumnView swallows tool tip events before they get here and shows its own timed text;
    // this serves views that let them through.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text =
        toolTipAt(option.rect, index.data(LeadCardModel::LeadRole).value<Lead>(), option.font, event->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Backend text: shown as written, never read as markup.
    QToolTip::showText(event->globalPos(), velmora::plainToolTip(text), view);
    return true;
}

// ---- View ----

LeadColumnView::LeadColumnView(QWidget* parent) : velmora::EndRoomListView(parent) {
    setObjectName(QStringLiteral("leadColumnView"));
    setItemDelegate(new LeadCardDelegate(this));
    // The view may measure one item and use its size for the others, which holds as long as
    // cardHeight() depends on the font alone.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held, and track() would not hear of a
    // hovering pointer.
    setMouseTracking(true);
    // Qt's own drag stays off, since the mouse handlers below run the drag themselves.
    setDragEnabled(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setCursor(Qt::OpenHandCursor);
    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setObjectName(QStringLiteral("hoverTimer"));
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(kToolTipDelayMs);
    connect(m_hoverTimer, &QTimer::timeout, this, &LeadColumnView::showHoverText);
}

void LeadColumnView::track(const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    const QString text =
        index.isValid() ? LeadCardDelegate::toolTipAt(visualRect(index), leadAt(index.row()), font(), pos)
                        : QString();
    m_hoverPos = pos;
    // Small moves with the same text must not restart the delay, or the tip would hardly appear
    // under an unsteady hand. The position is stored before this test, so the tip opens where the
    // pointer is by then.
    if (text == m_hoverText && (m_hoverTimer->isActive() || QToolTip::isVisible())) return;
    m_hoverText = text;
    QToolTip::hideText();
    // The pointer rests 600 ms on a card (or its flag) before its text shows.
    if (text.isEmpty())
        m_hoverTimer->stop();
    else
        m_hoverTimer->start();
}

void LeadColumnView::showHoverText() {
    if (isDragging() || m_hoverText.isEmpty()) return;
    // Backend text: shown as written, never read as markup.
    QToolTip::showText(viewport()->mapToGlobal(m_hoverPos), velmora::plainToolTip(m_hoverText), viewport());
}

bool LeadColumnView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
            return true;  // only the timed text above
        case QEvent::Leave:
        case QEvent::Hide:
            // Text still waiting is dropped, otherwise it would pop up after the pointer had left
            // the list.
            m_hoverTimer->stop();
            m_hoverText.clear();
            break;
        default:
            break;
    }
    return QListView::viewportEvent(event);
}

// Returns a copy, which stays valid when the model is reset. A row outside the model yields a
// default-constructed Lead.
Lead LeadColumnView::leadAt(int row) const {
    return model()->index(row, 0).data(LeadCardModel::LeadRole).value<Lead>();
}

void LeadColumnView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A press beside the cards stores an invalid index, and then neither a drag nor a click
        // follows.
        m_pressed = indexAt(event->position().toPoint());
        m_pressPos = event->position().toPoint();
    }
    QListView::mousePressEvent(event);
}

void LeadColumnView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) && !isDragging()) track(event->position().toPoint());
    if (isDragging()) {
        follow(event->globalPosition());
        return;
    }
    // Any change of position since the press starts the drag. follow() runs in the same event, so
    // the picture is placed and a target highlighted without waiting for another move.
    if ((event->buttons() & Qt::LeftButton) && m_pressed.isValid() &&
        event->position().toPoint() != m_pressPos) {
        startDrag(event->globalPosition());
        follow(event->globalPosition());
        return;
    }
    QListView::mouseMoveEvent(event);
}

void LeadColumnView::mouseReleaseEvent(QMouseEvent* event) {
    if (isDragging()) {
        endDrag(event->globalPosition(), false);
        return;
    }
    // A click needs press and release on the same card. The index is read before the base class
    // handles the event, and the signal comes last, when the press is already forgotten.
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool click = event->button() == Qt::LeftButton && m_pressed.isValid() && at == m_pressed;
    m_pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
    if (click) emit leadActivated(leadAt(at.row()));
}

void LeadColumnView::keyPressEvent(QKeyEvent* event) {
    // Escape ends the drag without a target; the position is not used then, so an empty one will
    // do.
    if (isDragging() && event->key() == Qt::Key_Escape) {
        endDrag({}, true);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit leadActivated(leadAt(currentIndex().row()));
        return;
    }
    QListView::keyPressEvent(event);
}

void LeadColumnView::startDrag(const QPointF& globalPos) {
    m_hoverTimer->stop();
    QToolTip::hideText();
    m_dragRow = m_pressed.row();
    // The lead is copied, so the drag keeps its data even if the model is refilled meanwhile.
    m_dragged = leadAt(m_dragRow);
    const QRect item = visualRect(m_pressed);
    QWidget* win = window();
    const int h = LeadCardDelegate::cardHeight(font());
    // The pixmap is sized in device pixels and painted in logical ones, which keeps it sharp: a
    // width of 248 at a ratio of 2 makes 496 pixels.
    QPixmap image(QSize(m_feedbackWidth, h) * devicePixelRatioF());
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter p(&image);
        LeadCardDelegate::paintCard(p, QRect(0, 0, m_feedbackWidth, h), m_dragged, font(), true);
    }
    // The label is a child of the window, not of the list, so it can be moved beyond the column's
    // edges.
    m_feedback = new QLabel(win);
    m_feedback->setObjectName(QStringLiteral("leadDragFeedback"));
    // With this attribute childAt() looks through the picture; otherwise targetAt() would find the
    // label under the pointer instead of a column.
    m_feedback->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_feedback->setPixmap(image);
    m_feedback->resize(m_feedbackWidth, h);
    const QPoint pressGlobal = viewport()->mapToGlobal(m_pressPos);
    // The offset from the card's corner keeps the picture under the pointer as it was grabbed. As
    // the picture can be narrower than the card, x is capped: for a width of 268, a grab at 275
    // becomes 260.
    m_grabOffset = QPointF(pressGlobal - viewport()->mapToGlobal(item.topLeft()));
    m_grabOffset.setX(std::min<qreal>(m_grabOffset.x(), m_feedbackWidth - 8));
    m_feedback->show();
    m_feedback->raise();
    viewport()->setCursor(Qt::ClosedHandCursor);
    // Repaints the list so that the lifted card appears faded.
    viewport()->update();
    Q_UNUSED(globalPos);
}

void LeadColumnView::follow(const QPointF& globalPos) {
    if (m_feedback) m_feedback->move(window()->mapFromGlobal((globalPos - m_grabOffset).toPoint()));
    PointerDropTarget* target = targetAt(globalPos);
    // Targets are told only when the one under the pointer changes, and the old one is cleared
    // before the new one is marked.
    if (target != m_hovered) {
        if (m_hovered) m_hovered->setHovered(false);
        m_hovered = target;
        if (target) target->setHovered(true);
    }
}

void LeadColumnView::endDrag(const QPointF& globalPos, bool cancelled) {
    // The target is looked up first, while m_dragged still holds the lead that willAccept() is
    // asked about.
    PointerDropTarget* target = cancelled ? nullptr : targetAt(globalPos);
    if (m_hovered) m_hovered->setHovered(false);
    m_hovered = nullptr;
    if (m_feedback) m_feedback->deleteLater();
    m_feedback = nullptr;
    m_dragRow = -1;
    m_pressed = QPersistentModelIndex();
    viewport()->setCursor(Qt::OpenHandCursor);
    viewport()->update();
    // A local copy, so the signal's argument does not depend on m_dragged while handlers run.
    const Lead lead = m_dragged;
    // Last: the target may rebuild this column's model at once.
    if (target) emit target->dropped(QVariant::fromValue(lead));
}

// Walks up from the innermost widget under the pointer. The nearest drop target decides: if it
// refuses the lead, the search ends without trying those further out. Outside the window childAt()
// finds nothing and the result is null.
PointerDropTarget* LeadColumnView::targetAt(const QPointF& globalPos) const {
    QWidget* win = window();
    QWidget* w = win->childAt(win->mapFromGlobal(globalPos.toPoint()));
    for (; w; w = w->parentWidget()) {
        if (auto* t = qobject_cast<PointerDropTarget*>(w))
            return t->willAccept(QVariant::fromValue(m_dragged)) ? t : nullptr;
    }
    return nullptr;
}

// ---- Column ----

LeadColumn::LeadColumn(const LeadStage& stage, QWidget* parent) : PointerDropTarget(parent), m_stage(stage) {
    setObjectName(QStringLiteral("leadColumn_") + QString::number(stage.stageId));
    const qint64 stageId = stage.stageId;
    // No reordering within a column: only a lead of another stage is taken.
    setWillAccept(
        [stageId](const QVariant& v) { return v.canConvert<Lead>() && v.value<Lead>().stageId != stageId; });
    connect(this, &PointerDropTarget::hoverChanged, this, [this] { update(); });
    // The lead is passed on with the stage it came from; the second argument is the stage it was
    // dropped on.
    connect(this, &PointerDropTarget::dropped, this,
            [this](const QVariant& v) { emit leadDropped(v.value<Lead>(), m_stage); });

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 10, 8, 8);
    col->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(4, 0, 4, 0);
    auto* name = new velmora::ElidedLabel(stage.name);
    name->setObjectName(QStringLiteral("stageName"));
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    header->addWidget(name, 1);
    m_count = velmora::makeLabel(QStringLiteral("0"), velmora::TextStyle::labelMedium, "onSurfaceVariant");
    m_count->setObjectName(QStringLiteral("stageCount"));
    header->addWidget(m_count);
    col->addLayout(header);

    m_stack = new QStackedLayout();
    m_empty = velmora::makeLabel(QStringLiteral("Drop a lead here"), velmora::TextStyle::bodySmall,
                                 "onSurfaceVariant");
    m_empty->setObjectName(QStringLiteral("dropHere"));
    m_empty->setAlignment(Qt::AlignCenter);
    // Added first, the hint is the page shown until setLeads() is called, in keeping with the
    // count of 0.
    m_stack->addWidget(m_empty);
    m_model = new LeadCardModel(this);
    m_view = new LeadColumnView(this);
    m_view->setModel(m_model);
    m_stack->addWidget(m_view);
    col->addLayout(m_stack, 1);
    connect(m_view, &LeadColumnView::leadActivated, this, &LeadColumn::leadActivated);
}

void LeadColumn::setLeads(QList<Lead> leads) {
    // The count and the page must be worked out before the list is moved into the model.
    m_count->setText(QString::number(leads.size()));
    m_stack->setCurrentWidget(leads.isEmpty() ? static_cast<QWidget*>(m_empty) : m_view);
    m_model->setLeads(std::move(leads));
}

void LeadColumn::setColumnWidth(int width) {
    setFixedWidth(width);
    // The drag picture is 32 narrower than the column but at least 80 wide: a column of 300 gives
    // 268, one of 100 gives 80 and not 68.
    m_view->setFeedbackWidth(std::max(80, width - 32));
}

void LeadColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    QPen pen;
    if (isHovered()) {
        fill = VelmoraThemes::color(ColorRole::primaryContainer);
        fill.setAlphaF(0.35);
        pen = QPen(VelmoraThemes::color(ColorRole::primary), 2);
    } else {
        fill = VelmoraThemes::color(ColorRole::surfaceContainerHighest);
        fill.setAlphaF(0.4);
        QColor edge = VelmoraThemes::current().divider;
        edge.setAlphaF(0.6);
        pen = QPen(edge, 1);
    }
    p.setBrush(fill);
    p.setPen(pen);
    // Insetting by half the pen width keeps the whole outline inside the widget: 1 for the hover
    // line of 2, 0.5 for the plain one.
    const qreal inset = pen.widthF() / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
}

}  // namespace kelvanto

#include "moc_lead_column.cpp"

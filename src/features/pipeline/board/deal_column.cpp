/*
 * Keeps one stage's deals as a list model and shows them as painted cards that can be clicked,
 * hovered and dragged between columns. The model caches, per deal, the look, text widths, height
 * and laid-out texts, so painting and layout reuse them until the deal, font or width changes. A
 * drag packs the deal and stage ids into MIME data; the view under the pointer turns the position
 * into a card half or the column body and asks its model whether the deal fits. Drops leave as
 * signals and move no row here: the cards change only through `setDeals`.
 */
#include "features/pipeline/board/deal_column.h"

#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

// ---- Model ----

std::optional<DealColumnModel::Dragged> DealColumnModel::draggedDeal(const QMimeData* data) {
    if (!data || !data->hasFormat(kMimeType)) return std::nullopt;
    // "<deal id> <stage id>"
    const QList<QByteArray> parts = data->data(kMimeType).split(' ');
    // "12 3" gives two parts and passes; "12" or "12 3 4" is refused. `toLongLong` returns 0 for
    // text that is no number, so the two flags tell a bad id from a real 0.
    if (parts.size() != 2) return std::nullopt;
    bool idOk = false;
    bool stageOk = false;
    Dragged d{parts[0].toLongLong(&idOk), parts[1].toLongLong(&stageOk)};
    if (!idOk || !stageOk) return std::nullopt;
    return d;
}

DealColumnModel::DealColumnModel(const PipelineStage& stage, QObject* parent)
    : QAbstractListModel(parent), m_stage(stage) {}

// The permission is stored before the comparison, so it takes effect even when the deals are the
// same and no reset follows. A reset invalidates the view's persistent indexes, so a press begun
// before it no longer counts as a click.
bool DealColumnModel::setDeals(QList<Deal> deals, bool reorderAllowed) {
    // Whether a drop may land between the cards shows on none of them.
    m_reorderAllowed = reorderAllowed;
    if (deals == m_deals) return false;
    beginResetModel();
    m_deals = std::move(deals);
    endResetModel();
    return true;
}

int DealColumnModel::rowOf(qint64 dealId) const {
    for (int i = 0; i < m_deals.size(); ++i)
        if (m_deals[i].dealId == dealId) return i;
    return -1;
}

// The cached entry is reused only while the whole deal compares equal, not just its id. A changed
// deal replaces the entry outright, which drops its measurements, height and texts too. An
// insertion can move the hash's contents, so a returned reference holds only until another deal's
// entry is added.
DealColumnModel::Entry& DealColumnModel::entryAt(int row) const {
    const Deal& deal = m_deals.at(row);
    auto it = m_entries.find(deal.dealId);
    if (it == m_entries.end() || !(it->deal == deal)) {
        Entry e;
        e.deal = deal;
        e.look = DealCardLook::of(deal);
        it = m_entries.insert(deal.dealId, std::move(e));
    }
    return *it;
}

const DealCardLook& DealColumnModel::lookAt(int row) const {
    return entryAt(row).look;
}

const DealCardDelegate::Measured& DealColumnModel::measuredAt(int row, const QFont& base) const {
    // The generation is tested as well because a first `base` may equal the default-constructed
    // `m_font`. The first call thus makes it 1, and a new entry's 0 never matches.
    if (m_fontGeneration == 0 || !(m_font == base)) {
        m_font = base;
        ++m_fontGeneration;
    }
    Entry& e = entryAt(row);
    // A font change touches no entry at once: one measured in generation 1 is found stale when
    // next asked for in generation 2. Height and texts depend on the font as well, so both go back
    // to width -1, which matches no real card width.
    if (e.font != m_fontGeneration) {
        e.measured = DealCardDelegate::measure(e.look, base);
        e.font = m_fontGeneration;
        e.width = -1;
        e.texts = {};
    }
    return e.measured;
}

const DealCardDelegate::Texts& DealColumnModel::textsAt(int row, int cardWidth, const QFont& base) const {
    // This call comes first because it may clear texts laid out in an older font. It also makes
    // sure the entry exists, so the lookup below inserts nothing and `measured` stays valid.
    const DealCardDelegate::Measured& measured = measuredAt(row, base);
    Entry& e = entryAt(row);
    if (e.texts.width != cardWidth)
        e.texts = DealCardDelegate::layOutTexts(e.look, cardWidth, base, measured);
    return e.texts;
}

int DealColumnModel::cardHeightAt(int row, int cardWidth, const QFont& base) const {
    const DealCardDelegate::Measured& measured = measuredAt(row, base);
    Entry& e = entryAt(row);
    // The width alone is enough to compare here: a new font or a changed deal has already set it
    // back to -1.
    if (e.width != cardWidth) {
        e.height = DealCardDelegate::cardHeight(e.look, cardWidth, base, measured);
        e.width = cardWidth;
    }
    return e.height;
}

int DealColumnModel::rowCount(const QModelIndex& parent) const {
    // A flat list: cards have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_deals.size());
}

QVariant DealColumnModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_deals.size()) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return lookAt(index.row()).accessibleText;
        case Qt::ToolTipRole:
            return lookAt(index.row()).hoverText;
        case DealRole:
            return QVariant::fromValue(m_deals.at(index.row()));
        case DealIdRole:
            return m_deals.at(index.row()).dealId;
        default:
            return {};
    }
}

Qt::ItemFlags DealColumnModel::flags(const QModelIndex& index) const {
    // The column takes drops anywhere; only an editable deal can be picked up.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_deals.at(index.row()).canEdit()) f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList DealColumnModel::mimeTypes() const {
    return {kMimeType};
}

// The caller owns the result, which is null when no index belongs to this model. The text written
// here is what `draggedDeal` reads back: deal 12 of stage 3 becomes "12 3".
QMimeData* DealColumnModel::mimeData(const QModelIndexList& indexes) const {
    // One deal at a time: the first one asked for.
    for (const QModelIndex& index : indexes) {
        if (!index.isValid() || index.model() != this) continue;
        const Deal& deal = m_deals.at(index.row());
        auto* data = new QMimeData;
        data->setData(kMimeType, QByteArray::number(deal.dealId) + ' ' + QByteArray::number(deal.stageId));
        return data;
    }
    return nullptr;
}

bool DealColumnModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                      const QModelIndex& parent) const {
    const std::optional<Dragged> d = draggedDeal(data);
    if (!d || parent.isValid() || !(action & Qt::MoveAction) || row > rowCount()) return false;
    const bool otherStage = d->stageId != m_stage.stageId;
    // Between cards, a deal of another stage always fits and one of this stage needs reordering;
    // on the column itself only another stage counts. A `row` equal to the row count passes the
    // check above, since it means after the last card.
    return row < 0 ? otherStage : otherStage || m_reorderAllowed;
}

bool DealColumnModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                   const QModelIndex& parent) {
    // The check is repeated for callers that did not ask first; it also guarantees that the
    // optional dereferenced next holds a value.
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    const Dragged d = *draggedDeal(data);
    // With three cards, row 1 gives "before the card at row 1" and row 3 gives "after the last
    // card". Row -1, or any row of an empty column, leaves the point at its default.
    DealDropPoint point;  // on the column: after the last card shown
    if (row >= 0 && row < m_deals.size())
        point = DealDropPoint{m_deals.at(row).dealId, false};
    else if (row >= 0 && !m_deals.isEmpty())
        point = DealDropPoint{m_deals.last().dealId, true};
    emit dealDropped(d.dealId, point);
    return true;
}

// ---- View ----

DealColumnView::DealColumnView(QWidget* parent) : velmora::EndRoomListView(parent) {
    // The style sheet set below selects the list by this name, so the two must change together.
    setObjectName(QStringLiteral("stageList"));
    setItemDelegate(new DealCardDelegate(this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, moves arrive only while a button is held, and neither the hover text nor
    // the hand cursor would follow the pointer.
    setMouseTracking(true);
    setDragEnabled(true);
    // Only the cards' area takes drops; the rest of the list (its scroll bar) is the column's.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);  // the landing line is drawn here
    setDefaultDropAction(Qt::MoveAction);
    setAutoScroll(true);
    // The column's panel shows through.
    setStyleSheet(QStringLiteral("QListView#stageList { background: transparent; }"));
    viewport()->setAutoFillBackground(false);

    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setObjectName(QStringLiteral("hoverTimer"));
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(kToolTipDelayMs);
    connect(m_hoverTimer, &QTimer::timeout, this, &DealColumnView::showHoverText);
}

DealColumnModel* DealColumnView::dealModel() const {
    return qobject_cast<DealColumnModel*>(model());
}

// Empty for a row outside the model, so a `contains` test on the result simply fails.
QRect DealColumnView::cardRect(int row) const {
    if (!model() || row < 0 || row >= model()->rowCount()) return {};
    return DealCardDelegate::cardRect(visualRect(model()->index(row, 0)));
}

// Gives 0 without a model or for a row that does not exist.
qint64 DealColumnView::dealIdAt(int row) const {
    return model() ? model()->index(row, 0).data(DealColumnModel::DealIdRole).toLongLong() : 0;
}

void DealColumnView::mousePressEvent(QMouseEvent* event) {
    m_hoverTimer->stop();
    QToolTip::hideText();
    if (event->button() == Qt::LeftButton) {
        // A persistent index follows its card if rows shift and turns invalid if the model is
        // reset before the release.
        m_pressed = indexAt(event->position().toPoint());
        m_pressPos = event->position().toPoint();
    }
    QListView::mousePressEvent(event);
}

void DealColumnView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // While the left button holds a card, moves are kept from the base class, even below the drag
    // distance or on a deal that cannot be edited, so it starts no drag or selection of its own.
    if ((event->buttons() & Qt::LeftButton) && m_pressed.isValid()) {
        if ((pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance() &&
            (model()->flags(m_pressed) & Qt::ItemIsDragEnabled)) {
            startDrag(Qt::MoveAction);
        }
        return;
    }
    track(pos);
    QListView::mouseMoveEvent(event);
}

void DealColumnView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    // Press and release must hit the same row, and the release must be on the card itself, not in
    // the margin round it. `startDrag` clears `m_pressed`, so letting go after a drag opens
    // nothing. The answer is taken before the press is forgotten, and the signal goes out after
    // the base class has finished.
    const bool click = event->button() == Qt::LeftButton && m_pressed.isValid() && at == m_pressed &&
                       cardRect(at.row()).contains(event->position().toPoint());
    m_pressed = QPersistentModelIndex();
    QListView::mouseReleaseEvent(event);
    if (click) emit dealActivated(dealIdAt(at.row()));
}

void DealColumnView::keyPressEvent(QKeyEvent* event) {
    const bool open =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Without a current card these keys go on to the base class.
    if (open && currentIndex().isValid()) {
        emit dealActivated(dealIdAt(currentIndex().row()));
        return;
    }
    QListView::keyPressEvent(event);
}

void DealColumnView::track(const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    // The margin round a card counts as no card, so crossing the gap between two cards ends the
    // wait.
    const int row = index.isValid() && cardRect(index.row()).contains(pos) ? index.row() : -1;
    bool onFlag = false;
    if (row >= 0) {
        const DealCardLook& look = dealModel()->lookAt(row);
        onFlag = DealCardDelegate::flagRect(cardRect(row), look, font()).contains(pos);
        viewport()->setCursor(model()->flags(index) & Qt::ItemIsDragEnabled ? Qt::OpenHandCursor
                                                                            : Qt::PointingHandCursor);
    } else {
        viewport()->unsetCursor();
    }
    // Moving about within one card, or within its flag, leaves the timer running; only a change of
    // card or flag starts the wait again.
    if (row == m_hoverRow && onFlag == m_hoverFlag) return;
    m_hoverRow = row;
    m_hoverFlag = onFlag;
    // The pointer rests 600 ms on a card (or its flag) before its text shows.
    if (row >= 0)
        m_hoverTimer->start();
    else
        m_hoverTimer->stop();
}

void DealColumnView::showHoverText() {
    // The model may have lost rows during the wait, so the remembered row is checked again before
    // it is used.
    if (m_hoverRow < 0 || m_dragRow >= 0 || !dealModel() || m_hoverRow >= model()->rowCount()) return;
    const DealCardLook& look = dealModel()->lookAt(m_hoverRow);
    const QString text = m_hoverFlag ? look.attentionTip : look.hoverText;
    if (text.isEmpty()) return;
    // Reasons and dates come from people and the backend: shown literally, never as markup.
    QToolTip::showText(QCursor::pos(), velmora::plainToolTip(text), viewport());
}

bool DealColumnView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip:
            // Swallowed so that the base class does not show the model's tooltip role after its
            // own delay.
            return true;  // only the timed text above
        case QEvent::Leave:
        case QEvent::Hide:
            m_hoverTimer->stop();
            // Forgetting the row makes a return to the same card count as a change, which starts
            // the wait afresh.
            m_hoverRow = -1;
            break;
        default:
            break;
    }
    return QListView::viewportEvent(event);
}

void DealColumnView::startDrag(Qt::DropActions) {
    const QModelIndex index = m_pressed;
    // Cleared before the drag runs, so that neither a later move nor the release takes the old
    // press for its own.
    m_pressed = QPersistentModelIndex();
    DealColumnModel* m = dealModel();
    if (!m || !index.isValid() || !(m->flags(index) & Qt::ItemIsDragEnabled)) return;
    QMimeData* data = m->mimeData({index});
    if (!data) return;
    // A card lifted for a drag shows no hover text over the board.
    m_hoverTimer->stop();
    QToolTip::hideText();
    const int row = index.row();
    const QRect card = cardRect(row);
    const QPixmap image =
        DealCardDelegate::liftedImage(m->lookAt(row), m_liftedWidth, font(), devicePixelRatioF());
    auto* drag = new QDrag(this);  // Qt deletes it once the drag is over
    drag->setMimeData(data);
    drag->setPixmap(image);
    const QPoint grab = m_pressPos - card.topLeft();
    // The grab point is kept inside the raised card, which may be narrower than the one pressed:
    // at a width of 228, a press 250 pixels in is held at 220. The margin is added because the
    // image also holds the shadow round the card.
    drag->setHotSpot(QPoint(std::clamp(grab.x(), 0, m_liftedWidth - 8), std::max(grab.y(), 0)) +
                     DealCardDelegate::liftedMargin());
    m_dragRow = row;
    viewport()->update();
    emit dragStarted(drag);
    // `exec` runs its own event loop until the card is let go, and this view may be deleted in
    // that time; the guarded pointer tells whether members may still be touched.
    QPointer<DealColumnView> self(this);
    const int top = verticalScrollBar()->value();
    // The result is not used: the base class would remove the dragged row after a move, while here
    // the row stays until the model is given new deals.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    if (!self) return;
    // The board may have been redrawn meanwhile: the faded row is simply no longer faded.
    m_dragRow = -1;
    // A card carried off is no keyboard choice: the column keeps the place it had before the drag
    // (passing its edge on the way out scrolled it) and no card is left ringed as the current one.
    setCurrentIndex(QModelIndex());
    verticalScrollBar()->setValue(top);
    viewport()->update();
}

DealColumnView::Target DealColumnView::targetAt(const QMimeData* data, const QPoint& pos) const {
    Target t;
    DealColumnModel* m = dealModel();
    if (!m) return t;
    const QModelIndex index = indexAt(pos);
    if (index.isValid()) {
        // A card's slot: above its middle lands before it, otherwise after it.
        const QRect item = visualRect(index);
        // Halving as a real number keeps odd heights exact: in a slot 81 high, 40 pixels down is
        // still above the middle (40.5) and 41 is below.
        const bool below = pos.y() - item.top() >= item.height() / 2.0;
        // The card's own row serves for both halves, since the model's answer is the same before
        // and after a card.
        if (m->canDropMimeData(data, Qt::MoveAction, index.row(), 0, {})) {
            t.accepted = true;
            t.row = index.row();
            t.below = below;
            return t;
        }
    }
    // Elsewhere, or over a card that refuses the deal: the column itself.
    t.accepted = m->canDropMimeData(data, Qt::MoveAction, -1, 0, {});
    return t;
}

// Moves arrive in a stream during a drag, so the repaint is limited to real changes of the line.
void DealColumnView::setLanding(int row, bool below) {
    if (row == m_landingRow && below == m_landingBelow) return;
    m_landingRow = row;
    m_landingBelow = below;
    viewport()->update();
}

void DealColumnView::setBodyHover(bool over) {
    if (over == m_bodyHover) return;
    m_bodyHover = over;
    emit bodyHovered(over);
}

void DealColumnView::dragEnterEvent(QDragEnterEvent* event) {
    // Every deal is let in (the list becomes the drag's target), so the moves that follow can say
    // where it may land; a move comes straight after.
    if (!DealColumnModel::draggedDeal(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void DealColumnView::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint pos = event->position().toPoint();
    const Target t = targetAt(event->mimeData(), pos);
    // A refused position also removes the line left by the previous move. The line and the
    // column's highlight exclude each other: one needs a row, the other needs none.
    setLanding(t.accepted ? t.row : -1, t.below);
    setBodyHover(t.accepted && t.row < 0);
    if (t.accepted) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // Near the top or bottom edge a long column scrolls on its own.
    const QRect area = viewport()->rect();
    // This runs for refused positions too, so a deal can be carried past cards that do not take
    // it.
    if (pos.y() - area.top() < autoScrollMargin() || area.bottom() - pos.y() < autoScrollMargin())
        startAutoScroll();
}

void DealColumnView::dragLeaveEvent(QDragLeaveEvent* event) {
    setLanding(-1, false);
    setBodyHover(false);
    stopAutoScroll();
    event->accept();
}

void DealColumnView::dropEvent(QDropEvent* event) {
    // Worked out anew from the drop position, so the result does not depend on the last move
    // event.
    const Target t = targetAt(event->mimeData(), event->position().toPoint());
    setLanding(-1, false);
    setBodyHover(false);
    stopAutoScroll();
    if (!t.accepted) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The lower half of row 2 becomes row 3, which the model reads as before the card at row 3, or
    // as after the last card when there are only three.
    if (t.row < 0)
        emit bodyDropped(event->mimeData());
    else
        dealModel()->dropMimeData(event->mimeData(), Qt::MoveAction, t.row + (t.below ? 1 : 0), 0, {});
}

void DealColumnView::paintEvent(QPaintEvent* event) {
    // The cards are painted first so that the line lies on top of them.
    QListView::paintEvent(event);
    if (m_landingRow < 0 || !model() || m_landingRow >= model()->rowCount()) return;
    // A 3-pixel line in the primary colour above or below the card where the deal would land.
    const QRect item = visualRect(model()->index(m_landingRow, 0));
    const QRect card = DealCardDelegate::cardRect(item);
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VelmoraThemes::color(ColorRole::primary));
    // `bottom()` is the last pixel inside the row, hence the + 1. For a row from 100 that is 80
    // high, the line covers 176.5 to 179.5 below the card or 100.5 to 103.5 above it, within the
    // 4-pixel gap.
    const double y = m_landingBelow ? item.bottom() + 1 - 3.5 : item.top() + 0.5;
    p.drawRoundedRect(QRectF(card.left() + 4, y, card.width() - 8, 3), 2, 2);
}

}  // namespace kelvanto

#include "moc_deal_column.cpp"

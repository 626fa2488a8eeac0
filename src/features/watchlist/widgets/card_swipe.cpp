#include "features/watchlist/widgets/card_swipe.h"

#include "features/watchlist/widgets/company_card_delegate.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QMouseEvent>

namespace kelvanto {

namespace {

// How far the pointer must travel sideways before a press becomes a swipe, so a slightly shaky
// click still opens the card.
constexpr int kStartDistance = 12;

}  // namespace

CardSwipe::CardSwipe(QListView* view, CompanyCardDelegate* delegate, std::function<bool(int row)> canSwipe)
    : QObject(view), m_view(view), m_delegate(delegate), m_canSwipe(std::move(canSwipe)) {
    m_viewport = view->viewport();
    m_viewport->installEventFilter(this);
    // Rows are numbered afresh when the list changes: a half-swiped card must not move to another.
    if (QAbstractItemModel* model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &CardSwipe::springBack);
        connect(model, &QAbstractItemModel::layoutChanged, this, &CardSwipe::springBack);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &CardSwipe::springBack);
        connect(model, &QAbstractItemModel::rowsInserted, this, &CardSwipe::springBack);
    }
}

void CardSwipe::springBack() {
    m_pressed = false;
    m_swiping = false;
    if (m_delegate && m_delegate->swipeRow() >= 0) {
        m_delegate->setSwipe(-1, 0);
        if (m_view) m_view->viewport()->update();
    }
}

void CardSwipe::show(int offset) {
    if (!m_delegate || !m_view) return;
    m_delegate->setSwipe(m_row, offset);
    m_view->viewport()->update(m_view->visualRect(m_view->model()->index(m_row, 0)));
}

bool CardSwipe::eventFilter(QObject* watched, QEvent* event) {
    // Other events reach the filter while the list is being destroyed, when the view may no
    // longer be a list view: look at nothing else before the event's type.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    if (watched != m_viewport.data() || !m_view) return false;
    switch (type) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            if (m_delegate && m_delegate->swipeRow() >= 0) return true;  // a swiped card awaits its answer
            m_pressPos = mouse->position().toPoint();
            m_row = m_view->indexAt(m_pressPos).row();
            m_pressed = m_row >= 0;
            m_swiping = false;
            return false;
        }
        case QEvent::MouseMove: {
            if (!m_pressed) return false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint delta = mouse->position().toPoint() - m_pressPos;
            if (!m_swiping) {
                if (delta.x() > -kStartDistance || std::abs(delta.x()) <= std::abs(delta.y())) return false;
                if (!m_canSwipe || !m_canSwipe(m_row)) {
                    m_pressed = false;
                    return false;
                }
                m_swiping = true;
            }
            show(delta.x());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!m_pressed) return false;
            m_pressed = false;
            if (!m_swiping) return false;
            m_swiping = false;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int travelled = m_pressPos.x() - mouse->position().toPoint().x();
            if (travelled * 3 >= m_view->viewport()->width())
                emit swipedAway(m_row);  // the card stays aside until the screen answers
            else
                springBack();
            return true;  // not a click
        }
        default:
            return false;
    }
}

}  // namespace kelvanto

#include "moc_card_swipe.cpp"

/*
 * Presents lead signals as a painted list, with no widgets per row. The model holds the signals,
 * the shared busy flag and the notes of signals whose processing is still unanswered, and gives
 * them out through roles. The delegate computes a row's rectangles in geometry() and paints from
 * them; the view uses the same rectangles for clicks, hover and tooltips, so what is seen and what
 * reacts stay together. Mouse and keyboard both end in press(), which emits buttonClicked with the
 * signal's id unless the row is busy. The view leaves the processing itself to whoever receives
 * that signal.
 */
#include "features/leads/to_process/signal_list.h"

#include "core/util/plural.h"
#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ButtonKind;
using velmora::ColorRole;
using velmora::TextStyle;
using velmora::VelmoraThemes;

namespace {

// These distances go into both rowHeight() and geometry(). A spacing added to just one of them
// would make the row too short or too tall for its content.
constexpr int kSignalListPadX = 16;
constexpr int kSignalListPadY = 10;
constexpr int kSignalListGap = 4;
constexpr int kMark = 16;

// Measuring, painting and the tooltip test take their fonts from these helpers. A different font
// in one of them would make the measured width disagree with the drawn text.
QFont emailFont(const QFont& base) {
    QFont f = velmora::textStyleFont(base, TextStyle::bodyMedium);
    f.setBold(true);
    return f;
}
QFont countsFont(const QFont& base) {
    return velmora::textStyleFont(base, TextStyle::bodyMedium);
}
QFont campaignFont(const QFont& base) {
    return velmora::textStyleFont(base, TextStyle::bodySmall);
}

// The button a row offers for `button`.
struct ButtonFace {
    QString text;
    QString icon;
    ButtonKind kind;
};
// Painting and measuring both ask here, which matters because the add label depends on the match
// and so changes the button's width.
ButtonFace faceOf(const LeadSignal& s, SignalButton button) {
    if (button == SignalButton::add)
        return {SignalListModel::addLabel(s), u"person_add"_s, ButtonKind::filled};
    return {u"Dismiss"_s, QString(), ButtonKind::text};
}

// Folds a missing and an empty value into one empty string, so callers need a single isEmpty()
// test.
QString present(const std::optional<QString>& s) {
    return s && !s->isEmpty() ? *s : QString();
}

}  // namespace

// ---- Model ----

void SignalListModel::setSignals(QList<LeadSignal> list) {
    beginResetModel();
    m_signals = std::move(list);
    m_waiting.clear();  // what the server holds now, processed or not
    endResetModel();
}

// The note is stored even when the signal has no row; only the repaint depends on one. It holds
// back just this signal, while setBusy() holds back the whole list.
void SignalListModel::setWaiting(qint64 signalId, const QString& note) {
    m_waiting.insert(signalId, note);
    const int row = rowOf(signalId);
    if (row >= 0) emit dataChanged(index(row), index(row), {WaitingRole, BusyRole});
}

QString SignalListModel::waitingNote() {
    return u"Sent — waiting for the server"_s;
}

void SignalListModel::removeSignal(qint64 signalId) {
    m_waiting.remove(signalId);
    // Searches again after each removal, so duplicates go too and no outdated row number is used.
    // With ids 7, 9, 7, removing 7 takes row 0, then row 1, and then finds nothing.
    for (int row = rowOf(signalId); row >= 0; row = rowOf(signalId)) {
        beginRemoveRows({}, row, row);
        m_signals.removeAt(row);
        endRemoveRows();
    }
}

void SignalListModel::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    // An empty list has no first or last index to report, hence the test.
    if (!m_signals.isEmpty()) emit dataChanged(index(0), index(int(m_signals.size()) - 1), {BusyRole});
}

int SignalListModel::rowOf(qint64 signalId) const {
    for (int i = 0; i < m_signals.size(); ++i)
        if (m_signals[i].signalId == signalId) return i;
    return -1;
}

int SignalListModel::rowCount(const QModelIndex& parent) const {
    // A flat list has rows only under the invisible root; an item reports no children.
    return parent.isValid() ? 0 : int(m_signals.size());
}

QVariant SignalListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_signals.size()) return {};
    const LeadSignal& s = m_signals.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        // The painted row has no child widgets to read from, so its content is joined into one
        // text here, including the waiting note if there is one.
        case Qt::AccessibleTextRole: {
            QStringList parts{s.email, countsLine(s)};
            if (!campaignLine(s).isEmpty()) parts << campaignLine(s);
            if (m_waiting.contains(s.signalId)) parts << m_waiting.value(s.signalId);
            return parts.join(u", "_s);
        }
        case SignalRole:
            // Hands out a copy, so the delegate and the view can keep using it independently of
            // the model's list.
            return QVariant::fromValue(s);
        case SignalIdRole:
            return s.signalId;
        case BusyRole:
            // True for the whole list during a processing, or for this row alone while its answer
            // is outstanding. Painting and press() both rely on this role.
            return m_busy || m_waiting.contains(s.signalId);
        case WaitingRole:
            return m_waiting.value(s.signalId);
        case CountsLineRole:
            return countsLine(s);
        case CampaignLineRole:
            return campaignLine(s);
        case AddLabelRole:
            return addLabel(s);
        case MarkIconRole:
            return markIcon(s);
        default:
            return {};
    }
}

// The name falls back in the same way on both sides: a matched signal without a company name reads
// "Matched company", an unmatched one without a domain "unknown domain".
QString SignalListModel::countsLine(const LeadSignal& s) {
    QString who;
    if (s.hasCompany())
        who = present(s.companyName).isEmpty() ? u"Matched company"_s : *s.companyName;
    else
        who = present(s.emailDomain).isEmpty() ? u"unknown domain"_s : *s.emailDomain;
    return who + u"  ·  "_s + countOf(s.openCount, u"open", u"opens") + u" · "_s +
           countOf(s.clickCount, u"click", u"clicks");
}

// An empty result means that the row has no campaign line. sizeHint(), geometry() and data() all
// test for exactly that.
QString SignalListModel::campaignLine(const LeadSignal& s) {
    const QString campaign = present(s.lastCampaign);
    return campaign.isEmpty() ? QString() : u"Campaign: "_s + campaign;
}

QString SignalListModel::addLabel(const LeadSignal& s) {
    return s.hasCompany() ? u"Add lead (matched)"_s : u"Add lead"_s;
}

QString SignalListModel::markIcon(const LeadSignal& s) {
    return s.hasCompany() ? u"link"_s : u"question_mark"_s;
}

// ---- Delegate ----

int SignalRowDelegate::rowHeight(bool withCampaign, const QFont& base) {
    const int buttons =
        velmora::paintedButtonSize(u"Add lead"_s, u"person_add"_s, ButtonKind::filled, base).height();
    int h = kSignalListPadY + QFontMetrics(emailFont(base)).height() + kSignalListGap +
            QFontMetrics(countsFont(base)).height();
    if (withCampaign) h += kSignalListGap + QFontMetrics(campaignFont(base)).height();
    return h + kSignalListGap + 4 + buttons + kSignalListPadY + 1;
}

// Works from the row rectangle, the signal and the font alone, so the delegate and the view get
// equal results for equal input. The campaign rectangle stays null when there is no campaign,
// which callers use as the sign to skip it.
SignalRowGeometry SignalRowDelegate::geometry(const QRect& row, const LeadSignal& s, const QFont& base) {
    SignalRowGeometry g;
    const int left = row.left() + kSignalListPadX;
    const int width = row.width() - 2 * kSignalListPadX;
    int y = row.top() + kSignalListPadY;
    const QFontMetrics em(emailFont(base));
    // The mark follows the address; a long address is cut to leave it room. The whole address is
    // measured in fractions rounded up: a width rounded down to whole pixels makes the painter's
    // eliding cut an address that fits.
    const int whole = int(std::ceil(QFontMetricsF(emailFont(base)).horizontalAdvance(s.email)));
    // In a row 400 wide, 368 remain between the paddings and 346 for the address. An address of
    // 200 is kept whole with the mark right after it; one of 500 is cut to 346 and the mark ends
    // at the right padding. The inner max keeps a very narrow row from giving a negative width.
    const int emailWidth = std::min(whole, std::max(0, width - kMark - 6));
    g.email = QRect(left, y, emailWidth, em.height());
    g.mark = QRect(left + emailWidth + 6, y + (em.height() - kMark) / 2, kMark, kMark);
    y += em.height() + kSignalListGap;
    const int counts = QFontMetrics(countsFont(base)).height();
    g.counts = QRect(left, y, width, counts);
    y += counts;
    if (!SignalListModel::campaignLine(s).isEmpty()) {
        const int campaign = QFontMetrics(campaignFont(base)).height();
        g.campaign = QRect(left, y + kSignalListGap, width, campaign);
        y += kSignalListGap + campaign;
    }
    y += kSignalListGap + 4;
    const ButtonFace add = faceOf(s, SignalButton::add);
    const ButtonFace dismiss = faceOf(s, SignalButton::dismiss);
    const QSize addSize = velmora::paintedButtonSize(add.text, add.icon, add.kind, base);
    const QSize dismissSize = velmora::paintedButtonSize(dismiss.text, dismiss.icon, dismiss.kind, base);
    g.add = QRect(QPoint(left, y), addSize);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to step outside before
    // the gap of 8. An add button at x 16 with width 120 ends at 135, and dismiss starts at 144.
    g.dismiss = QRect(QPoint(g.add.right() + 1 + 8, y), dismissSize);
    return g;
}

QSize SignalRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The height depends on whether there is a campaign line, so rows can differ in height.
    return {option.rect.width(),
            rowHeight(!index.data(SignalListModel::CampaignLineRole).toString().isEmpty(), option.font)};
}

void SignalRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const LeadSignal s = index.data(SignalListModel::SignalRole).value<LeadSignal>();
    const bool busy = index.data(SignalListModel::BusyRole).toBool();
    // Null when the delegate is used in some other widget. The row is then painted without hover
    // or focus on its buttons.
    const auto* view = qobject_cast<const SignalListView*>(option.widget);
    const QRect r = option.rect;
    const SignalRowGeometry g = geometry(r, s, option.font);
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    // Paired with the restore() at the end, so the font, pen and antialiasing set for this row do
    // not carry over into the next one.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    velmora::paintListRowBackground(p, option, index.row(), 0);

    p->setFont(emailFont(option.font));
    p->setPen(VelmoraThemes::color(ColorRole::onSurface));
    p->drawText(g.email, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(emailFont(option.font)).elidedText(s.email, Qt::ElideRight, g.email.width()));
    velmora::paintIcon(
        *p, g.mark, SignalListModel::markIcon(s),
        VelmoraThemes::color(s.hasCompany() ? ColorRole::primary : ColorRole::onSurfaceVariant));
    const auto line = [&](const QRect& rect, const QString& text, const QFont& font) {
        // Skips the campaign line of a signal without one, and a waiting note for which the row
        // has no room.
        if (rect.isEmpty()) return;
        p->setFont(font);
        p->setPen(muted);
        p->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
    };
    line(g.counts, SignalListModel::countsLine(s), countsFont(option.font));
    line(g.campaign, SignalListModel::campaignLine(s), campaignFont(option.font));

    // Keyboard focus belongs to the row; the view remembers which of its two buttons the focus
    // stands for.
    const bool rowHasFocus = (option.state & QStyle::State_HasFocus) && view;
    for (const SignalButton b : {SignalButton::add, SignalButton::dismiss}) {
        const ButtonFace face = faceOf(s, b);
        velmora::PaintedButtonState state;
        state.enabled = !busy;
        state.hovered = view && view->hoveredRow() == index.row() && view->hoveredButton() == b;
        state.focused = rowHasFocus && view->focusedButton() == b;
        velmora::paintButton(*p, b == SignalButton::add ? g.add : g.dismiss, face.text, face.icon, face.kind,
                             state, option.font);
    }
    // A processing left unanswered: said beside the buttons it holds back.
    const QString waiting = index.data(SignalListModel::WaitingRole).toString();
    if (!waiting.isEmpty()) {
        // Starts 12 pixels after the dismiss button and ends at the right padding. In a row from 0
        // to 399 with dismiss ending at 219, the note starts at 232 and is 399-16-219-12 = 152
        // wide, so its last pixel is 383.
        const QRect note(g.dismiss.right() + 1 + 12, g.dismiss.top(),
                         std::max(0, r.right() - kSignalListPadX - g.dismiss.right() - 12), g.dismiss.height());
        line(note, waiting, countsFont(option.font));
    }
    // The one-pixel divider under every row.
    p->setPen(QPen(VelmoraThemes::current().divider, 1));
    // Drawn on the row's last pixel line, which rowHeight() adds for it with its final 1.
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
}

// ---- View ----

SignalListView::SignalListView(QWidget* parent) : QListView(parent) {
    setObjectName(u"signalsList"_s);
    // setItemDelegate() does not take ownership, so the view is passed as parent to have the
    // delegate deleted with it.
    setItemDelegate(new SignalRowDelegate(this));
    velmora::setUpPaintedList(this);
}

// Null when no model is set or the model is of another type; callers have to check.
SignalListModel* SignalListView::signalModel() const {
    return qobject_cast<SignalListModel*>(model());
}

// Computed from the row's present position, so it follows scrolling. An empty rectangle means that
// there is no such row, no button was asked for or the row has no visible area.
QRect SignalListView::buttonRect(int row, SignalButton button) const {
    const QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
    if (!index.isValid() || button == SignalButton::none) return {};
    const QRect item = visualRect(index);
    if (item.isEmpty()) return {};
    const SignalRowGeometry g = SignalRowDelegate::geometry(
        item, index.data(SignalListModel::SignalRole).value<LeadSignal>(), font());
    return button == SignalButton::add ? g.add : g.dismiss;
}

// Sets the row even when the point is beside the buttons, so a result of none can still come with
// a valid row. Outside the rows it is -1.
SignalButton SignalListView::buttonAt(const QPoint& pos, int* row) const {
    const QModelIndex index = indexAt(pos);
    *row = index.isValid() ? index.row() : -1;
    if (!index.isValid()) return SignalButton::none;
    for (const SignalButton b : {SignalButton::add, SignalButton::dismiss})
        if (buttonRect(index.row(), b).contains(pos)) return b;
    return SignalButton::none;
}

void SignalListView::setHover(int row, SignalButton button) {
    // Mouse moves arrive in great numbers; leaving early avoids a repaint for each move within the
    // same button.
    if (row == m_hoverRow && button == m_hoverButton) return;
    const int before = m_hoverRow;
    m_hoverRow = row;
    m_hoverButton = button;
    const bool busy = signalModel() && signalModel()->isBusy();
    viewport()->setCursor(button != SignalButton::none && !busy ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The row left behind needs repainting as well, or its button would keep the hover look. A row
    // of -1 stands for no row and is skipped.
    for (const int r : {before, row})
        if (r >= 0 && model()) viewport()->update(visualRect(model()->index(r, 0)));
}

void SignalListView::mouseMoveEvent(QMouseEvent* event) {
    int row = -1;
    const SignalButton b = buttonAt(event->position().toPoint(), &row);
    setHover(row, b);
    QListView::mouseMoveEvent(event);
}

void SignalListView::mousePressEvent(QMouseEvent* event) {
    // Remembers where the click began so that the release can be compared with it. Another mouse
    // button records none, which can never complete a click.
    m_pressButton = event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint(), &m_pressRow)
                                                      : SignalButton::none;
    // Moves the keyboard choice to the clicked button, so Enter afterwards acts on the same one.
    if (m_pressButton != SignalButton::none) m_focusButton = m_pressButton;
    QListView::mousePressEvent(event);
}

void SignalListView::mouseReleaseEvent(QMouseEvent* event) {
    int row = -1;
    const SignalButton b =
        event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint(), &row) : SignalButton::none;
    // A click counts only if press and release meet the same button of the same row. Dragging off
    // before letting go cancels it.
    const bool click = b != SignalButton::none && b == m_pressButton && row == m_pressRow;
    m_pressButton = SignalButton::none;
    m_pressRow = -1;
    QListView::mouseReleaseEvent(event);
    // Comes last, after the press state is cleared and the base class is done, because a receiver
    // of buttonClicked may change the model at once.
    if (click) press(row, b);
}

// Shared by mouse and keyboard, so the busy and range tests stand here once. The emitted value is
// the signal's id, which stays right when rows move.
void SignalListView::press(int row, SignalButton button) {
    SignalListModel* m = signalModel();
    if (!m || m->isBusy() || row < 0 || row >= m->rowCount()) return;
    if (m->index(row).data(SignalListModel::BusyRole).toBool()) return;  // its processing is waiting
    emit buttonClicked(m->index(row).data(SignalListModel::SignalIdRole).toLongLong(), button);
}

void SignalListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
            // The choice is kept for the view, not per row, so it stays the same when the current
            // row changes.
            m_focusButton = event->key() == Qt::Key_Left ? SignalButton::add : SignalButton::dismiss;
            if (current.isValid()) viewport()->update(visualRect(current));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (current.isValid()) press(current.row(), m_focusButton);
            return;
        case Qt::Key_Delete:
            // Dismisses the current row whichever button has the focus, under the same busy tests
            // as a click.
            if (current.isValid()) press(current.row(), SignalButton::dismiss);
            return;
        default:
            QListView::keyPressEvent(event);
    }
}

bool SignalListView::viewportEvent(QEvent* event) {
    // No move event follows once the pointer has left the viewport, so the hover has to be cleared
    // here. The event still goes on to the base class.
    if (event->type() == QEvent::Leave) setHover(-1, SignalButton::none);
    if (event->type() == QEvent::ToolTip) {
        // A line cut short shows in full; nothing else has a tooltip.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        QString text;
        if (index.isValid()) {
            const LeadSignal s = index.data(SignalListModel::SignalRole).value<LeadSignal>();
            const SignalRowGeometry g = SignalRowDelegate::geometry(visualRect(index), s, font());
            const auto cut = [&](const QRect& rect, const QString& full, const QFont& f) {
                // Compares the full text with the width it was given: an address 500 wide in a
                // rectangle of 346 gets a tooltip, one of 200 shown whole does not. A null
                // campaign rectangle contains no point and so never matches.
                return rect.contains(help->pos()) && QFontMetrics(f).horizontalAdvance(full) > rect.width();
            };
            if (cut(g.email, s.email, emailFont(font())))
                text = s.email;
            else if (cut(g.counts, SignalListModel::countsLine(s), countsFont(font())))
                text = SignalListModel::countsLine(s);
            else if (cut(g.campaign, SignalListModel::campaignLine(s), campaignFont(font())))
                text = SignalListModel::campaignLine(s);
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), velmora::plainToolTip(text), viewport());
        // Reports the event as handled, so the base class does not put up a tooltip of its own.
        return true;
    }
    return QListView::viewportEvent(event);
}

}  // namespace kelvanto

#include "moc_signal_list.cpp"

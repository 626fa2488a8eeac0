/*
 * Draws each suggested company merge as a card in a list and reports clicks on the card's buttons
 * by signal. The model holds just a row count and reads the pairs from the controller, so it must
 * be refreshed when the shown pairs change. layoutOf places everything on a card; sizing,
 * painting, hit testing, tooltips and the accessible text each run it again for the same pair and
 * target, so they agree without stored positions. They share one cache of fonts and text widths,
 * which is emptied when the application font changes. The delegate must be told the row width,
 * since row heights are worked out from it.
 */
#include "features/admin/duplicates/duplicate_pair_delegate.h"

#include "core/util/plural.h"
#include "features/admin/duplicates/duplicate_companies_controller.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace kelvanto {

namespace {

using velmora::ColorRole;
using Action = DuplicatePairDelegate::Action;

constexpr int kSide = 12;                      // row edge to card
constexpr int kGap = 6;                        // above and below a card
constexpr int kDuplicatePairDelegatePad = 16;  // card edge to content
constexpr int kButtonHeight = 34;
constexpr int kDuplicatePairDelegateIcon = 18;

QColor role(ColorRole r) {
    return velmora::VelmoraThemes::color(r);
}

// Family and style come from the application font, but the pixel size replaces the user's size, so
// fixed measures such as the 22 pixel pill still fit the text.
QFont fontOf(int pixelSize, bool bold = false, bool italic = false) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QFont monoFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(12);
    return f;
}

const QString kWarning = QStringLiteral(
    "Only one person links these two. Check they really work for both before merging — a consultant or "
    "broker can appear under many companies.");

// Picks a piece's font and colour, and for warning and reason how it is drawn. The values index
// the arrays in Metrics and kKinds is derived from choice, so choice must stay last.
enum class Kind { plain, bold, boldItalic, small, mono, heading, warning, reason, choice };

// One painted piece of text.
struct Piece {
    QRect rect;
    QString text;
    Kind kind = Kind::plain;
};

// rect stays null until the end of layoutOf. An empty icon means the button has text only.
struct Button {
    Action action = Action::none;
    QRect rect;
    QString text;
    QString icon;
};

// Where everything on a card goes, shared by painting, sizing and hit testing.
struct CardLayout {
    QRect card;
    QRect pill;
    QString pillText;
    // Colours the pill and also the check marks beside the reasons.
    ColorRole tone = ColorRole::onSurfaceVariant;
    QRect arrow;
    // Null when the card shows no evidence; paint then skips the box.
    QRect evidence;
    QList<Piece> pieces;
    QList<Button> buttons;
    int height = 0;  // of the whole row
};

QFont makeFont(Kind k) {
    switch (k) {
        case Kind::plain:
        case Kind::reason:
            return fontOf(13);
        case Kind::bold:
            return fontOf(15, true);
        case Kind::boldItalic:
            return fontOf(15, true, true);
        case Kind::small:
        case Kind::warning:
            return fontOf(12);
        case Kind::mono:
            return monoFont();
        case Kind::heading:
            return fontOf(12, true);
        case Kind::choice:
            return fontOf(11, true);
    }
    // Reached only by a value outside the enum, as the switch returns for each named kind.
    return fontOf(13);
}

constexpr int kKinds = int(Kind::choice) + 1;

// Fonts and the measures a card's layout needs, made once per application font: sizing thousands
// of rows must not build fonts and metrics for each.
struct Metrics {
    QString key;
    QFont fonts[kKinds];
    int lines[kKinds] = {};
    QFont buttonFont;
    QFont pillFont;
    QHash<QString, int> advances;    // text → width in the font named by its first letter
    QHash<int, int> warningHeights;  // width → height of the wrapped warning
};

// The cache is one unlocked static, so it belongs to the GUI thread. The font key is compared on
// each call, which lets a changed application font take effect without any notification.
Metrics& metrics() {
    static Metrics m;
    const QString key = QApplication::font().key();
    if (m.key != key) {
        // Replacing the whole object also drops the stored widths and warning heights, which were
        // measured in the old fonts.
        m = Metrics();
        m.key = key;
        for (int i = 0; i < kKinds; ++i) {
            m.fonts[i] = makeFont(Kind(i));
            m.lines[i] = QFontMetrics(m.fonts[i]).lineSpacing();
        }
        m.buttonFont = fontOf(13, true);
        m.pillFont = fontOf(11, true);
    }
    return m;
}

const QFont& fontFor(Kind k) {
    return metrics().fonts[int(k)];
}

int lineOf(Kind k) {
    return metrics().lines[int(k)];
}

// The width of one of the card's fixed words in `font`, measured once.
int fixedAdvance(const QString& text, const QFont& font, char tag) {
    Metrics& m = metrics();
    // The tag keeps one word measured in two fonts apart: "Merge" in the button font is stored as
    // "bMerge". Entries stay until the font changes, so pass fixed words here and not company
    // names, which would make the table grow.
    const QString key = QLatin1Char(tag) + text;
    const auto found = m.advances.constFind(key);
    if (found != m.advances.constEnd()) return *found;
    const int w = QFontMetrics(font).horizontalAdvance(text);
    m.advances.insert(key, w);
    return w;
}

QString contactsText(qint64 n) {
    return countOf(n, u"contact", u"contacts");
}

// Padding, icon with its gap, text, padding: a text 40 wide with an icon gives 16 + 24 + 40 + 16 =
// 96.
int buttonWidth(const QString& text, bool withIcon) {
    return 16 + (withIcon ? kDuplicatePairDelegateIcon + 6 : 0) +
           fixedAdvance(text, metrics().buttonFont, 'b') + 16;
}

int warningHeight(int width) {
    Metrics& m = metrics();
    const auto found = m.warningHeights.constFind(width);
    if (found != m.warningHeights.constEnd()) return *found;
    // The height of 10000 merely leaves room to wrap. Font and wrap flag must match those paint
    // uses, or the warning would be cut or leave a gap.
    const int h = QFontMetrics(fontFor(Kind::warning))
                      .boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, kWarning)
                      .height();
    m.warningHeights.insert(width, h);
    return h;
}

// Works down the card with y as the top of the next item, and learns the height only at the end.
// Of the row it uses left, top and width but not height, so sizeHint can pass a row of height 0.
CardLayout layoutOf(const MergeSuggestion& s, const MergeTarget& t, const QRect& row) {
    CardLayout l;
    l.card = QRect(row.left() + kSide, row.top() + kGap, qMax(0, row.width() - 2 * kSide), 0);
    const int left = l.card.left() + kDuplicatePairDelegatePad;
    // A row 600 wide at x 0 gives a card from 12 that is 576 wide, with content from 28 that is
    // 544 wide. The floor of 40 keeps the widths below positive before the view has a real width.
    const int width = qMax(40, l.card.width() - 2 * kDuplicatePairDelegatePad);
    int y = l.card.top() + kDuplicatePairDelegatePad;

    // The band pill and the duplicate's contacts.
    if (s.confidence == QLatin1String("high")) {
        l.pillText = QStringLiteral("HIGH");
        l.tone = ColorRole::success;
    } else if (s.confidence == QLatin1String("medium")) {
        l.pillText = QStringLiteral("MEDIUM");
        l.tone = ColorRole::primary;
    } else {
        // Any value other than "high" and "medium" ends up here, an empty one included.
        l.pillText = QStringLiteral("LOW");
        l.tone = ColorRole::onSurfaceVariant;
    }
    l.pill = QRect(left, y, fixedAdvance(l.pillText, metrics().pillFont, 'p') + 16, 22);
    // QRect::right() is the last pixel inside, left + width - 1. A pill 46 wide at 28 has right()
    // 73, so this piece starts at 81, is 491 wide and ends at 572, the content's edge. It shares
    // the pill's top, by which paint knows to align it right.
    l.pieces.append({QRect(l.pill.right() + 8, y, left + width - l.pill.right() - 8, 22),
                     contactsText(s.fromContacts), Kind::small});
    y += 22 + 8;

    // The duplicate.
    const int bold = lineOf(Kind::bold);
    const int small = lineOf(Kind::small);
    l.pieces.append({QRect(left, y, width, bold), s.fromName, Kind::bold});
    y += bold + 2;
    l.pieces.append({QRect(left, y, width, small), s.fromNumber, Kind::small});
    y += small + 6;
    l.arrow = QRect(left, y, 18, 18);
    l.pieces.append({QRect(left + 24, y, width - 24, 18), QStringLiteral("merge into"), Kind::small});
    y += 18 + 6;

    // The target.
    const bool named = !t.name.isEmpty();
    const QString targetName = named ? t.name : QStringLiteral("No company chosen yet");
    int nameWidth = width;
    if (t.chosen) {
        const int choiceWidth = fixedAdvance(QStringLiteral("YOUR CHOICE"), fontFor(Kind::choice), 'c');
        nameWidth = qMax(20, width - choiceWidth - 10);
        // Puts the tag right behind the name, yet inside the card. With a width of 544 and a tag
        // of 80 the name may take 454: a name 200 wide puts the tag at 211, one 600 wide is cut at
        // 454 and the tag starts at 464.
        const int shown =
            qMin(nameWidth, QFontMetrics(fontFor(Kind::bold)).horizontalAdvance(targetName) + 1);
        l.pieces.append({QRect(left, y, nameWidth, bold), targetName, named ? Kind::bold : Kind::boldItalic});
        l.pieces.append({QRect(left + shown + 10, y, choiceWidth + 2, bold), QStringLiteral("YOUR CHOICE"),
                         Kind::choice});
    } else {
        l.pieces.append({QRect(left, y, width, bold), targetName, named ? Kind::bold : Kind::boldItalic});
    }
    y += bold;
    if (!t.number.isEmpty()) {
        y += 2;
        l.pieces.append({QRect(left, y, width, small),
                         t.number + QStringLiteral(" · ") + countOf(t.contacts, u"contact", u"contacts"),
                         Kind::small});
        y += small;
    }

    // The evidence, unless the administrator chose the target.
    if (!t.chosen && (!s.sharedEmails.isEmpty() || !s.sharedDomains.isEmpty())) {
        y += 10;
        // The box is drawn around all the evidence, so its top is kept here and its rectangle is
        // made once the last line is placed.
        const int boxTop = y;
        const int inLeft = left + 10;
        const int inWidth = width - 20;
        y += 10;
        const int heading = lineOf(Kind::heading);
        const int mono = lineOf(Kind::mono);
        if (!s.sharedEmails.isEmpty()) {
            const QString title = s.sharedEmails.size() == 1 ? QStringLiteral("The shared contact")
                                                             : QStringLiteral("Shared contacts");
            l.pieces.append({QRect(inLeft, y, inWidth, heading), title, Kind::heading});
            y += heading + 4;
            for (const QString& email : s.sharedEmails) {
                l.pieces.append({QRect(inLeft, y, inWidth, mono), email, Kind::mono});
                y += mono;
            }
            // Exactly one shared address brings the warning; with two or more the card lists them
            // without it.
            if (s.sharedEmails.size() == 1) {
                y += 4;
                const int wrapped = warningHeight(inWidth);
                l.pieces.append({QRect(inLeft, y, inWidth, wrapped), kWarning, Kind::warning});
                y += wrapped;
            }
        }
        if (!s.sharedDomains.isEmpty()) {
            // The gap only parts the domains from addresses above them; with domains alone the
            // box's own padding is enough.
            if (!s.sharedEmails.isEmpty()) y += 8;
            l.pieces.append(
                {QRect(inLeft, y, inWidth, heading), QStringLiteral("Shared email domain"), Kind::heading});
            y += heading + 4;
            l.pieces.append(
                {QRect(inLeft, y, inWidth, mono), s.sharedDomains.join(QStringLiteral(", ")), Kind::mono});
            y += mono;
        }
        y += 10;
        // With one domain line and heading and mono lines of 15 each, the box is 10 + 15 + 4 + 15
        // + 10 = 54 high.
        l.evidence = QRect(left, boxTop, width, y - boxTop);
    }

    // The reasons, unless the administrator chose the target.
    if (!t.chosen && !s.reasons.isEmpty()) {
        y += 8;
        // At least 20, so the 16 pixel check mark, drawn one pixel down, stays within its line.
        const int line = qMax(20, lineOf(Kind::reason));
        for (const QString& reason : s.reasons) {
            l.pieces.append({QRect(left + 24, y, width - 24, line), reason, Kind::reason});
            y += line;
        }
    }

    // The actions, right-aligned; rows fill from the last button back when they do not fit.
    y += 12;
    const QString chooseText = t.chosen ? QStringLiteral("Change") : QStringLiteral("Choose company");
    QList<Button> buttons{{Action::notSame, {}, QStringLiteral("Not the same"), QString()},
                          {Action::choose, {}, chooseText, QStringLiteral("search")},
                          {Action::merge, {}, QStringLiteral("Merge"), QStringLiteral("merge")}};
    int right = left + width;
    // Merge is placed first and so ends up at the right edge. Take buttons 116, 170 and 100 wide
    // in a content width of 300 from 28: Merge goes to 228, Choose company to 50, and Not the same
    // no longer fits before 42, so it starts a new row at 212.
    for (int i = int(buttons.size()) - 1; i >= 0; --i) {
        Button& b = buttons[i];
        // The cap means that a button always fits in a fresh row, so one wrap is enough and the
        // first button never wraps. Paint shortens a text that is then too long.
        const int w = qMin(width, buttonWidth(b.text, !b.icon.isEmpty()));
        if (right - w < left) {
            right = left + width;
            y += kButtonHeight + 8;
        }
        b.rect = QRect(right - w, y, w, kButtonHeight);
        right -= w + 8;
    }
    // Rows were placed bottom-up: the first row laid is the lowest.
    const int lastRowTop = y;
    // Must be read before the loop below, which moves this very button.
    const int firstRowTop = buttons.last().rect.top();
    // Mirrors the rows. If Merge was laid at 200 and Not the same at 242, Not the same moves to
    // 200 + (242 - 242) = 200 and Merge to 200 + (242 - 200) = 242. With a single row nothing
    // moves.
    for (Button& b : buttons) b.rect.moveTop(firstRowTop + (lastRowTop - b.rect.top()));
    l.buttons = buttons;
    // y is still the top of the lowest row, so one button height and the bottom margin complete
    // the card however many rows there are.
    y += kButtonHeight + 14;

    l.card.setHeight(y - l.card.top());
    l.height = l.card.height() + 2 * kGap;
    return l;
}

// Null for any other model, a proxy around this one included; callers then show and do nothing.
const DuplicatePairsModel* pairsOf(const QModelIndex& index) {
    return qobject_cast<const DuplicatePairsModel*>(index.model());
}

}  // namespace

// ---- Model ----

DuplicatePairsModel::DuplicatePairsModel(DuplicateCompaniesController* controller, QObject* parent)
    : QAbstractListModel(parent), m_controller(controller) {
    // The controller must exist here, although data and refresh cope with having none.
    m_rows = int(controller->shown().size());
}

int DuplicatePairsModel::rowCount(const QModelIndex& parent) const {
    // The stored count is returned rather than the controller's current one, so the view sees it
    // change only inside the reset in refresh.
    return parent.isValid() ? 0 : m_rows;
}

// Goes through two lists: if shown() holds 4 and 7, row 1 is suggestion 7. Nothing is checked, so
// the row must be valid and the controller present. The reference points into the controller's
// data and should not be kept.
const MergeSuggestion& DuplicatePairsModel::pair(int row) const {
    return m_controller->suggestions()->at(m_controller->shown().at(row));
}

QVariant DuplicatePairsModel::data(const QModelIndex& index, int role) const {
    // Refuses invalid, foreign and out-of-range indexes, as pair looks the row up unchecked.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !m_controller)
        return {};
    const MergeSuggestion& s = pair(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return s.fromName;
        case Qt::AccessibleTextRole:
            // The card is painted, with no child widgets for a screen reader to find, so all its
            // texts are joined into one.
            return DuplicatePairDelegate::shownTexts(index).join(QStringLiteral(", "));
        case FromNumberRole:
            return s.fromNumber;
        case TargetNumberRole:
            return m_controller->targetOf(s).number;
        case ConfidenceRole:
            return s.confidence;
        default:
            return {};
    }
}

// Call this whenever the shown pairs change, before the view asks for rows again: indexes are
// checked against m_rows but looked up in shown(). Being a reset, it also makes the view drop its
// selection and current row.
void DuplicatePairsModel::refresh() {
    beginResetModel();
    m_rows = m_controller ? int(m_controller->shown().size()) : 0;
    endResetModel();
}

// For changes that leave the rows as they are, such as a pair becoming busy, since paint asks for
// each button's state anew. An empty list has no first or last index to report.
void DuplicatePairsModel::repaintAll() {
    if (m_rows > 0) emit dataChanged(index(0), index(m_rows - 1));
}

// ---- Delegate ----

DuplicatePairDelegate::DuplicatePairDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Only stores the value; the view isn't told, so rows already sized need a new layout to get
// heights for this width.
void DuplicatePairDelegate::setWidth(int width) {
    m_width = width;
}

QSize DuplicatePairDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const DuplicatePairsModel* rows = pairsOf(index);
    if (!rows || !rows->controller()) return {m_width, 0};
    const MergeSuggestion& s = rows->pair(index.row());
    // The width decides how the warning and the buttons wrap, and with them the height. If m_width
    // differs from the width rows are painted at, cards can come out too tall or too short for
    // their row.
    return {m_width, layoutOf(s, rows->controller()->targetOf(s), QRect(0, 0, m_width, 0)).height};
}

// Asked by both paint and editorEvent, so a button that looks disabled also ignores clicks. A busy
// pair disables all its buttons, and merging further needs a target with a number.
bool DuplicatePairDelegate::isEnabled(const QModelIndex& index, Action action) {
    const DuplicatePairsModel* rows = pairsOf(index);
    if (!rows || !rows->controller()) return false;
    const MergeSuggestion& s = rows->pair(index.row());
    if (rows->controller()->isBusy(s.fromNumber)) return false;
    if (action == Action::merge) return !rows->controller()->targetOf(s).number.isEmpty();
    return action != Action::none;
}

QStringList DuplicatePairDelegate::shownTexts(const QModelIndex& index) {
    const DuplicatePairsModel* rows = pairsOf(index);
    if (!rows || !rows->controller()) return {};
    const MergeSuggestion& s = rows->pair(index.row());
    // Any width would do: it changes where texts go and wrap, not which texts there are.
    const CardLayout l = layoutOf(s, rows->controller()->targetOf(s), QRect(0, 0, 600, 0));
    QStringList out{l.pillText};
    for (const Piece& p : l.pieces) out.append(p.text);
    for (const Button& b : l.buttons) out.append(b.text);
    return out;
}

QRect DuplicatePairDelegate::actionRect(const QModelIndex& index, const QRect& rowRect, Action action) const {
    const DuplicatePairsModel* rows = pairsOf(index);
    if (!rows || !rows->controller()) return {};
    const MergeSuggestion& s = rows->pair(index.row());
    for (const Button& b : layoutOf(s, rows->controller()->targetOf(s), rowRect).buttons)
        if (b.action == action) return b.rect;
    // A null rectangle contains no point, so actionAt simply finds nothing for it.
    return {};
}

Action DuplicatePairDelegate::actionAt(const QModelIndex& index, const QRect& rowRect,
                                       const QPoint& pos) const {
    // Each candidate runs the layout again. The buttons never overlap, so their order here doesn't
    // matter, and a point in the gap between two gives none.
    for (Action a : {Action::notSame, Action::choose, Action::merge})
        if (actionRect(index, rowRect, a).contains(pos)) return a;
    return Action::none;
}

bool DuplicatePairDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const Action action = actionAt(index, option.rect, mouse->position().toPoint());
    if (action == Action::none || !isEnabled(index, action)) return false;
    // Sends the duplicate's number rather than the row, which could belong to another pair after a
    // refresh.
    emit actionClicked(index.data(DuplicatePairsModel::FromNumberRole).toString(), action);
    return true;
}

bool DuplicatePairDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Cut texts (long names, addresses) show whole in a tooltip.
    const DuplicatePairsModel* rows = pairsOf(index);
    if (!event || !rows || !rows->controller() || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const MergeSuggestion& s = rows->pair(index.row());
    for (const Piece& p : layoutOf(s, rows->controller()->targetOf(s), option.rect).pieces) {
        // The warning wraps instead of being shortened, so its full text is already visible.
        if (!p.rect.contains(event->pos()) || p.kind == Kind::warning) continue;
        // The same font and width as the shortening in paint: a name 600 wide in a piece of 544
        // gets a tooltip, one of 500 doesn't.
        if (QFontMetrics(fontFor(p.kind)).horizontalAdvance(p.text) > p.rect.width()) {
            QToolTip::showText(event->globalPos(), velmora::plainToolTip(p.text), view);
            return true;
        }
    }
    // Nothing under the pointer is cut, so a tooltip left from another text is taken down.
    QToolTip::hideText();
    event->ignore();
    return true;
}

void DuplicatePairDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const DuplicatePairsModel* rows = pairsOf(index);
    if (!rows || !rows->controller()) return;
    const MergeSuggestion& s = rows->pair(index.row());
    const CardLayout l = layoutOf(s, rows->controller()->targetOf(s), option.rect);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    p->setPen(role(ColorRole::outlineVariant));
    p->setBrush(role(ColorRole::surfaceContainerLow));
    // The half pixel inset centres the one pixel border on whole pixels, which keeps it sharp
    // under antialiasing and inside the card.
    p->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    // The band pill on a tint of its colour.
    const QColor tone = role(l.tone);
    QColor tint = tone;
    tint.setAlphaF(0.16);
    p->setPen(Qt::NoPen);
    p->setBrush(tint);
    p->drawRoundedRect(QRectF(l.pill), 11, 11);
    p->setFont(metrics().pillFont);
    p->setPen(tone);
    p->drawText(l.pill, Qt::AlignCenter, l.pillText);

    velmora::paintIcon(*p, QRectF(l.arrow), QStringLiteral("arrow_downward"),
                       role(ColorRole::onSurfaceVariant));
    if (!l.evidence.isEmpty()) {
        QColor box = role(ColorRole::primary);
        box.setAlphaF(0.07);
        p->setPen(Qt::NoPen);
        p->setBrush(box);
        // Must come before the texts, or the tint would lie over them.
        p->drawRoundedRect(QRectF(l.evidence), 8, 8);
    }

    for (const Piece& piece : l.pieces) {
        const QFont& f = fontFor(piece.kind);
        p->setFont(f);
        QColor color = role(ColorRole::onSurface);
        switch (piece.kind) {
            case Kind::small:
                color = role(ColorRole::onSurfaceVariant);
                break;
            case Kind::warning:
                color = role(ColorRole::error);
                break;
            case Kind::choice:
                color = role(ColorRole::primary);
                break;
            default:
                break;
        }
        p->setPen(color);
        if (piece.kind == Kind::warning) {
            p->drawText(piece.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, piece.text);
            continue;
        }
        // Uses the 24 pixels layoutOf left free beside each reason.
        if (piece.kind == Kind::reason)
            velmora::paintIcon(*p, QRectF(piece.rect.left() - 24, piece.rect.top() + 1, 16, 16),
                               QStringLiteral("check"), tone);
        const QFontMetrics fm(f);
        // The duplicate's contacts are the one small piece level with the pill; the others lie
        // further down and stay left-aligned.
        const bool right = piece.kind == Kind::small && piece.rect.top() == l.pill.top();
        p->drawText(piece.rect, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                    fm.elidedText(piece.text, Qt::ElideRight, piece.rect.width()));
    }

    // The actions.
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    // Without hover the point (-1, -1) stands for no pointer, so no button gets the hover tint.
    const QPoint mouse =
        hovered && option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    for (const Button& b : l.buttons) {
        const bool enabled = isEnabled(index, b.action);
        const QRectF r = QRectF(b.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fg = role(ColorRole::primary);
        // The fill marks merging as the main action, choosing gets an outline, and Not the same is
        // plain text.
        if (b.action == Action::merge) {
            QColor bg = enabled ? role(ColorRole::primary) : role(ColorRole::onSurface);
            if (!enabled) bg.setAlphaF(0.12);
            p->setPen(Qt::NoPen);
            p->setBrush(bg);
            p->drawRoundedRect(r, kButtonHeight / 2.0, kButtonHeight / 2.0);
            fg = enabled ? role(ColorRole::onPrimary) : role(ColorRole::onSurface);
        } else if (b.action == Action::choose) {
            p->setPen(QPen(role(ColorRole::outline), 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(r, kButtonHeight / 2.0, kButtonHeight / 2.0);
        }
        // Comes after the branches above because it replaces the text colour for all three,
        // Merge's included.
        if (!enabled) {
            fg = role(ColorRole::onSurface);
            fg.setAlphaF(0.38);
        } else if (b.rect.contains(mouse)) {
            QColor hover = fg;
            hover.setAlphaF(0.08);
            p->setPen(Qt::NoPen);
            p->setBrush(hover);
            p->drawRoundedRect(r, kButtonHeight / 2.0, kButtonHeight / 2.0);
        }
        int x = b.rect.left() + 16;
        if (!b.icon.isEmpty()) {
            velmora::paintIcon(*p,
                               QRectF(x, b.rect.center().y() - kDuplicatePairDelegateIcon / 2.0 + 1,
                                      kDuplicatePairDelegateIcon, kDuplicatePairDelegateIcon),
                               b.icon, fg);
            x += kDuplicatePairDelegateIcon + 6;
        }
        const QFont& f = metrics().buttonFont;
        p->setFont(f);
        p->setPen(fg);
        // The margin is 12 here against 16 in buttonWidth, which leaves 3 spare pixels: a button
        // 96 wide gives a text of 40 a space of 43, so it is shortened only when layoutOf capped
        // the button.
        p->drawText(QRect(x, b.rect.top(), b.rect.right() - x - 12, b.rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(f).elidedText(b.text, Qt::ElideRight, b.rect.right() - x - 12));
    }
    p->restore();
}

}  // namespace kelvanto

#include "moc_duplicate_pair_delegate.cpp"

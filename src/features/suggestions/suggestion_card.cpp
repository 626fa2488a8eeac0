/*
 * Builds one suggestion's card in its constructor, from top to bottom: head row, detail, wrapping
 * facts and decision note. The state's colour is read once from the current theme and written into
 * the icon, chip and note box, so a card does not follow a later theme change and has to be
 * rebuilt. A choice in the menu runs from the entry widget's mouse release through its action to
 * the moveRequested signal; the card itself changes no state. A private layout wraps the facts,
 * measuring and placing them with the same routine.
 */
#include "features/suggestions/suggestion_card.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace kelvanto {

using namespace velmora;

// Works in two steps: the state names a colour role, and the switch resolves that role against the
// scheme in force at the time of the call, so the result is a snapshot. A scheme without a valid
// onSurfaceVariant falls back to onSurface. The return after the switch covers a value outside the
// listed cases.
QColor suggestionStatusColor(SuggestionStatus status) {
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    switch (SuggestionStatusX::color(status)) {
        case SuggestionStatusColor::onSurfaceVariant:
            return s.onSurfaceVariant.isValid() ? s.onSurfaceVariant : s.onSurface;
        case SuggestionStatusColor::primary:
            return s.primary;
        case SuggestionStatusColor::tertiary:
            return s.soft();
        case SuggestionStatusColor::secondary:
            return s.secondary;
        case SuggestionStatusColor::releasedGreen:
            // The theme's good-news green: green 700 itself reads too faintly on light cards.
            return s.success;
        case SuggestionStatusColor::error:
            return s.error;
    }
    return s.onSurface;
}

namespace {

// Treats absent, empty and whitespace-only text alike, so a detail or note of "  " adds no row to
// the card.
bool blank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// A wrapping row of small items (the card’s line of facts).
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int hSpacing, int vSpacing) : QLayout(parent), m_h(hSpacing), m_v(vSpacing) {
        // Drops the style's default margins; the owner sets its own, which arrange() and
        // minimumSize() both take into account.
        setContentsMargins(0, 0, 0, 0);
    }
    // A QLayout must delete its items itself. takeAt(0) hands them over one by one until it
    // returns null; the widgets inside belong to their parent widget and are not deleted here.
    ~FlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QList::value() gives null for an index out of range, which is how Qt code looping over a
    // layout's items finds the end.
    QLayoutItem* itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange(), so the height reported for a width and the rows later placed at that
    // width come from the same arithmetic.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // Takes the widest width and the tallest height among the items, not their sum, so the row can
    // shrink until one item fits per line. Items of 40x20 and 90x18 with margins of 26 left and 8
    // top give 116x28; the height of several lines is reported by heightForWidth() instead.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    // Walks the items from left to right and returns the height used, margins included; with
    // `place` false nothing is moved. Take a width of 200, gaps 6 and 4, margins 26 left and 8
    // top, and items 80, 70 and 60 wide and 20 high: the first two start at x 26 and 112, the
    // third would end at 188 + 60 = 248, so it wraps to y 8 + 20 + 4 = 32, and the result is 52.
    int arrange(const QRect& rect, bool place) const {
        const QMargins m = contentsMargins();
        const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
        int x = area.x(), y = area.y(), lineHeight = 0;
        for (QLayoutItem* item : m_items) {
            const QSize hint = item->sizeHint();
            // QRect::right() is one less than the true edge, hence the + 1: an item that ends
            // exactly at the edge still fits. The first test keeps an item wider than the whole
            // area on the line it starts, instead of putting an empty line before it.
            if (x > area.x() && x + hint.width() > area.right() + 1) {
                x = area.x();
                y += lineHeight + m_v;
                lineHeight = 0;
            }
            if (place) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + m_h;
            lineHeight = qMax(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y() + m.bottom();
    }

    QList<QLayoutItem*> m_items;
    int m_h, m_v;
};

// One entry of the "Move it on" menu: the state's icon, label and description, 48 high.
class MoveEntry : public QWidget {
public:
    MoveEntry(SuggestionStatus status, QAction* action, QWidget* parent) : QWidget(parent), m_action(action) {
        setObjectName(QStringLiteral("moveEntry"));
        // WA_StyledBackground lets the style sheet below paint this widget's background, and
        // WA_Hover repaints it when the pointer enters or leaves, so the :hover rule takes effect.
        setAttribute(Qt::WA_StyledBackground, true);
        setAttribute(Qt::WA_Hover, true);
        setMouseTracking(true);
        setFixedHeight(48);
        setMinimumWidth(260);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QWidget#moveEntry:hover { background: %1; }")
                          .arg(cssColor(VelmoraThemes::color(ColorRole::onSurface), 0.08)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 4, 16, 4);
        row->setSpacing(12);
        auto* icon =
            new IconLabel(SuggestionStatusX::iconName(status), 18, ColorRole::onSurfaceVariant, this);
        icon->setColor(suggestionStatusColor(status));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        texts->addWidget(
            makeLabel(SuggestionStatusX::label(status), TextStyle::bodyMedium, "onSurface", this));
        texts->addWidget(makeLabel(SuggestionStatusX::description(status), TextStyle::bodySmall,
                                   "onSurfaceVariant", this));
        row->addLayout(texts, 1);
    }

protected:
    // Acts on release inside the row, so a user who presses and then drags off the entry has
    // changed their mind and nothing happens.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        // The menu closes first, so the dialog the move opens is not stacked under it.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* menu = qobject_cast<QMenu*>(w)) {
                menu->hide();
                break;
            }
        // The click lands on this widget, not on a menu item, so the action is triggered by hand;
        // the card's connection to it then emits moveRequested.
        m_action->trigger();
    }

private:
    // Borrowed: the QWidgetAction takes ownership of its default widget, which is this entry.
    QAction* m_action;
};

}  // namespace

// m_suggestion is a copy, so suggestion() stays valid after the list the card was built from is
// replaced.
SuggestionCard::SuggestionCard(const Suggestion& suggestion, bool mayMove, QWidget* parent)
    : QFrame(parent), m_suggestion(suggestion) {
    setObjectName(QStringLiteral("suggestionCard"));
    setProperty("velmoraCard", true);
    setAttribute(Qt::WA_StyledBackground);
    const SuggestionStatus status = suggestion.status;
    const QColor tone = suggestionStatusColor(status);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 6, 10);
    col->setSpacing(0);

    // 1. State icon, title and (for those who may) the menu.
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    auto* icon = new IconLabel(SuggestionStatusX::iconName(status), 18, ColorRole::onSurfaceVariant, this);
    icon->setObjectName(QStringLiteral("suggestionStateIcon"));
    icon->setColor(tone);
    // The icon and the title line up on the title's first line, whatever the menu button's height.
    icon->setContentsMargins(0, 0, 0, 0);
    auto* iconBox = new QVBoxLayout();
    iconBox->setContentsMargins(0, 5, 0, 0);
    iconBox->addWidget(icon);
    // Takes up the extra height of a wrapped title, which holds the icon at the top.
    iconBox->addStretch(1);
    head->addLayout(iconBox);
    auto* title = makeLabel(suggestion.title, TextStyle::titleSmall, "onSurface", this);
    title->setObjectName(QStringLiteral("suggestionTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    title->setContentsMargins(0, 4, 0, 0);
    head->addWidget(title, 1, Qt::AlignTop);
    if (mayMove) {
        m_moveButton = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("Move it on"), 20, this);
        m_moveButton->setObjectName(QStringLiteral("moveItOn"));
        m_moveButton->setPopupMode(QToolButton::InstantPopup);
        m_moveMenu = new QMenu(m_moveButton);
        m_moveMenu->setObjectName(QStringLiteral("moveItOnMenu"));
        for (const SuggestionStatus target : SuggestionStatusX::all()) {
            // The current state is left out, so a move to the same state cannot be picked.
            if (target == status) continue;
            auto* action = new QWidgetAction(m_moveMenu);
            // The entry widget draws its own label; the text and data make the action identifiable
            // to code that reaches it through moveMenu().
            action->setText(SuggestionStatusX::label(target));
            action->setData(int(target));
            action->setDefaultWidget(new MoveEntry(target, action, m_moveMenu));
            // `target` is captured by value because the loop variable is gone by the time an entry
            // is picked.
            connect(action, &QAction::triggered, this, [this, target] { emit moveRequested(target); });
            m_moveMenu->addAction(action);
        }
        // setMenu() does not take ownership; the menu is deleted with the button because it was
        // created as the button's child.
        m_moveButton->setMenu(m_moveMenu);
        head->addWidget(m_moveButton, 0, Qt::AlignTop);
    } else {
        // Keeps the right edge the same with or without the menu.
        head->addSpacing(2);
    }
    col->addLayout(head);

    // 2. The detail.
    if (!blank(suggestion.detail)) {
        auto* detail = makeLabel(*suggestion.detail, TextStyle::bodySmall, "onSurfaceVariant", this);
        detail->setObjectName(QStringLiteral("suggestionDetail"));
        detail->setWordWrap(true);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // 26 is the icon's 18 plus the head row's spacing of 8, so the detail starts under the
        // title's text. The facts and the note use the same indent.
        detail->setContentsMargins(26, 2, 8, 0);
        col->addWidget(detail);
    }

    // 3. State chip, area, author and target release, wrapping.
    auto* facts = new QWidget(this);
    facts->setObjectName(QStringLiteral("suggestionFacts"));
    auto* flow = new FlowLayout(facts, 6, 4);
    flow->setContentsMargins(26, 8, 0, 0);
    auto* chip = new QLabel(facts);
    chip->setObjectName(QStringLiteral("suggestionStateChip"));
    chip->setTextFormat(Qt::PlainText);
    chip->setText(SuggestionStatusX::label(status));
    chip->setStyleSheet(
        QStringLiteral("QLabel { color: %1; border: 1px solid %2; background: %3; border-radius: 6px;"
                       " padding: 1px 6px; font-size: 11px; font-weight: 600; }")
            .arg(cssColor(tone), cssColor(tone, 0.5), cssColor(tone, 0.08)));
    flow->addWidget(chip);
    const auto fact = [facts, flow](const QString& text, const QString& name) {
        auto* l = makeLabel(text, TextStyle::labelSmall, "onSurfaceVariant", facts);
        l->setObjectName(name);
        // FlowLayout gives an item the height of its own hint, measured from the top of the line,
        // so this minimum with centred text brings the plain labels level with the bordered chip.
        l->setMinimumHeight(20);
        l->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        flow->addWidget(l);
    };
    // Empty values are skipped before the "· " is put in front, so no lone dot appears in the row.
    if (suggestion.area && !suggestion.area->isEmpty())
        fact(*suggestion.area, QStringLiteral("suggestionArea"));
    if (suggestion.raisedName && !suggestion.raisedName->isEmpty())
        fact(QStringLiteral("· ") + *suggestion.raisedName, QStringLiteral("suggestionAuthor"));
    if (suggestion.targetRelease && !suggestion.targetRelease->isEmpty())
        fact(QStringLiteral("· ") + *suggestion.targetRelease, QStringLiteral("suggestionRelease"));
    col->addWidget(facts);

    // 4. The decision note, in a box tinted with the state's colour.
    if (!blank(suggestion.decisionNote)) {
        // The holder carries the indent as its margin, so the box's border and tint begin at the
        // text column and not at the card's edge.
        auto* holder = new QWidget(this);
        auto* holderRow = new QHBoxLayout(holder);
        holderRow->setContentsMargins(26, 8, 8, 0);
        auto* box = new QFrame(holder);
        box->setObjectName(QStringLiteral("suggestionNoteBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        // The object name in the selector matters: QLabel derives from QFrame, so a bare QFrame
        // rule would draw a second border around the note's text.
        box->setStyleSheet(QStringLiteral("QFrame#suggestionNoteBox { background: %1; border: 1px solid %2;"
                                          " border-radius: 6px; }")
                               .arg(cssColor(tone, 0.06), cssColor(tone, 0.25)));
        auto* boxCol = new QVBoxLayout(box);
        boxCol->setContentsMargins(8, 8, 8, 8);
        auto* note = makeLabel(*suggestion.decisionNote, TextStyle::bodySmall, "onSurface", box);
        note->setObjectName(QStringLiteral("suggestionNote"));
        note->setWordWrap(true);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        boxCol->addWidget(note);
        holderRow->addWidget(box);
        col->addWidget(holder);
    }
}

}  // namespace kelvanto

#include "moc_suggestion_card.cpp"

/*
 * Builds a card with a heading row above a body of contact rows, and folds the body when the count
 * is large enough. Everything is assembled once in the constructor from the options. Afterwards
 * only the fold changes, and both the heading and the toggle button change it through setExpanded.
 * Whether the card is open is not stored: it is read back from the body's own hidden flag.
 * Selection is not changed here either; the box passes the wanted state to the owner.
 */
#include "core/widgets/contact_group_card.h"

#include "velmora_design/card.h"
#include "velmora_design/chip.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

// A check box that asks instead of toggling: the owner decides the new state and rebuilds.
class RequestCheckBox : public QCheckBox {
public:
    RequestCheckBox(std::optional<bool> selected, std::function<void(bool)> onRequest, QWidget* parent)
        : QCheckBox(parent), m_selected(selected), m_onRequest(std::move(onRequest)) {
        setTristate(true);
        setCheckState(!selected ? Qt::PartiallyChecked : (*selected ? Qt::Checked : Qt::Unchecked));
        setToolTip(QStringLiteral("Select all"));
    }

protected:
    // Qt calls this on a click to advance the state. Leaving out the base call keeps the shown
    // state as it was built. Partly selected counts as false here, so it asks for true; until the
    // card is rebuilt, further clicks ask for the same state again.
    void nextCheckState() override { m_onRequest(!m_selected.value_or(false)); }

private:
    std::optional<bool> m_selected;
    std::function<void(bool)> m_onRequest;
};

// The heading: runs `onTap` (or `fallback`) when clicked.
class Heading : public QWidget {
public:
    Heading(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        if (m_onTap) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the heading does not count, so a press can be abandoned by dragging
        // away. Without a tap handler the event goes on to the base class.
        if (m_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            m_onTap();
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }

private:
    std::function<void()> m_onTap;
};

}  // namespace

ContactGroupCard::ContactGroupCard(Options options, const QList<QWidget*>& children, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("contactGroupCard"));
    // The decision rests on the given count, not on the number of children passed. With the
    // default limit of 1, a count of 1 is listed openly and a count of 2 folds.
    m_collapsible = m_options.count > m_options.collapseAbove;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 4);
    auto* card = new Card(this, CardKind::outlined);
    if (m_options.color.isValid()) card->setCardColor(m_options.color);
    outer->addWidget(card);
    QVBoxLayout* col = card->body();
    col->setSpacing(0);

    // Heading.
    std::function<void()> tap = m_options.onTap;
    // The caller's onTap takes precedence, which leaves folding to the toggle button alone. With
    // neither onTap nor folding, the function stays empty and the heading is not clickable.
    if (!tap && m_collapsible) tap = [this] { setExpanded(!isExpanded()); };
    m_heading = new Heading(tap, card);
    m_heading->setObjectName(QStringLiteral("contactGroupHeading"));
    auto* headCol = new QVBoxLayout(m_heading);
    headCol->setContentsMargins(0, 0, 0, 0);
    headCol->setSpacing(0);
    auto* title = new ElidedLabel(m_options.title, m_heading);
    title->setObjectName(QStringLiteral("contactGroupTitle"));
    title->setProperty("velmoraText", QLatin1String("titleSmall"));
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    headCol->addWidget(title);
    if (m_options.subtitle && !m_options.subtitle->isEmpty()) {
        auto* sub = new ElidedLabel(*m_options.subtitle, m_heading);
        sub->setObjectName(QStringLiteral("contactGroupSubtitle"));
        sub->setProperty("velmoraText", QLatin1String("bodySmall"));
        sub->setProperty("velmoraTone", QLatin1String("onSurfaceVariant"));
        headCol->addWidget(sub);
    }

    auto* headRow = new QHBoxLayout();
    headRow->setSpacing(8);
    // Without onSelected there is no box, and the selected option has no effect. The box sits
    // beside the heading rather than in it, so ticking it does not also run the heading's tap.
    if (m_options.onSelected) {
        m_box = new RequestCheckBox(m_options.selected, m_options.onSelected, card);
        m_box->setObjectName(QStringLiteral("contactGroupSelect"));
        headRow->addWidget(m_box, 0, Qt::AlignVCenter);
    }
    headRow->addWidget(m_heading, 1);
    auto* count = new CountChip(m_options.count, card);
    count->setObjectName(QStringLiteral("contactGroupCount"));
    headRow->addWidget(count, 0, Qt::AlignVCenter);

    m_body = new QWidget(card);
    m_body->setObjectName(QStringLiteral("contactGroupBody"));
    auto* bodyCol = new QVBoxLayout(m_body);
    bodyCol->setSpacing(2);
    // Adding a row to the body's layout makes it a child of m_body, so rows hide with the body and
    // are destroyed with the card.
    for (QWidget* child : children) bodyCol->addWidget(child);

    // One set of insets whether or not the card folds, so the titles and contact rows of cards in
    // one list line up (and match the painted rows that stand in for closed cards).
    col->setContentsMargins(8, 6, 8, 6);
    bodyCol->setContentsMargins(12, 4, 8, 8);
    col->addLayout(headRow);
    col->addWidget(m_body);
    if (m_collapsible) {
        m_toggle = makeIconButton(QStringLiteral("expand_more"), QStringLiteral("Show contacts"), 20, card);
        m_toggle->setObjectName(QStringLiteral("contactGroupToggle"));
        connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
        headRow->addWidget(m_toggle, 0, Qt::AlignVCenter);
        // Has to come after m_body and m_toggle are created, as it uses both; it also replaces the
        // icon and tool tip given to the button above.
        setExpanded(m_options.initiallyExpanded);
    }
}

bool ContactGroupCard::isExpanded() const {
    // isHidden() tells whether the body was explicitly hidden. isVisible() would also be false
    // while the window is not yet shown, making an open card read as closed.
    return !m_collapsible || !m_body->isHidden();
}

void ContactGroupCard::setExpanded(bool expanded) {
    // A card that does not fold has no toggle button, so m_toggle is null beyond this point.
    if (!m_collapsible) return;
    m_body->setVisible(expanded);
    m_toggle->setIcon(icon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                           ColorRole::onSurfaceVariant));
    m_toggle->setToolTip(expanded ? QStringLiteral("Hide contacts") : QStringLiteral("Show contacts"));
}

}  // namespace kelvanto

#include "moc_contact_group_card.cpp"

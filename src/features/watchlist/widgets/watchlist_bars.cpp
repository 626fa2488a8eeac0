/*
 * Builds the strips around the list of watched companies: the summary banner, the group tabs, the
 * job progress strip, the selection bar and the search field with its letter chips. The four make
 * functions return a parentless widget that shows the values as they were when it was built, so
 * changed data needs a newly built one. Their clicks run callbacks copied into the connections and
 * called without a test for an empty one; only the selection toggle calls the controller itself.
 * The search bar instead stays alive: typing goes straight to the controller, and refresh() brings
 * the field and the chips back in line with the controller's filter.
 */
#include "features/watchlist/widgets/watchlist_bars.h"

#include "core/format.h"
#include "core/widgets/chip_flow_layout.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/chip.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_colors.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace kelvanto {

namespace {

// Takes string literals only, as the text is built into the program at compile time. A `const
// char*` held in a variable, such as the labels in the chip table, has to go through
// QString::fromUtf8 instead.
#define S(x) QStringLiteral(x)

using velmora::ButtonKind;
using velmora::ColorRole;

// Gives the role's colour at the moment of the call. A style sheet made from it holds that colour
// as plain text, so a strip keeps it until it is built again.
QString css(ColorRole r) {
    return velmora::cssColor(velmora::VelmoraThemes::color(r));
}

// A strip that scrolls sideways, also with the mouse wheel.
class SidewaysScroll : public QScrollArea {
public:
    explicit SidewaysScroll(QWidget* parent = nullptr) : QScrollArea(parent) {
        // The inner widget is stretched to the viewport when there is room, which lets a trailing
        // stretch in its layout push the chips left. When its minimum width is larger than the
        // viewport, the horizontal bar appears.
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

protected:
    // Replaces the base handling, which would send an ordinary wheel turn to the vertical bar,
    // switched off here.
    void wheelEvent(QWheelEvent* e) override {
        QScrollBar* bar = horizontalScrollBar();
        // The vertical turn wins; the sideways one counts only when there is no vertical part. A
        // usual notch is 120, so from value 50 a notch up gives 50 - 120 = -70, clamped to 0, and
        // a notch down gives 170 or the bar's maximum if that is smaller.
        const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
        bar->setValue(std::clamp(bar->value() - delta, 0, bar->maximum()));
        // Accepted even when the strip is already at its end or has nothing to scroll, so the turn
        // does not pass on to a scrolling parent.
        e->accept();
    }
};

// One row of the banner's chip table. `count` is a pointer to a member of the summary, so one loop
// can read a different total for each chip. The strings are plain literals, turned into QString
// when the chip is made.
struct FocusChip {
    const char* label;
    WatchFocus focus;
    int watchlist::PortfolioSummary::*count;
    const char* icon;
    ColorRole tone;
};

}  // namespace

// Either side below its limit is enough for the compact form. Both tests are strict, so a size
// exactly at both limits still gets the full banner.
bool summaryIsCompactFor(const QSize& size) {
    return size.width() < kCompactSummaryBelowWidth || size.height() < kCompactSummaryBelowHeight;
}

// Puts the parts into the card from top to bottom: headline, focus chips, credit line, totals.
// `compact` keeps the same content but saves height, with the credit line beside the headline, the
// chips on one scrolling line and the totals' caption in a tooltip. The two pending flags reserve
// room for parts still to come, so the banner need not change height when they arrive.
QWidget* makeSummaryBanner(const watchlist::PortfolioSummary& s, WatchFocus focus,
                           const std::optional<HunterUsage>& usage, bool usagePending, bool figuresPending,
                           std::function<void(WatchFocus)> onFocus, bool compact) {
    // Has no parent, so the caller must place it or delete it. What is added below becomes its
    // descendant through the layouts and goes with it.
    auto* frame = new QWidget;
    frame->setObjectName(S("summaryBanner"));
    frame->setProperty("compact", compact);
    auto* margins = new QVBoxLayout(frame);
    margins->setContentsMargins(12, 0, 12, 0);
    auto* card = new velmora::Card(nullptr, velmora::CardKind::tonal);
    margins->addWidget(card);
    QVBoxLayout* body = card->body();
    body->setSpacing(compact ? 4 : 6);
    if (compact) body->setContentsMargins(12, 8, 12, 8);
    auto* headline = velmora::makeLabel(
        QString::number(s.total) + S(" ") + watchlist::companies(s.total) + S(" watched"),
        compact ? velmora::TextStyle::titleSmall : velmora::TextStyle::titleMedium);
    // Compact: the credit line goes beside the headline.
    QHBoxLayout* top = nullptr;
    // `top` stays null in the full form; the credit line code further down uses that to tell the
    // two forms apart.
    if (compact) {
        top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        top->setSpacing(16);
        top->addWidget(headline);
        body->addLayout(top);
    } else {
        body->addWidget(headline);
    }
    auto* chips = new QWidget;
    QLayout* row = nullptr;
    if (compact) {
        // One line that scrolls sideways: each chip keeps its whole label.
        auto* line = new QHBoxLayout(chips);
        line->setSpacing(6);
        line->setContentsMargins(0, 0, 0, 4);
        row = line;
    } else {
        // A narrow window wraps the chips onto more lines rather than cutting their labels.
        row = new ChipFlowLayout(chips, 6);
        row->setContentsMargins(0, 0, 0, 0);
    }
    // The order here is the order on screen. The label also ends up in the chip's object name, so
    // changing a label changes the name too, for example `focus_Due soon`.
    static const FocusChip kChips[] = {
        {"Active", WatchFocus::active, &watchlist::PortfolioSummary::active, "circle", ColorRole::success},
        {"Dissolved", WatchFocus::dissolved, &watchlist::PortfolioSummary::dissolved, "circle", ColorRole::error},
        {"Overdue", WatchFocus::overdue, &watchlist::PortfolioSummary::overdue, "warning", ColorRole::error},
        {"Due soon", WatchFocus::dueSoon, &watchlist::PortfolioSummary::dueSoon, "calendar_today", ColorRole::primary},
        {"Validated", WatchFocus::validated, &watchlist::PortfolioSummary::validated, "verified", ColorRole::primary},
        {"Needs validation", WatchFocus::needsValidation, &watchlist::PortfolioSummary::needsValidation,
         "error_outline", ColorRole::tertiary},
    };
    for (const FocusChip& c : kChips) {
        // Reads the total that this row of the table points at; for the "Overdue" row it is
        // s.overdue.
        const int count = s.*(c.count);
        auto* chip = new velmora::Chip(QString::number(count) + S(" ") + QString::fromUtf8(c.label), {}, true);
        chip->setIcon(velmora::icon(QString::fromUtf8(c.icon), velmora::VelmoraThemes::color(c.tone)));
        chip->setObjectName(S("focus_") + QString::fromUtf8(c.label));
        chip->setChecked(focus == c.focus);
        chip->setEnabled(count >= 1);
        const WatchFocus f = c.focus;
        // Passes on the chip's own focus even when that focus is already the chosen one, so what a
        // second click means is up to the callback.
        QObject::connect(chip, &QPushButton::clicked, chip, [onFocus, f] { onFocus(f); });
        row->addWidget(chip);
    }
    if (compact) {
        // QLayout has no addStretch. The cast holds because the compact branch above is the one
        // that made `row` a QHBoxLayout. The stretch keeps the chips together at the left on a
        // wide banner.
        static_cast<QHBoxLayout*>(row)->addStretch(1);
        auto* strip = new SidewaysScroll;
        strip->setObjectName(S("summaryChips"));
        // On the banner's own colour, not the field colour a scroll area takes.
        strip->setStyleSheet(S("QScrollArea#summaryChips, QScrollArea#summaryChips > QWidget,"
                               " QScrollArea#summaryChips > QWidget > QWidget { background: transparent; }"));
        strip->setWidget(chips);
        // Room for the chips plus a horizontal scroll bar, whether or not the bar is showing.
        // Without the second part the bar would take its height from the chips. This must come
        // after the chips are added, or the size hint would not count them.
        strip->setFixedHeight(chips->sizeHint().height() + strip->horizontalScrollBar()->sizeHint().height());
        body->addWidget(strip);
    } else {
        body->addWidget(chips);
    }
    // In the compact form the line takes the rest of the headline's row through its stretch of 1;
    // in the full form it gets a row of its own.
    const auto addCreditLine = [&](QWidget* line) {
        if (top)
            top->addWidget(line, 1);
        else
            body->addWidget(line);
    };
    // Known usage wins over the pending flag, so figures already at hand stay visible during a new
    // request. With neither, the full form has no credit line at all.
    if (usage) {
        const QString tone = watchlist::creditTone(*usage);
        auto* line = new velmora::ElidedLabel(watchlist::creditLine(*usage));
        line->setObjectName(S("creditLine"));
        if (compact) line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Only the tones "error" and "low" have a colour of their own; any other value falls back
        // to the muted text colour.
        const QString colour = tone == S("error") ? css(ColorRole::error)
                               : tone == S("low")
                                   ? velmora::fixedColor(velmora::FixedColor::lowCreditOrange).name()
                                   : css(ColorRole::onSurfaceVariant);
        line->setStyleSheet(S("color: %1; font-size: 12px;").arg(colour));
        addCreditLine(line);
    } else if (usagePending) {
        // A hidden line of the same make keeps the same height.
        auto* room = new velmora::ElidedLabel(S("Hunter credits"));
        room->setObjectName(S("creditLineRoom"));
        room->setStyleSheet(S("font-size: 12px;"));
        // sizePolicy() returns a copy, so the change counts only once it is set back. Without the
        // retain flag the layout would give a hidden widget no room.
        QSizePolicy keep = room->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        room->setSizePolicy(keep);
        room->hide();
        addCreditLine(room);
    } else if (top) {
        // With no credit line to fill the row, the stretch holds the headline at the left.
        top->addStretch(1);
    }
    // Three cases: with at least one company's figures the block is shown, even while more are
    // pending; with none but figures pending it is built and hidden; with none and nothing pending
    // it is left out.
    if (s.withFigures >= 1 || figuresPending) {
        // While the totals are being worked out and none are known yet, a hidden block of the same
        // make keeps their room.
        auto* block = new QWidget;
        auto* rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(body->spacing());
        rows->addWidget(velmora::makeDivider());
        auto* totals = new QWidget;
        auto* t = new QHBoxLayout(totals);
        t->setContentsMargins(0, 0, 0, 0);
        const QList<std::pair<QString, double>> cells{
            {S("Net assets"), s.netAssets}, {S("Turnover"), s.turnover}, {S("Profit/(loss)"), s.profitOrLoss}};
        for (const auto& [label, value] : cells) {
            auto* cell = new QWidget;
            // Compact: each label beside its value, on one line.
            QBoxLayout* col = compact ? static_cast<QBoxLayout*>(new QHBoxLayout(cell))
                                      : static_cast<QBoxLayout*>(new QVBoxLayout(cell));
            col->setContentsMargins(0, 0, 0, 0);
            col->setSpacing(compact ? 6 : 0);
            col->addWidget(velmora::makeLabel(label, velmora::TextStyle::labelSmall, "onSurfaceVariant"));
            auto* v = velmora::makeLabel(formatMoneyCompact(value), velmora::TextStyle::titleSmall);
            col->addWidget(v);
            if (compact) col->addStretch(1);
            // The equal stretch shares the width evenly among the three cells, so they are not
            // sized by the length of their amounts.
            t->addWidget(cell, 1);
        }
        rows->addWidget(totals);
        const QString caption = watchlist::totalsCaption(s);
        if (compact)
            totals->setToolTip(caption);  // the caption has no line of its own here
        else
            rows->addWidget(velmora::makeLabel(caption, velmora::TextStyle::labelSmall, "onSurfaceVariant"));
        if (s.withFigures >= 1) {
            block->setObjectName(S("portfolioTotals"));
        } else {
            // The placeholder has another object name than the real block, so a lookup for the
            // totals does not find the empty room.
            block->setObjectName(S("portfolioTotalsRoom"));
            QSizePolicy keep = block->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            block->setSizePolicy(keep);
            block->hide();
        }
        body->addWidget(block);
    }
    return frame;
}

// Reads the groups, the choice and the edit right from the controller while building and keeps no
// reference to it afterwards. No selected group id stands for the "Ungrouped" tab, which is why
// that tab passes std::nullopt to `select`.
QWidget* makeGroupTabBar(WatchlistController& controller, GroupTabActions actions) {
    auto* bar = new QWidget;
    bar->setObjectName(S("groupTabBar"));
    bar->setFixedHeight(48);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(4);
    auto* strip = new SidewaysScroll;
    auto* inner = new QWidget;
    auto* chips = new QHBoxLayout(inner);
    chips->setContentsMargins(0, 4, 0, 4);
    chips->setSpacing(6);
    const std::optional<QString> selected = controller.selectedGroupId();
    QPointer<QWidget> selectedChip;
    for (const Group& g : controller.visibleGroups()) {
        // The number is the group's own member count, as in "Suppliers (12)". Only a shared group
        // gets the icon.
        auto* chip = new velmora::Chip(g.name + S(" (") + QString::number(g.companyNumbers.size()) + S(")"),
                                       g.shared ? S("group") : QString(), true);
        chip->setObjectName(S("groupTab_") + g.id);
        chip->setChecked(selected && *selected == g.id);
        if (selected && *selected == g.id) selectedChip = chip;
        const QString id = g.id;
        QObject::connect(chip, &QPushButton::clicked, chip, [actions, id, chip] {
            // A click flips a checkable button, so clicking the tab already chosen would uncheck
            // it. Setting it back keeps the tab marked whatever the callback does.
            chip->setChecked(true);
            actions.select(id);
        });
        chips->addWidget(chip);
    }
    bool anyUngrouped = false;
    // The list may not be there yet, in which case no "Ungrouped" tab is offered. One company
    // outside all groups is enough to need the tab, so the search stops at the first.
    if (controller.companies())
        for (const WatchedCompany& c : *controller.companies())
            if (!controller.groupedNumbers().contains(c.companyNumber)) {
                anyUngrouped = true;
                break;
            }
    if (anyUngrouped) {
        auto* chip = new velmora::Chip(S("Ungrouped"), {}, true);
        chip->setObjectName(S("groupTab_ungrouped"));
        chip->setChecked(!selected);
        if (!selected) selectedChip = chip;
        QObject::connect(chip, &QPushButton::clicked, chip, [actions] { actions.select(std::nullopt); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    strip->setWidget(inner);
    row->addWidget(strip, 1);
    // The bar is built afresh on each change: bring the chosen tab into view once it is laid out.
    if (selectedChip)
        QTimer::singleShot(0, strip, [strip, selectedChip] {
            if (selectedChip) strip->ensureWidgetVisible(selectedChip, 24, 0);
        });
    const std::optional<Group> group = controller.selectedGroup();
    // Adding companies needs the right to edit the group, while the options button below needs
    // only a selected group.
    if (group && controller.mayEdit(*group)) {
        auto* add = velmora::makeIconButton(S("playlist_add"), S("Add companies to this group"));
        add->setObjectName(S("addCompaniesToGroup"));
        QObject::connect(add, &QToolButton::clicked, add, [actions] { actions.addCompanies(); });
        row->addWidget(add);
    }
    if (selected) {
        auto* options = velmora::makeIconButton(S("more_vert"), S("Group options"));
        options->setObjectName(S("groupOptions"));
        QObject::connect(options, &QToolButton::clicked, options, [actions] { actions.options(); });
        row->addWidget(options);
    }
    auto* create = velmora::makeIconButton(S("add"), S("New group"));
    create->setObjectName(S("newGroup"));
    create->setIcon(velmora::icon(S("add"), ColorRole::primary));
    QObject::connect(create, &QToolButton::clicked, create, [actions] { actions.newGroup(); });
    row->addWidget(create);
    return bar;
}

QWidget* makeJobBanner(const MemberJob& job, bool contacts, std::function<void(bool)> setPaused,
                       std::function<void()> stop) {
    auto* strip = new QFrame;
    strip->setObjectName(contacts ? S("contactJobBanner") : S("accountsJobBanner"));
    // The selector names this one strip, so the background does not spread to the label and
    // buttons inside it.
    strip->setStyleSheet(S("QFrame#%1 { background: %2; }")
                             .arg(strip->objectName(), contacts ? css(ColorRole::secondaryContainer)
                                                                : css(ColorRole::tertiaryContainer)));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 4, 8, 4);
    if (job.paused) {
        auto* mark = new QLabel;
        mark->setPixmap(velmora::icon(S("pause")).pixmap(16, 16));
        row->addWidget(mark);
    } else {
        row->addWidget(new velmora::BusyIndicator(nullptr, 16));
    }
    // The parts are joined in order, leaving out an empty group name and a zero result count. A
    // running contacts job in group "North" with 7 of 20 done and 3 found reads "Finding contacts
    // · North  7/20  ·  3 found"; paused, it starts with "Paused" instead.
    QString text = job.paused ? S("Paused") : (contacts ? S("Finding contacts") : S("Reading scanned accounts"));
    if (!job.groupName.isEmpty()) text += S(" · ") + job.groupName;
    text += S("  ") + QString::number(job.processed) + S("/") + QString::number(job.total);
    if (job.found >= 1) text += S("  ·  ") + QString::number(job.found) + (contacts ? S(" found") : S(" read"));
    auto* label = new velmora::ElidedLabel(text);
    label->setObjectName(S("jobText"));
    row->addWidget(label, 1);
    auto* pause = velmora::makeButton(job.paused ? S("Resume") : S("Pause"), ButtonKind::text);
    // The state is copied at build time and the callback gets its opposite, the state wanted next:
    // true from "Pause", false from "Resume".
    const bool paused = job.paused;
    QObject::connect(pause, &QPushButton::clicked, pause, [setPaused, paused] { setPaused(!paused); });
    row->addWidget(pause);
    auto* stopButton = velmora::makeButton(S("Stop"), ButtonKind::text);
    QObject::connect(stopButton, &QPushButton::clicked, stopButton, [stop] { stop(); });
    row->addWidget(stopButton);
    return strip;
}

// `visible` holds the company numbers the toggle works on, while the count and the move button go
// by the whole selection, which may include companies not in `visible`.
QWidget* makeSelectionBar(WatchlistController& controller, const QStringList& visible, std::function<void()> move) {
    auto* strip = new QFrame;
    strip->setObjectName(S("selectionBar"));
    strip->setStyleSheet(S("QFrame#selectionBar { background: %1; }").arg(css(ColorRole::secondaryContainer)));
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(16, 4, 12, 4);
    row->addWidget(velmora::makeLabel(QString::number(controller.selection().size()) + S(" selected"),
                                      velmora::TextStyle::labelLarge));
    row->addStretch(1);
    // The test also matters for `all`: std::all_of is true for an empty list and would offer
    // "Clear these" with nothing to clear.
    if (!visible.isEmpty()) {
        const bool all = std::all_of(visible.begin(), visible.end(),
                                     [&](const QString& n) { return controller.isSelected(n); });
        auto* toggle = velmora::makeButton(
            all ? S("Clear these") : S("Select all (") + QString::number(visible.size()) + S(")"), ButtonKind::text);
        toggle->setObjectName(S("selectAllToggle"));
        QPointer<WatchlistController> c(&controller);
        // Acts on the list and the state as they were at build time, so the click does what the
        // button's text says. The guarded pointer turns the click into nothing if the controller
        // is already gone.
        QObject::connect(toggle, &QPushButton::clicked, toggle, [c, visible, all] {
            if (!c) return;
            if (all)
                c->clearThese(visible);
            else
                c->selectAll(visible);
        });
        row->addWidget(toggle);
    }
    auto* moveButton = velmora::makeButton(S("Move to group"), ButtonKind::filled, S("folder"));
    moveButton->setObjectName(S("moveToGroup"));
    moveButton->setEnabled(!controller.selection().isEmpty());
    QObject::connect(moveButton, &QPushButton::clicked, moveButton, [move] { move(); });
    row->addWidget(moveButton);
    return strip;
}

// Keeps the controller by reference, so the controller must outlive the bar. refresh() comes last
// because it uses both the field and the letters' layout made here.
WatchlistSearchBar::WatchlistSearchBar(WatchlistController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(S("searchBar"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 4, 12, 0);
    col->setSpacing(4);
    m_field = new QLineEdit;
    m_field->setObjectName(S("watchlistSearch"));
    m_field->setPlaceholderText(S("Search watched companies"));
    m_field->setClearButtonEnabled(true);
    m_field->addAction(velmora::icon(S("search")), QLineEdit::LeadingPosition);
    // Every change filters at once: the search keys are prepared, so no pause is needed.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& t) { m_controller.setSearch(t); });
    col->addWidget(m_field);
    auto* scroll = new SidewaysScroll;
    scroll->setFixedHeight(44);
    m_letters = new QWidget;
    m_lettersLayout = new QHBoxLayout(m_letters);
    m_lettersLayout->setContentsMargins(0, 2, 0, 2);
    m_lettersLayout->setSpacing(4);
    scroll->setWidget(m_letters);
    col->addWidget(scroll);
    col->addWidget(velmora::makeDivider());
    refresh();
}

void WatchlistSearchBar::refresh() {
    // Not under a signal blocker: the field's clear (×) shows and hides on its own textChanged.
    // The text handed back to the controller is the one it holds, so it changes nothing there.
    if (m_field->text() != m_controller.filter().search) m_field->setText(m_controller.filter().search);
    QStringList letters(m_controller.availableLetters().begin(), m_controller.availableLetters().end());
    // Sorted for the order on screen, and so that the same letters give the same key below
    // whatever order they came in.
    std::sort(letters.begin(), letters.end());
    const std::optional<QString> chosen = m_controller.filter().letter;
    // Sums up what the chips show: letters A, C and M with C chosen give "ACM|C", and with none
    // chosen "ACM|". An equal key leaves the present chips in place, so a search that does not
    // change the letters rebuilds nothing.
    const QString key = letters.join(QString()) + S("|") + chosen.value_or(QString());
    if (key == m_shownKey) return;
    m_shownKey = key;
    while (QLayoutItem* item = m_lettersLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* all = new velmora::Chip(S("All"), {}, true);
    all->setObjectName(S("letter_All"));
    all->setChecked(!chosen);
    connect(all, &QPushButton::clicked, this, [this] {
        if (m_controller.filter().letter) m_controller.chooseLetter(m_controller.filter().letter);
        else refresh();
    });
    m_lettersLayout->addWidget(all);
    for (const QString& l : letters) {
        auto* chip = new velmora::Chip(l, {}, true);
        chip->setObjectName(S("letter_") + l);
        chip->setChecked(chosen && *chosen == l);
        connect(chip, &QPushButton::clicked, this, [this, l] { m_controller.chooseLetter(l); });
        m_lettersLayout->addWidget(chip);
    }
    m_lettersLayout->addStretch(1);
}

}  // namespace kelvanto

#include "moc_watchlist_bars.cpp"

/*
 * Shows a form for one segment's name, match mode and rules, counts matching contacts while the
 * user edits, and saves the result through SegmentsRepository. m_rules and m_match hold the edited
 * state: rule cards and chips write into them, and refreshPreview and save pass copies to
 * coroutines that may outlive the page. Those coroutines therefore check a QPointer to the page
 * after waiting, before they use its members again. The opened name, mode and rules are kept apart
 * to detect unsaved edits. A save without an answer is remembered in m_unanswered under a key
 * built from the typed values, which later decides whether it arrived.
 */
#include "features/segments/segment_builder_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/create_write.h"
#include "core/widgets/write_runner.h"
#include "features/segments/data/segments_repository.h"
#include "features/segments/list_segments_screen.h"
#include "features/segments/widgets/segment_rule_card.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {
// Passed to spawn with each coroutine started here.
const QString kBuilderSource = u"Segment builder"_s;
// On a wider window the form stops growing at this many pixels, and the row layout shares the rest
// as side space.
constexpr int kMaxBodyWidth = 760;
}  // namespace

// Neighbouring literals are joined before the _s suffix applies, so a piece without a suffix still
// belongs to the same QString.
HelpContent SegmentBuilderScreen::helpContent() {
    return HelpContent{
        u"Segment builder"_s,
        {
            {u"What a segment is"_s,
             u"A saved, rule-based view of the contacts in one list — for example “opened in the last 30 "
             u"days” "
             u"or “role contains director”. It always stays scoped to the list you opened it from."_s},
            {u"Building rules"_s,
             u"Add one or more rule rows, each a field, an operator and a value or range. Choose whether a "
             u"contact must match all rules or any of them. Remove a rule with the bin icon on its row."_s},
            {u"Live count"_s,
             u"The match count updates as you edit, so you can see how many contacts a segment captures "
             u"before "
             u"you commit to it."_s},
            {u"Saving"_s,
             u"Save stores the segment so it appears under its list and can be opened or edited later. "
             u"Editing "
             u"an existing segment updates it in place."_s},
        }};
}

// The list and segment parameters are moved from in the initialiser list, so the body must read
// m_list and m_segment instead. The client is held through a QPointer, which reads as null once
// the client is destroyed.
SegmentBuilderScreen::SegmentBuilderScreen(ContactList list, std::optional<Segment> segment, ApiClient& api,
                                           QWidget* parent)
    : QWidget(parent), m_list(std::move(list)), m_segment(std::move(segment)), m_api(&api) {
    setObjectName(u"segmentBuilderScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    if (m_segment) {
        // Anything other than "any" becomes "all", so m_match holds one of two values. The opened
        // mode is copied from this result further down, so the conversion alone never counts as an
        // unsaved change.
        m_match = m_segment->matchMode == u"any"_s ? u"any"_s : u"all"_s;
        m_rules = m_segment->rules;  // copies: the given segment is never changed
    } else {
        // A new segment starts with one rule. It is there before m_openedRules is taken, so an
        // untouched new builder has nothing unsaved.
        m_rules.append(SegmentRule::forField(SegmentField::leadScore));
    }

    m_bar = new TopBar(m_segment ? u"Edit segment"_s : u"New segment"_s, this);
    QToolButton* back = velmora::makeIconButton(u"arrow_back"_s, u"Back"_s, 24, m_bar);
    back->setObjectName(u"backButton"_s);
    connect(back, &QToolButton::clicked, this, &SegmentBuilderScreen::leave);
    m_bar->setLeading(back);
    m_bar->addAction(new HelpButton(helpContent(), m_bar));
    m_save = velmora::makeButton(u"Save"_s, velmora::ButtonKind::text);
    m_save->setObjectName(u"saveSegment"_s);
    // Keeps the button from collapsing when renderSaving empties its text to make room for the
    // spinner.
    m_save->setMinimumWidth(72);
    connect(m_save, &QPushButton::clicked, this, &SegmentBuilderScreen::save);
    // A child of the button but in no layout, so renderSaving has to position it by hand.
    m_saveSpinner = new velmora::BusyIndicator(m_save, 18);
    m_saveSpinner->hide();
    m_bar->addAction(m_save);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"segmentBuilderScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(16, 12, 16, 24);
    auto* content = new QWidget;
    content->setMaximumWidth(kMaxBodyWidth);
    centre->addWidget(content, 1);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    auto* scope = new velmora::ElidedLabel(u"Segmenting “"_s + m_list.name + u"”"_s);
    scope->setObjectName(u"segmentingLine"_s);
    velmora::setTextStyle(scope, velmora::TextStyle::bodySmall);
    velmora::setTone(scope, "onSurfaceVariant");
    col->addWidget(scope);

    col->addWidget(
        velmora::makeLabel(u"Segment name"_s, velmora::TextStyle::labelMedium, "onSurfaceVariant"));
    m_name = new QLineEdit(m_segment ? m_segment->name : QString());
    m_name->setObjectName(u"segmentName"_s);
    m_name->setPlaceholderText(u"Segment name"_s);
    col->addWidget(m_name);

    auto* matchRow = new QHBoxLayout;
    matchRow->setSpacing(8);
    matchRow->addWidget(velmora::makeLabel(u"Match"_s));
    m_all = new velmora::Chip(u"All"_s, {}, true);
    m_all->setObjectName(u"matchAll"_s);
    m_any = new velmora::Chip(u"Any"_s, {}, true);
    m_any->setObjectName(u"matchAny"_s);
    // A button group is exclusive by default: checking one chip unchecks the other.
    auto* group = new QButtonGroup(this);
    group->addButton(m_all);
    group->addButton(m_any);
    (m_match == u"any"_s ? m_any : m_all)->setChecked(true);
    // The clicked signal comes from a click and not from setChecked, so the setChecked call inside
    // setMatchMode does not lead back here.
    connect(m_all, &QPushButton::clicked, this, [this] { setMatchMode(u"all"_s); });
    connect(m_any, &QPushButton::clicked, this, [this] { setMatchMode(u"any"_s); });
    matchRow->addWidget(m_all);
    matchRow->addWidget(m_any);
    matchRow->addWidget(velmora::makeLabel(u"of these rules"_s));
    matchRow->addStretch(1);
    col->addLayout(matchRow);

    // Holds the rule cards alone, in the order of m_rules. rebuildRules empties and refills it, so
    // nothing else should be added to this layout.
    m_ruleColumn = new QVBoxLayout;
    m_ruleColumn->setSpacing(8);
    col->addLayout(m_ruleColumn);

    m_addRule = velmora::makeButton(u"Add rule"_s, velmora::ButtonKind::outlined, u"add"_s);
    m_addRule->setObjectName(u"addRule"_s);
    connect(m_addRule, &QPushButton::clicked, this, &SegmentBuilderScreen::addRule);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(m_addRule);
    addRow->addStretch(1);
    col->addLayout(addRow);

    auto* countCard = new velmora::Card(nullptr, velmora::CardKind::tonal);
    countCard->setObjectName(u"matchCountCard"_s);
    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(12);
    countRow->addWidget(new velmora::IconLabel(u"people"_s, 24, velmora::ColorRole::primary));
    countRow->addWidget(velmora::makeLabel(u"Matches now"_s, velmora::TextStyle::titleSmall, "primary"));
    countRow->addStretch(1);
    // Shares its place with the count label; renderCount shows one of the two at a time.
    m_countSpinner = new velmora::BusyIndicator(nullptr, 24);
    m_countSpinner->setObjectName(u"matchCountSpinner"_s);
    countRow->addWidget(m_countSpinner);
    m_countLabel = velmora::makeLabel(u"—"_s, velmora::TextStyle::titleLarge, "primary");
    m_countLabel->setObjectName(u"matchCount"_s);
    QFont big = m_countLabel->font();
    big.setPixelSize(28);
    big.setBold(true);
    m_countLabel->setFont(big);
    countRow->addWidget(m_countLabel);
    countCard->body()->addLayout(countRow);
    col->addWidget(countCard);
    col->addStretch(1);

    // The scroll area takes ownership of the page here. QScrollArea wants the page's layout in
    // place before this call.
    scroll->setWidget(page);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_bar);
    outer->addWidget(velmora::makeDivider(this));
    outer->addWidget(scroll, 1);

    // The baseline for hasUnsavedChanges is taken after the fields are filled and before the user
    // can edit. The name is trimmed in both places, so outer spaces alone are not a change.
    m_openedName = m_name->text().trimmed();
    m_openedMatch = m_match;
    m_openedRules = m_rules;
    rebuildRules();
    renderCount();
}

// Compares values and keeps no "edited" flag, so undoing an edit by hand makes the page clean
// again. Rules are compared in order: with two different rules A and B, removing A and adding it
// back gives B, A, which counts as a change.
bool SegmentBuilderScreen::hasUnsavedChanges() const {
    return m_name->text().trimmed() != m_openedName || m_match != m_openedMatch || m_rules != m_openedRules;
}

// A second press of the back arrow while the question is open does nothing, so there is one dialog
// at a time.
void SegmentBuilderScreen::leave() {
    if (m_asking) return;
    // A save under way ends the page by itself; nothing is left to lose.
    if (m_saving || !hasUnsavedChanges()) {
        closePage();
        return;
    }
    spawn(askAndLeave(), kBuilderSource);
}

// The order is name, match mode, then the JSON of each rule: two rules give four parts. runSave
// and lookForUnansweredSave build their keys in the same order, and lookForUnansweredSave reads
// the name from part 0, so all three must change together.
QString SegmentBuilderScreen::typedNow() const {
    QStringList typed{m_name->text().trimmed(), m_match};
    for (const SegmentRule& r : m_rules) typed << QString::fromUtf8(r.toJsonText());
    return typedKey(typed);
}

QCoro::Task<void> SegmentBuilderScreen::askAndLeave() {
    QPointer<SegmentBuilderScreen> self(this);
    m_asking = true;
    // What is shown went out without an answer: it may well be saved, so leaving is not called
    // discarding it.
    const bool mayBeSaved = !m_unanswered.waiting().isEmpty() && m_unanswered.waiting() == typedNow();
    // Stands unless the screen still matches the unanswered save exactly. Once the user changes
    // one letter of the name after such a save, the keys differ and there really is something to
    // discard.
    velmora::ConfirmRequest ask(u"Discard changes?"_s, u"Your changes to this segment haven’t been saved."_s);
    ask.confirmLabel = u"Discard"_s;
    ask.cancelLabel = u"Keep editing"_s;
    ask.destructive = true;
    if (mayBeSaved) {
        ask = velmora::ConfirmRequest(u"Leave this segment?"_s,
                                      u"No answer came from the server in time: your changes may have been "
                                      u"saved. Stay to save them again."_s);
        ask.confirmLabel = u"Leave"_s;
        ask.cancelLabel = u"Keep editing"_s;
    }
    // The page can be destroyed while the dialog is open, so no member is touched until self has
    // been checked.
    const bool discard = co_await velmora::confirm(this, ask);
    if (!self) co_return;
    m_asking = false;
    if (discard) closePage();
}

// Pops only while this page is on top. Without that test a late call would remove some other page
// from the navigator.
void SegmentBuilderScreen::closePage() {
    if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
}

// A widget can be shown more than once; m_started limits the automatic first count to the first
// time. The zero timer lets showing finish first, and is dropped if the page is destroyed before
// it fires.
void SegmentBuilderScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &SegmentBuilderScreen::refreshPreview);
}

// Reads the cards from the layout, so after a field change or a removal it returns the old cards
// until the queued rebuildRules has run.
QList<SegmentRuleCard*> SegmentBuilderScreen::ruleCards() const {
    QList<SegmentRuleCard*> out;
    for (int i = 0; i < m_ruleColumn->count(); ++i)
        if (auto* card = qobject_cast<SegmentRuleCard*>(m_ruleColumn->itemAt(i)->widget())) out.append(card);
    return out;
}

// Replaces every card, because each one's handlers hold its index by value and a removal shifts
// the indexes after it. Taking an item out of the layout leaves its widget on the page, so the old
// card is hidden at once and deleted later; deleting the item does not delete the card.
void SegmentBuilderScreen::rebuildRules() {
    while (QLayoutItem* item = m_ruleColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (qsizetype i = 0; i < m_rules.size(); ++i) {
        auto* card = new SegmentRuleCard(m_rules.at(i));
        connect(card, &SegmentRuleCard::ruleEdited, this, [this, i](const SegmentRule& rule) {
            // Old cards remain until the queued rebuild. If one of three rules has been removed,
            // index 2 is past the end and is ignored here.
            if (i >= m_rules.size()) return;
            m_rules[i] = rule;
            // No rebuild here: the card already shows the edit, and replacing it would take the
            // input away from the user while typing.
            refreshPreview();
        });
        connect(card, &SegmentRuleCard::fieldChosen, this, [this, i](SegmentField field) {
            if (i >= m_rules.size()) return;
            // The rule is made from the field alone, so the operator and value chosen for the
            // previous field are not carried over.
            m_rules[i] = SegmentRule::forField(field);
            // After this turn: the card whose drop-down is still delivering its signal goes.
            QTimer::singleShot(0, this, [this] { rebuildRules(); });
            refreshPreview();
        });
        connect(card, &SegmentRuleCard::removeRequested, this, [this, i] {
            if (i >= m_rules.size()) return;
            // There is no lower limit: the last rule can go too, and the preview is then asked
            // with an empty list.
            m_rules.removeAt(i);
            QTimer::singleShot(0, this, [this] { rebuildRules(); });
            refreshPreview();
        });
        m_ruleColumn->addWidget(card);
    }
}

// Checking the chip matters when the mode is set from code; after a click it is already checked. A
// new count is asked for even if the mode stays the same.
void SegmentBuilderScreen::setMatchMode(const QString& mode) {
    m_match = mode == u"any"_s ? u"any"_s : u"all"_s;
    (m_match == u"any"_s ? m_any : m_all)->setChecked(true);
    refreshPreview();
}

void SegmentBuilderScreen::addRule() {
    m_rules.append(SegmentRule::forField(SegmentField::leadScore));
    // Can rebuild at once, unlike the card handlers, because the signal comes from the Add button
    // and not from a card about to be deleted.
    rebuildRules();
    refreshPreview();
}

void SegmentBuilderScreen::refreshPreview() {
    // Numbers the request so that runPreview can recognise the newest. If requests 4 and 5 are
    // both out, the reply to 4 leaves the spinner running and the reply to 5 ends it, whichever
    // arrives first.
    const int sequence = ++m_previewSequence;
    m_previewing = true;
    renderCount();
    spawn(runPreview(sequence, m_list.listId, m_match, m_rules), kBuilderSource);
}

// Takes its arguments by value: the coroutine continues after refreshPreview has returned, and
// later edits to m_rules must not alter a request already begun.
QCoro::Task<void> SegmentBuilderScreen::runPreview(int sequence, qint64 listId, QString match,
                                                   QList<SegmentRule> rules) {
    QPointer<SegmentBuilderScreen> self(this);
    QPointer<ApiClient> api = m_api;
    std::optional<qint64> count;
    try {
        // Thrown inside the try, so a client that is gone ends like a failed request, with no
        // count.
        if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
        count = co_await SegmentsRepository(*api).preview(listId, match, rules);
    } catch (...) {
        count.reset();  // the card shows "—"; a count is a hint, not worth a message
    }
    if (!self) co_return;
    // Only the newest request speaks: an older reply arriving late would show an earlier rule set.
    if (sequence == m_previewSequence) {
        // A failure of the newest request also clears the previous count, since that one belonged
        // to other rules.
        m_count = count;
        m_previewing = false;
        renderCount();
    }
    emit previewReplied();
}

void SegmentBuilderScreen::renderCount() {
    m_countSpinner->setVisible(m_previewing);
    m_countLabel->setVisible(!m_previewing);
    // An empty optional gives the dash, while a count of zero is a real answer and is formatted as
    // a number.
    m_countLabel->setText(m_count ? formatCount(double(*m_count)) : u"—"_s);
}

void SegmentBuilderScreen::renderSaving() {
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? QString() : u"Save"_s);
    m_saveSpinner->setVisible(m_saving);
    if (m_saving) {
        // Centres the spinner by hand: in a button 72 wide, a spinner 18 wide starts at (72 - 18)
        // / 2 = 27. The width is read after the text was emptied.
        const QSize s = m_saveSpinner->sizeHint();
        m_saveSpinner->setGeometry((m_save->width() - s.width()) / 2, (m_save->height() - s.height()) / 2,
                                   s.width(), s.height());
    }
}

// The name is the one thing checked here, and a name of spaces counts as empty. m_saving is set
// before the coroutine starts, so a second call returns early even if it does not come through the
// disabled button.
void SegmentBuilderScreen::save() {
    if (m_saving) return;
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        velmora::showSnack(this, u"Give the segment a name."_s);
        return;
    }
    m_saving = true;
    renderSaving();
    spawn(runSave(name, m_match, m_rules), kBuilderSource);
}

QCoro::Task<void> SegmentBuilderScreen::runSave(QString name, QString match, QList<SegmentRule> rules) {
    QPointer<SegmentBuilderScreen> self(this);
    QPointer<ApiClient> api = m_api;
    const qint64 listId = m_list.listId;
    // Decides between update and create. It is read afresh for each save because
    // lookForUnansweredSave can fill m_segment, after which a builder opened for a new segment
    // updates it.
    const std::optional<qint64> segmentId =
        m_segment ? std::optional<qint64>(m_segment->segmentId) : std::nullopt;
    QStringList typed{name, match};
    for (const SegmentRule& r : rules) typed << QString::fromUtf8(r.toJsonText());
    const QString key = typedKey(typed);
    // A new segment whose save went unanswered is looked for on its list before it is sent again.
    const bool look = !segmentId && m_unanswered.wentOut(key);
    // Captures copies and a QPointer, not the page. Captures live in the lambda object and not in
    // the coroutine frame, so the std::function has to stay alive until its task has finished; the
    // same holds for write below.
    std::function<QCoro::Task<bool>()> find = [api, listId, name]() -> QCoro::Task<bool> {
        if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
        SegmentsRepository repo(*api);
        const QList<Segment> segments = co_await repo.forList(listId);
        // Compares the name alone, with case; lookForUnansweredSave is stricter and compares the
        // mode and rules too.
        co_return std::any_of(segments.cbegin(), segments.cend(), [&](const Segment& s) { return s.name == name; });
    };
    std::function<QCoro::Task<void>(WriteTicket)> write = [api, listId, segmentId, match, name,
                                                           rules](WriteTicket ticket) -> QCoro::Task<void> {
        if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
        SegmentsRepository repo(*api);
        if (segmentId)
            co_await repo.update(ticket, *segmentId, listId, match, name, rules);
        else
            (void)co_await repo.create(ticket, listId, match, name, rules);
    };
    // Shared between the send step and this coroutine, which reads it after the write to settle
    // the key.
    auto outcome = std::make_shared<CreateOutcome>(CreateOutcome::made);
    WriteSteps steps;
    // Remembered as sent until it is known to be done: leaving is not called discarding it, and
    // the next save of a new segment looks for it first.
    steps.show = [this, key] { (void)m_unanswered.settle(key, CreateOutcome::maybeSent); };
    // find and write are moved away here and must not be used afterwards. For an existing segment
    // look is false, as an update names its segment by id.
    steps.send = createThroughRunner(look, std::move(find), std::move(write), outcome);
    steps.takeBack = [this] { m_unanswered.forget(); };
    // Once the server answers: whether the save arrived.
    steps.reread = [this] { return lookForUnansweredSave(); };
    const WriteWords words{u"Couldn’t save"_s, u"the segment"_s, u"sent"_s, true, QString()};
    steps.words = words;
    const SayText say = sayOn(this);
    const WriteOutcome sent = co_await runWrite(this, say, std::move(steps));
    if (!self) co_return;
    // Cleared before the outcome is examined, so the button works again on every path that keeps
    // the builder open.
    m_saving = false;
    renderSaving();
    if (sent != WriteOutcome::done) {
        // The builder stays as filled in. Left unanswered, the page below reads its segments
        // again once the server answers.
        if (sent == WriteOutcome::unanswered)
            emit saveUnanswered(mayHaveBeenText(words.what, words.done, words.typedKept));
        // Sent for each outcome except done, so an unanswered save emits saveUnanswered first and
        // then this.
        emit saveFailed();
        co_return;
    }
    const QString said = m_unanswered.settle(key, *outcome);
    if (!said.isEmpty()) velmora::showSnack(this, said);
    emit saved();
    // The user may have left during the save, so the page is popped only if it is still the
    // current one.
    if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
}

// Runs as the reread step of runSave. A result of true means there is nothing more to look for,
// which includes having no key waiting; it does not mean that the save arrived.
QCoro::Task<bool> SegmentBuilderScreen::lookForUnansweredSave() {
    QPointer<SegmentBuilderScreen> self(this);
    // Kept to compare after the wait: if the waiting key has changed by then, the list just read
    // answers an older question and is ignored.
    const QString waiting = m_unanswered.waiting();
    if (waiting.isEmpty() || !m_api) co_return true;
    const QStringList sent = typedParts(waiting);
    const std::optional<qint64> segmentId =
        m_segment ? std::optional<qint64>(m_segment->segmentId) : std::nullopt;
    QList<Segment> segments;
    try {
        SegmentsRepository repo(*m_api);
        segments = co_await repo.forList(m_list.listId);
    } catch (...) {
        co_return false;
    }
    if (!self) co_return true;
    if (m_unanswered.waiting() != waiting || sent.size() < 2) co_return true;
    // The save arrived when the list holds the segment as it was sent; else it did not, and the
    // changes are unsaved as before.
    bool arrived = false;
    for (const Segment& segment : segments) {
        // An existing segment is found by id, since its name may be what was edited; a new one has
        // no id yet and is found by name.
        if (segmentId ? segment.segmentId != *segmentId : segment.name != sent.at(0)) continue;
        QStringList held{segment.name, segment.matchMode};
        for (const SegmentRule& r : segment.rules) held << QString::fromUtf8(r.toJsonText());
        // Being found is not enough: a segment with the sent name but another match mode or
        // different rules gives another key, and the search goes on.
        if (typedKey(held) != waiting) continue;
        m_unanswered.forget();
        // From here on the builder edits the stored segment, so the next save updates it and does
        // not create a second one. The opened values move along with it, while the fields are left
        // alone, so anything typed since the save still counts as unsaved.
        m_segment = segment;
        m_openedName = segment.name;
        m_openedMatch = segment.matchMode;
        m_openedRules = segment.rules;
        velmora::showSnack(this, u"The server has your changes to the segment: they were saved."_s);
        arrived = true;
        break;
    }
    if (!arrived) m_unanswered.forget();
    co_return true;
}

}  // namespace kelvanto

#include "moc_segment_builder_screen.cpp"

/*
 * Shows the deal workflow rules as a list of tiles and carries out what the user does with them:
 * create, edit, switch on or off, and delete. The members hold the state (rules, stages, loading
 * flag, error), and render() redraws the whole view from them, so a change is made in the members
 * first and then drawn. Reads run in load() or rereadWhenBack(); both raise m_generation, and a
 * read that finds a newer number drops its result. Switching and deleting hand runWrite() a set of
 * steps to show, send, take back and reread the change, and a write that is done ends with a fresh
 * load().
 */
#include "features/admin/workflows/workflows_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/admin/admin_services.h"
#include "features/admin/widgets/admin_page.h"
#include "features/admin/widgets/tool_parts.h"
#include "features/admin/workflows/workflow_builder_screen.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/toggle_switch.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace kelvanto {

namespace {

// A rule's conditions in words for its tile: "Only if Value > 5000 and Org type is charity".
QString conditionsInWords(const std::optional<WorkflowConditions>& conditions,
                          const std::function<QString(qint64)>& stageNameOf) {
    // Without conditions the text is empty, and makeTile() then adds no line for it.
    if (!conditions || conditions->rules.isEmpty()) return {};
    // Both tables are read with the key itself as the fallback, so a field or operator not listed
    // here still shows, under its raw key.
    static const QHash<QString, QString> fieldWords{
        {QStringLiteral("value"), QStringLiteral("Value")},
        {QStringLiteral("stageId"), QStringLiteral("Stage")},
        {QStringLiteral("orgType"), QStringLiteral("Org type")},
        {QStringLiteral("companyStatus"), QStringLiteral("Company status")},
        {QStringLiteral("ownerUid"), QStringLiteral("Owner")}};
    static const QHash<QString, QString> opWords{{QStringLiteral("is"), QStringLiteral("is")},
                                                 {QStringLiteral("isNot"), QStringLiteral("is not")},
                                                 {QStringLiteral("gt"), QStringLiteral(">")},
                                                 {QStringLiteral("lt"), QStringLiteral("<")},
                                                 {QStringLiteral("contains"), QStringLiteral("has")}};
    QStringList parts;
    for (const WorkflowCondition& c : conditions->rules) {
        // Fifteen significant digits keep large amounts readable: 1234567 stays "1234567", where
        // Qt's default of six would give "1.23457e+06". Anything that is not a number goes through
        // QVariant, so text is shown as it stands.
        QString value = c.value.isDouble() ? QString::number(c.value.toDouble(), 'g', 15)
                                           : c.value.toVariant().toString();
        // A numeric stage id means nothing to the reader, so the stage's name replaces it. A stage
        // value stored as text is left as it is.
        if (c.field == QLatin1String("stageId") && c.value.isDouble())
            value = stageNameOf(c.value.toInteger());
        // Field "value", operator "gt" and the number 5000 become "Value > 5000".
        parts.append(fieldWords.value(c.field, c.field) + QLatin1Char(' ') + opWords.value(c.op, c.op) +
                     QLatin1Char(' ') + value);
    }
    // Any match other than "any", "all" included, joins the parts with "and".
    const QString joint =
        conditions->match == QLatin1String("any") ? QStringLiteral(" or ") : QStringLiteral(" and ");
    return QStringLiteral("Only if ") + parts.join(joint);
}
const QString kWorkflowsScreenSource = QStringLiteral("Workflow automation");

// A fresh client of the deal endpoints for one call.
std::optional<PipelineRepository> pipeline() {
    // The pointer turns null once the client is destroyed, so it is looked up again for each call.
    // Status 0 keeps errorMessage() from taking this failure for missing admin rights.
    const QPointer<ApiClient> api = AdminServices::installed().api;
    if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
    return PipelineRepository(*api);
}

// The arguments are taken by value and the repository is a local, so all of them live in the
// coroutine's frame until the request has finished. A throw from pipeline() reaches whoever awaits
// the task.
QCoro::Task<void> sendSwitch(WriteTicket ticket, qint64 ruleId, bool active) {
    std::optional<PipelineRepository> repo = pipeline();
    co_await repo->toggleWorkflow(ticket, ruleId, active);
}

QCoro::Task<void> sendDelete(WriteTicket ticket, qint64 ruleId) {
    std::optional<PipelineRepository> repo = pipeline();
    co_await repo->deleteWorkflow(ticket, ruleId);
}
}  // namespace

// Rethrows the stored exception only to learn its type. Statuses 401 and 403 get the admin
// wording; every other failure, another ApiException status included, falls through to the general
// text, as does a null error, which throws nothing.
QString WorkflowsScreen::errorMessage(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        if (e.statusCode() == 401 || e.statusCode() == 403)
            return QStringLiteral("Admin access is required.");
    } catch (...) {
    }
    return failureDetailWithoutExceptionWord(error);
}

// The new-rule button is a plain child outside the layout, so it floats over the list and
// placeNewButton() has to position it. render() comes last because it uses both m_view and m_new;
// at that point m_loading is still true from its initialiser.
WorkflowsScreen::WorkflowsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WorkflowsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeAdminTopBar(this, QStringLiteral("Workflow automation"), helpContent()));
    m_view = new StateView(this);
    col->addWidget(m_view, 1);
    m_new = velmora::makeButton(QStringLiteral("New rule"), velmora::ButtonKind::filled,
                                QStringLiteral("add"), this);
    m_new->setObjectName(QStringLiteral("newRuleButton"));
    connect(m_new, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    render();
}

// The first show starts the first read; m_started keeps later shows, such as coming back from the
// editor, from reading again. The zero timer lets the show event finish first, and having this
// screen as its context drops the call if the screen is destroyed before then.
void WorkflowsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeNewButton();
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &WorkflowsScreen::reload);
}

void WorkflowsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNewButton();
}

// Opens the editor for a tap on a tile. Qt passes a mouse release on to the parent only when the
// child ignores it, so taps on the labels arrive here while those the switch or the menu button
// handle do not. An id no longer in m_rules falls through to the default handling.
bool WorkflowsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("openOnTap").toBool()) {
        const qint64 id = watched->property("ruleId").toLongLong();
        for (const WorkflowRule& r : m_rules)
            if (r.ruleId == id) {
                // The copy is needed because the editor opens from the event loop, after this
                // handler has returned, and m_rules may have been replaced by then.
                const WorkflowRule rule = r;
                QTimer::singleShot(0, this, [this, rule] { openEditor(rule); });
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

// Keeps the button 24 pixels from the right and bottom edges: on an 800 by 600 screen a button of
// 120 by 40 goes to (656, 536). It must run after every resize, as no layout does this.
void WorkflowsScreen::placeNewButton() {
    m_new->adjustSize();
    m_new->move(width() - m_new->width() - 24, height() - m_new->height() - 24);
    m_new->raise();
}

void WorkflowsScreen::reload() {
    spawn(load(), kWorkflowsScreenSource);
}

void WorkflowsScreen::toggle(const WorkflowRule& rule, bool active) {
    spawn(switchRule(rule, active), kWorkflowsScreenSource);
}

void WorkflowsScreen::remove(const WorkflowRule& rule) {
    spawn(deleteRule(rule), kWorkflowsScreenSource);
}

// Does nothing when no navigator is found for this screen. The editor receives the stages as they
// are now, which is why render() keeps the new-rule button disabled until some are loaded.
void WorkflowsScreen::openEditor(const std::optional<WorkflowRule>& rule) {
    Navigator* nav = Navigator::of(this);
    if (!nav) return;
    auto* editor = new WorkflowBuilderScreen(m_stages, rule);
    // Only a saved rule reloads the list; leaving by the back arrow changes nothing.
    connect(editor, &WorkflowBuilderScreen::saved, this, &WorkflowsScreen::reload);
    nav->push(editor);
}

// An id that is not among the loaded stages gives "a stage", so summaries always have something to
// show.
QString WorkflowsScreen::stageName(qint64 stageId) const {
    for (const PipelineStage& s : m_stages)
        if (s.stageId == stageId) return s.name;
    return QStringLiteral("a stage");
}

// Searches only the list built by the latest render(), and returns null while there is none. Each
// render() builds new tiles, so look the tile up again instead of keeping the pointer.
QWidget* WorkflowsScreen::tile(qint64 ruleId) const {
    if (!m_list) return nullptr;
    for (QWidget* w : m_list->findChildren<QWidget*>(QStringLiteral("ruleTile")))
        if (w->property("ruleId").toLongLong() == ruleId) return w;
    return nullptr;
}

// An elided label may show a shortened text, so its full text is taken. The rule's name is not
// among the lines, because its label has a different object name.
QStringList WorkflowsScreen::tileLines(qint64 ruleId) const {
    QStringList out;
    if (QWidget* t = tile(ruleId))
        for (QLabel* l : t->findChildren<QLabel*>(QStringLiteral("tileLine")))
            out.append(qobject_cast<velmora::ElidedLabel*>(l)
                           ? static_cast<velmora::ElidedLabel*>(l)->fullText()
                           : l->text());
    return out;
}

velmora::ToggleSwitch* WorkflowsScreen::tileSwitch(qint64 ruleId) const {
    QWidget* t = tile(ruleId);
    return t ? t->findChild<velmora::ToggleSwitch*>(QStringLiteral("ruleSwitch")) : nullptr;
}

// Reads the rules and then the stages, and puts both in place only when both have arrived, so
// rules are not shown with stages from a failed read.
QCoro::Task<void> WorkflowsScreen::load() {
    QPointer<WorkflowsScreen> self(this);
    // Marks this read as the newest. If read 1 is still waiting when read 2 starts, m_generation
    // is 2, and read 1 later sees 1 != 2 and leaves without changing anything or emitting
    // loadFinished().
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    std::exception_ptr error;
    QList<WorkflowRule> rules;
    QList<PipelineStage> stages;
    try {
        std::optional<PipelineRepository> repo = pipeline();
        rules = co_await repo->workflows();
        // The client may have gone away during the first request, so it is fetched and checked
        // again instead of reusing the earlier repository.
        std::optional<PipelineRepository> again = pipeline();
        stages = co_await again->stages(true);
    } catch (...) {
        error = std::current_exception();
    }
    // The order matters: m_generation may be read only once the screen is known to be still there.
    if (!self || generation != m_generation) co_return;
    // After a failure the rules and stages of the last good read stay in the members, next to the
    // new error.
    if (!error) {
        m_rules = rules;
        m_stages = stages;
        m_loaded = true;
    }
    m_error = error;
    m_loading = false;
    render();
    emit loadFinished();
}

// Takes the rule by value because the coroutine outlives the call, and the caller's reference may
// belong to a tile that a redraw replaces.
QCoro::Task<void> WorkflowsScreen::switchRule(WorkflowRule rule, bool active) {
    QPointer<WorkflowsScreen> self(this);
    WriteSteps steps;
    // The switch shows as set at once; refused, it goes back.
    const auto set = [this, id = rule.ruleId](bool on) {
        // Finds the rule by id each time, since a read may have replaced m_rules in between; a
        // rule that is gone is simply not changed.
        for (WorkflowRule& r : m_rules)
            if (r.ruleId == id) r.active = on;
        render();
    };
    steps.show = [set, active] { set(active); };
    // Captures just the id and the wanted state, so sending does not touch the screen.
    steps.send = [id = rule.ruleId, active](WriteTicket ticket) { return sendSwitch(ticket, id, active); };
    // Goes back to the opposite of the requested state. That equals the old state only if the
    // caller asked for a real change, as the tile's switch does.
    steps.takeBack = [set, active] { set(!active); };
    steps.reread = [self]() -> QCoro::Task<bool> {
        // Still has to return a task when the screen is gone, so a small coroutine answers false.
        // It captures nothing, because a lambda's captures would die with the temporary while the
        // coroutine could still need them.
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadWhenBack();
    };
    steps.words.couldnt = active ? QStringLiteral("Couldn’t switch “") + rule.name + QStringLiteral("” on")
                                 : QStringLiteral("Couldn’t switch “") + rule.name + QStringLiteral("” off");
    steps.words.what = QStringLiteral("the change");
    steps.words.done = QStringLiteral("saved");
    SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    // Only a completed write reads the list again here; actionFinished() follows whatever the
    // outcome, provided the screen still exists.
    if (outcome == WriteOutcome::done) {
        co_await load();
        if (!self) co_return;
    }
    emit actionFinished();
}

QCoro::Task<void> WorkflowsScreen::deleteRule(WorkflowRule rule) {
    QPointer<WorkflowsScreen> self(this);
    velmora::ConfirmRequest ask(QStringLiteral("Delete rule?"),
                                QStringLiteral("“") + rule.name +
                                    QStringLiteral("” will be removed. Its past run "
                                                   "history goes too."));
    ask.confirmLabel = QStringLiteral("Delete");
    const bool yes = co_await velmora::confirm(this, ask);
    // Cancelling ends here, with nothing sent and no actionFinished().
    if (!self || !yes) co_return;
    // Shared between the show and take-back steps: the first fills it, the second reads it, and it
    // must outlive both lambdas' copies.
    auto before = std::make_shared<QList<WorkflowRule>>();
    WriteSteps steps;
    // The tile goes at once; refused, it comes back.
    steps.show = [this, before, id = rule.ruleId] {
        *before = m_rules;
        // The whole list was saved just before this, so taking back restores the rule at its old
        // position.
        m_rules.removeIf([id](const WorkflowRule& r) { return r.ruleId == id; });
        render();
    };
    steps.send = [id = rule.ruleId](WriteTicket ticket) { return sendDelete(ticket, id); };
    steps.takeBack = [this, before] {
        m_rules = *before;
        render();
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadWhenBack();
    };
    steps.words.couldnt = QStringLiteral("Couldn’t delete “") + rule.name + QStringLiteral("”");
    steps.words.what = QStringLiteral("the rule");
    steps.words.done = QStringLiteral("deleted");
    SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        co_await load();
        if (!self) co_return;
    }
    emit actionFinished();
}

// Returns true when the server answered and false when the read failed or the screen is gone.
// Unlike load() it shows no loading state, so the present tiles stay while it waits.
QCoro::Task<bool> WorkflowsScreen::rereadWhenBack() {
    // Quiet: a read that fails leaves the tiles as they are.
    QPointer<WorkflowsScreen> self(this);
    const int generation = ++m_generation;
    QList<WorkflowRule> rules;
    QList<PipelineStage> stages;
    try {
        std::optional<PipelineRepository> repo = pipeline();
        rules = co_await repo->workflows();
        std::optional<PipelineRepository> again = pipeline();
        stages = co_await again->stages(true);
    } catch (...) {
        co_return false;
    }
    if (!self) co_return false;
    // A newer read has started, so these lists are dropped in its favour; the server did answer,
    // hence true.
    if (generation != m_generation) co_return true;
    m_rules = rules;
    m_stages = stages;
    m_loaded = true;
    m_error = nullptr;
    // Raising m_generation made any load() still waiting give up without clearing its loading
    // flag, so it is cleared here, along with the old error.
    m_loading = false;
    render();
    emit loadFinished();
    co_return true;
}

void WorkflowsScreen::render() {
    m_new->setEnabled(!m_stages.isEmpty());
    // The old pointer belongs to the previous list; only the list builder below sets it again, so
    // it stays null when no list is built.
    m_list = nullptr;
    const std::optional<QList<WorkflowRule>> shown =
        m_loaded ? std::optional<QList<WorkflowRule>>(m_rules)
                 : std::optional<QList<WorkflowRule>>(QList<WorkflowRule>());
    m_view->setState<QList<WorkflowRule>>(
        m_loading, m_error, shown, m_rules.isEmpty(),
        [this](const QList<WorkflowRule>& rules) -> QWidget* {
            QVBoxLayout* col = nullptr;
            QScrollArea* scroll = makeScrollColumn(&col, 0);
            m_list = scroll->widget();
            // The large bottom margin lets the last tile scroll clear of the floating new-rule
            // button.
            col->setContentsMargins(0, 4, 0, 96);
            for (qsizetype i = 0; i < rules.size(); ++i) {
                // Dividers go between tiles only: three rules get two.
                if (i > 0) col->addWidget(velmora::makeDivider(m_list));
                col->addWidget(makeTile(rules[i], m_list));
            }
            col->addStretch(1);
            return scroll;
        },
        [] {
            auto* empty = new QWidget;
            auto* col = new QVBoxLayout(empty);
            col->addStretch(1);
            col->addWidget(
                new velmora::IconLabel(QStringLiteral("bolt"), 56, velmora::ColorRole::outline, empty), 0,
                Qt::AlignHCenter);
            QLabel* title = velmora::makeLabel(QStringLiteral("No automation rules yet."),
                                               velmora::TextStyle::titleMedium, nullptr, empty);
            title->setObjectName(QStringLiteral("emptyTitle"));
            col->addWidget(title, 0, Qt::AlignHCenter);
            col->addWidget(
                velmora::makeLabel(
                    QStringLiteral("Create a rule to auto-schedule tasks, log notes or flag deals."),
                    velmora::TextStyle::bodySmall, "onSurfaceVariant", empty),
                0, Qt::AlignHCenter);
            col->addStretch(2);
            return empty;
        },
        [this] { reload(); });
    // Fresh view content could cover the floating button, so it is brought to the front again.
    m_new->raise();
}

// Builds one tile with its lines in the order trigger, conditions, actions, run count. The ruleId
// property set here is what tile() and eventFilter() use to find the rule again, and the object
// names serve the lookups above.
QWidget* WorkflowsScreen::makeTile(const WorkflowRule& rule, QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("ruleTile"));
    tile->setProperty("ruleId", rule.ruleId);
    tile->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(14);
    row->addWidget(
        new velmora::IconLabel(QStringLiteral("bolt"), 24,
                               rule.active ? velmora::ColorRole::primary : velmora::ColorRole::outline, tile),
        0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new velmora::ElidedLabel(rule.name, tile);
    name->setObjectName(QStringLiteral("tileName"));
    QFont f = name->font();
    f.setStrikeOut(!rule.active);
    f.setWeight(QFont::DemiBold);
    name->setFont(f);
    if (!rule.active) name->setProperty("velmoraTone", QStringLiteral("onSurfaceVariant"));
    texts->addWidget(name);
    const auto line = [tile, texts](const QString& text, bool small) {
        auto* l = new velmora::ElidedLabel(text, tile);
        l->setObjectName(QStringLiteral("tileLine"));
        if (small) {
            l->setProperty("velmoraTone", QStringLiteral("onSurfaceVariant"));
            l->setFont(velmora::scaledFont(l->font(), 0.9));
        }
        texts->addWidget(l);
    };
    line(rule.triggerSummary([this](qint64 id) { return stageName(id); }), false);
    if (const QString only = conditionsInWords(rule.conditions, [this](qint64 id) { return stageName(id); });
        !only.isEmpty())
        line(only, true);
    QStringList summaries;
    for (const WorkflowAction& a : rule.actions) summaries.append(a.summary());
    line(summaries.join(QStringLiteral(" · ")), true);
    // A rule that never ran gets no line; three runs read "Fired 3×".
    if (rule.runCount > 0)
        line(QStringLiteral("Fired ") + QString::number(rule.runCount) + QStringLiteral("×"), true);
    row->addLayout(texts, 1);
    auto* box = new velmora::ToggleSwitch(tile);
    box->setObjectName(QStringLiteral("ruleSwitch"));
    box->setAccessibleName(rule.name);
    box->setChecked(rule.active);
    // Qt has already flipped the box when clicked arrives: for a rule that is off, checked is
    // true, the box goes back to false and toggle() receives true. Calling setChecked() does not
    // emit clicked, so putting it back causes no second round.
    connect(box, &QAbstractButton::clicked, this, [this, rule, box](bool checked) {
        // The switch shows the new value only once the reload has it.
        box->setChecked(!checked);
        toggle(rule, checked);
    });
    row->addWidget(box);
    auto* more = velmora::makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More"), 22, tile);
    more->setObjectName(QStringLiteral("ruleMenu"));
    // The menu is a child of its button and goes when the tile goes. Each entry holds its own copy
    // of the rule, so replacing m_rules does not affect it.
    auto* menu = new QMenu(more);
    menu->addAction(QStringLiteral("Edit"), this, [this, rule] { openEditor(rule); })
        ->setObjectName(QStringLiteral("edit"));
    menu->addAction(QStringLiteral("Delete"), this, [this, rule] { remove(rule); })
        ->setObjectName(QStringLiteral("delete"));
    more->setMenu(menu);
    more->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(more);
    // A tap anywhere else on the tile opens the editor.
    tile->installEventFilter(this);
    tile->setProperty("openOnTap", true);
    return tile;
}

}  // namespace kelvanto

#include "moc_workflows_screen.cpp"

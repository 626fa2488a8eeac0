/*
 * Lists the pipeline stages as draggable rows with a menu each, and sends every edit to the
 * backend through PipelineRepository. load() reads the stages into m_stages and render() turns
 * them into rows. Renaming, hiding, deleting, reordering and won/lost changes go through
 * changeStages(), which shows the new list first and can put the old one back; add() instead waits
 * for the server and then loads. m_generation links these paths: a read whose number is out of
 * date by the time it answers is dropped. Work runs in coroutines that may outlive the widget, so
 * each checks a QPointer after waiting before it touches members.
 */
#include "features/pipeline/board/stage_admin_screen.h"

#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/stage_order_list.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kelvanto {

using namespace velmora;

namespace {
const QString kStageAdminScreenSource = QStringLiteral("Pipeline stages");
constexpr int kStageIdRole = StageOrderList::kStageIdRole;

// Adds the stage and moves it up among the open ones: the backend puts a new stage last, after the
// won, lost and hidden stages, where a person adding a step of the sales process never means it.
QCoro::Task<void> createStageAmongOpen(WriteTicket ticket, QPointer<ApiClient> api, QString name,
                                       QList<PipelineStage> stages) {
    if (!api) throw std::runtime_error("No connection to the server");
    PipelineRepository repo(*api);
    const qint64 newId = co_await repo.createStage(ticket, name);
    // Needs the id the server just gave, so the order can only be sent after the create. An empty
    // order means last place is already right, which saves the second request.
    const QList<qint64> order = stageOrderWithNew(stages, newId);
    if (!order.isEmpty()) co_await repo.reorderStages(ticket, order);
}

// The stages with `stage` changed by `change`.
QList<PipelineStage> withStage(QList<PipelineStage> stages, qint64 stageId,
                               const std::function<void(PipelineStage&)>& change) {
    // The list came in by value, so the caller's m_stages stays as it was and can still serve as
    // the state to go back to. An unknown id changes nothing.
    for (PipelineStage& s : stages)
        if (s.stageId == stageId) change(s);
    return stages;
}

QLabel* badge(const QString& text, ColorRole role, QWidget* parent) {
    QLabel* l = makeLabel(text, TextStyle::labelSmall, nullptr, parent);
    l->setObjectName(QStringLiteral("badge") + text);
    const QColor c = VelmoraThemes::color(role);
    // One role colour serves twice: full strength for the text and 15% opacity for the background
    // behind it.
    l->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 5px; padding: 1px 6px; }")
            .arg(cssColor(c), cssColor(c, 0.15)));
    return l;
}
}  // namespace

HelpContent StageAdminScreen::helpContent() {
    return HelpContent{
        QStringLiteral("Pipeline stages"),
        {{QStringLiteral("What this is"),
          QStringLiteral(
              "The columns your deals move through on the pipeline board. Stages are fully configurable "
              "— this is where you set them up.")},
         {QStringLiteral("Managing stages"),
          QStringLiteral(
              "Add a new stage, rename one, or drag to reorder — the order here is the order on the "
              "board. Mark a stage as Won or Lost so deals reaching it count as closed.")},
         {QStringLiteral("Hiding vs deleting"),
          QStringLiteral(
              "Hide soft-deletes a stage: it disappears from the board but its deals and history are "
              "kept, and it can be brought back. A stage can only be deleted outright when it holds no "
              "deals, so nothing is lost.")}}};
}

StageAdminScreen::StageAdminScreen(QPointer<ApiClient> api, QWidget* parent)
    : QWidget(parent), m_api(std::move(api)) {
    setObjectName(QStringLiteral("stageAdminScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new TopBar(QStringLiteral("Pipeline stages"), this);
    QToolButton* back = makeBackButton(this);
    bar->setLeading(back);
    m_add = makeIconButton(QStringLiteral("add"), QStringLiteral("Add stage"), 22, bar);
    m_add->setObjectName(QStringLiteral("addStageButton"));
    connect(m_add, &QToolButton::clicked, this, &StageAdminScreen::addStage);
    bar->addAction(m_add);
    QToolButton* help = makeIconButton(QStringLiteral("help_outline"), QStringLiteral("Help"), 22, bar);
    connect(help, &QToolButton::clicked, this, [this] { showHelpSheet(this, helpContent()); });
    bar->addAction(help);
    col->addWidget(bar);
    m_view = new StateView(this);
    col->addWidget(m_view, 1);
    m_list = new StageOrderList(this);
    m_list->setRowMargins(QMargins(8, 8, 8, 24));
    StateView::keepAlive(m_list);
    // The list reports the ids in their new order after a drag; reorder() rebuilds the stages from
    // them and saves the order.
    connect(m_list, &StageOrderList::reordered, this,
            [this](const QList<qint64>& order) { spawn(reorder(order), kStageAdminScreenSource); });
    render();
}

void StageAdminScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; only the first one starts a load.
    if (m_started) return;
    m_started = true;
    // Waits until control is back in the event loop, so the load starts after the show event is
    // done. With this as context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, &StageAdminScreen::reload);
}

QWidget* StageAdminScreen::cardFor(qint64 stageId) const {
    // Cards of an earlier fill linger until deleted later: look only at the items on show.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(kStageIdRole).toLongLong() == stageId)
            return m_list->itemWidget(m_list->item(i));
    return nullptr;
}

// Null when the stage has no row on show. The menu belongs to its row and goes with it at the next
// fill, so the pointer must not be kept.
QMenu* StageAdminScreen::menuFor(qint64 stageId) const {
    QWidget* card = cardFor(stageId);
    if (!card) return nullptr;
    auto* b = card->findChild<QToolButton*>(QStringLiteral("stageMenu"));
    return b ? b->menu() : nullptr;
}

void StageAdminScreen::reload() {
    spawn(load(), kStageAdminScreenSource);
}
void StageAdminScreen::addStage() {
    spawn(add(), kStageAdminScreenSource);
}
void StageAdminScreen::renameStage(const PipelineStage& s) {
    spawn(rename(s), kStageAdminScreenSource);
}
void StageAdminScreen::deleteStage(const PipelineStage& s) {
    spawn(remove(s), kStageAdminScreenSource);
}

// Flips the flag held by the stage passed in and acts without asking, as the same menu can undo
// it. The name goes out as nullopt because only the active flag is to change.
void StageAdminScreen::toggleActive(const PipelineStage& s) {
    const StageWrite write = [id = s.stageId, active = !s.active](PipelineRepository& repo,
                                                                  WriteTicket ticket) {
        return repo.updateStage(ticket, id, std::nullopt, active);
    };
    const bool active = !s.active;
    const QList<PipelineStage> shown =
        withStage(m_stages, s.stageId, [active](PipelineStage& stage) { stage.active = active; });
    const WriteWords words{QStringLiteral("Couldn’t update the stage"), QStringLiteral("the stage"),
                           active ? QStringLiteral("shown again") : QStringLiteral("hidden")};
    spawn(changeStages(shown, write, words), kStageAdminScreenSource);
}

void StageAdminScreen::toggleWon(const PipelineStage& s) {
    spawn(setOutcome(s, true), kStageAdminScreenSource);
}

void StageAdminScreen::toggleLost(const PipelineStage& s) {
    spawn(setOutcome(s, false), kStageAdminScreenSource);
}

QCoro::Task<void> StageAdminScreen::load() {
    QPointer<StageAdminScreen> self(this);
    // Taking a new number makes every earlier read stale: if load 4 is still waiting when load 5
    // starts, the answer to 4 no longer matches and is dropped.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    try {
        // Thrown inside the try, so a missing client shows up as a failed reload with a retry,
        // just like a failed request.
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        QList<PipelineStage> stages = co_await repo.stages(true);
        if (!self) co_return;
        if (generation == m_generation) {
            m_stages = stages;
            m_loading = false;
            render();
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        // A stale failure is dropped like a stale answer, so it cannot cover the result of a newer
        // load.
        if (generation == m_generation) {
            m_error = failure;
            m_loading = false;
            render();
        }
    }
    // Also sent when the answer was stale or the read failed: it says that this load has ended,
    // not that the list changed.
    emit loadFinished();
}

// The new stage goes right behind the last open one, wherever closed or hidden stages stand in
// between. For A, B, Won, Lost with A and B open, at is 2 and the order is A, B, new, Won, Lost.
QList<qint64> stageOrderWithNew(const QList<PipelineStage>& stages, qint64 newId) {
    const auto open = [](const PipelineStage& s) { return s.active && !s.isWon && !s.isLost; };
    // Stays 0 when no stage is open, which puts the new one in front of all closed and hidden
    // stages.
    qsizetype at = 0;
    for (qsizetype i = 0; i < stages.size(); ++i)
        if (open(stages[i])) at = i + 1;
    // The last stage is open, or there are none: the end, where the backend puts a new stage, is
    // already the right place.
    if (at == stages.size()) return {};
    QList<qint64> order;
    for (const PipelineStage& s : stages) order << s.stageId;
    order.insert(at, newId);
    return order;
}

QCoro::Task<void> StageAdminScreen::add() {
    QPointer<StageAdminScreen> self(this);
    // A name whose create went unanswered is offered again; sent again, it is looked for first.
    const QString start = m_unanswered.waiting();
    const std::optional<QString> name = co_await askStageName(this, QStringLiteral("New stage"), start);
    if (!self) co_return;
    // Cancelling and a blank name end the same way, with nothing sent. actionFinished still goes
    // out, so whoever waits for the action is not left hanging.
    if (!name || name->trimmed().isEmpty()) {
        emit actionFinished();
        co_return;
    }
    const QString trimmed = name->trimmed();
    QPointer<ApiClient> api = m_api;
    // Asks the server whether a stage with exactly this name exists, which is how an earlier
    // create without an answer is recognised. It captures copies and not this, so it does not
    // depend on the screen.
    std::function<QCoro::Task<bool>()> find = [api, trimmed]() -> QCoro::Task<bool> {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        const QList<PipelineStage> stages = co_await repo.stages(true);
        co_return std::any_of(stages.cbegin(), stages.cend(),
                              [&](const PipelineStage& s) { return s.name == trimmed; });
    };
    // A copy of the stages as they are now; the place of the new one is worked out from it when
    // the write is sent.
    const QList<PipelineStage> stages = m_stages;
    std::function<QCoro::Task<void>(WriteTicket)> write = [api, trimmed, stages](WriteTicket ticket) {
        return createStageAmongOpen(ticket, api, trimmed, stages);
    };
    const bool look = m_unanswered.wentOut(trimmed);
    // Shared because the send step fills it in while runWrite() is running and add() reads it
    // afterwards. It stays empty if no outcome was recorded.
    auto outcome = std::make_shared<std::optional<CreateOutcome>>();
    WriteSteps steps;
    // No show or takeBack step is set: the new stage has no id until the server assigns one, so
    // the row appears only with the next read.
    steps.send = [look, find, write, outcome](WriteTicket ticket) {
        return sendCreate(ticket, look, find, write, outcome);
    };
    // Left unanswered it may be there: the list is read again once the server answers.
    steps.reread = [this] { return rereadQuietly(); };
    // The name is offered again for the next add, which looks for it first.
    steps.words = WriteWords{QStringLiteral("Couldn’t add the stage"), QStringLiteral("the stage"),
                             QStringLiteral("sent"), true};
    const SayText sayHere = sayOn(this);
    const WriteOutcome result = co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    // The outer test asks whether an outcome was recorded at all, and the second star reads it.
    // Without one, the remembered name is forgotten and the next add starts with an empty field.
    if (*outcome)
        (void)m_unanswered.settle(trimmed, **outcome);
    else
        m_unanswered.forget();
    if (result == WriteOutcome::done) {
        co_await load();
        if (!self) co_return;
        // The stage was already there from an earlier attempt, so the user is told why this add
        // did not make a second one.
        if (*outcome == CreateOutcome::arrivedEarlier)
            showSnack(this, arrivedText(QStringLiteral("the stage")));
    }
    emit actionFinished();
}

// The stage comes by value: the coroutine keeps its own copy while the dialog is open, even if the
// list is refilled and the menu it came from is gone.
QCoro::Task<void> StageAdminScreen::rename(PipelineStage stage) {
    QPointer<StageAdminScreen> self(this);
    const std::optional<QString> name =
        co_await askStageName(this, QStringLiteral("Rename stage"), stage.name);
    if (!self) co_return;
    // An unchanged name is treated like a cancel, which saves a pointless write. The comparison
    // uses the trimmed text, so added spaces at the ends do not count as a change.
    if (!name || name->trimmed().isEmpty() || name->trimmed() == stage.name) {
        emit actionFinished();
        co_return;
    }
    const QString trimmed = name->trimmed();
    const StageWrite write = [id = stage.stageId, trimmed](PipelineRepository& repo, WriteTicket ticket) {
        return repo.updateStage(ticket, id, trimmed);
    };
    const QList<PipelineStage> shown =
        withStage(m_stages, stage.stageId, [trimmed](PipelineStage& s) { s.name = trimmed; });
    const WriteWords words{QStringLiteral("Couldn’t rename the stage"), QStringLiteral("the stage"),
                           QStringLiteral("renamed")};
    co_await changeStages(shown, write, words);
}

QCoro::Task<void> StageAdminScreen::remove(PipelineStage stage) {
    QPointer<StageAdminScreen> self(this);
    ConfirmRequest request(
        QStringLiteral("Delete stage?"),
        QStringLiteral("Delete “") + stage.name +
            QStringLiteral("”? This only works if it has no deals — otherwise move its deals first, "
                           "or hide it instead."));
    request.confirmLabel = QStringLiteral("Delete");
    const bool yes = co_await confirm(this, request);
    if (!self) co_return;
    if (!yes) {
        emit actionFinished();
        co_return;
    }
    const StageWrite write = [id = stage.stageId](PipelineRepository& repo, WriteTicket ticket) {
        return repo.deleteStage(ticket, id);
    };
    // The row disappears as soon as the user confirms. If the write is taken back, changeStages()
    // restores the list it saved, with the stage in its old place.
    QList<PipelineStage> shown = m_stages;
    shown.removeIf([id = stage.stageId](const PipelineStage& s) { return s.stageId == id; });
    // A stage that still holds deals is refused: the backend's own reason follows the words.
    const WriteWords words{QStringLiteral("Couldn’t delete the stage"), QStringLiteral("the stage"),
                           QStringLiteral("deleted")};
    co_await changeStages(shown, write, words);
}

QCoro::Task<void> StageAdminScreen::setOutcome(PipelineStage stage, bool won) {
    QPointer<StageAdminScreen> self(this);
    // One slip in the menu would close every deal in the stage: ask first.
    const bool turnOn = won ? !stage.isWon : !stage.isLost;
    const QString outcome = won ? QStringLiteral("won") : QStringLiteral("lost");
    ConfirmRequest request(turnOn ? QStringLiteral("Make “") + stage.name + QStringLiteral("” the ") +
                                        outcome + QStringLiteral(" stage?")
                                  : QStringLiteral("Stop “") + stage.name + QStringLiteral("” being a ") +
                                        outcome + QStringLiteral(" stage?"),
                           turnOn ? QStringLiteral("Deals in this stage will count as ") + outcome +
                                        QStringLiteral(" and closed.")
                                  : QStringLiteral("Deals in this stage will count as open again."));
    request.confirmLabel = turnOn ? QStringLiteral("Make it ") + outcome : QStringLiteral("Make it open");
    const bool yes = co_await confirm(this, request);
    if (!self) co_return;
    if (!yes) {
        render();  // the menu's tick went with the click: put it back
        emit actionFinished();
        co_return;
    }
    // Only the flag in question gets a value: won is the fifth argument of updateStage() and lost
    // the sixth, and the ones passed as nullopt are not part of the change.
    const StageWrite write = [id = stage.stageId, won, turnOn](PipelineRepository& repo, WriteTicket ticket) {
        return won ? repo.updateStage(ticket, id, std::nullopt, std::nullopt, turnOn)
                   : repo.updateStage(ticket, id, std::nullopt, std::nullopt, std::nullopt, turnOn);
    };
    const QList<PipelineStage> shown = withStage(m_stages, stage.stageId, [won, turnOn](PipelineStage& s) {
        if (won)
            s.isWon = turnOn;
        else
            s.isLost = turnOn;
    });
    const WriteWords words{QStringLiteral("Couldn’t update the stage"), QStringLiteral("the stage"),
                           QStringLiteral("changed")};
    co_await changeStages(shown, write, words);
}

QCoro::Task<void> StageAdminScreen::changeStages(QList<PipelineStage> shown, StageWrite write,
                                                 WriteWords words, bool readAfter) {
    QPointer<StageAdminScreen> self(this);
    // Saved before anything is shown, since takeBack needs the list as it was before this change.
    const QList<PipelineStage> before = m_stages;
    WriteSteps steps;
    steps.show = [this, shown] {
        // Any load under way is older than this change.
        ++m_generation;
        m_stages = shown;
        fillList();
    };
    steps.send = [api = m_api, write](WriteTicket ticket) { return sendPipelineChange(ticket, api, write); };
    // Takes a new number as well, so a read begun while the change was on show cannot replace the
    // restored list.
    steps.takeBack = [this, before] {
        ++m_generation;
        m_stages = before;
        fillList();
    };
    // Left unanswered, the change stays shown until the server answers and a read shows the truth.
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = std::move(words);
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    // Done: the list as the server holds it (a hidden stage goes to the end, say); a new order
    // is what the server holds already.
    if (outcome == WriteOutcome::done && readAfter) co_await rereadQuietly();
    // The reread above may have outlived the screen, so self is checked once more before the
    // signal.
    if (self) emit actionFinished();
}

// Reads the stages without a loading note or an error message. Returns true only when the answer
// was put on show; a missing client, a failed read, a destroyed screen or a stale answer gives
// false.
QCoro::Task<bool> StageAdminScreen::rereadQuietly() {
    QPointer<StageAdminScreen> self(this);
    // Remembers the number without raising it, unlike load(): this read gives way to any load or
    // change that starts while it waits.
    const int generation = m_generation;
    QPointer<ApiClient> api = m_api;
    if (!api) co_return false;
    QList<PipelineStage> stages;
    try {
        PipelineRepository repo(*api);
        stages = co_await repo.stages(true);
    } catch (...) {
        co_return false;  // the stages as shown stay; the next try follows
    }
    if (!self) co_return false;
    // A change shown since was not in this answer yet.
    if (generation != m_generation) co_return false;
    m_stages = stages;
    // A good answer also clears what an earlier load left behind, otherwise render() would go on
    // showing its note instead of the list.
    m_error = nullptr;
    m_loading = false;
    render();
    emit loadFinished();
    co_return true;
}

QCoro::Task<void> StageAdminScreen::reorder(QList<qint64> order) {
    QPointer<StageAdminScreen> self(this);
    // The new order shows at once and stays unless the backend refuses it.
    QList<PipelineStage> moved;
    // Puts the stages in the order of the ids: with 1, 2, 3 held and the order 3, 1, 2, moved
    // becomes 3, 1, 2. An id that m_stages does not hold adds nothing.
    for (const qint64 id : order)
        for (const PipelineStage& s : m_stages)
            if (s.stageId == id) moved << s;
    const StageWrite write = [order](PipelineRepository& repo, WriteTicket ticket) {
        return repo.reorderStages(ticket, order);
    };
    const WriteWords words{QStringLiteral("Couldn’t reorder the stages"), QStringLiteral("the new order"),
                           QStringLiteral("saved")};
    co_await changeStages(moved, write, words, false);
}

void StageAdminScreen::render() {
    // A reload keeps the list on show, with a note while it waits or once it failed.
    if (m_loading) return m_view->showReloading();
    if (m_error) return m_view->showReloadFailed(m_error, [this] { reload(); });
    fillList();
    // Once the list is the current content, only a note left by a reload has to go; it need not be
    // put in place again.
    if (m_view->currentWidget() != m_list)
        m_view->showContent(m_list);
    else
        m_view->clearNote();
}

void StageAdminScreen::fillList() {
    // Every fill builds all rows anew. Clearing also removes the old row widgets along with their
    // menus, so pointers from cardFor() or menuFor() do not survive it.
    m_list->clear();
    for (const PipelineStage& stage : m_stages) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(kStageIdRole, stage.stageId);
        // The item has no text of its own, as the card draws the name, so screen readers get it
        // through this role.
        item->setData(Qt::AccessibleTextRole, stage.name);
        // Dragging is allowed but dropping onto an item is not, so a row can only land between
        // others.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        // Made without a parent because setItemWidget() hands it to the list below.
        auto* card = new QFrame();
        card->setObjectName(QStringLiteral("stage_") + QString::number(stage.stageId));
        card->setAttribute(Qt::WA_StyledBackground, true);
        if (!stage.active) {
            // A palette tint: a style sheet here would reset the name's struck-through font.
            QColor tint = VelmoraThemes::color(ColorRole::surfaceContainerHighest);
            tint.setAlphaF(0.5);
            QPalette pal = card->palette();
            pal.setColor(QPalette::Window, tint);
            card->setPalette(pal);
            card->setAutoFillBackground(true);
        }
        auto* h = new QHBoxLayout(card);
        h->setContentsMargins(12, 8, 8, 8);
        h->setSpacing(10);
        h->addWidget(new IconLabel(QStringLiteral("drag_handle"), 20, ColorRole::onSurfaceVariant, card));
        auto* name = new ElidedLabel(stage.name, card);
        name->setObjectName(QStringLiteral("stageName"));
        // Starts from the label's own font and changes only the strike-out, which marks a hidden
        // stage.
        QFont f = name->font();
        f.setStrikeOut(!stage.active);
        name->setFont(f);
        h->addWidget(name, 1);
        if (stage.isWon) h->addWidget(badge(QStringLiteral("Won"), ColorRole::success, card));
        if (stage.isLost) h->addWidget(badge(QStringLiteral("Lost"), ColorRole::error, card));
        if (!stage.active) {
            QLabel* hidden =
                makeLabel(QStringLiteral("hidden"), TextStyle::bodySmall, "onSurfaceVariant", card);
            hidden->setObjectName(QStringLiteral("stageHidden"));
            h->addWidget(hidden);
        }
        QToolButton* more = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More"), 20, card);
        more->setObjectName(QStringLiteral("stageMenu"));
        more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(more);
        // Each action holds its own copy of the stage, so it works with the values this row shows
        // even after m_stages has been replaced.
        connect(menu->addAction(QStringLiteral("Rename")), &QAction::triggered, this,
                [this, stage] { renameStage(stage); });
        connect(menu->addAction(stage.active ? QStringLiteral("Hide") : QStringLiteral("Unhide")),
                &QAction::triggered, this, [this, stage] { toggleActive(stage); });
        QAction* won = menu->addAction(QStringLiteral("Won stage"));
        won->setCheckable(true);
        // Sets the tick without running the handler, since triggered comes from a user's choice
        // and not from setChecked(). A click flips the tick by itself, before any question is
        // answered.
        won->setChecked(stage.isWon);
        connect(won, &QAction::triggered, this, [this, stage] { toggleWon(stage); });
        QAction* lost = menu->addAction(QStringLiteral("Lost stage"));
        lost->setCheckable(true);
        lost->setChecked(stage.isLost);
        connect(lost, &QAction::triggered, this, [this, stage] { toggleLost(stage); });
        connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
                [this, stage] { deleteStage(stage); });
        more->setMenu(menu);
        h->addWidget(more);
        // Taken once the card has all its parts: the list sizes a row by its item's hint and not
        // by the widget placed in it.
        item->setSizeHint(card->sizeHint());
        m_list->setItemWidget(item, card);
    }
}

}  // namespace kelvanto

#include "moc_stage_admin_screen.cpp"

/*
 * Shows the lead stages, hidden ones included, as rows that can be renamed, hidden, deleted and
 * dragged into order, and sends each change to the server. The first show starts load(), which
 * fills m_stages, and render() turns that into the list, the empty text or the error. Rename,
 * hide, delete and reorder each build the list as it will look and hand it to changeStages(),
 * which shows it ahead of the answer. An add shows nothing early and loads again once done. A
 * reply to a read is used only if no newer load or change has raised m_generation meanwhile.
 */
#include "features/leads/board/lead_stage_admin_screen.h"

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
#include "features/leads/data/leads_repository.h"
#include "features/leads/data/leads_write.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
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
const QString kLeadStageAdminScreenSource = QStringLiteral("Leads");
// The ids go into the rows under the list widget's own role; fillList() writes them and menuFor()
// reads them back.
constexpr int kStageIdRole = StageOrderList::kStageIdRole;

// The stages with `stage` changed by `change`.
QList<LeadStage> withStage(QList<LeadStage> stages, qint64 stageId,
                           const std::function<void(LeadStage&)>& change) {
    // `stages` is a copy, so m_stages stays as it was and changeStages() can still keep it for
    // taking the change back. An id that is not in the list gives the list back unchanged.
    for (LeadStage& s : stages)
        if (s.stageId == stageId) change(s);
    return stages;
}
}  // namespace

// ---- Screen ----

HelpContent LeadStageAdminScreen::helpContent() {
    // The text names this page's own controls and keys, so a change to those has to be made here
    // as well.
    return HelpContent{
        QStringLiteral("Lead stages"),
        {{QStringLiteral("What this is"),
          QStringLiteral(
              "The stages a lead moves through before it is promoted to a deal. Their names are yours "
              "to choose, here.")},
         {QStringLiteral("Managing stages"),
          QStringLiteral(
              "Add, rename, or drag a stage to reorder it (Alt+Up and Alt+Down move the selected one). "
              "The order here is the order leads flow through.")},
         {QStringLiteral("Hiding vs deleting"),
          QStringLiteral(
              "Hide soft-deletes a stage — it’s removed from view but its leads are kept and it can be "
              "restored. A stage can only be deleted when no leads are in it, so nothing is lost.")},
         {QStringLiteral("Note"),
          QStringLiteral(
              "These stages are separate from the pipeline's deal stages, which come after them and are "
              "managed under the pipeline board.")}}};
}

LeadStageAdminScreen::LeadStageAdminScreen(ApiClient& api, QWidget* parent) : QWidget(parent), m_api(&api) {
    setObjectName(QStringLiteral("leadStageAdminScreen"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new TopBar(QStringLiteral("Lead stages"), this);
    QToolButton* back = makeBackButton(this);
    bar->setLeading(back);
    m_add = makeIconButton(QStringLiteral("add"), QStringLiteral("Add stage"), 22, bar);
    m_add->setObjectName(QStringLiteral("addStageButton"));
    connect(m_add, &QToolButton::clicked, this, &LeadStageAdminScreen::addStage);
    bar->addAction(m_add);
    bar->addAction(new HelpButton(helpContent(), bar));
    col->addWidget(bar);
    m_view = new StateView(this);
    col->addWidget(m_view, 1);
    m_list = new StageOrderList(this);
    // One list widget serves every render: the page keeps the pointer and fillList() writes into
    // it, so it has to survive the state view switching to the loading, empty or error state.
    StateView::keepAlive(m_list);
    connect(m_list, &StageOrderList::reordered, this,
            [this](const QList<qint64>& order) { spawn(reorder(order), kLeadStageAdminScreenSource); });
    // m_loading starts out true, so this first render asks for the loading state before anything
    // has been requested.
    render();
}

// Only the first show loads; coming back to the page later does not. The zero timer lets the show
// event finish first, and with `this` as its context it does not fire once the page is destroyed.
void LeadStageAdminScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &LeadStageAdminScreen::reload);
}

// Finds the button by the object name that fillList() gives it. The result is null for a stage
// without a row, and the menu belongs to its row, so it must not be kept past the next fillList().
QMenu* LeadStageAdminScreen::menuFor(qint64 stageId) const {
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->data(kStageIdRole).toLongLong() != stageId) continue;
        if (auto* w = m_list->itemWidget(m_list->item(i)))
            if (auto* b = w->findChild<QToolButton*>(QStringLiteral("stageMenu"))) return b->menu();
    }
    return nullptr;
}

void LeadStageAdminScreen::reload() {
    spawn(load(), kLeadStageAdminScreenSource);
}
void LeadStageAdminScreen::addStage() {
    spawn(add(), kLeadStageAdminScreenSource);
}
// rename() takes its stage by value, as toggle() and remove() do. The reference here may point
// into a menu action's lambda, which goes when the rows are rebuilt, while the coroutine still
// needs the stage after its waits.
void LeadStageAdminScreen::renameStage(const LeadStage& s) {
    spawn(rename(s), kLeadStageAdminScreenSource);
}
void LeadStageAdminScreen::toggleActive(const LeadStage& s) {
    spawn(toggle(s), kLeadStageAdminScreenSource);
}
void LeadStageAdminScreen::deleteStage(const LeadStage& s) {
    spawn(remove(s), kLeadStageAdminScreenSource);
}

QCoro::Task<void> LeadStageAdminScreen::load() {
    QPointer<LeadStageAdminScreen> self(this);
    // Each load takes a new number. If load 1 is answered after load 2 has begun, 1 no longer
    // equals m_generation, so its stages or its error are dropped and load 2 is left to clear
    // m_loading.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    try {
        LeadsRepository repo(*api);
        QList<LeadStage> stages = co_await repo.stages(true);
        // The page may have been destroyed during the wait, so no member may be touched before
        // this check. The same check follows the other waits in these coroutines.
        if (!self) co_return;
        if (generation == m_generation) {
            m_stages = std::move(stages);
            m_loading = false;
            render();
        }
    } catch (...) {
        if (!self) co_return;
        if (generation == m_generation) {
            m_error = std::current_exception();
            m_loading = false;
            render();
        }
    }
    // Sent for an overtaken or failed load too, so a listener learns that a load ended, not that
    // m_stages is new.
    emit loadFinished();
}

// Unlike the other changes this one sets no steps.show: the answer to the create is dropped, and
// the new stage comes into the list, with its id, through the load() at the end.
QCoro::Task<void> LeadStageAdminScreen::add() {
    QPointer<LeadStageAdminScreen> self(this);
    // A name whose create went unanswered is offered again; sent again, it is looked for first.
    const QString start = m_unanswered.waiting();
    const std::optional<QString> name = co_await askStageName(this, QStringLiteral("New stage"), start);
    if (!self) co_return;
    // A cancelled dialog gives no name and a blank one trims to nothing; both end the action
    // without a write, but still with actionFinished.
    if (!name || name->trimmed().isEmpty()) {
        emit actionFinished();
        co_return;
    }
    const QString trimmed = name->trimmed();
    QPointer<ApiClient> api = m_api;
    // The captures of a coroutine lambda live in the function object, not in the coroutine's
    // frame. `trimmed` is read after the wait, so the function object has to outlive the task it
    // returns.
    std::function<QCoro::Task<bool>()> find = [api, trimmed]() -> QCoro::Task<bool> {
        // Throws rather than returning false, because false would mean that the server was asked
        // and has no stage of this name.
        if (!api) throw std::runtime_error("The connection to the server has closed.");
        LeadsRepository repo(*api);
        const QList<LeadStage> stages = co_await repo.stages(true);
        // The match is exact, case included, and is made against the trimmed name, which is also
        // the name that createStage() is given.
        co_return std::any_of(stages.cbegin(), stages.cend(),
                              [&](const LeadStage& s) { return s.name == trimmed; });
    };
    const LeadsChange create = [trimmed](LeadsRepository& repo, WriteTicket ticket) {
        return answerDropped(repo.createStage(ticket, trimmed));
    };
    std::function<QCoro::Task<void>(WriteTicket)> write = [api, create](WriteTicket ticket) {
        return sendLeadsChange(ticket, api, create);
    };
    const bool look = m_unanswered.wentOut(trimmed);
    // Shared between the send step, which is handed it to fill, and the code after runWrite(). It
    // is empty until an outcome is stored, and an empty one makes the page forget the unanswered
    // name below.
    auto outcome = std::make_shared<std::optional<CreateOutcome>>();
    WriteSteps steps;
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
    if (*outcome)
        (void)m_unanswered.settle(trimmed, **outcome);
    else
        m_unanswered.forget();
    if (result == WriteOutcome::done) {
        // Loads before speaking, so that the stage is already listed when the snack bar mentions
        // it.
        co_await load();
        if (!self) co_return;
        if (*outcome == CreateOutcome::arrivedEarlier)
            showSnack(this, arrivedText(QStringLiteral("the stage")));
    }
    emit actionFinished();
}

QCoro::Task<void> LeadStageAdminScreen::rename(LeadStage stage) {
    QPointer<LeadStageAdminScreen> self(this);
    const std::optional<QString> name =
        co_await askStageName(this, QStringLiteral("Rename stage"), stage.name);
    if (!self) co_return;
    if (!name || name->trimmed().isEmpty()) {
        emit actionFinished();
        co_return;
    }
    const QString trimmed = name->trimmed();
    const StageWrite write = [id = stage.stageId, trimmed](LeadsRepository& repo, WriteTicket ticket) {
        return repo.updateStage(ticket, id, trimmed);
    };
    // The name is changed in a copy of the list as it stands after the dialog closed, so changes
    // made while it was open are kept.
    const QList<LeadStage> shown =
        withStage(m_stages, stage.stageId, [trimmed](LeadStage& s) { s.name = trimmed; });
    const WriteWords words{QStringLiteral("Couldn’t rename the stage"), QStringLiteral("the stage"),
                           QStringLiteral("renamed")};
    co_await changeStages(shown, write, words);
}

QCoro::Task<void> LeadStageAdminScreen::toggle(LeadStage stage) {
    // Worked out once, so that the server, the list on show and the words agree: for a stage that
    // is active now this is false, the row turns hidden and the word is "hidden".
    const bool active = !stage.active;
    const StageWrite write = [id = stage.stageId, active](LeadsRepository& repo, WriteTicket ticket) {
        // No name is passed here, only the new flag.
        return repo.updateStage(ticket, id, std::nullopt, active);
    };
    const QList<LeadStage> shown =
        withStage(m_stages, stage.stageId, [active](LeadStage& s) { s.active = active; });
    const WriteWords words{QStringLiteral("Couldn’t update the stage"), QStringLiteral("the stage"),
                           active ? QStringLiteral("shown again") : QStringLiteral("hidden")};
    co_await changeStages(shown, write, words);
}

QCoro::Task<void> LeadStageAdminScreen::remove(LeadStage stage) {
    const StageWrite write = [id = stage.stageId](LeadsRepository& repo, WriteTicket ticket) {
        return repo.deleteStage(ticket, id);
    };
    // Works on a copy, so the row can come back if the server refuses the delete.
    QList<LeadStage> shown = m_stages;
    shown.removeIf([id = stage.stageId](const LeadStage& s) { return s.stageId == id; });
    // The backend refuses a stage that still holds leads: its own reason follows the words.
    const WriteWords words{QStringLiteral("Couldn’t delete the stage"), QStringLiteral("the stage"),
                           QStringLiteral("deleted")};
    co_await changeStages(shown, write, words);
}

QCoro::Task<void> LeadStageAdminScreen::changeStages(QList<LeadStage> shown, StageWrite write,
                                                     WriteWords words, bool readAfter) {
    QPointer<LeadStageAdminScreen> self(this);
    // The whole earlier list is kept, not just the one stage, so taking back restores names, flags
    // and order together, and a deleted stage in its old place.
    const QList<LeadStage> before = m_stages;
    WriteSteps steps;
    // The list is filled afresh in place (a stage moved from the keyboard keeps its row current).
    const auto showStages = [this](const QList<LeadStage>& stages) {
        // Any load under way is older than this change.
        ++m_generation;
        m_stages = stages;
        // fillList() is enough only while the list is in view and stays there. Deleting the last
        // stage needs render() to switch to the empty text; taking that back finds another widget
        // in view and needs render() again to bring the list back.
        if (m_stages.isEmpty() || m_view->currentWidget() != m_list)
            render();
        else
            fillList();
    };
    steps.show = [showStages, shown] { showStages(shown); };
    // The connection is captured as a guarded pointer, which turns null if the client is destroyed
    // before the write is sent.
    steps.send = [api = QPointer<ApiClient>(m_api), write](WriteTicket ticket) {
        return sendLeadsChange(ticket, api, write);
    };
    steps.takeBack = [showStages, before] { showStages(before); };
    // Left unanswered, the change stays shown until the server answers and a read shows the truth.
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = std::move(words);
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    // Done: the list as the server holds it (a hidden stage goes to the end, say); a new order
    // is what the server holds already.
    if (outcome == WriteOutcome::done && readAfter) co_await rereadQuietly();
    // Checked once more, because the read above is another wait during which the page may have
    // gone.
    if (self) emit actionFinished();
}

QCoro::Task<bool> LeadStageAdminScreen::rereadQuietly() {
    QPointer<LeadStageAdminScreen> self(this);
    // The number is read, not raised: a quiet read gives way to any load or change begun after it
    // and does not make one already under way stale.
    const int generation = m_generation;
    QPointer<ApiClient> api = m_api;
    if (!api) co_return false;
    QList<LeadStage> stages;
    try {
        LeadsRepository repo(*api);
        stages = co_await repo.stages(true);
    } catch (...) {
        co_return false;  // the stages as shown stay; the next try follows
    }
    if (!self) co_return false;
    // A change shown since was not in this answer yet.
    if (generation != m_generation) co_return false;
    m_stages = stages;
    m_error = nullptr;
    // A load overtaken by a change leaves m_loading set, since its number no longer matches. This
    // answer is current, so it clears the flag along with any old error.
    m_loading = false;
    render();
    emit loadFinished();
    co_return true;
}

QCoro::Task<void> LeadStageAdminScreen::reorder(QList<qint64> order) {
    // The new order shows at once and stays unless the backend refuses it.
    QList<LeadStage> moved;
    // Lays out the stages in the order of the ids: with stages 1, 2, 3 and the order 3, 1, 2,
    // `moved` becomes 3, 1, 2. An id without a stage is skipped.
    for (const qint64 id : order)
        for (const LeadStage& s : m_stages)
            if (s.stageId == id) moved << s;
    const StageWrite write = [order](LeadsRepository& repo, WriteTicket ticket) {
        return repo.reorderStages(ticket, order);
    };
    const WriteWords words{QStringLiteral("Couldn’t reorder the stages"), QStringLiteral("the new order"),
                           QStringLiteral("saved")};
    co_await changeStages(moved, write, words, false);
}

void LeadStageAdminScreen::render() {
    // The count only stands in as the state view's data. The builder ignores it, as fillList()
    // reads m_stages itself.
    const std::optional<int> data = int(m_stages.size());
    m_view->setState<int>(
        m_loading, m_error, data, m_stages.isEmpty(),
        [this](const int&) -> QWidget* {
            fillList();
            return m_list;
        },
        [] {
            auto* label = makeLabel(QStringLiteral("No stages yet — add one."), TextStyle::bodyMedium,
                                    "onSurfaceVariant");
            label->setObjectName(QStringLiteral("noStagesText"));
            label->setAlignment(Qt::AlignCenter);
            return static_cast<QWidget*>(label);
        },
        [this] { reload(); });
}

void LeadStageAdminScreen::fillList() {
    // All rows are made anew each time, so pointers to items, row widgets or menus from an earlier
    // fill are no longer valid.
    m_list->clear();
    for (const LeadStage& stage : m_stages) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(kStageIdRole, stage.stageId);
        // The item has no text of its own, as the row widget draws everything, so assistive tools
        // get the name from here.
        item->setData(Qt::AccessibleTextRole, stage.name);
        // Without the drop flag a dragged stage cannot be dropped onto another row, only between
        // rows.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        // Made without a parent: setItemWidget() below hands the row to the list.
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("lstage_") + QString::number(stage.stageId));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 6, 8, 6);
        h->setSpacing(12);
        auto* handle = new QLabel(row);
        handle->setPixmap(icon(QStringLiteral("drag_handle")).pixmap(20, 20));
        h->addWidget(handle);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto* name =
            makeLabel(stage.name, TextStyle::bodyLarge, stage.active ? nullptr : "onSurfaceVariant", row);
        name->setObjectName(QStringLiteral("stageName"));
        QFont f = name->font();
        f.setStrikeOut(!stage.active);
        name->setFont(f);
        texts->addWidget(name);
        if (!stage.active) {
            auto* hidden = makeLabel(QStringLiteral("Hidden"), TextStyle::bodySmall, "onSurfaceVariant", row);
            hidden->setObjectName(QStringLiteral("stageHidden"));
            texts->addWidget(hidden);
        }
        h->addLayout(texts, 1);
        auto* more = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More"), 20, row);
        more->setObjectName(QStringLiteral("stageMenu"));
        more->setPopupMode(QToolButton::InstantPopup);
        // setMenu() does not take ownership, so the menu is made a child of the button and goes
        // with the row.
        auto* menu = new QMenu(more);
        // The lambdas capture a copy of the stage; the loop's reference into m_stages would dangle
        // once that list is replaced. The copy is the stage as this row shows it, which is what
        // toggle() flips.
        connect(menu->addAction(QStringLiteral("Rename")), &QAction::triggered, this,
                [this, stage] { renameStage(stage); });
        connect(menu->addAction(stage.active ? QStringLiteral("Hide") : QStringLiteral("Unhide")),
                &QAction::triggered, this, [this, stage] { toggleActive(stage); });
        connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
                [this, stage] { deleteStage(stage); });
        more->setMenu(menu);
        h->addWidget(more);
        // A list item does not measure its widget, so without this hint the row would get the
        // height of an empty item.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
}

}  // namespace kelvanto

#include "moc_lead_stage_admin_screen.cpp"

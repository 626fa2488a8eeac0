// The deal page's loads and actions: everything that talks to the backend.
#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/groups/data/lifecycle_groups.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/data/pipeline_write.h"
#include "features/pipeline/deal_page/add_activity_sheet.h"
#include "features/pipeline/deal_page/deal_detail_screen.h"
#include "features/pipeline/deal_page/deal_page_dialogs.h"
#include "features/pipeline/deal_page/deal_sheets.h"
#include "features/pipeline/deal_page/deal_sidebar.h"
#include "features/pipeline/deal_page/deal_timeline.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QHBoxLayout>
#include <QPointer>

namespace kelvanto {

using namespace velmora;

namespace {
// Handed to each spawn call below together with the coroutine, so all the page's loads and actions
// run under one source text.
const QString kDealDetailActionsSource = QStringLiteral("Deal page");

// A read for a page that has gone: nothing to show, nothing to wait for.
QCoro::Task<bool> noReread() {
    // True is also what reread() gives when the server answered, so a caller holding a sheet open
    // over a vanished page does not go on waiting for a better answer.
    co_return true;
}
}  // namespace

// Like the other plain void methods here, this starts a coroutine and does not wait for it. A
// QCoro task runs at once up to its first real suspension, so the loading state can already be
// drawn when this returns. A load that runs to its end emits loadFinished; one overtaken by a
// newer read emits staleLoadDropped instead.
void DealDetailScreen::reload() {
    spawn(load(), kDealDetailActionsSource);
}
void DealDetailScreen::closeDeal(bool won) {
    spawn(runClose(won), kDealDetailActionsSource);
}
void DealDetailScreen::sendBack() {
    spawn(runSendBack(), kDealDetailActionsSource);
}
void DealDetailScreen::editDeal() {
    spawn(runEdit(), kDealDetailActionsSource);
}
void DealDetailScreen::mergeDeal() {
    spawn(runMerge(), kDealDetailActionsSource);
}
void DealDetailScreen::deleteDeal() {
    spawn(runDelete(), kDealDetailActionsSource);
}
void DealDetailScreen::share() {
    spawn(runShare(), kDealDetailActionsSource);
}
void DealDetailScreen::addActivity() {
    spawn(runAddActivity(), kDealDetailActionsSource);
}
void DealDetailScreen::clearAttention() {
    spawn(runClearAttention(), kDealDetailActionsSource);
}
void DealDetailScreen::mapCompany() {
    spawn(runMapCompany(), kDealDetailActionsSource);
}
// The reference need only hold for this call: runToggleDone takes its activity by value, so the
// coroutine keeps its own copy after the caller's row has been replaced. runDeleteActivity does
// the same.
void DealDetailScreen::toggleDone(const DealActivity& activity) {
    spawn(runToggleDone(activity), kDealDetailActionsSource);
}
void DealDetailScreen::deleteActivity(const DealActivity& activity) {
    spawn(runDeleteActivity(activity), kDealDetailActionsSource);
}

// Turns a stage id into the loaded stage and moves the deal there without a close reason. It does
// nothing, and emits nothing, when the deal may not be edited, the stages have not arrived or the
// id is not among them.
void DealDetailScreen::moveToStage(qint64 stageId) {
    if (!canEdit() || !m_stages) return;
    for (const PipelineStage& s : *m_stages)
        if (s.stageId == stageId) {
            spawn(moveTo(s, std::nullopt), kDealDetailActionsSource);
            return;
        }
}

void DealDetailScreen::closePage() {
    // Pops only while this page is the current one, so a second call, or a call while another page
    // lies on top, does not take away the wrong page.
    if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
}

// The plain load: it shows the loading state and ignores read()'s result, since a failure is kept
// in m_error for the page to draw.
QCoro::Task<void> DealDetailScreen::load() {
    co_await read(false);
}

// The read used to settle a write whose outcome is unknown. True means the server answered; false
// means it did not or the page has gone, so the question stays open.
QCoro::Task<bool> DealDetailScreen::reread() {
    QPointer<DealDetailScreen> self(this);
    const bool answered = co_await read(true);
    co_return self&& answered;
}

// Fetches timeline, detail and stages, then applies them in one go after the last await. With
// quiet set, the page keeps what it shows until the answers are in, and a failed timeline or
// detail changes nothing at all. The result is true when both of those were answered, when a newer
// read has taken over, or when a quiet read learns that the deal is gone.
QCoro::Task<bool> DealDetailScreen::read(bool quiet) {
    QPointer<DealDetailScreen> self(this);
    // Each read takes the next number and compares it after its awaits. If read 5 is still waiting
    // when read 6 starts, read 5 finds 6 in m_generation and drops its data, so a slow old answer
    // cannot overwrite a newer one.
    const int generation = ++m_generation;
    if (!quiet) {
        m_loading = true;
        m_error = nullptr;
        renderBody();
    }
    QPointer<ApiClient> api = m_deps.api;
    if (!api) co_return false;
    const qint64 id = m_opening.dealId;
    QList<DealActivity> activities;
    std::exception_ptr activitiesError;
    std::optional<DealDetail> detail;
    std::exception_ptr detailError;
    std::optional<QList<PipelineStage>> stages;
    {
        // The three requests go out together; each is awaited in turn.
        PipelineRepository repo(*api);
        QCoro::Task<QList<DealActivity>> timelineTask = repo.activities(id);
        QCoro::Task<DealDetail> detailTask = repo.dealDetail(id);
        QCoro::Task<QList<PipelineStage>> stagesTask = repo.stages();
        // Each await has its own try, so one failed request neither discards the answers of the
        // others nor skips awaiting them. The failure is kept and judged below, once all three are
        // in.
        try {
            activities = co_await std::move(timelineTask);
        } catch (...) {
            activitiesError = std::current_exception();
        }
        try {
            detail = co_await std::move(detailTask);
        } catch (...) {
            detailError = std::current_exception();
        }
        // A failed stage list is not kept as an error: `stages` stays empty, m_stages keeps its
        // earlier value and the read's result is unaffected.
        try {
            stages = co_await std::move(stagesTask);
        } catch (...) {
        }
    }
    // The page can be destroyed during any of the awaits, so this check has to come before the
    // first use of a member, m_generation included.
    if (!self) co_return false;
    if (generation != m_generation) {
        emit staleLoadDropped();
        // Counts as answered, because the newer read is now the one that brings the page up to
        // date.
        co_return true;
    }
    if (quiet) {
        // A read after a write the server left unanswered: the server has answered when it says
        // the deal is gone (deleted, or sent back to the leads board); what is shown stays as it
        // is until a read that the server answered in full.
        if (answeredNotFound(detailError)) {
            // Said on the window, as the page itself is about to close.
            showSnack(window(), QStringLiteral("This deal is no longer on the board."));
            closePage();
            co_return true;
        }
        // Leaves before any member is touched, so half an answer never mixes with what is shown. A
        // failed stage list alone does not stop a quiet read.
        if (activitiesError || detailError) co_return false;
    }
    // A failed detail or stage list keeps what the last load brought; a stand-in that never had
    // its detail has nothing to show, so the failure is said on the page.
    if (activitiesError) {
        // The old activities stay in m_activities, and a detail that did arrive is still applied
        // below.
        m_error = activitiesError;
    } else if (detailError && !m_detailEverLoaded && m_opening.companyNumber.isEmpty()) {
        // All three conditions are needed for the page to show the error. If a detail was loaded
        // before, or the page was opened with a company number, a failed detail passes without a
        // message here, though the read still returns false.
        m_error = detailError;
    } else {
        m_error = nullptr;
        m_activities = activities;
        m_timeline->model()->setActivities(m_activities);
    }
    if (detail) {
        // The sidebar is rebuilt only when the detail differs from the last one or no sidebar
        // exists yet, so an unchanged reload leaves the widget in place. The comparison must come
        // before m_detail is overwritten.
        const bool changed = !m_detail || !(*m_detail == *detail);
        m_detail = detail;
        m_deal = detail->deal;
        // A read after an unanswered clear shows whether the flag is still set.
        if (quiet) m_attention = m_deal.attention;
        m_detailEverLoaded = true;
        if (changed || !m_sidebar) {
            // deleteLater lets a handler of the old sidebar that is still running finish before
            // the widget goes. m_sidebar is pointed at the new one a few lines on, so nothing here
            // keeps the old pointer.
            if (m_sidebar) m_sidebar->deleteLater();
            const QString number = m_deal.companyNumber;
            DealSidebar::Actions actions;
            // The number is copied into the callback, so the link opens the company this sidebar
            // was built for, even if m_deal changes later.
            actions.openCompany = [this, number] { openCompany(this, number); };
            actions.openContact = [this](const QString& email) { kelvanto::openContact(this, email); };
            actions.openHistory = [this, number] { openCompany(this, number, true); };
            m_sidebar = new DealSidebar(*m_detail, actions, m_content);
            // Index 0 puts the new sidebar back in the first place of the row, before the other
            // content.
            m_contentRow->insertWidget(0, m_sidebar);
        }
    }
    if (stages) m_stages = stages;
    // The members are all set before render() draws them, and loadFinished follows the drawing, so
    // a listener finds the page in its final state.
    m_loading = false;
    render();
    emit loadFinished();
    co_return !activitiesError && !detailError;
}

// Shows the move first, then sends it. The stage is taken by value because callers pass an element
// of m_stages, and a read during the write may replace that list.
QCoro::Task<void> DealDetailScreen::moveTo(PipelineStage stage, std::optional<QString> closeReason) {
    QPointer<DealDetailScreen> self(this);
    const qint64 dealId = m_deal.dealId;
    // Taken before the move is shown. Moving from stage 3 to stage 5, show puts 5 into m_deal and
    // takeBack puts 3 back; copyWith changes the deal as it stands then, not an old snapshot.
    const qint64 from = m_deal.stageId;
    const qint64 to = stage.stageId;
    WriteSteps steps;
    steps.show = [this, to] {
        m_deal = m_deal.copyWith(to);
        renderStageBar();
    };
    // Captures plain values and not the page, so building the request does not depend on the page
    // still being there.
    const PipelineChange change = [dealId, to, closeReason](PipelineRepository& repo, WriteTicket ticket) {
        return repo.moveDeal(ticket, dealId, to, std::nullopt, closeReason);
    };
    steps.send = [api = m_deps.api, change](WriteTicket ticket) {
        return sendPipelineChange(ticket, api, change);
    };
    // Only a refusal takes the move back; left unanswered it stays shown until a read.
    steps.takeBack = [this, from] {
        m_deal = m_deal.copyWith(from);
        render();
    };
    steps.reread = [this] { return reread(); };
    steps.words = WriteWords{QStringLiteral("Couldn’t move the deal"), QStringLiteral("the deal"),
                             QStringLiteral("moved")};
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    // The follow-up on the company's group waits for a confirmed move. After a refusal or a
    // missing answer the group is left alone, and only actionFinished is emitted.
    if (outcome == WriteOutcome::done) {
        QString group;
        if (stage.isWon)
            group = QStringLiteral("Customers");
        else if (stage.isLost)
            group = QStringLiteral("Lost");
        // An ordinary stage leaves the name empty and skips this step. A stage marked both won and
        // lost would count as won, since that is tested first.
        if (!group.isEmpty()) {
            // Captures `self` and not `this`, since the group step may report its failure after
            // the page has gone. The deal stays moved in that case; only the message tells of the
            // group.
            const std::function<void(const QString&)> onError = [self, group](const QString& e) {
                if (self)
                    showSnack(self, QStringLiteral("Deal moved, but the ") + group +
                                        QStringLiteral(" group failed: ") + e);
            };
            const QString number = m_deal.companyNumber;
            co_await moveCompanyToLifecycleGroup(m_deps.groups, number, group, onError);
            if (!self) co_return;
        }
        co_await load();
    }
    if (self) emit actionFinished();
}

// Finds the stage to close into, asks for a reason and hands over to moveTo(), which emits
// actionFinished itself. That is why only the early exits emit it here.
QCoro::Task<void> DealDetailScreen::runClose(bool won) {
    QPointer<DealDetailScreen> self(this);
    const QString word = won ? QStringLiteral("Won") : QStringLiteral("Lost");
    if (!m_stages) {
        // Nothing loaded yet: ask again for the list so the message carries the reason.
        QPointer<ApiClient> api = m_deps.api;
        // Stands when there is no client to ask; a request that fails replaces it with its own
        // detail.
        QString reason = QStringLiteral("no connection to the server");
        if (api) {
            try {
                PipelineRepository repo(*api);
                QList<PipelineStage> fetched = co_await repo.stages();
                if (!self) co_return;
                m_stages = fetched;
                renderStageBar();
            } catch (...) {
                reason = failureDetail(std::current_exception());
            }
        }
        // Needed besides the check inside the try: when the request throws, that one is skipped,
        // and the page may have gone meanwhile.
        if (!self) co_return;
        if (!m_stages) {
            showSnack(this, QStringLiteral("Couldn’t load stages: ") + reason + u'.');
            emit actionFinished();
            co_return;
        }
    }
    // A copy, not a pointer into m_stages: the list can be replaced while the reason dialog is
    // open. If several stages carry the flag, the first in the list is taken.
    std::optional<PipelineStage> target;
    for (const PipelineStage& s : *m_stages)
        if (won ? s.isWon : s.isLost) {
            target = s;
            break;
        }
    if (!target) {
        showSnack(this, QStringLiteral("No ") + word +
                            QStringLiteral(" stage is set up — add one under Edit stages first."));
        emit actionFinished();
        co_return;
    }
    const std::optional<QString> reason = co_await askReason(this, closeReasonTexts(won));
    if (!self) co_return;
    // No value means the dialog was cancelled and nothing is sent. An empty text is a go-ahead
    // without a reason, and is passed on below as no reason at all.
    if (!reason) {
        emit actionFinished();
        co_return;
    }
    std::optional<QString> closeReason;
    if (!reason->isEmpty()) closeReason = *reason;
    co_await moveTo(*target, closeReason);
}

// Sends the deal back after asking for a reason. There is no show or takeBack step: the page stays
// as it is until the server confirms, so a refusal has nothing to undo.
QCoro::Task<void> DealDetailScreen::runSendBack() {
    QPointer<DealDetailScreen> self(this);
    const std::optional<QString> reason = co_await askReason(this, sendBackTexts());
    if (!self) co_return;
    QPointer<ApiClient> api = m_deps.api;
    if (!reason || !api) {
        emit actionFinished();
        co_return;
    }
    std::optional<QString> sent;
    if (!reason->isEmpty()) sent = *reason;
    const qint64 dealId = m_deal.dealId;
    const PipelineChange change = [dealId, sent](PipelineRepository& repo, WriteTicket ticket) {
        return answerDropped(repo.demoteDeal(ticket, dealId, sent));
    };
    WriteSteps steps;
    steps.send = [api, change](WriteTicket ticket) { return sendPipelineChange(ticket, api, change); };
    steps.reread = [this] { return reread(); };
    steps.onDone = [this] {
        // Named by the deal's title: the lead's number means nothing to a reader.
        const QString title = m_deal.title.trimmed();
        showSnack(this, title.isEmpty() ? QStringLiteral("Sent back to the leads board")
                                        : QStringLiteral("“%1” sent back to the leads board").arg(title));
        m_sentBack = true;
    };
    steps.words = WriteWords{QStringLiteral("Couldn’t send the deal back"), QStringLiteral("the deal"),
                             QStringLiteral("sent back")};
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    // Emitted before closePage(), while the page still exists to emit it.
    emit actionFinished();
    if (outcome == WriteOutcome::done) closePage();
}

QCoro::Task<void> DealDetailScreen::runEdit() {
    QPointer<DealDetailScreen> self(this);
    // The sheet shows the contact the Person panel shows: a deal whose own address is empty
    // names its primary contact through the contact records.
    Deal editing = m_deal;
    if (editing.primaryEmail.value_or(QString()).trimmed().isEmpty() && m_detail) {
        if (const std::optional<DealContact> primary = m_detail->primaryContact())
            if (primary->email && !primary->email->trimmed().isEmpty())
                editing.primaryEmail = primary->email->trimmed();
    }
    const QPointer<ApiClient> api = m_deps.api;
    // The sheet can ask for a read after the page has gone, so this checks `self` each time and
    // falls back to noReread().
    const PageReread reread = [self] { return self ? self->reread() : noReread(); };
    const bool saved = co_await showEditDealSheet(this, editing, api, reread);
    if (!self) co_return;
    if (saved) co_await load();
    if (self) emit actionFinished();
}

// Unlike an edit, a completed merge is not followed by a load: the page closes. A sheet left
// without merging leaves the page as it was.
QCoro::Task<void> DealDetailScreen::runMerge() {
    QPointer<DealDetailScreen> self(this);
    const PageReread reread = [self] { return self ? self->reread() : noReread(); };
    const bool merged = co_await showMergeDealSheet(this, m_deal, m_deps.api, reread);
    if (!self) co_return;
    emit actionFinished();
    if (merged) closePage();
}

QCoro::Task<void> DealDetailScreen::runDelete() {
    QPointer<DealDetailScreen> self(this);
    ConfirmRequest request(QStringLiteral("Delete this deal?"),
                           QStringLiteral("Its notes, calls and scheduled activities are deleted with it. "
                                          "This cannot be undone."));
    request.emphasis = m_deal.title;
    request.note = QStringLiteral("To keep the record, mark it Lost instead.");
    request.confirmLabel = QStringLiteral("Delete");
    request.destructive = true;
    const bool yes = co_await confirm(this, request);
    if (!self) co_return;
    // Fetched after the dialog, since the client may have gone while the question was open.
    QPointer<ApiClient> api = m_deps.api;
    if (!yes || !api) {
        emit actionFinished();
        co_return;
    }
    const qint64 dealId = m_deal.dealId;
    const PipelineChange change = [dealId](PipelineRepository& repo, WriteTicket ticket) {
        return repo.deleteDeal(ticket, dealId);
    };
    WriteSteps steps;
    steps.send = [api, change](WriteTicket ticket) { return sendPipelineChange(ticket, api, change); };
    steps.reread = [this] { return reread(); };
    steps.words = WriteWords{QStringLiteral("Couldn’t delete the deal"), QStringLiteral("the deal"),
                             QStringLiteral("deleted")};
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    emit actionFinished();
    // A refused or unanswered delete leaves the page open here. If the answer was lost but the
    // deal is gone, the quiet read finds that out and closes the page itself.
    if (outcome != WriteOutcome::done) co_return;
    // The message goes to the window, which outlives the page.
    QWidget* window = this->window();
    // `window` was looked up before this call, because the page must not be used once it has been
    // popped.
    closePage();
    showSnack(window, QStringLiteral("Deal deleted."));
}

// Loads again however the sheet was left, as it hands back no result that would tell whether
// anything changed.
QCoro::Task<void> DealDetailScreen::runShare() {
    QPointer<DealDetailScreen> self(this);
    co_await showShareDealSheet(this, m_opening.dealId, m_deps.api);
    if (!self) co_return;
    co_await load();
    if (self) emit actionFinished();
}

QCoro::Task<void> DealDetailScreen::runAddActivity() {
    QPointer<DealDetailScreen> self(this);
    const bool added = co_await showAddActivitySheet(this, m_opening.dealId, m_deps.api);
    if (!self) co_return;
    // A sheet closed without saving costs no request; the timeline is still right.
    if (added) co_await load();
    if (self) emit actionFinished();
}

QCoro::Task<void> DealDetailScreen::runClearAttention() {
    QPointer<DealDetailScreen> self(this);
    QPointer<ApiClient> api = m_deps.api;
    if (!api) co_return;
    const qint64 dealId = m_opening.dealId;
    // Kept so that a refusal restores the flag as it was, not simply to true: a flag that was
    // already off stays off and the banner stays hidden.
    const bool before = m_attention;
    const PipelineChange change = [dealId](PipelineRepository& repo, WriteTicket ticket) {
        return repo.clearAttention(ticket, dealId);
    };
    WriteSteps steps;
    steps.show = [this] {
        m_attention = false;
        m_banner->setVisible(false);
    };
    steps.send = [api, change](WriteTicket ticket) { return sendPipelineChange(ticket, api, change); };
    steps.takeBack = [this, before] {
        m_attention = before;
        m_banner->setVisible(m_attention);
    };
    steps.reread = [this] { return reread(); };
    steps.words = WriteWords{QStringLiteral("Couldn’t clear the flag"), QStringLiteral("the flag"),
                             QStringLiteral("cleared")};
    const SayText sayHere = sayOn(this);
    co_await runWrite(this, sayHere, std::move(steps));
    if (self) emit actionFinished();
}

QCoro::Task<void> DealDetailScreen::runMapCompany() {
    QPointer<DealDetailScreen> self(this);
    const DealCompanyMapping& mapping = DealCompanyMapping::installed();
    // The mapping step is an installed hook and may be empty; without one the action ends here.
    if (!mapping.map) co_return;
    const std::optional<QString> mapped =
        co_await mapping.map(this, m_deal.companyDisplay(), m_deal.companyNumber);
    if (!self) co_return;
    // The returned text itself is not used. That a value came back is enough to load again, and
    // the new company details come from the server.
    if (mapped) {
        showSnack(this, QStringLiteral("Matched to Companies House"));
        co_await load();
    }
    if (self) emit actionFinished();
}

// Flips the mark on the page, sends it and flips it back on a refusal. No load follows a success,
// since the row already shows the new state.
QCoro::Task<void> DealDetailScreen::runToggleDone(DealActivity activity) {
    QPointer<DealDetailScreen> self(this);
    QPointer<ApiClient> api = m_deps.api;
    if (!api) co_return;
    const qint64 id = activity.activityId;
    // The target state is fixed once and sent as a value, not as "toggle". For an open activity it
    // is true: show sets true, the request carries true and takeBack sets false.
    const bool flipped = !activity.done;
    // Looks the activity up by id each time, because a read may have replaced the list in between.
    // Other rows keep their state, and if the id is no longer there no mark changes.
    const auto setDone = [this, id](bool done) {
        for (DealActivity& a : m_activities)
            if (a.activityId == id) a.done = done;
        m_timeline->model()->setActivities(m_activities);
    };
    const PipelineChange change = [id, flipped](PipelineRepository& repo, WriteTicket ticket) {
        return repo.updateActivity(ticket, id, flipped);
    };
    WriteSteps steps;
    steps.show = [setDone, flipped] { setDone(flipped); };
    steps.send = [api, change](WriteTicket ticket) { return sendPipelineChange(ticket, api, change); };
    steps.takeBack = [setDone, flipped] { setDone(!flipped); };
    steps.reread = [this] { return reread(); };
    steps.words = WriteWords{QStringLiteral("Couldn’t update the activity"), QStringLiteral("the activity"),
                             flipped ? QStringLiteral("marked done") : QStringLiteral("marked not done")};
    const SayText sayHere = sayOn(this);
    co_await runWrite(this, sayHere, std::move(steps));
    if (self) emit actionFinished();
}

QCoro::Task<void> DealDetailScreen::runDeleteActivity(DealActivity activity) {
    QPointer<DealDetailScreen> self(this);
    // A deleted activity cannot be brought back: the bin asks first, naming the activity.
    velmora::ConfirmRequest question(QStringLiteral("Delete this activity?"),
                                     QStringLiteral("It comes off the deal’s timeline for good."));
    // A blank or missing subject falls back to the label of the activity's type, so the question
    // still names something.
    question.emphasis = activity.subject && !activity.subject->trimmed().isEmpty()
                            ? activity.subject->trimmed()
                            : label(activity.type);
    question.confirmLabel = QStringLiteral("Delete");
    question.destructive = true;
    const bool sure = co_await velmora::confirm(this, question);
    if (!self) co_return;
    if (!sure) {
        emit actionFinished();
        co_return;
    }
    QPointer<ApiClient> api = m_deps.api;
    if (!api) co_return;
    const qint64 id = activity.activityId;
    // The whole list is kept, so a refusal brings the row back in its old place. QList shares its
    // data until one side changes, so the copy costs little until show removes the row.
    const QList<DealActivity> before = m_activities;
    const PipelineChange change = [id](PipelineRepository& repo, WriteTicket ticket) {
        return repo.deleteActivity(ticket, id);
    };
    WriteSteps steps;
    steps.show = [this, id] {
        // Removal goes by id, not by position, as rows may have shifted while the question was
        // open.
        m_activities.removeIf([id](const DealActivity& a) { return a.activityId == id; });
        m_timeline->model()->setActivities(m_activities);
    };
    steps.send = [api, change](WriteTicket ticket) { return sendPipelineChange(ticket, api, change); };
    steps.takeBack = [this, before] {
        m_activities = before;
        m_timeline->model()->setActivities(m_activities);
    };
    steps.reread = [this] { return reread(); };
    steps.words = WriteWords{QStringLiteral("Couldn’t delete the activity"), QStringLiteral("the activity"),
                             QStringLiteral("deleted")};
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    // Done: the timeline as the server holds it.
    if (self && outcome == WriteOutcome::done) co_await load();
    if (self) emit actionFinished();
}

}  // namespace kelvanto

// The life-cycle actions of the lead page: archive, promote (with the watch-list filing), snooze,
// put back, merge and delete. Each asks first, runs one request at a time (the action buttons and
// the menu are disabled meanwhile), reports in words and reloads or closes the page.
#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/write_runner.h"
#include "features/groups/data/lifecycle_groups.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/data/leads_write.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/lead_page/lead_page_text.h"
#include "features/leads/lead_page/lead_reason_dialog.h"
#include "features/leads/lead_page/match_company_sheet.h"
#include "features/leads/lead_page/merge_lead_sheet.h"
#include "features/pipeline/data/pipeline_write.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/watched_company.h"
#include "velmora_design/dialogs.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace kelvanto {

namespace {
const QString kSource = u"Lead page"_s;

// Turns typed text into an optional reason: "  " becomes no value, " too early " becomes "too
// early".
std::optional<QString> reasonOrNone(const QString& typed) {
    const QString t = typed.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}
}  // namespace

void LeadDetailScreen::archive() {
    // The status is tested first: beginAction() sets m_acting, and a refusal after it would leave
    // the buttons disabled with no coroutine to call endAction().
    if (!isLiveLead(m_lead) || !beginAction()) return;
    spawn(runArchive(), kSource);
}

// Asks for a reason, sends the archive through leadWrite and closes the page only when the write
// is done. Each way out with the page still alive passes endAction(), which undoes the
// beginAction() in archive().
QCoro::Task<void> LeadDetailScreen::runArchive() {
    QPointer<LeadDetailScreen> self(this);
    LeadReasonDialog::Request request{u"Archive (kill) this lead?"_s,
                                      {u"It leaves the board but is kept for the record."_s},
                                      u"Reason (optional)"_s,
                                      QString(),
                                      u"Archive"_s,
                                      QString()};
    const std::optional<QString> typed = co_await LeadReasonDialog::ask(this, request);
    // The page can be destroyed while the dialog is open; members may be used only after this
    // check, which is repeated after the next await.
    if (!self) co_return;
    // No value means the question was dismissed. An empty string is a yes without a reason and
    // goes on to the write.
    if (!typed) {
        endAction();
        emit actionFinished();
        co_return;
    }
    const std::optional<QString> reason = reasonOrNone(*typed);
    // Copied before the write starts, so the change does not depend on the page or on a later read
    // that replaces m_lead.
    const qint64 leadId = m_lead.leadId;
    const LeadsChange change = [leadId, reason](LeadsRepository& repo, WriteTicket ticket) {
        return repo.archiveLead(ticket, leadId, reason);
    };
    const WriteWords words{u"Couldn’t archive the lead"_s, u"the lead"_s, u"archived"_s};
    const WriteOutcome outcome = co_await leadWrite(change, words);
    if (!self) co_return;
    endAction();
    emit actionFinished();
    // Refused or unanswered, the page stays open with its buttons enabled again; leadWrite has
    // been given the words to report it.
    if (outcome != WriteOutcome::done) co_return;
    message(u"Lead archived."_s);
    closePage();
}

void LeadDetailScreen::snooze() {
    // Needs exactly the status "open", and tests it before beginAction() takes the action slot.
    if (m_lead.status != u"open"_s || !beginAction()) return;
    spawn(runSnooze(), kSource);
}

// Works like runArchive up to the write, but a finished snooze keeps the page open and reads the
// lead again, so that status, menu and buttons follow the server.
QCoro::Task<void> LeadDetailScreen::runSnooze() {
    QPointer<LeadDetailScreen> self(this);
    LeadReasonDialog::Request request{
        u"Snooze this lead?"_s,
        {u"It comes off the board and returns automatically — in this same stage — the moment they open or "
         "click another campaign."_s,
         u"Nothing is deleted, and their engagement keeps building while it waits."_s},
        u"Why (optional)"_s,
        u"e.g. too early, revisit after their year end"_s,
        u"Snooze"_s,
        u"snooze"_s};
    const std::optional<QString> typed = co_await LeadReasonDialog::ask(this, request);
    if (!self) co_return;
    // A dismissed dialog skips the write and goes straight to the end of the action.
    if (typed) {
        const std::optional<QString> reason = reasonOrNone(*typed);
        const qint64 leadId = m_lead.leadId;
        const LeadsChange change = [leadId, reason](LeadsRepository& repo, WriteTicket ticket) {
            return repo.snoozeLead(ticket, leadId, reason);
        };
        const WriteWords words{u"Couldn’t snooze the lead"_s, u"the lead"_s, u"snoozed"_s};
        const WriteOutcome outcome = co_await leadWrite(change, words);
        if (!self) co_return;
        if (outcome == WriteOutcome::done) {
            message(u"Snoozed — it returns when they engage again."_s);
            endAction();
            co_await load();
            if (!self) co_return;
        }
    }
    endAction();
    emit actionFinished();
}

void LeadDetailScreen::unsnooze() {
    // The counterpart of snooze(): only a lead with status "snoozed" gets through.
    if (m_lead.status != u"snoozed"_s || !beginAction()) return;
    spawn(runUnsnooze(), kSource);
}

// Sends at once, without a dialog. A finished write is followed by load(), because the new status
// decides which actions the page offers.
QCoro::Task<void> LeadDetailScreen::runUnsnooze() {
    QPointer<LeadDetailScreen> self(this);
    const qint64 leadId = m_lead.leadId;
    const LeadsChange change = [leadId](LeadsRepository& repo, WriteTicket ticket) {
        return repo.unsnoozeLead(ticket, leadId);
    };
    const WriteWords words{u"Couldn’t put the lead back"_s, u"the lead"_s, u"put back on the board"_s};
    const WriteOutcome outcome = co_await leadWrite(change, words);
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        message(u"Back on the board."_s);
        endAction();
        co_await load();
        if (!self) co_return;
    }
    endAction();
    emit actionFinished();
}

void LeadDetailScreen::promote() {
    if (!isLiveLead(m_lead) || !beginAction()) return;
    spawn(runPromote(), kSource);
}

// Promotes in steps that each depend on the one before: match a company if the lead has none,
// confirm, send the promotion, then file the company on the watch list. Stopping at any step
// before the filing ends the action and leaves the page open.
QCoro::Task<void> LeadDetailScreen::runPromote() {
    QPointer<LeadDetailScreen> self(this);
    // Uses members through `this`, so it may be called only after a check of `self` that follows
    // the latest await.
    const auto finish = [this] {
        endAction();
        emit actionFinished();
    };
    if (!leadHasCompanyNumber(m_lead)) {
        const PageReread readAgain = pageReread();
        const std::optional<QString> chosen = co_await showMatchCompanySheet(
            this, m_services.api, m_services.companies, m_lead, MatchCompanySheet::kTypingPause, readAgain);
        if (!self) co_return;
        if (!chosen) {
            finish();
            co_return;
        }
        // The sheet returns the chosen number, but m_lead gets it only through this read.
        co_await load();
        if (!self) co_return;
    }
    // Tested again because the read can fail and leave the old lead in place; without a company
    // number no promotion is sent.
    if (!leadHasCompanyNumber(m_lead)) {
        finish();
        co_return;
    }
    velmora::ConfirmRequest ask(
        u"Promote to a deal?"_s,
        u"This creates a Deal from the lead and carries its history over. The lead is "
        "marked promoted and leaves the Leads board."_s);
    ask.confirmLabel = u"Promote"_s;
    const bool yes = co_await velmora::confirm(this, ask);
    if (!self) co_return;
    if (!yes) {
        finish();
        co_return;
    }
    const qint64 leadId = m_lead.leadId;
    const LeadsChange change = [leadId](LeadsRepository& repo, WriteTicket ticket) {
        // promoteLead returns an answer that nobody here needs, while a LeadsChange has to be a
        // task without a result.
        return answerDropped(repo.promoteLead(ticket, leadId));
    };
    // Left unanswered it may be a deal now: the page shows what the server holds once it answers.
    const WriteWords words{u"Couldn’t promote the lead"_s, u"the lead"_s, u"promoted to a deal"_s};
    const WriteOutcome outcome = co_await leadWrite(change, words);
    if (!self) co_return;
    // The watch list is touched only after a confirmed promotion; an unanswered one is not filed.
    if (outcome != WriteOutcome::done) {
        finish();
        co_return;
    }
    // The deal exists by now. A failed filing changes only the wording below, and the page closes
    // either way.
    const bool filed = co_await watchAsDeal();
    if (!self) co_return;
    message(filed ? u"Promoted to a deal, and added to your watch list under \"Deals\"."_s
                  : u"Promoted to a deal."_s);
    finish();
    closePage();
}

// Adds the lead's company to the watch list if it is not there yet, then moves it to the "Deals"
// group. Gives true only when both worked; a failure is reported as a message and does not reach
// runPromote as an exception from the watch-list part.
QCoro::Task<bool> LeadDetailScreen::watchAsDeal() {
    QPointer<LeadDetailScreen> self(this);
    const QString number = m_lead.companyNumber.value_or(QString());
    if (number.isEmpty()) co_return false;
    QPointer<BackendOracleWatchlistRepository> watchlist = m_services.watchlist;
    try {
        // Thrown inside the try so that a missing watch list is reported by the same handler as a
        // failed request.
        if (!watchlist) throw std::runtime_error("The watch list is not available.");
        const bool watched = co_await watchlist->isWatched(number);
        // A company that is already watched keeps its entry and goes straight on to the grouping.
        if (!watched) {
            // Checked a second time, since the repository may have gone while isWatched was
            // awaited.
            if (!watchlist) throw std::runtime_error("The watch list is not available.");
            WatchedCompany entry = watchedCompanyForPromotion(m_lead, QDateTime::currentDateTime());
            co_await watchlist->add(entry);
        }
    } catch (...) {
        const QString text = failureDetail(std::current_exception());
        // The text is built without the page, and only showing it needs the page to be alive.
        if (self) message(u"Deal created, but adding to the watch list failed: "_s + text + u'.');
        co_return false;
    }
    if (!self) co_return false;
    // The error callback is handed to other code, so it holds a guarded pointer and stays silent
    // once the page is gone.
    QPointer<LeadDetailScreen> page(this);
    std::function<void(const QString&)> onError = [page](const QString& error) {
        if (page) page->message(u"Deal created, but filing it under Deals failed: "_s + error);
    };
    QPointer<OracleMirroredGroupRepository> groups = m_services.groups;
    const QString group = u"Deals"_s;
    const bool filed = co_await moveCompanyToLifecycleGroup(groups, number, group, onError);
    co_return filed;
}

void LeadDetailScreen::merge() {
    if (!isLiveLead(m_lead) || !beginAction()) return;
    spawn(runMerge(), kSource);
}

// The sheet does the sending itself, so leadWrite is not used here. No value and false both leave
// the page open; only true closes it.
QCoro::Task<void> LeadDetailScreen::runMerge() {
    QPointer<LeadDetailScreen> self(this);
    const PageReread reread = pageReread();
    const std::optional<bool> merged = co_await showMergeLeadSheet(this, m_services.api, m_lead, reread);
    if (!self) co_return;
    endAction();
    emit actionFinished();
    if (merged.value_or(false)) closePage();
}

void LeadDetailScreen::deleteLead() {
    // A lead with status "merged" can be deleted too, not just a live one.
    if (!(isLiveLead(m_lead) || m_lead.status == u"merged"_s) || !beginAction()) return;
    spawn(runDelete(), kSource);
}

QCoro::Task<void> LeadDetailScreen::runDelete() {
    QPointer<LeadDetailScreen> self(this);
    // The question is given the number of timeline entries the page holds now, which is 0 if they
    // were not read yet.
    velmora::ConfirmRequest ask(u"Delete this lead?"_s, deleteLeadQuestion(m_lead, int(m_activities.size())));
    ask.note =
        u"Anything logged against the company itself is kept — only the lead goes. If you want to "
        "keep the record, Archive it instead."_s;
    ask.confirmLabel = u"Delete"_s;
    ask.confirmIcon = u"delete"_s;
    ask.destructive = true;
    const bool yes = co_await velmora::confirm(this, ask);
    if (!self) co_return;
    if (yes) {
        const qint64 leadId = m_lead.leadId;
        const LeadsChange change = [leadId](LeadsRepository& repo, WriteTicket ticket) {
            return repo.deleteLead(ticket, leadId);
        };
        const WriteWords words{u"Couldn’t delete the lead"_s, u"the lead"_s, u"deleted"_s};
        const WriteOutcome outcome = co_await leadWrite(change, words);
        if (!self) co_return;
        // A deleted lead is not read again: the page ends the action and closes. No, a refusal or
        // a missing answer falls through to the common end below.
        if (outcome == WriteOutcome::done) {
            endAction();
            emit actionFinished();
            closePage();
            co_return;
        }
    }
    endAction();
    emit actionFinished();
}

// The common path of archive, snooze, put back, promote and delete. It sets no show or takeBack
// step, so the page does not change ahead of the server's answer; what follows a finished write is
// left to the caller.
QCoro::Task<WriteOutcome> LeadDetailScreen::leadWrite(LeadsChange change, WriteWords words) {
    WriteSteps steps;
    // Captures the guarded client pointer by value; sendLeadsChange checks it when the write is
    // really sent.
    steps.send = [api = m_services.api, change](WriteTicket ticket) {
        return sendLeadsChange(ticket, api, change);
    };
    // Left unanswered, the page reads the lead again once the server answers.
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = std::move(words);
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    co_return outcome;
}

}  // namespace kelvanto

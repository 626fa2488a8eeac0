// The life-cycle actions of the lead page: archive, promote (with the watch-list filing), snooze,
// put back, merge and delete. Each asks first, runs one request at a time (the action buttons and
// the menu are disabled meanwhile), reports in words and reloads or closes the page.
#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/reread_when_back.h"
#include "features/groups/data/lifecycle_groups.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/lead_page/lead_page_text.h"
#include "features/leads/lead_page/lead_reason_dialog.h"
#include "features/leads/lead_page/match_company_sheet.h"
#include "features/leads/lead_page/merge_lead_sheet.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/watched_company.h"
#include "velmora_design/dialogs.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace kelvanto {

namespace {
const QString kSource = u"Lead page"_s;

std::optional<QString> reasonOrNone(const QString& typed) {
    const QString t = typed.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}
}  // namespace

void LeadDetailScreen::archive() {
    if (!isLiveLead(m_lead) || !beginAction()) return;
    spawn(runArchive(), kSource);
}

QCoro::Task<void> LeadDetailScreen::runArchive() {
    QPointer<LeadDetailScreen> self(this);
    LeadReasonDialog::Request request{u"Archive (kill) this lead?"_s,
                                      {u"It leaves the board but is kept for the record."_s},
                                      u"Reason (optional)"_s,
                                      QString(),
                                      u"Archive"_s,
                                      QString()};
    const std::optional<QString> typed = co_await LeadReasonDialog::ask(this, request);
    if (!self) co_return;
    if (!typed) {
        endAction();
        emit actionFinished();
        co_return;
    }
    QPointer<ApiClient> api = m_services.api;
    const std::optional<QString> reason = reasonOrNone(*typed);
    try {
        if (!api) throw std::runtime_error("The connection has closed.");
        LeadsRepository repo(*api);
        co_await repo.archiveLead(m_lead.leadId, reason);
        if (!self) co_return;
        message(u"Lead archived."_s);
        endAction();
        emit actionFinished();
        closePage();
        co_return;
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const QString text = failureDetail(thrown);
        if (!self) co_return;
        message(WriteFailure(thrown, u"Couldn’t archive: "_s + text, QStringLiteral("the lead"),
                                  QStringLiteral("archived")).text());
    }
    endAction();
    emit actionFinished();
}

void LeadDetailScreen::snooze() {
    if (m_lead.status != u"open"_s || !beginAction()) return;
    spawn(runSnooze(), kSource);
}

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
    if (typed) {
        QPointer<ApiClient> api = m_services.api;
        const std::optional<QString> reason = reasonOrNone(*typed);
        try {
            if (!api) throw std::runtime_error("The connection has closed.");
            LeadsRepository repo(*api);
            co_await repo.snoozeLead(m_lead.leadId, reason);
            if (!self) co_return;
            message(u"Snoozed — it returns when they engage again."_s);
            endAction();
            co_await load();
        } catch (...) {
            const std::exception_ptr thrown = std::current_exception();
            const QString text = failureDetail(thrown);
            if (!self) co_return;
            message(WriteFailure(thrown, u"Couldn’t snooze: "_s + text, QStringLiteral("the lead"),
                                      QStringLiteral("snoozed")).text());
        }
        if (!self) co_return;
    }
    endAction();
    emit actionFinished();
}

void LeadDetailScreen::unsnooze() {
    if (m_lead.status != u"snoozed"_s || !beginAction()) return;
    spawn(runUnsnooze(), kSource);
}

QCoro::Task<void> LeadDetailScreen::runUnsnooze() {
    QPointer<LeadDetailScreen> self(this);
    QPointer<ApiClient> api = m_services.api;
    try {
        if (!api) throw std::runtime_error("The connection has closed.");
        LeadsRepository repo(*api);
        co_await repo.unsnoozeLead(m_lead.leadId);
        if (!self) co_return;
        message(u"Back on the board."_s);
        endAction();
        co_await load();
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const QString text = failureDetail(thrown);
        if (!self) co_return;
        message(WriteFailure(thrown, u"Couldn’t do that: "_s + text, QStringLiteral("the change"),
                                  QStringLiteral("saved")).text());
    }
    if (!self) co_return;
    endAction();
    emit actionFinished();
}

void LeadDetailScreen::promote() {
    if (!isLiveLead(m_lead) || !beginAction()) return;
    spawn(runPromote(), kSource);
}

QCoro::Task<void> LeadDetailScreen::runPromote() {
    QPointer<LeadDetailScreen> self(this);
    const auto finish = [this] {
        endAction();
        emit actionFinished();
    };
    if (!leadHasCompanyNumber(m_lead)) {
        const std::optional<QString> chosen =
            co_await showMatchCompanySheet(this, m_services.api, m_services.companies, m_lead);
        if (!self) co_return;
        if (!chosen) {
            finish();
            co_return;
        }
        co_await load();
        if (!self) co_return;
    }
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
    QPointer<ApiClient> api = m_services.api;
    try {
        if (!api) throw std::runtime_error("The connection has closed.");
        LeadsRepository repo(*api);
        co_await repo.promoteLead(m_lead.leadId);
        if (!self) co_return;
        const bool filed = co_await watchAsDeal();
        if (!self) co_return;
        message(filed ? u"Promoted to a deal, and added to your watch list under \"Deals\"."_s
                      : u"Promoted to a deal."_s);
        finish();
        closePage();
        co_return;
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, failureDetailWithoutExceptionWord(thrown), u"the lead"_s,
                                   u"promoted to a deal"_s);
        if (!self) co_return;
        message(failure.text());
        // It may be a deal now: the page shows what the server holds once it answers.
        if (failure.mayHaveArrived()) RereadWhenBack::reloadWhenBack(this, [this] { reload(); });
    }
    finish();
}

QCoro::Task<bool> LeadDetailScreen::watchAsDeal() {
    QPointer<LeadDetailScreen> self(this);
    const QString number = m_lead.companyNumber.value_or(QString());
    if (number.isEmpty()) co_return false;
    QPointer<BackendOracleWatchlistRepository> watchlist = m_services.watchlist;
    try {
        if (!watchlist) throw std::runtime_error("The watch list is not available.");
        const bool watched = co_await watchlist->isWatched(number);
        if (!watched) {
            if (!watchlist) throw std::runtime_error("The watch list is not available.");
            WatchedCompany entry = watchedCompanyForPromotion(m_lead, QDateTime::currentDateTime());
            co_await watchlist->add(entry);
        }
    } catch (...) {
        const QString text = failureDetail(std::current_exception());
        if (self) message(u"Deal created, but adding to the watch list failed: "_s + text);
        co_return false;
    }
    if (!self) co_return false;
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

QCoro::Task<void> LeadDetailScreen::runMerge() {
    QPointer<LeadDetailScreen> self(this);
    const std::optional<bool> merged = co_await showMergeLeadSheet(this, m_services.api, m_lead);
    if (!self) co_return;
    endAction();
    emit actionFinished();
    if (merged.value_or(false)) closePage();
}

void LeadDetailScreen::deleteLead() {
    if (!(isLiveLead(m_lead) || m_lead.status == u"merged"_s) || !beginAction()) return;
    spawn(runDelete(), kSource);
}

QCoro::Task<void> LeadDetailScreen::runDelete() {
    QPointer<LeadDetailScreen> self(this);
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
        QPointer<ApiClient> api = m_services.api;
        try {
            if (!api) throw std::runtime_error("The connection has closed.");
            LeadsRepository repo(*api);
            co_await repo.deleteLead(m_lead.leadId);
            if (!self) co_return;
            endAction();
            emit actionFinished();
            closePage();
            co_return;
        } catch (...) {
            const std::exception_ptr thrown = std::current_exception();
            const QString text = failureDetail(thrown);
            if (!self) co_return;
            message(WriteFailure(thrown, u"Couldn’t delete: "_s + text, QStringLiteral("the lead"),
                                      QStringLiteral("deleted")).text());
        }
    }
    endAction();
    emit actionFinished();
}

}  // namespace kelvanto

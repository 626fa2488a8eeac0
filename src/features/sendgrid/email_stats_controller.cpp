/*
 * Loads the e-mail figures and keeps them for a screen that redraws on changed(). load() and
 * selectCampaign() both take a generation from beginLoad(), await their replies, store them and
 * call startFollowUps(). After its awaits, a load or follow-up checks first that the controller
 * still exists and then that its generation is still the newest, before it writes a member. New
 * figures, lists and choices raise a revision count, so the listener can tell what to redraw.
 */
#include "features/sendgrid/email_stats_controller.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/sendgrid/data/sendgrid_repository.h"

#include <memory>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

const QString kEmailStatsSource = u"Email Stats"_s;

// A task's value or its failure, with the order in which the answers came.
template <typename T>
struct StatsSettled {
    // Once the task has settled, either value or error is set, not both.
    std::optional<T> value;
    std::exception_ptr error;
    // 1 for the first task of a group to settle, 2 for the next; 0 until then.
    int arrival = 0;
};

// Wraps a task so that awaiting it does not throw, which lets several run side by side and be
// awaited in turn even if one fails. QCoro tasks start when they are called, so the shared counter
// records the order of the answers, whatever the order of the later awaits.
template <typename T>
QCoro::Task<StatsSettled<T>> settleStats(QCoro::Task<T> task, std::shared_ptr<int> arrivals) {
    StatsSettled<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    out.arrival = ++*arrivals;
    co_return out;
}

void requireStatsApi(const QPointer<ApiClient>& api) {
    if (!api) throw ApiException(0, u"The backend client is gone"_s);
}

// No id means all e-mail. The id is held by value, since the controller's selection may change
// while the request runs.
QCoro::Task<SendgridStats> emailStatsFor(QPointer<ApiClient> api, std::optional<QString> id) {
    requireStatsApi(api);
    SendgridRepository repo(*api);
    // Two awaits in one conditional expression miscompile in GCC 12: keep them apart.
    if (id) {
        SendgridStats one = co_await repo.campaignStats(*id);
        co_return one;
    }
    SendgridStats all = co_await repo.stats();
    co_return all;
}

}  // namespace

EmailStatsController::EmailStatsController(QPointer<ApiClient> api, std::optional<QString> campaignId,
                                           QObject* parent)
    : QObject(parent), m_api(std::move(api)), m_selectedId(std::move(campaignId)) {}

void EmailStatsController::setShowPercent(bool on) {
    if (m_showPercent == on) return;
    m_showPercent = on;
    ++m_revisions.percent;
    emit changed();
}

void EmailStatsController::setRecomputing(bool on) {
    m_recomputing = on;
    emit changed();
}

// None has two causes: no single send is chosen, or the list lacks its id, as after a failed list
// request. The follow-ups and the import go by this name, not by the id.
std::optional<QString> EmailStatsController::selectedCampaignName() const {
    if (!m_selectedId) return std::nullopt;
    for (const SendgridCampaign& c : m_campaigns)
        if (c.id == *m_selectedId) return c.name;
    return std::nullopt;
}

std::optional<QString> EmailStatsController::selectedCampaignSendAt() const {
    if (!m_selectedId) return std::nullopt;
    for (const SendgridCampaign& c : m_campaigns)
        if (c.id == *m_selectedId) return c.sendAt;
    return std::nullopt;
}

// The new generation makes replies still under way outdated. The follow-up results are emptied
// here, while the figures, the reputation and the campaign list stay until new ones are stored.
int EmailStatsController::beginLoad() {
    m_loading = true;
    m_error = nullptr;
    m_truth.reset();
    m_links.clear();
    m_timeline.clear();
    m_topContacts.clear();
    ++m_revisions.truth;
    ++m_revisions.links;
    ++m_revisions.topContacts;
    emit changed();
    return ++m_generation;
}

QCoro::Task<void> EmailStatsController::load() {
    QPointer<EmailStatsController> self(this);
    const int generation = beginLoad();
    QPointer<ApiClient> api = m_api;
    const std::optional<QString> id = m_selectedId;
    auto arrivals = std::make_shared<int>(0);
    // The three tasks are created before the first co_await, so their requests run together. The
    // lambdas take the pointer as a parameter, not as a capture, because the lambda object is gone
    // when its coroutine resumes.
    auto accountTask = settleStats(
        [](QPointer<ApiClient> a) -> QCoro::Task<SendgridAccount> {
            requireStatsApi(a);
            SendgridRepository repo(*a);
            SendgridAccount account = co_await repo.account();
            co_return account;
        }(api),
        arrivals);
    auto campaignsTask = settleStats(
        [](QPointer<ApiClient> a) -> QCoro::Task<QList<SendgridCampaign>> {
            requireStatsApi(a);
            SendgridRepository repo(*a);
            QList<SendgridCampaign> list = co_await repo.campaigns();
            co_return list;
        }(api),
        arrivals);
    auto statsTask = settleStats(emailStatsFor(api, id), arrivals);
    StatsSettled<SendgridAccount> account = co_await std::move(accountTask);
    StatsSettled<QList<SendgridCampaign>> campaigns = co_await std::move(campaignsTask);
    StatsSettled<SendgridStats> stats = co_await std::move(statsTask);
    // self is tested first: once the controller is destroyed, m_generation must not be read.
    if (!self || generation != m_generation) co_return;
    if (account.error || stats.error) {
        // Of two failures the earlier one is kept: arrival 3 for the account and 1 for the figures
        // gives the figures' error.
        if (account.error && stats.error)
            m_error = account.arrival < stats.arrival ? account.error : stats.error;
        else
            m_error = account.error ? account.error : stats.error;
        m_loading = false;
        emit changed();
        co_return;
    }
    m_reputation = account.value->reputation;
    // A failed list request is not reported. The list becomes empty and the figures are still
    // shown.
    m_campaigns = campaigns.value.value_or(QList<SendgridCampaign>{});
    m_stats = std::move(stats.value);
    ++m_revisions.account;
    ++m_revisions.campaigns;
    ++m_revisions.figures;
    m_loading = false;
    emit changed();
    // Must come after m_campaigns is set, because the follow-ups look up the campaign's name in it
    // as they start.
    startFollowUps(generation);
}

QCoro::Task<void> EmailStatsController::selectCampaign(std::optional<QString> id) {
    QPointer<EmailStatsController> self(this);
    // Set before beginLoad() emits changed(), so a listener already sees the new choice together
    // with the emptied follow-up results.
    m_selectedId = std::move(id);
    ++m_revisions.selection;
    const int generation = beginLoad();
    std::optional<SendgridStats> stats;
    std::exception_ptr failure;
    try {
        stats = co_await emailStatsFor(m_api, m_selectedId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation) co_return;
    m_loading = false;
    if (failure) {
        m_error = failure;
        emit changed();
        co_return;
    }
    m_stats = std::move(stats);
    ++m_revisions.figures;
    emit changed();
    startFollowUps(generation);
}

QCoro::Task<qint64> EmailStatsController::recompute(WriteTicket ticket) {
    requireStatsApi(m_api);
    EngagementRepository repo(*m_api);
    const qint64 updated = co_await repo.recomputeScores(ticket);
    co_return updated;
}

void EmailStatsController::startFollowUps(int generation) {
    // Counted before the first one starts. A follow-up with nothing to ask can finish inside its
    // own call, and counting one by one would then reach 0 and signal the end too early.
    m_followUpsRunning += 3;
    spawn(loadLinks(generation), kEmailStatsSource);
    spawn(loadTopContacts(generation), kEmailStatsSource);
    spawn(loadTruth(generation), kEmailStatsSource);
}

// Outdated follow-ups count too. If another load starts its three while three are still running,
// the count goes to 6 and the signal waits for the last of them.
void EmailStatsController::followUpDone() {
    if (--m_followUpsRunning == 0) emit followUpsFinished();
}

QCoro::Task<void> EmailStatsController::loadTruth(int generation) {
    QPointer<EmailStatsController> self(this);
    const std::optional<QString> name = selectedCampaignName();
    std::optional<CampaignTruth> truth;
    if (name && !name->isEmpty() && m_api) {
        try {
            EngagementRepository repo(*m_api);
            truth = co_await repo.campaignTruth(*name);
        } catch (...) {
            truth.reset();
        }
    }
    if (!self) co_return;
    if (generation != m_generation) {
        emit staleReplyDropped();
    } else {
        // A missing name or a failed request ends here as well, storing an empty value.
        m_truth = truth;
        ++m_revisions.truth;
        emit changed();
    }
    followUpDone();
}

QCoro::Task<void> EmailStatsController::loadLinks(int generation) {
    QPointer<EmailStatsController> self(this);
    const std::optional<QString> name = selectedCampaignName();
    QList<CampaignLink> links;
    QList<EngagementPoint> timeline;
    if (name && m_api) {
        EngagementRepository repo(*m_api);
        auto arrivals = std::make_shared<int>(0);
        auto linksTask = settleStats(repo.campaignLinks(*name), arrivals);
        auto timelineTask = settleStats(repo.campaignTimeline(*name), arrivals);
        StatsSettled<QList<CampaignLink>> l = co_await std::move(linksTask);
        StatsSettled<QList<EngagementPoint>> t = co_await std::move(timelineTask);
        // The two lists are kept together or not at all: one failed request leaves both empty.
        if (!l.error && !t.error) {
            links = std::move(*l.value);
            timeline = std::move(*t.value);
        }
    }
    if (!self) co_return;
    if (generation != m_generation) {
        emit staleReplyDropped();
    } else {
        m_links = std::move(links);
        m_timeline = std::move(timeline);
        ++m_revisions.links;
        emit changed();
    }
    followUpDone();
}

QCoro::Task<void> EmailStatsController::loadTopContacts(int generation) {
    QPointer<EmailStatsController> self(this);
    const std::optional<QString> name = selectedCampaignName();
    QList<TopContact> contacts;
    // Unlike the other two follow-ups, this one sends its request even when there is no campaign
    // name.
    if (m_api) {
        try {
            EngagementRepository repo(*m_api);
            contacts = co_await repo.topContacts(name, kTopContactsLimit);
        } catch (...) {
            contacts.clear();
        }
    }
    if (!self) co_return;
    if (generation != m_generation) {
        emit staleReplyDropped();
    } else {
        m_topContacts = std::move(contacts);
        ++m_revisions.topContacts;
        emit changed();
    }
    followUpDone();
}

}  // namespace kelvanto

#include "moc_email_stats_controller.cpp"

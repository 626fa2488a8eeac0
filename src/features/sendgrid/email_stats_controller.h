#pragma once

#include "core/api/write_ticket.h"
#include "features/engagement/data/engagement_models.h"
#include "features/sendgrid/data/sendgrid_models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <optional>

namespace kelvanto {

class ApiClient;

// The state and loads of the e-mail statistics screen, without widgets. A full load asks for the
// account, the single sends and the figures together; a campaign switch asks for the figures
// only; both then start the follow-ups (verified counts, links with the timeline, top contacts),
// which fail silently. Every load takes a new generation and clears the follow-ups' state at
// once, and a reply is applied only while its generation is current, so nothing of an earlier
// choice is ever shown beside a later one's figures.
class EmailStatsController : public QObject {
    Q_OBJECT
public:
    static constexpr int kTopContactsLimit = 10;
    static constexpr int kAllEmailDays = 7;

    EmailStatsController(QPointer<ApiClient> api, std::optional<QString> campaignId,
                         QObject* parent = nullptr);

    bool loading() const { return m_loading; }
    bool recomputing() const { return m_recomputing; }
    std::exception_ptr error() const { return m_error; }
    const std::optional<SendgridStats>& stats() const { return m_stats; }
    std::optional<double> reputation() const { return m_reputation; }
    const QList<SendgridCampaign>& campaigns() const { return m_campaigns; }
    const std::optional<QString>& selectedId() const { return m_selectedId; }
    const std::optional<CampaignTruth>& truth() const { return m_truth; }
    const QList<CampaignLink>& links() const { return m_links; }
    const QList<TopContact>& topContacts() const { return m_topContacts; }
    const QList<EngagementPoint>& timelinePoints() const { return m_timeline; }
    bool showPercent() const { return m_showPercent; }
    void setShowPercent(bool on);

    // Counts of how often each value was set, so a screen can tell which of its parts show
    // something new and leave the others (an open drop-down among them) alone.
    struct Revisions {
        int account = 0;
        int campaigns = 0;
        int selection = 0;
        int figures = 0;
        int truth = 0;
        int links = 0;  // the links and the timeline arrive together
        int topContacts = 0;
        int percent = 0;
    };
    const Revisions& revisions() const { return m_revisions; }

    // The selected single send's name and send time, when the list holds its id.
    std::optional<QString> selectedCampaignName() const;
    std::optional<QString> selectedCampaignSendAt() const;

    QPointer<ApiClient> api() const { return m_api; }

    // Full load; completes when its three requests have been answered (follow-ups run on).
    QCoro::Task<void> load();
    // Switch to a single send, or to all e-mail for none.
    QCoro::Task<void> selectCampaign(std::optional<QString> id);
    // Asks the backend to recompute; the number of contacts updated. Throws on failure. The
    // caller shows the outcome and then runs load().
    QCoro::Task<qint64> recompute(WriteTicket ticket);
    void setRecomputing(bool on);

signals:
    void changed();
    // A follow-up reply came back for a choice that is no longer current and was dropped.
    void staleReplyDropped();
    void followUpsFinished();

private:
    int beginLoad();
    void startFollowUps(int generation);
    QCoro::Task<void> loadTruth(int generation);
    QCoro::Task<void> loadLinks(int generation);
    QCoro::Task<void> loadTopContacts(int generation);
    void followUpDone();

    QPointer<ApiClient> m_api;
    bool m_loading = true;
    bool m_recomputing = false;
    std::exception_ptr m_error;
    std::optional<SendgridStats> m_stats;
    std::optional<double> m_reputation;
    QList<SendgridCampaign> m_campaigns;
    std::optional<QString> m_selectedId;
    std::optional<CampaignTruth> m_truth;
    QList<CampaignLink> m_links;
    QList<TopContact> m_topContacts;
    QList<EngagementPoint> m_timeline;
    bool m_showPercent = false;
    int m_generation = 0;
    int m_followUpsRunning = 0;
    Revisions m_revisions;
};

}  // namespace kelvanto

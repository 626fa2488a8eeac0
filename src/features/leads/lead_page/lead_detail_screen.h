#pragma once

#include "core/help/help_content.h"
#include "core/widgets/write_runner.h"
#include "features/company/data/company_models.h"
#include "features/leads/data/lead_models.h"
#include "features/leads/data/leads_write.h"
#include "features/leads/lead_page/lead_page_services.h"
#include "features/pipeline/data/pipeline_write.h"

#include <QCoro/QCoroTask>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kelvanto {

class LeadAttentionBanner;
class LeadCompanyCard;
class LeadHeader;
class LeadTimelineView;
class StageProgressBar;
class StateView;
class TopBar;

// One lead's page: status, stage bar, contact and company, the matched company's register details
// and the timeline, with the lead's life-cycle actions. It closes itself after an archive,
// promotion, merge or deletion, so the list that pushed it reloads.
class LeadDetailScreen : public QWidget {
    Q_OBJECT
public:
    // Uses the installed services.
    explicit LeadDetailScreen(Lead lead, QWidget* parent = nullptr);
    LeadDetailScreen(Lead lead, LeadPageServices services, QWidget* parent = nullptr);
    ~LeadDetailScreen() override;

    static HelpContent helpContent();

    // State, for tests.
    const Lead& lead() const { return m_lead; }
    bool isLoading() const { return m_loading; }
    bool hasLoadError() const { return m_error != nullptr; }
    bool isCompanyLoading() const { return m_companyLoading; }
    bool isActing() const { return m_acting; }
    const QList<LeadActivity>& activities() const { return m_activities; }
    const QList<LeadStage>& stages() const { return m_stages; }
    const std::optional<CompanyProfile>& companyProfile() const { return m_profile; }
    bool attentionShown() const;
    // What the "More" menu would offer now ("snooze", "unsnooze", "merge", "delete").
    QStringList menuValues() const;

    TopBar* topBar() const { return m_bar; }
    QPushButton* archiveButton() const { return m_archive; }
    QPushButton* promoteButton() const { return m_promote; }
    QToolButton* moreButton() const { return m_more; }
    QPushButton* addButton() const { return m_fab; }
    LeadAttentionBanner* attentionBanner() const { return m_banner; }
    StageProgressBar* stageBar() const { return m_stageBar; }
    LeadHeader* header() const { return m_header; }
    LeadCompanyCard* companyCard() const { return m_card; }
    StateView* timelineState() const { return m_timelineState; }
    LeadTimelineView* timeline() const { return m_timeline; }
    // The menu while it is open, else null.
    QMenu* openMenu() const { return m_menu; }

    // The lead's full title (the bar may show it cut).
    QString title() const { return m_lead.title; }

    void reload();
    // The menu entry of `value`, as if chosen.
    void runMenuAction(const QString& value);
    void moveTo(qint64 stageId);
    void clearAttention();
    void matchCompany();
    void mapCompany();
    void addToTimeline();
    void archive();
    void promote();
    void snooze();
    void unsnooze();
    void merge();
    void deleteLead();

signals:
    // A load (and, when it starts one, the company fetch) ended, well or not.
    void loadFinished();
    void companyLoadFinished();
    // Any action of the page ended, whatever came of it.
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> load();
    // Reads the lead, its timeline and the stages; `quiet` (after a write left unanswered) leaves
    // what is shown as it is unless the server answered. True once it answered.
    QCoro::Task<bool> read(bool quiet);
    QCoro::Task<bool> rereadQuietly();
    // The page's quiet read, for a sheet whose write went unanswered.
    PageReread pageReread();
    // One of the page's life-cycle writes through the write runner, said on the page; left
    // unanswered, the lead is read again once the server answers.
    QCoro::Task<WriteOutcome> leadWrite(LeadsChange change, WriteWords words);
    QCoro::Task<void> loadCompany();
    QCoro::Task<void> runMove(qint64 stageId);
    QCoro::Task<void> runClearAttention();
    QCoro::Task<void> runMatch();
    QCoro::Task<void> runMap();
    QCoro::Task<void> runAdd();
    QCoro::Task<void> runDeleteActivity(qint64 activityId);
    QCoro::Task<void> runArchive();
    QCoro::Task<void> runPromote();
    QCoro::Task<bool> watchAsDeal();
    QCoro::Task<void> runSnooze();
    QCoro::Task<void> runUnsnooze();
    QCoro::Task<void> runMerge();
    QCoro::Task<void> runDelete();
    QCoro::Task<std::optional<QString>> askReason(QString title, QStringList paragraphs, QString fieldLabel,
                                                  QString hint, QString confirmLabel, QString confirmIcon);

    void showMenu();
    void render();
    void fitTitle();
    void renderStageBar();
    void renderTimeline();
    void renderActions();
    void closePage();
    void message(const QString& text);
    // Starts a life-cycle action unless one is running.
    bool beginAction();
    void endAction();

    LeadPageServices m_services;
    bool m_loading = true;
    std::exception_ptr m_error;
    QList<LeadActivity> m_activities;
    Lead m_lead;
    std::optional<CompanyProfile> m_profile;
    bool m_companyLoading = false;
    QList<LeadStage> m_stages;
    bool m_attentionCleared = false;
    bool m_acting = false;
    bool m_started = false;
    int m_generation = 0;
    int m_companyGeneration = 0;

    TopBar* m_bar;
    QPushButton* m_archive;
    QPushButton* m_promote;
    QToolButton* m_more;
    QPushButton* m_fab;
    QVBoxLayout* m_column;
    LeadAttentionBanner* m_banner;
    QWidget* m_stageHost;
    StageProgressBar* m_stageBar = nullptr;
    LeadHeader* m_header;
    LeadCompanyCard* m_card;
    StateView* m_timelineState;
    LeadTimelineView* m_timeline;
    QWidget* m_emptyTimeline;
    QPointer<QMenu> m_menu;
};

}  // namespace kelvanto

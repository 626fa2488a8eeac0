#pragma once

#include "features/engagement/data/engagement_models.h"
#include "features/engagement/widgets/engagement_timeline.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <optional>

class QPushButton;

namespace kelvanto {

class EngagementRepository;
class StateView;

// One contact's engagement in a bottom sheet: score and count tiles, the event timeline, and a
// way to the person's own page. It makes its own request when it opens and on "Retry".
class ContactEngagementSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    static constexpr double kInitialHeightFraction = 0.6;
    static constexpr double kMaxHeightFraction = 0.9;

    ContactEngagementSheet(QWidget* context, QString companyNumber, QString email);

    void load();
    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    QPushButton* seeEverythingButton() const { return m_seeAll; }
    const std::optional<ContactEngagement>& engagement() const { return m_engagement; }
    // The summary and the events, one list.
    EngagementTimelineView* timeline() const { return m_timeline; }
    EngagementTimelineModel* timelineModel() const { return m_timelineModel; }

    // The date part of an ISO time: the text before its first "T" unless that is the first
    // character.
    static QString datePart(const QString& iso);
    // The open-in-new address of a click: only an absolute http or https address; none otherwise.
    static std::optional<QUrl> launchableUrl(const QString& address);

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> fetch();
    void render();
    QWidget* showEngagement(const ContactEngagement& e);
    QWidget* buildSummary(const ContactEngagement& e);

    QString m_companyNumber;
    QString m_email;
    QPointer<EngagementRepository> m_repository;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    std::optional<ContactEngagement> m_engagement;
    StateView* m_view;
    QPushButton* m_seeAll;
    EngagementTimelineModel* m_timelineModel;
    EngagementTimelineView* m_timeline;
};

// Shows the engagement sheet of one contact and completes when it closes.
QCoro::Task<void> showContactEngagementSheet(QWidget* context, QString companyNumber, QString email);

}  // namespace kelvanto

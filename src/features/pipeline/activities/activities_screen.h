#pragma once

#include "core/help/help_content.h"
#include "core/nav/app_scaffold.h"
#include "features/pipeline/activities/activities_controller.h"
#include "features/pipeline/activities/activity_agenda_view.h"
#include "features/pipeline/activities/activity_calendar.h"
#include "features/pipeline/activities/activity_filter_bar.h"
#include "features/pipeline/activities/activity_table.h"

#include <QPointer>

class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kelvanto {

class ApiClient;
class OracleMirroredGroupRepository;
class StateView;

// The "activities" destination: the shared agenda of scheduled calls, meetings and tasks, the
// user's own ("Mine") or everyone's ("Team"), under one set of filter chips in three tabs: Agenda
// (grouped by when things are due), Table (sortable) and Calendar (a month). Every tab opens what
// an activity belongs to and completes it, asking what came of it.
class ActivitiesScreen : public AppScaffold {
    Q_OBJECT
public:
    ActivitiesScreen(QPointer<ApiClient> api, AuthService& auth, QWidget* parent = nullptr);
    // The group service a deal page opened from here files won and lost companies with.
    void setGroups(QPointer<OracleMirroredGroupRepository> groups) { m_groups = std::move(groups); }

    static HelpContent helpContent();

    ActivitiesController& controller() const { return *m_controller; }
    StateView* stateView() const { return m_view; }
    QTabBar* tabBar() const { return m_tabs; }
    QPushButton* mineButton() const { return m_mine; }
    QPushButton* teamButton() const { return m_team; }
    QToolButton* refreshButton() const { return m_refresh; }
    // Present once the agenda has shown.
    ActivityFilterBar* filterBar() const { return m_filterBar; }
    ActivityAgendaView* agendaView() const { return m_agenda; }
    ActivityTable* table() const { return m_table; }
    ActivityCalendarView* calendar() const { return m_calendar; }

    // Opens the deal, else the contact, else the company the activity belongs to.
    void openDeal(const AgendaActivity& row);
    // Marks the activity done, first asking for an outcome when its type has any.
    void complete(const AgendaActivity& row);

signals:
    // A completion ended: true once the backend accepted it.
    void completionFinished(bool done);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void renderViews();
    QWidget* buildContent();
    QWidget* buildEmpty();
    QCoro::Task<void> openAndReload(QWidget* page);
    QCoro::Task<void> runComplete(AgendaActivity row);

    QPointer<ApiClient> m_api;
    QPointer<OracleMirroredGroupRepository> m_groups;
    ActivitiesController* m_controller;
    StateView* m_view;
    QTabBar* m_tabs;
    QPushButton* m_mine;
    QPushButton* m_team;
    QToolButton* m_refresh;
    QPointer<QWidget> m_content;
    QPointer<ActivityFilterBar> m_filterBar;
    QPointer<QStackedWidget> m_stack;
    QPointer<ActivityAgendaView> m_agenda;
    QPointer<ActivityTable> m_table;
    QPointer<ActivityCalendarView> m_calendar;
    bool m_started = false;
};

}  // namespace kelvanto

#pragma once

#include "features/segments/data/segment_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>

class QListView;
class QToolButton;

namespace kelvanto {

class ApiClient;
class SegmentMembersModel;
class StateView;
class TopBar;

// The contacts in one segment now, automatic segments included; a row opens the contact's page.
class SegmentMembersScreen : public QWidget {
    Q_OBJECT
public:
    SegmentMembersScreen(Segment segment, qint64 baseListId, ApiClient& api, QWidget* parent = nullptr);

    void load();
    bool isLoading() const { return m_loading; }
    SegmentMembersModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    StateView* stateView() const { return m_view; }
    TopBar* topBar() const { return m_bar; }
    QToolButton* refreshButton() const { return m_refresh; }

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> fetch();
    void render();

    Segment m_segment;
    qint64 m_baseListId;
    QPointer<ApiClient> m_api;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    TopBar* m_bar = nullptr;
    QToolButton* m_refresh = nullptr;
    StateView* m_view = nullptr;
    QListView* m_list = nullptr;
    SegmentMembersModel* m_model = nullptr;
};

}  // namespace kelvanto

#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QAbstractItemView;
class QToolButton;
class QWidget;

namespace kelvanto {

class ApiClient;
class LeadsRepository;
class TopBar;

// The load of a leads list destination that keeps one list view for its life: "Refresh" on the
// top bar and on the refresh key, the first load once the page shows, a generation counter so that
// only the newest answer shows, and the list's place kept over a reload.
class LeadListLoad : public QObject {
    Q_OBJECT
public:
    // Reads the page's rows for load `generation` and hands them to show().
    using Fetch = std::function<QCoro::Task<void>(LeadsRepository, int)>;

    // `render` shows the page's state; failures of a load are logged under `source`.
    LeadListLoad(QWidget* page, ApiClient& api, QString source, Fetch fetch, std::function<void()> render);

    bool isLoading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }

    // "Refresh" at the end of `bar`'s actions, and the refresh key on the page.
    QToolButton* addRefreshButton(TopBar* bar);
    // The first load, once: call when the page shows.
    void start();
    void reload();
    // When load `generation` is still the newest: `adopt` puts the rows in the model of `list`,
    // whose rows `keyRole` tells apart, and the page shows them where the user left the list.
    void show(int generation, QAbstractItemView& list, int keyRole, const std::function<void()>& adopt);

signals:
    void loadFinished();

private:
    QCoro::Task<void> load();

    QWidget* m_page;
    QPointer<ApiClient> m_api;
    QString m_source;
    Fetch m_fetch;
    std::function<void()> m_render;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
};

// The centred, wrapping note a leads list shows in place of rows when it has none.
QWidget* makeEmptyListNote(const QString& text, const QString& objectName);

}  // namespace kelvanto

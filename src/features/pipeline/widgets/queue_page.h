#pragma once

#include "core/help/help_content.h"
#include "features/pipeline/pipeline_queue_services.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <functional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QListView;
class QToolButton;
class QVBoxLayout;

namespace kelvanto {

class PipelineRepository;
class StateView;
class TopBar;

// A page of one of the import review queues: the top bar (back arrow, title, "Refresh", help)
// over a state view, the first load once shown, a generation counter so that only the newest
// load shows, and the changes a row's buttons send through PipelineRepository.
class QueuePage : public QWidget {
    Q_OBJECT
public:
    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    TopBar* topBar() const { return m_topBar; }

    void reload();

signals:
    void loadFinished();
    void actionFinished();

protected:
    // One change sent through the repository.
    using Change = std::function<QCoro::Task<void>(PipelineRepository&)>;
    // The wording of a failed change after its prefix.
    using FailureText = QString (*)(const std::exception_ptr&);

    QueuePage(PipelineQueueServices services, const QString& title, const HelpContent& help, QWidget* parent);

    void showEvent(QShowEvent* event) override;

    // Reads the page's rows for load `generation`; shows them with showLoaded() while that load
    // is still the newest. A throw shows the error face.
    virtual QCoro::Task<void> fetch(PipelineRepository repo, int generation) = 0;
    // Shows the loading flag, the error and the rows as they are now.
    virtual void render() = 0;

    bool isCurrent(int generation) const { return generation == m_generation; }
    void showLoaded();
    // Sends `change`; on failure shows `failurePrefix` and the failure as `describe` words it, on
    // success `success` (when not empty) and a reload. False when the page has gone meanwhile.
    QCoro::Task<bool> runChange(Change change, QString failurePrefix, QString success,
                                FailureText describe = nullptr);
    // runChange() for a row's button, then actionFinished while the page is still there.
    QCoro::Task<void> runAction(Change change, QString failurePrefix, QString success,
                                FailureText describe = nullptr);
    // The page's list of fixed-height rows painted by `delegate`, kept while other faces show.
    QListView* makeRowList(const QString& objectName, QAbstractItemModel* model,
                           QAbstractItemDelegate* delegate);

    const PipelineQueueServices& services() const { return m_services; }
    QString source() const { return m_source; }
    QVBoxLayout* column() const { return m_column; }

    std::exception_ptr m_error;

private:
    QCoro::Task<void> load();

    PipelineQueueServices m_services;
    QString m_source;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    QVBoxLayout* m_column;
    TopBar* m_topBar;
    QToolButton* m_refresh;
    StateView* m_view;
};

}  // namespace kelvanto

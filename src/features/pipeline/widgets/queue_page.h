#pragma once

#include "core/help/help_content.h"
#include "core/widgets/write_runner.h"
#include "features/pipeline/data/pipeline_write.h"
#include "features/pipeline/pipeline_queue_services.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

#include <exception>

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
// load shows, and the changes a row's buttons send through the write runner. A row whose change
// is on its way, or went unanswered, stays marked and takes no second press until a read of the
// queue shows what the server made of it.
class QueuePage : public QWidget {
    Q_OBJECT
public:
    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    TopBar* topBar() const { return m_topBar; }

    void reload();
    // Whether the row `rowId` is marked: its change is on its way or may have been done.
    bool isMarked(qint64 rowId) const { return m_sending.contains(rowId) || m_unanswered.contains(rowId); }
    QSet<qint64> markedRows() const { return m_sending + m_unanswered; }

signals:
    void loadFinished();
    void actionFinished();

protected:
    // One change of a row sent through the repository.
    using Change = PipelineChange;

    QueuePage(PipelineQueueServices services, const QString& title, const HelpContent& help, QWidget* parent);

    void showEvent(QShowEvent* event) override;

    // Reads the page's rows for load `generation`; shows them with showLoaded() while that load
    // is still the newest. A throw shows the error face.
    virtual QCoro::Task<void> fetch(PipelineRepository repo, int generation) = 0;
    // Shows the loading flag, the error and the rows as they are now.
    virtual void render() = 0;

    bool isCurrent(int generation) const { return generation == m_generation; }
    void showLoaded();
    // Sends the change of row `rowId` through the write runner, the row marked meanwhile: done,
    // `words.doneText` (when not empty) and a reload; refused, the runner's words and the mark
    // taken off; left unanswered, the mark stays and the queue is read again once the server
    // answers. The words are said on the page, or by `say` when given. False when the page has
    // gone meanwhile.
    QCoro::Task<bool> runChange(qint64 rowId, Change change, WriteWords words, SayText say = {});
    // runChange() for a row's button, then actionFinished while the page is still there.
    QCoro::Task<void> runAction(qint64 rowId, Change change, WriteWords words);
    // The page's list of fixed-height rows painted by `delegate`, kept while other faces show.
    QListView* makeRowList(const QString& objectName, QAbstractItemModel* model,
                           QAbstractItemDelegate* delegate);

    const PipelineQueueServices& services() const { return m_services; }
    QString source() const { return m_source; }
    QVBoxLayout* column() const { return m_column; }

    std::exception_ptr m_error;

private:
    QCoro::Task<void> load();
    // Reads the queue again and leaves what is shown when no answer comes: true once answered.
    QCoro::Task<bool> rereadQuietly();

    PipelineQueueServices m_services;
    QString m_source;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    QSet<qint64> m_sending;     // rows whose change is on its way
    QSet<qint64> m_unanswered;  // rows whose change went unanswered: it may have been done
    QVBoxLayout* m_column;
    TopBar* m_topBar;
    QToolButton* m_refresh;
    StateView* m_view;
};

}  // namespace kelvanto

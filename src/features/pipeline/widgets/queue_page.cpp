#include "features/pipeline/widgets/queue_page.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "velmora_design/velmora_kit.h"

#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

QueuePage::QueuePage(PipelineQueueServices services, const QString& title, const HelpContent& help,
                     QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_source(title) {
    setAttribute(Qt::WA_StyledBackground, true);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_topBar = new TopBar(title, this);
    QToolButton* back = makeBackButton(this);
    m_topBar->setLeading(back);
    m_refresh = makeIconButton(u"refresh"_s, u"Refresh"_s, 22, m_topBar);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, &QueuePage::reload);
    m_topBar->addAction(m_refresh);
    m_topBar->addAction(new HelpButton(help));
    placeOnAppBar(m_topBar);
    m_column->addWidget(m_topBar);
    m_view = new StateView(this);
    m_column->addWidget(m_view, 1);
}

QListView* QueuePage::makeRowList(const QString& objectName, QAbstractItemModel* model,
                                  QAbstractItemDelegate* delegate) {
    auto* list = new QListView(this);
    list->setObjectName(objectName);
    list->setModel(model);
    delegate->setParent(list);
    list->setItemDelegate(delegate);
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    StateView::keepAlive(list);
    return list;
}

void QueuePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &QueuePage::reload);
}

void QueuePage::reload() {
    spawn(load(), m_source);
}

void QueuePage::showLoaded() {
    m_loading = false;
    // The queue as the server holds it: a row whose change went unanswered and is still listed
    // can be pressed again.
    m_unanswered.clear();
    render();
}

QCoro::Task<void> QueuePage::load() {
    QPointer<QueuePage> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_services.api;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        co_await fetch(repo, generation);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        if (generation == m_generation) {
            m_error = failure;
            m_loading = false;
            render();
        }
    }
    if (!self) co_return;
    emit loadFinished();
}

QCoro::Task<bool> QueuePage::rereadQuietly() {
    QPointer<QueuePage> self(this);
    const int generation = ++m_generation;
    QPointer<ApiClient> api = m_services.api;
    if (!api) co_return false;
    try {
        PipelineRepository repo(*api);
        co_await fetch(repo, generation);
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    if (generation != m_generation) co_return true;  // a load since has its own say
    m_error = nullptr;
    m_loading = false;
    render();
    co_return true;
}

QCoro::Task<bool> QueuePage::runChange(qint64 rowId, Change change, WriteWords words, SayText say) {
    QPointer<QueuePage> self(this);
    QPointer<ApiClient> api = m_services.api;
    WriteSteps steps;
    steps.show = [this, rowId] {
        m_sending.insert(rowId);
        render();
    };
    steps.send = [api, change](WriteTicket ticket) { return sendPipelineChange(ticket, api, change); };
    steps.takeBack = [this, rowId] {
        m_sending.remove(rowId);
        render();
    };
    steps.reread = [this] { return rereadQuietly(); };
    steps.onDone = [this, rowId] {
        m_sending.remove(rowId);
        reload();
    };
    steps.words = std::move(words);
    if (!say) say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return false;
    if (outcome == WriteOutcome::unanswered) {
        // It may have been done (a map creates a deal): the row stays marked until a read shows.
        m_sending.remove(rowId);
        m_unanswered.insert(rowId);
        render();
    }
    co_return true;
}

QCoro::Task<void> QueuePage::runAction(qint64 rowId, Change change, WriteWords words) {
    const SayText onPage;  // the page's own snack bar
    const bool stillShown = co_await runChange(rowId, std::move(change), std::move(words), onPage);
    if (stillShown) emit actionFinished();
}

}  // namespace kelvanto

#include "moc_queue_page.cpp"

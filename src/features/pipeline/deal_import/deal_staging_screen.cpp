#include "features/pipeline/deal_import/deal_staging_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_import/company_picker_sheet.h"
#include "features/pipeline/deal_import/staging_rows.h"
#include "features/pipeline/pipeline_failure_text.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {
const QString kDealStagingScreenSource = u"Deals to review"_s;
}

HelpContent DealStagingScreen::helpContent() {
    return HelpContent{u"Deals to review"_s,
                       {{u"What this is"_s,
                         u"Deal-import rows that were held back because their company couldn’t be matched "
                         u"automatically. Nothing "
                         u"was lost on import — this is where you finish those rows by hand."_s},
                        {u"Resolve a row"_s,
                         u"For each held row, search for and pick the real company. The deal is then created "
                         u"against that company "
                         u"and leaves this list. If a row shouldn’t become a deal, discard it."_s},
                        {u"Tip"_s,
                         u"If several rows are for the same company that isn’t on record yet, add it to your "
                         u"watch list first — "
                         u"then it’s selectable here, and future imports will match it on their own."_s}}};
}

DealStagingScreen::DealStagingScreen(PipelineQueueServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(u"dealStagingScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_topBar = new TopBar(u"Deals to review"_s, this);
    QToolButton* back = makeBackButton(this);
    m_topBar->setLeading(back);
    m_refresh = makeIconButton(u"refresh"_s, u"Refresh"_s, 22, m_topBar);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, &DealStagingScreen::reload);
    m_topBar->addAction(m_refresh);
    m_topBar->addAction(new HelpButton(helpContent()));
    placeOnAppBar(m_topBar);
    col->addWidget(m_topBar);
    m_view = new StateView(this);
    col->addWidget(m_view, 1);

    m_model = new StagingRowsModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(u"stagingList"_s);
    m_list->setModel(m_model);
    m_delegate = new StagingRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    StateView::keepAlive(m_list);
    connect(m_delegate, &StagingRowDelegate::mapClicked, this, [this](int row) {
        if (row >= 0 && row < m_rows.size()) match(m_rows[row]);
    });
    connect(m_delegate, &StagingRowDelegate::discardClicked, this, [this](int row) {
        if (row >= 0 && row < m_rows.size()) discard(m_rows[row]);
    });
    render();
}

void DealStagingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &DealStagingScreen::reload);
}

void DealStagingScreen::reload() {
    spawn(load(), kDealStagingScreenSource);
}

void DealStagingScreen::match(const DealImportStagingRow& row) {
    spawn(runMatch(row), kDealStagingScreenSource);
}

void DealStagingScreen::discard(const DealImportStagingRow& row) {
    spawn(runDiscard(row), kDealStagingScreenSource);
}

QCoro::Task<void> DealStagingScreen::load() {
    QPointer<DealStagingScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_services.api;
    QPointer<ContactListsRepository> contactLists = m_services.contactLists;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        const QList<DealImportStagingRow> rows = co_await repo.importStaging();
        if (!self) co_return;
        if (generation == m_generation) {
            // The rows show at once; the companies are needed only once a row is mapped.
            m_rows = rows;
            m_loading = false;
            render();
        }
        if (!contactLists) throw std::runtime_error("The company list is not available");
        const QList<CompanyWithContacts> companies = co_await contactLists->companiesWithContacts();
        if (!self) co_return;
        if (generation == m_generation) {
            m_companies = companies;
            render();
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        if (generation == m_generation) {
            m_error = failure;
            m_loading = false;
            render();
        }
    }
    emit loadFinished();
}

QCoro::Task<void> DealStagingScreen::runMatch(DealImportStagingRow row) {
    QPointer<DealStagingScreen> self(this);
    const QString title =
        u"Map “"_s + (row.organisation ? *row.organisation : stagingTitle(row)) + u"” to…"_s;
    const std::optional<CompanyWithContacts> company = co_await pickCompany(this, m_companies, title);
    if (!self) co_return;
    if (!company) {
        emit actionFinished();
        co_return;
    }
    QPointer<ApiClient> api = m_services.api;
    std::optional<QString> failure;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        co_await repo.matchImportStaging(row.stgId, company->companyNumber);
    } catch (...) {
        failure = pipelineFailureText(std::current_exception());
    }
    if (!self) co_return;
    if (failure) {
        showSnack(this, u"Couldn’t map: "_s + *failure);
    } else {
        showSnack(this,
                  u"“"_s + stagingTitle(row) + u"” → "_s + company->displayName() + u": deal created."_s);
        reload();
    }
    emit actionFinished();
}

QCoro::Task<void> DealStagingScreen::runDiscard(DealImportStagingRow row) {
    QPointer<DealStagingScreen> self(this);
    QPointer<ApiClient> api = m_services.api;
    std::optional<QString> failure;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        co_await repo.discardImportStaging(row.stgId);
    } catch (...) {
        failure = pipelineFailureText(std::current_exception());
    }
    if (!self) co_return;
    if (failure)
        showSnack(this, u"Couldn’t discard: "_s + *failure);
    else
        reload();
    emit actionFinished();
}

void DealStagingScreen::render() {
    m_refresh->setEnabled(!m_loading);
    if (m_loading) return m_view->showLoading();
    if (m_error) return m_view->showError(m_error, [this] { reload(); });
    if (m_rows.isEmpty()) {
        QLabel* empty = makeLabel(u"Nothing to review — all imported deals matched a company."_s,
                                  TextStyle::bodyMedium, "onSurfaceVariant");
        empty->setObjectName(u"stagingEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        return m_view->showEmpty(empty);
    }
    m_model->setRows(m_rows);
    if (m_view->currentWidget() != m_list) m_view->showContent(m_list);
}

}  // namespace kelvanto

#include "moc_deal_staging_screen.cpp"

/*
 * Lists one company's deals and lets the user open one or create another. The first show, a retry,
 * a closed deal page and a created deal all lead to reload(), which starts load(); load() updates
 * the loading flag, the error and the deals, and render() rebuilds the rows from them. The public
 * calls only start coroutines, and each of these checks that the card still exists after waiting.
 * When loads overlap, m_generation lets only the newest one take effect.
 */
#include "features/pipeline/widgets/company_deals_card.h"

#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/navigator.h"
#include "core/widgets/outcome_chip.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/pipeline_pages.h"
#include "features/pipeline/widgets/company_deal_row.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {
const QString kCompanyDealsCardSource = QStringLiteral("Company deals");
}

CompanyDealsCard::CompanyDealsCard(QString companyNumber, QString companyName,
                                   CompanyDealsDependencies dependencies, QWidget* parent)
    : Card(parent),
      m_number(std::move(companyNumber)),
      m_name(std::move(companyName)),
      m_deps(std::move(dependencies)) {
    setObjectName(QStringLiteral("companyDealsCard"));
    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    // The pipeline's own icon: the deals listed here are cards on that board.
    auto* icon = new IconLabel(QStringLiteral("view_kanban"), 20, ColorRole::onSurfaceVariant, this);
    icon->setObjectName(QStringLiteral("dealsIcon"));
    head->addWidget(icon);
    m_heading = makeLabel(QStringLiteral("Deals"), TextStyle::titleMedium, nullptr, this);
    m_heading->setObjectName(QStringLiteral("dealsHeading"));
    head->addWidget(m_heading);
    m_count = makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", this);
    m_count->setObjectName(QStringLiteral("dealsCount"));
    head->addWidget(m_count);
    head->addStretch(1);
    m_newDeal = makeButton(QStringLiteral("New deal"), ButtonKind::text, QStringLiteral("add"), this);
    m_newDeal->setObjectName(QStringLiteral("companyNewDeal"));
    connect(m_newDeal, &QPushButton::clicked, this, &CompanyDealsCard::newDeal);
    head->addWidget(m_newDeal);
    body()->addLayout(head);
    // Shows the busy indicator from the start, as m_loading begins true. It needs m_count, so it
    // follows the header's set-up.
    render();
}

void CompanyDealsCard::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    if (m_started) return;
    m_started = true;
    // Runs once the show event is over, and not at all if the card is gone by then.
    QTimer::singleShot(0, this, &CompanyDealsCard::reload);
}

CompanyDealRow* CompanyDealsCard::rowFor(qint64 dealId) const {
    // Relies on the object name CompanyDealRow gives itself, such as "deal_42" for deal 42. While
    // loading, after a failure or for a deal not listed there is no such row, and the answer is
    // null.
    return m_rows ? m_rows->findChild<CompanyDealRow*>(QStringLiteral("deal_%1").arg(dealId)) : nullptr;
}

void CompanyDealsCard::reload() {
    spawn(load(), kCompanyDealsCardSource);
}
void CompanyDealsCard::openDeal(const Deal& deal) {
    spawn(runOpen(deal), kCompanyDealsCardSource);
}
void CompanyDealsCard::newDeal() {
    spawn(runNewDeal(), kCompanyDealsCardSource);
}

QCoro::Task<void> CompanyDealsCard::load() {
    QPointer<CompanyDealsCard> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_deps.page.api;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        QList<Deal> deals = co_await repo.dealsForCompany(m_number);
        // An overtaken load leaves without touching the state or sending loadFinished(); the newer
        // load does both when it ends.
        if (!self || generation != m_generation) co_return;
        m_deals = deals;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self || generation != m_generation) co_return;
        // m_deals keeps its earlier list, but render() tests the error first and so shows the
        // message instead of old rows.
        m_error = failure;
    }
    m_loading = false;
    render();
    emit loadFinished();
}

void CompanyDealsCard::render() {
    m_count->setText(QStringLiteral("(%1)").arg(m_deals.size()));
    // Hidden while loading or after an error, when the number would describe an earlier list or
    // none.
    m_count->setVisible(!m_loading && !m_error);
    if (m_rows) {
        body()->removeWidget(m_rows);
        m_rows->hide();
        // Deletion has to wait for the event loop: the Retry button sits in these rows, and its
        // click can lead here while its signal is still being sent. Until then the old rows are
        // hidden and out of the layout.
        m_rows->deleteLater();
    }
    m_rows = new QWidget(this);
    m_rows->setObjectName(QStringLiteral("dealRows"));
    auto* col = new QVBoxLayout(m_rows);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(2);
    if (m_loading) {
        col->addWidget(new BusyIndicator(m_rows, 24), 0, Qt::AlignCenter);
    } else if (m_error) {
        col->addWidget(
            makeLabel(QStringLiteral("Couldn’t load deals."), TextStyle::bodyMedium, "error", m_rows));
        QPushButton* retry = makeButton(QStringLiteral("Retry"), ButtonKind::outlined, {}, m_rows);
        retry->setObjectName(QStringLiteral("dealsRetry"));
        connect(retry, &QPushButton::clicked, this, &CompanyDealsCard::reload);
        col->addWidget(retry, 0, Qt::AlignLeft);
    } else if (m_deals.isEmpty()) {
        QLabel* none = makeLabel(QStringLiteral("No deals for this company yet."), TextStyle::bodyMedium,
                                 "onSurfaceVariant", m_rows);
        none->setObjectName(QStringLiteral("noDeals"));
        col->addWidget(none);
    } else {
        for (const Deal& d : m_deals) {
            auto* row = new CompanyDealRow(d, m_rows);
            // The deal is captured by value, so the row does not depend on m_deals, which the next
            // load replaces.
            connect(row, &QAbstractButton::clicked, this, [this, d] { openDeal(d); });
            col->addWidget(row);
        }
        // Rows keep together at the top when the card is given more height than they need.
        col->addStretch(1);
    }
    body()->addWidget(m_rows);
}

// Takes the deal by value: the coroutine keeps its own copy while the page is open, even if the
// row that was clicked has been deleted.
QCoro::Task<void> CompanyDealsCard::runOpen(Deal deal) {
    QPointer<CompanyDealsCard> self(this);
    Navigator* nav = Navigator::of(this);
    // Without a navigator around the card no page can open, so the click does nothing and the list
    // is not loaded again.
    if (!nav) co_return;
    co_await nav->pushAndWait(new DealDetailScreen(deal, m_deps.page));
    // Whatever happened on the page, the card shows the company's deals as they now are.
    if (self) reload();
}

QCoro::Task<void> CompanyDealsCard::runNewDeal() {
    QPointer<CompanyDealsCard> self(this);
    // The sheet opens at once and takes its stages when they come: a slow server must not leave
    // the click without an answer.
    const CreateDealDependencies sheetDeps{m_deps.page.api, m_deps.contactLists};
    // Held through a QPointer, which turns null if the sheet is destroyed, for instance along with
    // this card, its parent.
    QPointer<CreateDealSheet> sheet = new CreateDealSheet(sheetDeps, {}, m_number, m_name, this);
    sheet->loadStages();
    const bool created = co_await openForOutcome(sheet, &CreateDealSheet::wasCreated);
    // A sheet closed without creating a deal leaves the list as it is and costs no request.
    if (self && created) reload();
}

}  // namespace kelvanto

#include "moc_company_deals_card.cpp"

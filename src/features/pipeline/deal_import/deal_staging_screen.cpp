/*
 * Shows the held rows of deal imports and finishes each by mapping it to a company or discarding
 * it. The row delegate reports a row number, which selects the row for match or discard; each of
 * these spawns a coroutine that asks the user first and then passes the write to runAction. fetch
 * stores the rows and then the companies, and render draws the state that these and the base page
 * hold. The coroutines check after a wait that the page still exists before they touch it again.
 */
#include "features/pipeline/deal_import/deal_staging_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/widgets/state_view.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_import/company_picker_sheet.h"
#include "features/pipeline/deal_import/staging_rows.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QToolButton>

#include <stdexcept>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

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

// helpContent can be called for the base's argument because it is static and needs no finished
// object.
DealStagingScreen::DealStagingScreen(PipelineQueueServices services, QWidget* parent)
    : QueuePage(std::move(services), u"Deals to review"_s, helpContent(), parent) {
    setObjectName(u"dealStagingScreen"_s);
    m_model = new StagingRowsModel(this);
    m_delegate = new StagingRowDelegate(this);
    m_list = makeRowList(u"stagingList"_s, m_model, m_delegate);
    // The number is a position in the list, so it is checked against m_rows before it is used as
    // an index there.
    connect(m_delegate, &StagingRowDelegate::mapClicked, this, [this](int row) {
        if (row >= 0 && row < m_rows.size()) match(m_rows[row]);
    });
    connect(m_delegate, &StagingRowDelegate::discardClicked, this, [this](int row) {
        if (row >= 0 && row < m_rows.size()) discard(m_rows[row]);
    });
    // Must come after the model and the list are made, since render uses both. The base
    // constructor could not have reached this override.
    render();
}

void DealStagingScreen::match(const DealImportStagingRow& row) {
    // A row sent once stays as it is until the queue is read again: a second map would only be
    // refused (the first may have made the deal).
    if (isMarked(row.stgId)) return;
    // runMatch takes the row by value, so it keeps its own copy even if a reload replaces m_rows
    // while the sheet is open.
    spawn(runMatch(row), source());
}

void DealStagingScreen::discard(const DealImportStagingRow& row) {
    // Guarded as in match, so a marked row does not raise the question again.
    if (isMarked(row.stgId)) return;
    spawn(runDiscard(row), source());
}

QCoro::Task<void> DealStagingScreen::runDiscard(DealImportStagingRow row) {
    // Turns null if the page is destroyed during a wait. No member may be used after a co_await
    // until this has been checked.
    QPointer<DealStagingScreen> self(this);
    // A discarded row cannot be brought back: the bin asks first, naming the row.
    velmora::ConfirmRequest question(u"Discard this row?"_s,
                                     u"It leaves the list and does not become a deal."_s);
    question.emphasis = stagingTitle(row);
    question.confirmLabel = u"Discard"_s;
    question.destructive = true;
    const bool sure = co_await velmora::confirm(this, question);
    if (!self) co_return;
    if (!sure) {
        // Nothing is sent on this path and runAction is not reached, so the end of the action is
        // signalled here.
        emit actionFinished();
        co_return;
    }
    // Captures the id alone, so the change depends on neither the page nor the row when it runs.
    const Change change = [id = row.stgId](PipelineRepository& repo, WriteTicket ticket) {
        return repo.discardImportStaging(ticket, id);
    };
    const WriteWords words{u"Couldn’t discard"_s, u"the row"_s, u"discarded"_s};
    co_await runAction(row.stgId, change, words);
}

// Reads in two steps and stores each result only while `generation` is still the current one, so a
// slow older read cannot overwrite what a newer one brought.
QCoro::Task<void> DealStagingScreen::fetch(PipelineRepository repo, int generation) {
    QPointer<DealStagingScreen> self(this);
    const QList<DealImportStagingRow> rows = co_await repo.importStaging();
    if (!self) co_return;
    if (isCurrent(generation)) {
        // The rows show at once; the companies are needed only once a row is mapped.
        m_rows = rows;
        showLoaded();
    }
    QPointer<ContactListsRepository> contactLists = services().contactLists;
    // The row step is over by now, so a failure from here on leaves m_rows as it is and
    // m_companies with what it held before.
    if (!contactLists) throw std::runtime_error("The company list is not available");
    const QList<CompanyWithContacts> companies = co_await contactLists->companiesWithContacts();
    if (!self) co_return;
    if (isCurrent(generation)) {
        m_companies = companies;
        render();
    }
}

QCoro::Task<void> DealStagingScreen::runMatch(DealImportStagingRow row) {
    QPointer<DealStagingScreen> self(this);
    // The sheet is titled with the organisation the row gave, or with the row's own title when it
    // gave none.
    const QString title =
        u"Map “"_s + (row.organisation ? *row.organisation : stagingTitle(row)) + u"” to…"_s;
    // The companies are passed by value, so a reload does not change an open sheet. If they have
    // not been read yet, the sheet opens with an empty list.
    const std::optional<CompanyWithContacts> company = co_await pickCompany(this, m_companies, title);
    if (!self) co_return;
    if (!company) {
        emit actionFinished();
        co_return;
    }
    // Mapping answers the new deal's id, which the page does not need: it reads the queue again.
    const Change change = [id = row.stgId, number = company->companyNumber](PipelineRepository& repo,
                                                                            WriteTicket ticket) {
        return answerDropped(repo.matchImportStaging(ticket, id, number));
    };
    WriteWords words{u"Couldn’t map"_s, u"the row"_s, u"mapped"_s};
    words.doneText = u"“"_s + stagingTitle(row) + u"” → "_s + company->displayName() + u": deal created."_s;
    co_await runAction(row.stgId, change, words);
}

void DealStagingScreen::render() {
    refreshButton()->setEnabled(!isLoading());
    StateView* view = stateView();
    // A reload keeps the rows shown (a note says when it waits or failed); the spinner and the
    // error face are only for a first read.
    if (isLoading()) return view->showReloading();
    if (m_error) return view->showReloadFailed(m_error, [this] { reload(); });
    // Tested after loading and error, so an empty m_rows counts as nothing to review only when no
    // read is running or has failed.
    if (m_rows.isEmpty()) {
        QLabel* empty = makeLabel(u"Nothing to review — all imported deals matched a company."_s,
                                  TextStyle::bodyMedium, "onSurfaceVariant");
        empty->setObjectName(u"stagingEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        return view->showEmpty(empty);
    }
    // This class gives the model its rows only here. The returns above leave it alone, so during a
    // reload, or after one that failed, it keeps the rows of the last full render.
    m_model->setRows(m_rows);
    m_model->setMarked(markedRows());
    view->showContent(m_list);  // the note of a reload that answered goes too
}

}  // namespace kelvanto

#include "moc_deal_staging_screen.cpp"

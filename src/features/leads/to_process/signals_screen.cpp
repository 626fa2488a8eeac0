#include "features/leads/to_process/signals_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/list_place.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/data/leads_write.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/to_process/signal_count_badge.h"
#include "features/leads/widgets/lead_list_load.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace kelvanto {

using namespace velmora;

namespace {
const QString kSignalsScreenSource = u"To Process"_s;
}  // namespace

HelpContent SignalsScreen::helpContent() {
    return HelpContent{
        u"To Process"_s,
        {{u"What lands here"_s,
          u"When someone we don't hold as a contact opens or clicks a mailshot, the interaction is "
          "captured here instead of being lost. When their e-mail domain matches a company held in the "
          "system, that company is shown and carried onto the lead."_s},
         {u"Triage"_s,
          u"Add lead brings the person into the leads pipeline with the interaction and its score. "
          "Dismiss drops them, and a later open does not bring a dismissed entry back."_s}}};
}

Lead SignalsScreen::placeholderLead(qint64 leadId) {
    Lead l;
    l.leadId = leadId;
    l.stageId = 0;
    l.title = u"Lead"_s;
    l.status = u"open"_s;
    return l;
}

SignalsScreen::SignalsScreen(AuthService& auth, ApiClient& api, QWidget* parent)
    : AppScaffold(AppDestination::leadSignals, auth, new TopBar(u"To Process"_s), new QWidget, nullptr,
                  parent),
      m_api(&api) {
    setObjectName(u"signalsScreen"_s);
    m_load = new LeadListLoad(
        this, api, kSignalsScreenSource,
        [this](LeadsRepository repo, int generation) { return fetch(repo, generation); },
        [this] { render(); });
    connect(m_load, &LeadListLoad::loadFinished, this, &SignalsScreen::loadFinished);
    TopBar* bar = topBar();
    m_refresh = m_load->addRefreshButton(bar);
    bar->addAction(new SuggestButton(bar));
    bar->addAction(new HelpButton(helpContent(), bar));
    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    m_view = new StateView(body());
    m_view->setObjectName(u"signalsState"_s);
    col->addWidget(m_view);

    // One list for the screen's life: a load or a processed signal updates its rows in place.
    m_listFace = new QWidget(this);  // the state view takes it once there is something to show
    m_listFace->hide();
    m_listFace->setObjectName(u"signalsFace"_s);
    StateView::keepAlive(m_listFace);
    auto* face = new QVBoxLayout(m_listFace);
    face->setContentsMargins(0, 8, 0, 8);
    m_model = new SignalListModel(this);
    m_list = new SignalListView(m_listFace);
    m_list->setModel(m_model);
    face->addWidget(m_list);
    connect(m_list, &SignalListView::buttonClicked, this, [this](qint64 id, SignalButton button) {
        process(id, button == SignalButton::add ? u"create"_s : u"dismiss"_s);
    });
    render();
}

void SignalsScreen::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    m_load->start();
}

bool SignalsScreen::isLoading() const {
    return m_load->isLoading();
}

void SignalsScreen::reload() {
    m_load->reload();
}

QCoro::Task<void> SignalsScreen::fetch(LeadsRepository repo, int generation) {
    QPointer<SignalsScreen> self(this);
    QList<LeadSignal> list = co_await repo.leadSignals();
    if (!self) co_return;
    m_load->show(generation, *m_list, SignalListModel::SignalIdRole,
                 [&] { m_model->setSignals(std::move(list)); });
}

void SignalsScreen::render() {
    m_refresh->setEnabled(!m_load->isLoading());
    const std::optional<bool> data = true;  // the rows live in the model
    m_view->setState<bool>(
        m_load->isLoading(), m_load->error(), data, m_model->rowCount() == 0,
        [this](bool) { return m_listFace; },
        [] {
            return makeEmptyListNote(
                u"Nothing to process.\nWhen someone we don’t hold as a contact opens or clicks "
                "a mailshot, they’ll appear here to triage into leads."_s,
                u"signalsEmpty"_s);
        },
        [this] { reload(); });
}

void SignalsScreen::setBusy(bool busy) {
    m_busy = busy;
    m_model->setBusy(busy);
}

QRect SignalsScreen::buttonRect(qint64 signalId, SignalButton button) const {
    return m_list->buttonRect(m_model->rowOf(signalId), button);
}

QStringList SignalsScreen::rowTexts(qint64 signalId) const {
    const int row = m_model->rowOf(signalId);
    if (row < 0) return {};
    const QModelIndex index = m_model->index(row);
    QStringList texts{index.data(SignalListModel::SignalRole).value<LeadSignal>().email,
                      index.data(SignalListModel::CountsLineRole).toString()};
    const QString campaign = index.data(SignalListModel::CampaignLineRole).toString();
    if (!campaign.isEmpty()) texts << campaign;
    texts << index.data(SignalListModel::AddLabelRole).toString();
    return texts;
}

QString SignalsScreen::rowWaiting(qint64 signalId) const {
    const int row = m_model->rowOf(signalId);
    return row < 0 ? QString() : m_model->index(row).data(SignalListModel::WaitingRole).toString();
}

QString SignalsScreen::rowIcon(qint64 signalId) const {
    const int row = m_model->rowOf(signalId);
    return row < 0 ? QString() : m_model->index(row).data(SignalListModel::MarkIconRole).toString();
}

void SignalsScreen::process(qint64 signalId, const QString& action) {
    if (m_busy) return;
    const int row = m_model->rowOf(signalId);
    // A row whose processing went unanswered waits for the read that shows whether it was done.
    if (row < 0 || m_model->isWaiting(signalId)) return;
    setBusy(true);
    spawn(runProcess(m_model->leadSignals().at(row), action), kSignalsScreenSource);
}

QCoro::Task<void> SignalsScreen::runProcess(LeadSignal signal, QString action) {
    QPointer<SignalsScreen> self(this);
    const std::optional<QString> company =
        signal.hasCompany() ? signal.companyNumber : std::optional<QString>();
    const qint64 signalId = signal.signalId;
    auto made = std::make_shared<std::optional<qint64>>();
    const LeadsChange change = [signalId, action, company, made](LeadsRepository& repo, WriteTicket ticket) {
        return answerKept(repo.processSignal(ticket, signalId, action, company), made);
    };
    WriteSteps steps;
    steps.send = [api = m_api, change](WriteTicket ticket) { return sendLeadsChange(ticket, api, change); };
    // Left unanswered the row waits, and a read once the server answers shows whether it went.
    steps.reread = [this] { return rereadQuietly(); };
    steps.onDone = [this, signal, action, made] {
        // Only that row goes: the list stays where it was scrolled to.
        setBusy(false);
        m_model->removeSignal(signal.signalId);
        if (m_model->rowCount() == 0) render();
        // The rail's count is one fewer now; it would otherwise wait for the next screen.
        SignalCountBadge::refreshShown();
        if (action == u"dismiss"_s) {
            showSnack(this, u"Dismissed "_s + signal.email);
        } else if (*made) {
            const qint64 id = **made;
            QPointer<SignalsScreen> page(this);
            // Stays until used or closed: the only way to the lead just made. A later message covers
            // it at once and it comes back after; it goes with this page.
            SnackOptions options;
            options.durationMs = std::numeric_limits<int>::max() / 4;
            options.actionLabel = u"Open"_s;
            options.onAction = [page, id] {
                if (page) page->openLead(id);
            };
            showSnack(this, u"Added "_s + signal.email + u" to leads"_s, options);
        } else {
            showSnack(this, u"Added "_s + signal.email + u" to leads"_s);
        }
    };
    steps.words = WriteWords{u"Couldn’t process"_s, signal.email,
                             action == u"dismiss"_s ? u"dismissed"_s : u"added to leads"_s};
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    // It may have been done: the row stays, marked as sent and offering neither button (a second
    // "Add lead" would make a second lead), until the read shows whether it went.
    if (outcome == WriteOutcome::unanswered) m_model->setWaiting(signalId, SignalListModel::waitingNote());
    setBusy(false);
    emit processFinished();
}

QCoro::Task<bool> SignalsScreen::rereadQuietly() {
    QPointer<SignalsScreen> self(this);
    QPointer<ApiClient> api = m_api;
    if (!api) co_return false;
    std::optional<QList<LeadSignal>> read;
    try {
        LeadsRepository repo(*api);
        read = co_await repo.leadSignals();
    } catch (...) {
        co_return false;  // the rows as shown stay, still waiting; the next try follows
    }
    if (!self) co_return false;
    const ListPlace place = takeListPlace(*m_list, SignalListModel::SignalIdRole);
    m_model->setSignals(std::move(*read));
    render();
    restoreListPlace(*m_list, place, SignalListModel::SignalIdRole);
    // A refresh that failed during the silence shows its error over the rows: the server answers
    // now, so it loads again.
    if (m_load->error()) m_load->reload();
    // The rail counts what the server holds too.
    SignalCountBadge::refreshShown();
    co_return true;
}

void SignalsScreen::openLead(qint64 leadId) {
    if (Navigator* nav = Navigator::of(this)) nav->push(new LeadDetailScreen(placeholderLead(leadId)));
}

}  // namespace kelvanto

#include "moc_signals_screen.cpp"

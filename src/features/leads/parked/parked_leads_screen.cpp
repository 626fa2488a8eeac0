#include "features/leads/parked/parked_leads_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/widgets/lead_list_load.h"
#include "velmora_design/velmora_kit.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kelvanto {

using namespace velmora;

namespace {
const QString kParkedLeadsScreenSource = u"Snoozed & merged"_s;
}  // namespace

HelpContent ParkedLeadsScreen::helpContent() {
    return HelpContent{
        u"Snoozed & merged"_s,
        {{u"What this is"_s,
          u"Leads that are off the board but not finished with. Snoozed ones wait for the person to engage "
          "again; merged ones are short records of where a duplicate went."_s},
         {u"Snoozed leads come back on their own"_s,
          u"At the next open or click a snoozed lead returns to the board in the stage it left, warmer than "
          "it left. Open one and use \"Put back on the board\" to bring it back now."_s},
         {u"Merged leads"_s,
          u"They remain so that a merge can be verified, and each says which record absorbed it. Once "
          "satisfied, open it and delete it — that does not touch the record it merged into."_s}}};
}

QString ParkedLeadsScreen::snoozedSubtitle(const Lead& lead) {
    return ParkedLeadsModel::snoozedSubtitle(lead);
}

QString ParkedLeadsScreen::mergedSubtitle(const Lead& lead) {
    return ParkedLeadsModel::mergedSubtitle(lead);
}

ParkedLeadsScreen::ParkedLeadsScreen(ApiClient& api, QWidget* parent) : QWidget(parent) {
    setObjectName(u"parkedLeadsScreen"_s);
    m_load = new LeadListLoad(
        this, api, kParkedLeadsScreenSource,
        [this](LeadsRepository repo, int generation) { return fetch(repo, generation); },
        [this] { render(); });
    connect(m_load, &LeadListLoad::loadFinished, this, &ParkedLeadsScreen::loadFinished);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new TopBar(u"Snoozed & merged"_s, this);
    QToolButton* back = makeBackButton(this);
    bar->setLeading(back);
    m_refresh = m_load->addRefreshButton(bar);
    bar->addAction(new HelpButton(helpContent(), bar));
    col->addWidget(bar);
    m_view = new StateView(this);
    m_view->setObjectName(u"parkedState"_s);
    col->addWidget(m_view, 1);
    // One list for the screen's life: a reload (after a lead page returns) keeps its place.
    m_model = new ParkedLeadsModel(this);
    m_list = new ParkedLeadsView(this);  // the state view takes it once there is something to show
    m_list->hide();
    m_list->setModel(m_model);
    StateView::keepAlive(m_list);
    connect(m_list, &ParkedLeadsView::leadActivated, this, &ParkedLeadsScreen::open);
    render();
}

void ParkedLeadsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_load->start();
}

bool ParkedLeadsScreen::isLoading() const {
    return m_load->isLoading();
}

void ParkedLeadsScreen::reload() {
    m_load->reload();
}

QCoro::Task<void> ParkedLeadsScreen::fetch(LeadsRepository repo, int generation) {
    QPointer<ParkedLeadsScreen> self(this);
    QList<Lead> list = co_await repo.parkedLeads();
    if (!self) co_return;
    m_load->show(generation, *m_list, ParkedLeadsModel::KeyRole, [&] {
        m_leads = std::move(list);
        m_model->setLeads(m_leads);
    });
}

void ParkedLeadsScreen::render() {
    const std::optional<QList<Lead>> data = m_leads;
    // Leads of other statuses are not shown; a list of only those shows no section and no message.
    m_view->setState<QList<Lead>>(
        m_load->isLoading(), m_load->error(), data, m_leads.isEmpty(),
        [this](const QList<Lead>&) { return m_list; },
        [] {
            return makeEmptyListNote(
                u"Nothing snoozed or merged.\n\nSnooze a lead from its ⋮ menu when it is real "
                "but too early — it comes back when they engage again."_s,
                u"parkedEmpty"_s);
        },
        [this] { reload(); });
}

QStringList ParkedLeadsScreen::shownLines() const {
    if (m_view->face() != StateFace::content) return {};
    QStringList lines;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        if (index.data(ParkedLeadsModel::KindRole).toInt() == int(ParkedLeadsModel::Kind::heading))
            lines << index.data(Qt::DisplayRole).toString();
        else
            lines << index.data(ParkedLeadsModel::TitleRole).toString() + u" | "_s +
                         index.data(ParkedLeadsModel::SubtitleRole).toString();
    }
    return lines;
}

void ParkedLeadsScreen::open(qint64 leadId) {
    for (const Lead& l : m_leads)
        if (l.leadId == leadId) {
            spawn(openLead(l), kParkedLeadsScreenSource);
            return;
        }
}

QCoro::Task<void> ParkedLeadsScreen::openLead(Lead lead) {
    QPointer<ParkedLeadsScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    co_await nav->pushAndWait(new LeadDetailScreen(lead));
    if (self) self->reload();
}

}  // namespace kelvanto

#include "moc_parked_leads_screen.cpp"

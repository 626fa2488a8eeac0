#include "features/engagement/top_contacts_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/widgets/lead_score_explainer.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {
const QString kTopContactsSource = u"Top Contacts"_s;
}

HelpContent TopContactsScreen::helpContent() {
    return HelpContent{
        u"Top Contacts"_s,
        {
            {u"What this shows"_s,
             u"Your most engaged people, ranked. By default that ranking is the lead score across all "
             u"campaigns; when "
             "you open it scoped to a single campaign it ranks by engagement within that campaign instead. "
             "The "
             "subtitle under the title tells you which ranking is active. Up to 100 contacts are listed."_s},
            {u"Reading a row"_s,
             u"The number on the left is the rank. The coloured circle is the lead score — green is hot "
             u"(70+), blue "
             "is warm (40–69), grey is cool or not yet scored. The right-hand figures are lifetime opens (o) "
             "and "
             "clicks (c). Tap the score circle for a breakdown of how that score was reached."_s},
            {u"Actions"_s,
             u"• Tap a row to open that contact’s full engagement view.\n"
             "• The calculator icon explains how the lead score is calculated.\n"
             "• Refresh re-pulls the latest engagement."_s},
            {u"Note"_s,
             u"Scores come from imported and webhook email engagement. A contact with no linked company "
             u"can’t be "
             "opened — link it from Master Contacts first."_s},
        }};
}

QString TopContactsScreen::rankingText(const std::optional<QString>& campaign) {
    if (campaign && !campaign->isEmpty()) return u"Ranked by engagement · "_s + *campaign;
    return u"Ranked by lead score · all campaigns"_s;
}

TopContactsScreen::TopContactsScreen(std::optional<QString> campaign, AuthService* auth, ApiClient& api,
                                     QWidget* parent)
    : QWidget(parent), m_campaign(std::move(campaign)), m_api(&api) {
    setObjectName(u"topContactsScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);

    m_bar = new TopBar(u"Top Contacts"_s);
    m_explain = velmora::makeIconButton(u"calculate"_s, u"How the lead score works"_s, 22);
    m_explain->setObjectName(u"explainLeadScore"_s);
    connect(m_explain, &QToolButton::clicked, this,
            [this] { spawn(showLeadScoreExplainer(this, std::nullopt), kTopContactsSource); });
    m_refresh = velmora::makeIconButton(u"refresh"_s, u"Refresh"_s, 22);
    m_refresh->setObjectName(u"refreshTopContacts"_s);
    connect(m_refresh, &QToolButton::clicked, this, &TopContactsScreen::load);
    m_bar->addAction(m_explain);
    m_bar->addAction(m_refresh);
    m_bar->addAction(new SuggestButton(m_bar));
    m_bar->addAction(new HelpButton(helpContent(), m_bar));

    auto* body = new QWidget;
    body->setObjectName(u"topContactsBody"_s);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* strip = new velmora::ElidedLabel(rankingText(m_campaign), body);
    m_strip = strip;
    m_strip->setObjectName(u"rankingStrip"_s);
    velmora::setTextStyle(m_strip, velmora::TextStyle::bodySmall);
    velmora::setTone(m_strip, "onSurfaceVariant");
    auto* stripBox = new QWidget(body);
    auto* stripRow = new QVBoxLayout(stripBox);
    stripRow->setContentsMargins(16, 6, 16, 6);
    stripRow->addWidget(m_strip);
    col->addWidget(stripBox);
    col->addWidget(velmora::makeDivider(body));
    m_view = new StateView(body);
    col->addWidget(m_view, 1);

    m_model = new TopContactsModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(u"topContactsList"_s);
    StateView::keepAlive(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TopContactDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->viewport()->installEventFilter(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (auth) {
        m_scaffold = new AppScaffold(AppDestination::topContacts, *auth, m_bar, body, nullptr, this);
        outer->addWidget(m_scaffold);
    } else {
        QToolButton* back = makeBackButton(this);
        m_bar->setLeading(back);
        m_bar->setParent(this);
        body->setParent(this);
        outer->addWidget(m_bar);
        outer->addWidget(body, 1);
    }
    render();
}

void TopContactsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &TopContactsScreen::load);
}

bool TopContactsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && index.isValid()) {
            const TopContact c = index.data(TopContactsModel::ContactRole).value<TopContact>();
            if (TopContactDelegate::circleRect(m_list->visualRect(index)).contains(me->position().toPoint()))
                explain(c);
            else
                openContact(this, c.email, u"email"_s);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TopContactsScreen::load() {
    if (m_loading && m_generation > 0) return;  // one load at a time
    spawn(fetch(), kTopContactsSource);
}

QCoro::Task<void> TopContactsScreen::fetch() {
    QPointer<TopContactsScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    const std::optional<QString> campaign = m_campaign;
    try {
        if (!api) throw ApiException(0, u"The backend client is gone"_s);
        EngagementRepository repo(*api);
        QList<TopContact> contacts = co_await repo.topContacts(campaign, kLimit);
        if (!self || generation != m_generation) co_return;
        m_model->setContacts(std::move(contacts));
    } catch (...) {
        if (!self || generation != m_generation) co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    render();
    emit loadFinished();
}

void TopContactsScreen::explain(const TopContact& c) {
    LeadScoreInfo info;
    info.leadScore = c.leadScore;
    info.engagementScore = c.engagementScore;
    info.opens = c.openCount;
    info.clicks = c.clickCount;
    info.position = c.position;
    info.bounced = false;
    spawn(showLeadScoreExplainer(this, info), kTopContactsSource);
}

void TopContactsScreen::render() {
    m_refresh->setEnabled(!m_loading);
    const std::optional<int> data = int(m_model->rowCount());
    m_view->setState<int>(
        m_loading, m_error, data, m_model->rowCount() == 0, [this](const int&) -> QWidget* { return m_list; },
        {}, [this] { load(); });
}

}  // namespace kelvanto

#include "moc_top_contacts_screen.cpp"

#include "core/nav/app_scaffold.h"

#include "core/auth/auth_service.h"
#include "core/diagnostics/spawn.h"
#include "core/health/new_leads_service.h"
#include "core/nav/app_nav_drawer.h"
#include "core/nav/back_button.h"
#include "core/nav/destination_screens.h"
#include "core/nav/navigator.h"
#include "core/nav/sectioned_rail.h"
#include "core/nav/shell_services.h"
#include "core/nav/status_strip.h"
#include "core/nav/top_bar.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {
const QString kPinnedKey = QStringLiteral("nav_rail_expanded");
// The floating button's distance from the screen's right and bottom edges.
constexpr int kFabMargin = 16;

CanSeeScreen canSeeFor(const std::optional<UserAuth>& auth) {
    if (!auth) return {};
    return [a = *auth](const QString& name) { return a.canSeeScreen(name); };
}
}  // namespace

AppScaffold::AppScaffold(AppDestination destination, AuthService& auth, TopBar* topBar, QWidget* body,
                         QWidget* floatingAction, QWidget* parent)
    : QWidget(parent), m_destination(destination), m_auth(auth), m_topBar(topBar), m_body(body), m_fab(floatingAction) {
    setObjectName(QStringLiteral("appScaffold"));
    // The rights the gate read last, so the shell never shows destinations the user may not see.
    m_sections = visibleSections(canSeeFor(auth.lastKnownAuth()));
    m_pinned = Preferences::boolean(kPinnedKey, false);

    const ShellServices& services = ShellServices::get();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Left column: the pin button in a box as high as the top bar, then the rail.
    m_leftColumn = new QWidget(this);
    m_leftColumn->setObjectName(QStringLiteral("railColumn"));
    auto* left = new QVBoxLayout(m_leftColumn);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    auto* pinBox = new QWidget(m_leftColumn);
    pinBox->setFixedHeight(TopBar::kHeight);
    auto* pinRow = new QHBoxLayout(pinBox);
    pinRow->setContentsMargins(12, 0, 12, 0);
    m_pinButton = velmora::makeIconButton(QStringLiteral("push_pin"), QStringLiteral("Pin menu open"), 22, pinBox);
    m_pinButton->setObjectName(QStringLiteral("pinButton"));
    pinRow->addWidget(m_pinButton);
    pinRow->addStretch(1);
    left->addWidget(pinBox);
    m_rail = new SectionedRail(destination, m_sections, m_pinned, services.newLeads, m_leftColumn);
    left->addWidget(m_rail, 1);
    row->addWidget(m_leftColumn);
    connect(m_pinButton, &QToolButton::clicked, this, [this] { setRailPinned(!m_pinned); });
    connect(m_rail, &SectionedRail::destinationChosen, this, &AppScaffold::go);

    m_divider = new QWidget(this);
    m_divider->setObjectName(QStringLiteral("railDivider"));
    m_divider->setFixedWidth(1);
    m_divider->setAttribute(Qt::WA_StyledBackground, true);
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(velmora::cssColor(velmora::VelmoraThemes::current().divider)));
    row->addWidget(m_divider);

    auto* screen = new QWidget(this);
    screen->setObjectName(QStringLiteral("scaffoldScreen"));
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    topBar->setParent(screen);
    column->addWidget(topBar);
    column->addWidget(new BackendStatusStrip(services.backendHealth, services.mailboxHealth, screen));
    body->setParent(screen);
    column->addWidget(body, 1);
    row->addWidget(screen, 1);

    if (m_fab) {
        m_fab->setParent(this);
        m_fab->raise();
    }

    m_menuButton = velmora::makeIconButton(QStringLiteral("menu"), QStringLiteral("Open navigation menu"), 24, this);
    m_menuButton->hide();
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    connect(m_menuButton, &QToolButton::clicked, this, &AppScaffold::openDrawer);

    setRailPinned(m_pinned);
    relayout();
    // A closed drawer is rebuilt on its next opening, so it shows the current highlights.
    if (services.newLeads)
        connect(services.newLeads, &NewLeadsService::changed, this, [this] {
            if (m_drawer && !m_drawer->isOpen()) {
                m_drawer->deleteLater();
                m_drawer = nullptr;
            }
        });

    // Fresh rights arrive later; applied only while this screen is still shown.
    spawn([](QPointer<AppScaffold> self, AuthService* a) -> QCoro::Task<void> {
        std::optional<UserAuth> rights;
        try {
            rights = co_await a->currentAuth(false);
        } catch (...) {
            co_return;  // rights unknown: keep what the gate read last
        }
        if (self && rights) self->applyRights(rights);
    }(QPointer<AppScaffold>(this), &auth),
          QStringLiteral("Navigation"));
}

void AppScaffold::applyRights(const std::optional<UserAuth>& auth) {
    const QList<NavSection> sections = visibleSections(canSeeFor(auth));
    if (sections == m_sections) return;
    m_sections = sections;
    m_rail->setSections(m_sections);
    if (m_drawer) {
        m_drawer->deleteLater();
        m_drawer = nullptr;
    }
}

void AppScaffold::setRailPinned(bool pinned) {
    m_pinned = pinned;
    m_pinButton->setIcon(velmora::icon(pinned ? QStringLiteral("menu_open") : QStringLiteral("push_pin")));
    m_pinButton->setToolTip(pinned ? QStringLiteral("Collapse menu") : QStringLiteral("Pin menu open"));
    m_rail->setPinned(pinned);
    Preferences::setBool(kPinnedKey, pinned);
}

int AppScaffold::floatingActionClearance() const {
    if (!m_fab) return 0;
    return m_fab->sizeHint().height() + 2 * kFabMargin;
}

void AppScaffold::openDrawer() {
    if (m_wide) return;
    if (!m_drawer) {
        m_drawer = new AppNavDrawer(m_destination, m_sections, this);
        connect(m_drawer, &AppNavDrawer::destinationChosen, this, &AppScaffold::go);
    }
    m_drawer->open();
}

void AppScaffold::go(AppDestination d) { goToDestination(this, m_destination, d, m_auth); }

void AppScaffold::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_backButton) return;
    // Pushed above another page (an importer opened from the hub), the shell offers the way back.
    Navigator* nav = Navigator::of(this);
    QWidget* route = this;
    while (route && route->parentWidget() != nav) route = route->parentWidget();
    if (!nav || !route || nav->indexOf(route) <= 0) return;
    m_backButton = makeBackButton(route, this);
    relayout();
}

void AppScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void AppScaffold::relayout() {
    const bool wide = width() >= kWideBreakpoint;
    if (wide != m_wide || !m_laidOut) {
        m_wide = wide;
        m_laidOut = true;
        m_leftColumn->setVisible(wide);
        m_divider->setVisible(wide);
        if (wide) {
            if (m_topBar->leading() == m_menuButton) {
                m_topBar->takeLeading();
                m_menuButton->setParent(this);
                m_menuButton->hide();
            }
            if (m_drawer) m_drawer->close();
        } else if (!m_topBar->leading()) {
            m_topBar->setLeading(m_menuButton);
            m_menuButton->show();
        }
    }
    if (m_fab) {
        const QSize s = m_fab->sizeHint();
        m_fab->setGeometry(width() - s.width() - kFabMargin, height() - s.height() - kFabMargin, s.width(),
                           s.height());
        m_fab->raise();
    }
    // A pushed page's way back takes the leading slot at every width (its drawer waits on the page
    // below).
    if (m_backButton && m_topBar->leading() != m_backButton &&
        (!m_topBar->leading() || m_topBar->leading() == m_menuButton)) {
        if (m_topBar->leading() == m_menuButton) {
            m_topBar->takeLeading();
            m_menuButton->setParent(this);
            m_menuButton->hide();
        }
        m_topBar->setLeading(m_backButton);
        m_backButton->show();
    }
    // An open drawer and its scrim stay above everything else, the floating button included.
    if (m_drawer && m_drawer->isOpen()) m_drawer->raise();
}

}  // namespace kelvanto

#include "moc_app_scaffold.cpp"

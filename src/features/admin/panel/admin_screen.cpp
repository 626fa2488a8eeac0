/*
 * Shows the Admin Panel as a stack of two pages, a busy indicator and a scrolling list of sections
 * whose entries open other screens or start checks. The constructor builds all the widgets; the
 * first show queues restore, which applies the saved open state and turns to the list. The
 * refresh, health and SendGrid coroutines share one path: set the status members, redraw, wait,
 * stop if the screen has gone, store the result, redraw and emit a signal. redraw turns those
 * members into text, finding sections by key and entries by title.
 */
#include "features/admin/panel/admin_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/features/beta_features.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "features/admin/accounts/authorise_users_screen.h"
#include "features/admin/accounts/manage_admins_screen.h"
#include "features/admin/activity_outcomes/activity_outcomes_screen.h"
#include "features/admin/admin_services.h"
#include "features/admin/app_settings/app_settings_screen.h"
#include "features/admin/duplicates/duplicate_companies_screen.h"
#include "features/admin/enquiries/enquiry_mailbox_screen.h"
#include "features/admin/error_log/error_log_screen.h"
#include "features/admin/groups/manage_groups_screen.h"
#include "features/admin/hunter_surplus/hunter_surplus_screen.h"
#include "features/admin/panel/admin_refresh_all.h"
#include "features/admin/qualification/lead_qualification_screen.h"
#include "features/admin/unsubscribe_groups/unsubscribe_groups_screen.h"
#include "features/admin/widgets/admin_page.h"
#include "features/admin/widgets/admin_panel_widgets.h"
#include "features/admin/workflows/workflows_screen.h"
#include "features/sendgrid/data/sendgrid_repository.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/toggle_switch.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {
const QString kAdminScreenSource = QStringLiteral("Admin Panel");
}  // namespace

AdminScreen::AdminScreen(AuthService& auth, QWidget* parent) : QWidget(parent), m_auth(auth) {
    setObjectName(QStringLiteral("adminScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TopBar* bar = makeAdminTopBar(this, title(), helpContent());
    // Null if the bar's leading widget is not a QToolButton.
    m_back = qobject_cast<QToolButton*>(bar->leading());
    column->addWidget(bar);

    m_stack = new QStackedWidget(this);
    // Added first, so it has index 0 and is the page shown until restore switches to index 1, the
    // list.
    auto* waiting = new QWidget(m_stack);
    auto* waitLayout = new QVBoxLayout(waiting);
    waitLayout->addWidget(new velmora::BusyIndicator(waiting), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);

    auto* scroll = new QScrollArea(m_stack);
    // Lets the list follow the width of the viewport instead of staying at its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("adminList"));
    auto* sections = new QVBoxLayout(list);
    sections->setContentsMargins(16, 16, 16, 24);
    sections->setSpacing(12);
    for (const AdminGroup& g : adminGroups()) {
        auto* s = new AdminSection(g.key, g.title, g.icon, list);
        m_sections.insert(g.key, s);
        sections->addWidget(s);
        // Saves on each toggle, so nothing has to be written when the screen closes. The handler
        // carries its own copy of the key.
        connect(s, &AdminSection::toggled, this, [this, key = g.key](bool isOpen) { persist(key, isOpen); });
    }
    // Takes up the spare height, so closed sections stay together at the top.
    sections->addStretch(1);
    scroll->setWidget(list);
    m_stack->addWidget(scroll);
    column->addWidget(m_stack, 1);

    // The entries below create their target screen at the click, without a parent, and hand it to
    // open, which passes it on or deletes it. With this as the context object, the connections end
    // with the screen.
    AdminSection* users = m_sections.value(QStringLiteral("users"));
    connect(addEntry(users, QStringLiteral("checklist"), QStringLiteral("Activity outcomes"),
                     QStringLiteral("What people can record when a call or task is done")),
            &AdminEntry::clicked, this, [this] { open(new ActivityOutcomesScreen()); });
    connect(addEntry(users, QStringLiteral("tune"), QStringLiteral("App settings"),
                     QStringLiteral("The CRM copy address and other tunables")),
            &AdminEntry::clicked, this, [this] { open(new AppSettingsScreen()); });
    connect(addEntry(users, QStringLiteral("admin_panel_settings"), QStringLiteral("Manage admins"),
                     QStringLiteral("Grant or revoke admin access by email")),
            &AdminEntry::clicked, this, [this] { open(new ManageAdminsScreen(m_auth)); });
    connect(addEntry(users, QStringLiteral("verified_user"), QStringLiteral("Authorise users"),
                     QStringLiteral("Approve new sign-ups and set their role-based access")),
            &AdminEntry::clicked, this, [this] { open(new AuthoriseUsersScreen(m_auth)); });

    AdminSection* data = m_sections.value(QStringLiteral("data"));
    connect(
        addEntry(data, QStringLiteral("upload_file"), QStringLiteral("Import companies from a spreadsheet"),
                 QStringLiteral("Bulk-look-up company names → profile + directors, then export")),
        &AdminEntry::clicked, this, [this] {
            // The import screen comes from a function held in AdminServices. If none is set, or it
            // returns null, the click does nothing.
            const AdminServices services = AdminServices::installed();
            if (QWidget* screen = services.importScreen ? services.importScreen(m_auth) : nullptr)
                open(screen);
        });
    // The subtitle is left empty here because redraw fills it from the refresh status; the
    // SendGrid, health, error log and beta entries work the same way.
    connect(
        addEntry(data, QStringLiteral("refresh"), QStringLiteral("Refresh all watched companies"), QString()),
        &AdminEntry::clicked, this, [this] { spawn(refreshAll(), kAdminScreenSource); });
    connect(addEntry(data, QStringLiteral("merge"), QStringLiteral("Duplicate companies"),
                     QStringLiteral("Imported \"XX\" records matched to the real company · merge them")),
            &AdminEntry::clicked, this, [this] { open(new DuplicateCompaniesScreen()); });
    connect(addEntry(data, QStringLiteral("folder_copy"), QStringLiteral("Manage groups"),
                     QStringLiteral("Create, rename and delete company groups")),
            &AdminEntry::clicked, this, [this] { open(new ManageGroupsScreen()); });

    AdminSection* email = m_sections.value(QStringLiteral("email"));
    connect(addEntry(
                email, QStringLiteral("mark_email_unread"), QStringLiteral("Enquiry mailbox"),
                QStringLiteral("Turn automatic collection of enquiry emails on or off for this system, check "
                               "now, and see when it last ran")),
            &AdminEntry::clicked, this, [this] { open(new EnquiryMailboxScreen()); });
    connect(
        addEntry(email, QStringLiteral("mark_email_read"), QStringLiteral("SendGrid connection"), QString()),
        &AdminEntry::clicked, this, [this] { spawn(checkSendgrid(), kAdminScreenSource); });
    connect(
        addEntry(email, QStringLiteral("unsubscribe"), QStringLiteral("Unsubscribe groups"),
                 QStringLiteral("Who has opted out of what · leaving one group no longer blocks the rest")),
        &AdminEntry::clicked, this, [this] { open(new UnsubscribeGroupsScreen()); });
    connect(addEntry(email, QStringLiteral("savings"), QStringLiteral("Spend surplus Hunter credits"),
                     QStringLiteral("Use up unused credits before they reset — fills missing contacts across "
                                    "deals, leads and watched companies")),
            &AdminEntry::clicked, this, [this] { open(new HunterSurplusScreen()); });

    AdminSection* automation = m_sections.value(QStringLiteral("automation"));
    connect(addEntry(automation, QStringLiteral("rule"), QStringLiteral("Lead qualification"),
                     QStringLiteral("Set how much campaign interest makes someone a lead")),
            &AdminEntry::clicked, this, [this] { open(new LeadQualificationScreen()); });
    connect(addEntry(automation, QStringLiteral("bolt"), QStringLiteral("Workflow automation"),
                     QStringLiteral("Rules that auto-schedule activities, log notes or flag deals on stage "
                                    "changes and more")),
            &AdminEntry::clicked, this, [this] { open(new WorkflowsScreen()); });

    AdminSection* diagnostics = m_sections.value(QStringLiteral("diagnostics"));
    connect(addEntry(diagnostics, QStringLiteral("health_and_safety"), QStringLiteral("Backend health"),
                     QString()),
            &AdminEntry::clicked, this, [this] { spawn(checkHealth(), kAdminScreenSource); });
    connect(addEntry(diagnostics, QStringLiteral("bug_report"), QStringLiteral("Error log & diagnostics"),
                     QString()),
            &AdminEntry::clicked, this, [this] { spawn(openErrorLog(), kAdminScreenSource); });
    AdminEntry* beta = addEntry(diagnostics, QStringLiteral("science"),
                                QStringLiteral("Show in-progress features"), QString(), true);
    // The click writes the switch's state to BetaFeatures, and redraw sets the switch from
    // BetaFeatures::on(). The connection on the next line brings a redraw when the setting
    // changes, also when the change is made elsewhere. The captured entry is the sender, so it
    // exists whenever the handler runs.
    connect(beta, &AdminEntry::clicked, this, [beta] { BetaFeatures::set(beta->switchBox()->isChecked()); });
    connect(&BetaFeatures::instance(), &BetaFeatures::enabledChanged, this, &AdminScreen::redraw);

    // Has to come last: it looks up the sections and entries created above and uses them without a
    // null check.
    redraw();
}

// Creates the entry without a parent, hands it to the section and files it under its title. Titles
// must therefore be unique, since a second entry with the same title would replace the first in
// m_entries, and a title that redraw looks up must be changed there as well.
AdminEntry* AdminScreen::addEntry(AdminSection* section, const QString& icon, const QString& title,
                                  const QString& subtitle, bool isSwitch) {
    auto* e = new AdminEntry(icon, title, subtitle, isSwitch);
    e->setObjectName(QStringLiteral("adminEntry"));
    section->addEntry(e);
    m_entries.insert(title, e);
    return e;
}

void AdminScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    // Runs once control is back in the event loop, and not at all if the screen is destroyed
    // first. The flag above keeps a later show, such as a return from another screen, from
    // restoring again.
    QTimer::singleShot(0, this, &AdminScreen::restore);
}

void AdminScreen::restore() {
    // A missing preference leaves every section closed.
    m_expanded = restoreExpanded(Preferences::stringList(kAdminPanelExpandedKey), m_expanded);
    // Done while the waiting page is still in front, so the list first appears with its sections
    // already open or closed as saved.
    for (const auto& [key, isOpen] : m_expanded)
        if (AdminSection* s = m_sections.value(key)) s->setExpanded(isOpen);
    m_restored = true;
    m_stack->setCurrentIndex(1);
    redraw();
    emit restored();
}

// Changes one flag but writes the whole list: opening data with the rest closed saves "users=0",
// "data=1", "email=0", "automation=0", "diagnostics=0". A key that is not in m_expanded changes no
// flag.
void AdminScreen::persist(const QString& key, bool isOpen) {
    for (auto& [k, open] : m_expanded)
        if (k == key) open = isOpen;
    Preferences::setStringList(kAdminPanelExpandedKey, persistedExpanded(m_expanded));
}

// Sets all the changing texts, busy marks and the beta switch afresh from the members, ErrorLog
// and BetaFeatures. It keeps no state of its own, so it can be called after any change and as
// often as needed.
void AdminScreen::redraw() {
    const int errors = int(ErrorLog::instance().entries().size());
    m_sections.value(QStringLiteral("users"))->setSummary(QStringLiteral("Admins and who may see what"));
    m_sections.value(QStringLiteral("data"))->setSummary(dataSummary(m_refreshStatus));
    m_sections.value(QStringLiteral("email"))->setSummary(emailSummary(m_sendgridStatus));
    m_sections.value(QStringLiteral("automation"))
        ->setSummary(QStringLiteral("Lead bar and deal workflow rules"));
    AdminSection* diagnostics = m_sections.value(QStringLiteral("diagnostics"));
    diagnostics->setSummary(diagnosticsSummary(errors, m_healthStatus));
    // The marker appears from the first recorded error and goes again once the log is empty.
    diagnostics->setMarker(errors >= 1);

    // These lookups use the exact titles given to addEntry in the constructor; value() returns
    // null for any other spelling.
    AdminEntry* refresh = m_entries.value(QStringLiteral("Refresh all watched companies"));
    refresh->setSubtitle(
        m_refreshStatus.value_or(QStringLiteral("Re-fetch every company from Companies House")));
    refresh->setBusy(m_refreshing);
    AdminEntry* sendgrid = m_entries.value(QStringLiteral("SendGrid connection"));
    sendgrid->setSubtitle(m_sendgridStatus.value_or(
        QStringLiteral("Verify the SendGrid API key is wired (for sending + list sync)")));
    sendgrid->setBusy(m_sendgridChecking);
    m_entries.value(QStringLiteral("Backend health"))
        ->setSubtitle(m_healthStatus.value_or(QStringLiteral("Check the Kelvanto server")));
    m_entries.value(QStringLiteral("Error log & diagnostics"))
        ->setSubtitle(errorLogSubtitle(errors, ErrorLog::instance().verbosity()));
    AdminEntry* beta = m_entries.value(QStringLiteral("Show in-progress features"));
    beta->switchBox()->setChecked(BetaFeatures::on());
    beta->setSubtitle(betaSubtitle(BetaFeatures::on()));
}

// Takes over a screen that has no parent yet. Without a Navigator nobody else would own it, so it
// is deleted here.
void AdminScreen::open(QWidget* screen) {
    if (Navigator* nav = Navigator::of(this)) {
        nav->push(screen);
        return;
    }
    delete screen;
}

QCoro::Task<void> AdminScreen::openErrorLog() {
    QPointer<AdminScreen> self(this);
    Navigator* nav = Navigator::of(this);
    // Tested before the log screen is created, so there is nothing to delete on this way out.
    if (!nav) co_return;
    co_await nav->pushAndWait(new ErrorLogScreen());
    // The error count and the verbosity may have changed during the wait, so both are read again,
    // provided this screen still exists.
    if (self) redraw();
}

QCoro::Task<void> AdminScreen::refreshAll() {
    // A second click during a run is ignored. The flag is cleared below on the one path where the
    // screen still exists.
    if (m_refreshing) co_return;
    QPointer<AdminScreen> self(this);
    m_refreshing = true;
    // Drops the last result, so the subtitle shows its standing description while the entry is
    // busy.
    m_refreshStatus.reset();
    redraw();
    const AdminServices services = AdminServices::installed();
    // Passing this screen as the owner ends the run when the screen is closed: refreshAllWatched
    // tests the pointer between its steps.
    const std::optional<QString> status =
        co_await refreshAllWatched(QPointer<QObject>(this), services.watchlist, services.companies);
    if (!self) co_return;
    // There is no text if a repository was missing or went away during the run. The status then
    // stays empty from the reset above, but the busy mark must still be cleared.
    if (status) m_refreshStatus = status;
    m_refreshing = false;
    redraw();
    emit refreshAllFinished();
}

QCoro::Task<void> AdminScreen::checkHealth() {
    QPointer<AdminScreen> self(this);
    m_healthStatus = QStringLiteral("Checking…");
    redraw();
    const QPointer<ApiClient> api = AdminServices::installed().api;
    std::optional<QVariantMap> reply;
    // Without a client the reply stays empty, and healthText turns that into "Unreachable".
    if (api) reply = co_await api->ping();
    // The coroutine can outlive the widget, so no member may be touched after a wait until this
    // test has passed.
    if (!self) co_return;
    m_healthStatus = healthText(reply);
    redraw();
    emit healthChecked();
}

QCoro::Task<void> AdminScreen::checkSendgrid() {
    if (m_sendgridChecking) co_return;
    QPointer<AdminScreen> self(this);
    m_sendgridChecking = true;
    // emailSummary compares against this exact text to show "Checking SendGrid…" in the section
    // heading.
    m_sendgridStatus = QStringLiteral("Checking…");
    redraw();
    const QPointer<ApiClient> api = AdminServices::installed().api;
    // The outcome is collected in a local because the screen may be gone when the reply or the
    // exception arrives; members are written after the test of self below.
    std::optional<QString> text;
    try {
        // Throwing here sends a missing client down the same path as a failed request, so both end
        // as a "Check failed: " line and the busy mark is cleared.
        if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
        SendgridRepository repo(*api);
        const SendgridStatus status = co_await repo.status();
        text = sendgridText(status);
    } catch (...) {
        text = QStringLiteral("Check failed: ") + failureDetail(std::current_exception()) + u'.';
    }
    if (!self) co_return;
    m_sendgridStatus = text;
    // Reached after success and failure alike, as the handler above catches everything; otherwise
    // the guard at the top would block later checks.
    m_sendgridChecking = false;
    redraw();
    emit sendgridChecked();
}

}  // namespace kelvanto

#include "moc_admin_screen.cpp"

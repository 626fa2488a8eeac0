#include "features/admin/widgets/admin_accounts_page.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/spawn.h"
#include "features/admin/admin_services.h"
#include "features/admin/widgets/admin_page.h"
#include "velmora_design/snack_bar.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace kelvanto {

AdminAccountsPage::AdminAccountsPage(AuthService& auth, const QString& title, const HelpContent& help,
                                     QWidget* parent)
    : QWidget(parent), m_auth(auth), m_source(title) {
    setAttribute(Qt::WA_StyledBackground, true);
    const AdminLoadFrame frame = makeAdminLoadFrame(this, title, help, [this] { reload(); });
    m_refresh = frame.refresh;
    m_view = frame.view;
}

void AdminAccountsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &AdminAccountsPage::reload);
}

void AdminAccountsPage::reload() {
    spawn(load(), m_source);
}

std::shared_ptr<AdminRepository> AdminAccountsPage::repository() {
    if (!m_repo) m_repo = AdminServices::adminRepository();
    return m_repo;
}

QString AdminAccountsPage::ownEmail() const {
    return signedInEmail(m_auth);
}

QWidget* AdminAccountsPage::shownItem(const QString& objectName, const char* property,
                                      const QString& title) const {
    if (!m_list) return nullptr;
    for (QWidget* w : m_list->findChildren<QWidget*>(objectName))
        if (w->property(property).toString() == title) return w;
    return nullptr;
}

int AdminAccountsPage::beginLoad() {
    m_loading = true;
    m_error = nullptr;
    render();
    return ++m_generation;
}

void AdminAccountsPage::finishLoad(std::exception_ptr error) {
    m_error = error;
    m_loading = false;
    render();
    emit loadFinished();
}

namespace {

QCoro::Task<void> sendChange(WriteTicket ticket, std::shared_ptr<AdminRepository> repo,
                             std::function<QCoro::Task<void>(AdminRepository&, WriteTicket)> change) {
    if (!repo) throw ApiException(0, QStringLiteral("The program is closing"));
    co_await change(*repo, ticket);
}

}  // namespace

QCoro::Task<void> AdminAccountsPage::runChange(AccountChange change) {
    QPointer<AdminAccountsPage> self(this);
    const std::shared_ptr<AdminRepository> keep = repository();
    WriteSteps steps;
    steps.show = [this, show = change.show] {
        m_busy = true;
        if (show) show();
        render();
    };
    steps.send = [keep, send = change.send](WriteTicket ticket) { return sendChange(ticket, keep, send); };
    steps.takeBack = [this, takeBack = change.takeBack] {
        if (takeBack) takeBack();
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->reread();
    };
    steps.words = change.words;
    SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        co_await load();
        if (!self) co_return;
    }
    m_busy = false;
    render();
    emit actionFinished();
}

}  // namespace kelvanto

#include "moc_admin_accounts_page.cpp"

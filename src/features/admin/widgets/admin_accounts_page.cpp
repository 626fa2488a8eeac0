#include "features/admin/widgets/admin_accounts_page.h"

#include "core/api/outcome_unknown.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "features/admin/admin_services.h"
#include "features/admin/widgets/admin_page.h"
#include "velmora_design/snack_bar.h"

#include <QTimer>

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

QString AdminAccountsPage::failureText(const std::exception_ptr& error) const {
    return failureDetailWithoutExceptionWord(error);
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

QCoro::Task<void> AdminAccountsPage::runChange(Change change, QString success, QString failurePrefix) {
    QPointer<AdminAccountsPage> self(this);
    m_busy = true;
    render();
    const std::shared_ptr<AdminRepository> keep = repository();
    std::exception_ptr error;
    try {
        if (!keep) throw ApiException(0, QStringLiteral("The program is closing"));
        co_await change(*keep);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        // Unanswered, the change may have been made: pressing again sends it again, to no harm.
        velmora::showSnack(this, WriteFailure(error, failurePrefix + failureText(error),
                                                   QStringLiteral("the change"), QStringLiteral("made")).text());
    } else {
        velmora::showSnack(this, success);
        co_await load();
        if (!self) co_return;
    }
    m_busy = false;
    render();
    emit actionFinished();
}

}  // namespace kelvanto

#include "moc_admin_accounts_page.cpp"

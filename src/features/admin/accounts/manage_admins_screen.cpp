#include "features/admin/accounts/manage_admins_screen.h"

#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/admin/widgets/text_prompt.h"
#include "velmora_design/card.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {
QString titleOf(const AdminUser& a) {
    return a.email.value_or(a.uid);
}
}  // namespace

ManageAdminsScreen::ManageAdminsScreen(AuthService& auth, QWidget* parent)
    : AdminAccountsPage(auth, QStringLiteral("Manage admins"), helpContent(), parent) {
    setObjectName(QStringLiteral("ManageAdminsScreen"));
    m_add = velmora::makeButton(QStringLiteral("Add admin"), velmora::ButtonKind::filled,
                                QStringLiteral("person_add"), this);
    m_add->setObjectName(QStringLiteral("addAdminButton"));
    connect(m_add, &QPushButton::clicked, this, &ManageAdminsScreen::addAdmin);
    render();
}

QString ManageAdminsScreen::message(const std::exception_ptr& error) {
    QString text = failureDetail(error);
    const qsizetype at = text.indexOf(QLatin1String("ApiException("));
    if (at >= 0) text.replace(at, 13, QStringLiteral("Error ("));
    return text;
}

QString ManageAdminsScreen::failureText(const std::exception_ptr& error) const {
    return message(error);
}

void ManageAdminsScreen::showEvent(QShowEvent* event) {
    AdminAccountsPage::showEvent(event);
    placeAddButton();
}

void ManageAdminsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAddButton();
}

void ManageAdminsScreen::placeAddButton() {
    m_add->adjustSize();
    m_add->move(width() - m_add->width() - 24, height() - m_add->height() - 24);
    m_add->raise();
}

void ManageAdminsScreen::addAdmin() {
    spawn(askAndGrant(), source());
}

QWidget* ManageAdminsScreen::card(const QString& title) const {
    return shownItem(QStringLiteral("adminCard"), "cardTitle", title);
}

QCoro::Task<void> ManageAdminsScreen::load() {
    return loadList(&m_admins, &AdminRepository::listAdmins);
}

void ManageAdminsScreen::render() {
    refreshButton()->setEnabled(!m_busy);
    m_add->setEnabled(!m_busy);
    const bool empty = !m_admins || m_admins->isEmpty();
    const std::optional<QList<AdminUser>> shown =
        m_admins ? m_admins : std::optional<QList<AdminUser>>(QList<AdminUser>());
    const QString own = ownEmail();
    stateView()->setState<QList<AdminUser>>(
        m_loading, m_error, shown, empty,
        [this, own](const QList<AdminUser>& admins) -> QWidget* {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            m_list = new QWidget(scroll);
            auto* col = new QVBoxLayout(m_list);
            col->setContentsMargins(16, 12, 16, 96);
            col->setSpacing(8);
            auto* note = velmora::makeLabel(
                QStringLiteral(
                    "Admins get the Admin Panel, spreadsheet import and these tools. Changes take effect "
                    "when the person next signs in."),
                velmora::TextStyle::bodySmall, "onSurfaceVariant", m_list);
            note->setWordWrap(true);
            col->addWidget(note);
            for (const AdminUser& a : admins) {
                auto* card = new velmora::Card(m_list, velmora::CardKind::outlined);
                card->setObjectName(QStringLiteral("adminCard"));
                card->setProperty("cardTitle", titleOf(a));
                auto* row = new QHBoxLayout;
                row->setSpacing(14);
                row->addWidget(
                    new velmora::IconLabel(QStringLiteral("person"), 24, velmora::ColorRole::primary, card));
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                texts->addWidget(new velmora::ElidedLabel(titleOf(a), card));
                const bool isOwn = a.email.value_or(QString()).toLower() == own;
                if (isOwn)
                    texts->addWidget(velmora::makeLabel(QStringLiteral("You"), velmora::TextStyle::bodySmall,
                                                        "primary", card));
                row->addLayout(texts, 1);
                if (!isOwn) {
                    auto* revokeButton = velmora::makeIconButton(QStringLiteral("remove_moderator"),
                                                                 QStringLiteral("Revoke admin"), 22, card);
                    revokeButton->setObjectName(QStringLiteral("revokeButton"));
                    revokeButton->setEnabled(!m_busy);
                    connect(revokeButton, &QToolButton::clicked, this,
                            [this, a] { spawn(revoke(a), source()); });
                    row->addWidget(revokeButton);
                }
                card->body()->addLayout(row);
                col->addWidget(card);
            }
            col->addStretch(1);
            scroll->setWidget(m_list);
            return scroll;
        },
        [this] {
            return new EmptyState(
                QStringLiteral("admin_panel_settings"), QStringLiteral("No admins listed"),
                QStringLiteral("Add an admin by email. They must already have an account in the app."), {},
                QStringLiteral("Add admin"), [this] { addAdmin(); });
        },
        [this] { reload(); });
    m_add->raise();
}

QCoro::Task<void> ManageAdminsScreen::askAndGrant() {
    if (m_busy) co_return;
    QPointer<ManageAdminsScreen> self(this);
    TextPromptSpec spec;
    spec.title = QStringLiteral("Make someone an admin");
    spec.message = QStringLiteral(
        "Enter the email of an existing account. They’ll get admin access the next time they sign in.");
    spec.fieldLabel = QStringLiteral("Email");
    spec.fieldIcon = QStringLiteral("mail_outline");
    spec.confirmLabel = QStringLiteral("Make admin");
    const std::optional<QString> email = co_await askText(this, spec);
    if (!self || !email) co_return;
    if (!email->contains(QLatin1Char('@'))) {
        // Closing without a word read as if the grant had been sent.
        velmora::showSnack(this, QStringLiteral("That isn’t an email address — nobody was made an admin."));
        co_return;
    }
    const QString target = *email;
    // A disabled account cannot sign in: granting it admin is most likely a slip, so ask. When the
    // accounts cannot be read, the grant goes ahead as it always has.
    bool disabled = false;
    const std::shared_ptr<AdminRepository> users = repository();
    try {
        QList<AppUser> accounts;
        if (users) accounts = co_await users->listUsers();
        for (const AppUser& u : accounts)
            disabled = disabled || (u.status == QStringLiteral("disabled") &&
                                    u.email.value_or(QString()).compare(target, Qt::CaseInsensitive) == 0);
    } catch (...) {
    }
    if (!self) co_return;
    if (disabled) {
        velmora::ConfirmRequest ask(QStringLiteral("Make a disabled account an admin?"),
                                    target + QStringLiteral(" is disabled and can’t sign in until it is "
                                                            "authorised again. Make it an admin anyway?"));
        ask.confirmLabel = QStringLiteral("Make admin");
        const bool yes = co_await velmora::confirm(this, ask);
        if (!self || !yes) co_return;
    }
    const Change change = [target](AdminRepository& repo) { return repo.grantAdmin(target); };
    const QString success = target + QStringLiteral(" is now an admin (they must sign in again).");
    const QString failurePrefix;
    co_await runChange(change, success, failurePrefix);
}

QCoro::Task<void> ManageAdminsScreen::revoke(AdminUser admin) {
    if (m_busy || !admin.email || admin.email->isEmpty()) co_return;
    QPointer<ManageAdminsScreen> self(this);
    const QString email = *admin.email;
    velmora::ConfirmRequest ask(QStringLiteral("Revoke admin?"),
                                QStringLiteral("Remove admin access from ") + email + QStringLiteral("?"));
    ask.confirmLabel = QStringLiteral("Revoke");
    ask.destructive = true;
    const bool yes = co_await velmora::confirm(this, ask);
    if (!self || !yes) co_return;
    const Change change = [email](AdminRepository& repo) { return repo.revokeAdmin(email); };
    const QString success = QStringLiteral("Admin access removed from ") + email + QStringLiteral(".");
    const QString failurePrefix;
    co_await runChange(change, success, failurePrefix);
}

}  // namespace kelvanto

#include "moc_manage_admins_screen.cpp"

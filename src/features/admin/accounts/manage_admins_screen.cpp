/*
 * Shows the administrators as cards, grants the right to a typed e-mail address and revokes it
 * from a card. m_admins holds the list, filled by load() and reread() and drawn by render(). The
 * floating button and the empty view both lead through addAdmin() to askAndGrant(), a card's
 * button to revoke(). Both coroutines ask first, check that the screen still exists, and then pass
 * runChange() an edit that can be taken back together with the call to send.
 */
#include "features/admin/accounts/manage_admins_screen.h"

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

#include <algorithm>
#include <memory>

namespace kelvanto {

namespace {
// The e-mail, or the uid without one. Set as the "cardTitle" property too, it is what card()
// searches by.
QString titleOf(const AdminUser& a) {
    return a.email.value_or(a.uid);
}
}  // namespace

ManageAdminsScreen::ManageAdminsScreen(AuthService& auth, QWidget* parent)
    : AdminAccountsPage(auth, QStringLiteral("Manage admins"), helpContent(), parent) {
    setObjectName(QStringLiteral("ManageAdminsScreen"));
    // A direct child of the page and in no layout, so that it floats over the list;
    // placeAddButton() gives it its position.
    m_add = velmora::makeButton(QStringLiteral("Add admin"), velmora::ButtonKind::filled,
                                QStringLiteral("person_add"), this);
    m_add->setObjectName(QStringLiteral("addAdminButton"));
    connect(m_add, &QPushButton::clicked, this, &ManageAdminsScreen::addAdmin);
    // Has to follow the creation of m_add, which render() enables and raises.
    render();
}

void ManageAdminsScreen::showEvent(QShowEvent* event) {
    AdminAccountsPage::showEvent(event);
    placeAddButton();
}

// No layout holds the button, so each new size means working out its corner again.
void ManageAdminsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAddButton();
}

void ManageAdminsScreen::placeAddButton() {
    // The size is settled first because the position is counted back from the right and bottom
    // edges. On a page of 800 by 600, a button of 140 by 40 lands at 636, 536, which leaves 24 px
    // on both sides.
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

QCoro::Task<bool> ManageAdminsScreen::reread() {
    return rereadList(&m_admins, &AdminRepository::listAdmins);
}

// The edit gets the whole list, not one entry, because a grant appends to it and a revocation
// removes from it. The caller adds send and the words.
AdminAccountsPage::AccountChange ManageAdminsScreen::shownChange(
    const std::function<void(QList<AdminUser>&)>& change) {
    auto before = std::make_shared<std::optional<QList<AdminUser>>>();
    auto generation = std::make_shared<int>(0);
    AccountChange c;
    // The copy is taken when the change is shown, not when it is built, so it holds the list as it
    // stood just before the edit.
    c.show = [this, before, generation, change] {
        *before = m_admins;
        *generation = listGeneration();
        if (m_admins) change(*m_admins);
    };
    // If a read has replaced the list in the meantime, the generations differ and the older copy
    // is not put back over it.
    c.takeBack = [this, before, generation] {
        if (*generation == listGeneration()) m_admins = *before;
    };
    return c;
}

void ManageAdminsScreen::render() {
    refreshButton()->setEnabled(!m_busy);
    m_add->setEnabled(!m_busy);
    const bool empty = !m_admins || m_admins->isEmpty();
    const std::optional<QList<AdminUser>> shown =
        m_admins ? m_admins : std::optional<QList<AdminUser>>(QList<AdminUser>());
    // Read once for each drawing and captured, so that the cards are all compared with the same
    // address.
    const QString own = ownEmail();
    stateView()->setState<QList<AdminUser>>(
        m_loading, m_error, shown, empty,
        [this, own](const QList<AdminUser>& admins) -> QWidget* {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            m_list = new QWidget(scroll);
            auto* col = new QVBoxLayout(m_list);
            // The wide bottom margin leaves room below the last card for the floating button,
            // which sits 24 px above the page's lower edge.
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
                    // The entry is copied into the handler, as the list it comes from can be
                    // replaced while the card is still shown.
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
    // The state view's new content must not end up covering the button.
    m_add->raise();
}

// Goes from the typed address to a look at the accounts, a second question if the account is
// disabled, and then the change itself. After each wait the screen is checked again before it is
// used.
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
    // The only test of the form made here: text without an "@" stops with a message, and anything
    // containing one goes on.
    if (!email->contains(QLatin1Char('@'))) {
        // Closing without a word read as if the grant had been sent.
        velmora::showSnack(this, QStringLiteral("That isn’t an email address — nobody was made an admin."));
        co_return;
    }
    const QString target = *email;
    // A disabled account cannot sign in: granting it admin is most likely a slip, so ask. When the
    // accounts cannot be read, the grant goes ahead as it always has.
    bool disabled = false;
    // This copy of the shared pointer keeps the repository alive while the accounts are being
    // read. Without a repository the list stays empty and the account counts as not disabled.
    const std::shared_ptr<AdminRepository> users = repository();
    try {
        QList<AppUser> accounts;
        if (users) accounts = co_await users->listUsers();
        for (const AppUser& u : accounts)
            disabled = disabled || (u.status == QStringLiteral("disabled") &&
                                    u.email.value_or(QString()).compare(target, Qt::CaseInsensitive) == 0);
    } catch (...) {
    }
    // Placed after the try block so that it covers a failed read as well as a finished one.
    if (!self) co_return;
    if (disabled) {
        velmora::ConfirmRequest ask(QStringLiteral("Make a disabled account an admin?"),
                                    target + QStringLiteral(" is disabled and can’t sign in until it is "
                                                            "authorised again. Make it an admin anyway?"));
        ask.confirmLabel = QStringLiteral("Make admin");
        const bool yes = co_await velmora::confirm(this, ask);
        if (!self || !yes) co_return;
    }
    // The new administrator's card shows at once.
    AccountChange change = shownChange([target](QList<AdminUser>& admins) {
        // An address already listed, in whatever case, gets no second card. The grant is still
        // sent, because this only stops the local edit.
        const bool listed = std::any_of(admins.cbegin(), admins.cend(), [&target](const AdminUser& a) {
            return a.email.value_or(QString()).compare(target, Qt::CaseInsensitive) == 0;
        });
        if (listed) return;
        // Only the address is known at this point, and it is enough for the card's title; the uid
        // stays at its default until a read brings the server's entry.
        AdminUser added;
        added.email = target;
        admins.append(added);
    });
    change.send = [target](AdminRepository& repo, WriteTicket ticket) {
        return repo.grantAdmin(ticket, target);
    };
    change.words.couldnt = QStringLiteral("Couldn’t make ") + target + QStringLiteral(" an admin");
    change.words.what = target;
    change.words.done = QStringLiteral("made an admin");
    change.words.doneText = target + QStringLiteral(" is now an admin (they must sign in again).");
    co_await runChange(std::move(change));
}

// An entry without an address is left alone, since the revocation is sent by e-mail.
QCoro::Task<void> ManageAdminsScreen::revoke(AdminUser admin) {
    if (m_busy || !admin.email || admin.email->isEmpty()) co_return;
    QPointer<ManageAdminsScreen> self(this);
    // Copied out once, so the question, the edit, the call and the messages all speak of the same
    // address.
    const QString email = *admin.email;
    velmora::ConfirmRequest ask(QStringLiteral("Revoke admin?"),
                                QStringLiteral("Remove admin access from ") + email + QStringLiteral("?"));
    ask.confirmLabel = QStringLiteral("Revoke");
    ask.destructive = true;
    const bool yes = co_await velmora::confirm(this, ask);
    if (!self || !yes) co_return;
    // The card goes at once.
    AccountChange change = shownChange([email](QList<AdminUser>& admins) {
        // An exact match is enough because the address was taken from an entry of this list.
        // Entries with no e-mail set never compare equal, so they stay.
        admins.removeIf([&email](const AdminUser& a) { return a.email == email; });
    });
    change.send = [email](AdminRepository& repo, WriteTicket ticket) {
        return repo.revokeAdmin(ticket, email);
    };
    change.words.couldnt = QStringLiteral("Couldn’t remove admin access from ") + email;
    // Worded as a thing, not a person, so that it fits the "removed" that follows.
    change.words.what = QStringLiteral("admin access of ") + email;
    change.words.done = QStringLiteral("removed");
    change.words.doneText = QStringLiteral("Admin access removed from ") + email + QStringLiteral(".");
    co_await runChange(std::move(change));
}

}  // namespace kelvanto

#include "moc_manage_admins_screen.cpp"

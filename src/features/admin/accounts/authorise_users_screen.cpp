/*
 * Lists the accounts and lets an administrator authorise, edit or disable them row by row. The
 * list lives in m_users, which load() and reread() fill through the base page and render() turns
 * into rows. A row's buttons start authorise() or disable(). Each asks first, then hands
 * runChange() an AccountChange made of a local edit to show at once, a way to take it back, the
 * repository call and the words for the messages.
 */
#include "features/admin/accounts/authorise_users_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/admin/accounts/authorise_dialog.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

namespace {
const QString kNoEmail = QStringLiteral("This account has no e-mail address");

// The same text is the row's title, the key that row() searches by and the name in dialogs and
// messages, so a change here reaches all of them.
QString titleOf(const AppUser& u) {
    return u.email.value_or(u.uid);
}

// A tick, a no-entry sign or an hourglass on a faint disc of its own colour.
QWidget* statusBadge(const QString& status, QWidget* parent) {
    // The hourglass stands for "pending" and also for a status word not known here, in step with
    // statusLabel().
    QString icon = QStringLiteral("hourglass_empty");
    QColor color = velmora::fixedColor(velmora::FixedColor::pendingOrange);
    if (status == QLatin1String("authorised")) {
        icon = QStringLiteral("check_circle");
        color = velmora::fixedColor(velmora::FixedColor::confirmedGreen);
    } else if (status == QLatin1String("disabled")) {
        icon = QStringLiteral("block");
        color = velmora::VelmoraThemes::color(velmora::ColorRole::error);
    }
    auto* disc = new QFrame(parent);
    disc->setObjectName(QStringLiteral("statusBadge"));
    disc->setFixedSize(36, 36);
    QColor faint = color;
    faint.setAlphaF(0.15);
    // The id selector keeps the background on the disc and off the glyph inside it. A radius of 18
    // is half the 36 px side, which makes the square a circle. HexArgb is needed because the plain
    // form of name() drops the alpha of 0.15.
    disc->setStyleSheet(QStringLiteral("#statusBadge { background: %1; border-radius: 18px; }")
                            .arg(faint.name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(disc);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* glyph = new velmora::IconLabel(icon, 20, velmora::ColorRole::onSurfaceVariant, disc);
    glyph->setObjectName(QStringLiteral("statusIcon"));
    glyph->setColor(color);
    layout->addWidget(glyph, 0, Qt::AlignCenter);
    return disc;
}
}  // namespace

AuthoriseUsersScreen::AuthoriseUsersScreen(AuthService& auth, QWidget* parent)
    : AdminAccountsPage(auth, QStringLiteral("Authorise users"), helpContent(), parent) {
    setObjectName(QStringLiteral("AuthoriseUsersScreen"));
    // A virtual call from the base constructor could not reach this override, so the first drawing
    // is made here, with m_users still unset.
    render();
}

QString AuthoriseUsersScreen::statusLabel(const QString& status) {
    if (status == QLatin1String("authorised")) return QStringLiteral("Authorised");
    if (status == QLatin1String("disabled")) return QStringLiteral("Disabled");
    return QStringLiteral("Pending");
}

// Without a role the result is empty, which userRow() takes as a sign to leave out the separator
// too. For "custom" the count is what shows: one screen gives "1 screen", none gives "0 screens".
QString AuthoriseUsersScreen::roleLabel(const AppUser& user) {
    if (!user.role) return {};
    if (*user.role == QLatin1String("custom")) {
        const qsizetype n = user.screens.size();
        return QString::number(n) + (n == 1 ? QStringLiteral(" screen") : QStringLiteral(" screens"));
    }
    for (const AdminRole& r : adminRoles())
        if (r.role == *user.role) return r.listLabel;
    return *user.role;
}

// Finds the row by the object name and the "rowTitle" property that userRow() sets; both must stay
// the same in the two places.
QWidget* AuthoriseUsersScreen::row(const QString& title) const {
    return shownItem(QStringLiteral("userRow"), "rowTitle", title);
}

QCoro::Task<void> AuthoriseUsersScreen::load() {
    return loadList(&m_users, &AdminRepository::listUsers);
}

QCoro::Task<bool> AuthoriseUsersScreen::reread() {
    return rereadList(&m_users, &AdminRepository::listUsers);
}

// Fills in only show and takeBack; the caller still has to set send and the words. The snapshot
// and its generation sit behind shared pointers because show writes them when it runs and takeBack
// reads them later, from separate function objects.
AdminAccountsPage::AccountChange AuthoriseUsersScreen::shownChange(
    const AppUser& user, const std::function<void(AppUser&)>& change) {
    auto before = std::make_shared<std::optional<QList<AppUser>>>();
    auto generation = std::make_shared<int>(0);
    AccountChange c;
    c.show = [this, before, generation, uid = user.uid, change] {
        *before = m_users;
        *generation = listGeneration();
        // With no list read yet there is nothing to edit, and the snapshot taken above is then
        // unset as well.
        if (!m_users) return;
        for (AppUser& u : *m_users)
            if (u.uid == uid) change(u);
    };
    // The snapshot goes back only if the list generation is the one show saw. Shown at generation
    // 4 and taken back at 5, the list stays as it is, since the newer one came from a read. The
    // lambdas don't call render() themselves.
    c.takeBack = [this, before, generation] {
        if (*generation == listGeneration()) m_users = *before;
    };
    return c;
}

void AuthoriseUsersScreen::render() {
    refreshButton()->setEnabled(!m_loading);
    // An unset list and a list without entries both count as empty, and the unset one is passed on
    // as an empty list so that the state view gets a value either way.
    const bool empty = !m_users || m_users->isEmpty();
    const std::optional<QList<AppUser>> shown =
        m_users ? m_users : std::optional<QList<AppUser>>(QList<AppUser>());
    stateView()->setState<QList<AppUser>>(
        m_loading, m_error, shown, empty,
        [this](const QList<AppUser>& users) -> QWidget* {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            m_list = new QWidget(scroll);
            m_list->setObjectName(QStringLiteral("userList"));
            auto* col = new QVBoxLayout(m_list);
            col->setContentsMargins(0, 0, 0, 16);
            col->setSpacing(0);
            for (qsizetype i = 0; i < users.size(); ++i) {
                if (i > 0) col->addWidget(velmora::makeDivider(m_list));
                col->addWidget(userRow(users.at(i), m_list));
            }
            col->addStretch(1);
            // Disabling the container locks the buttons of all its rows while a change is running.
            // A button switched off on its own, for want of an e-mail address, stays off when the
            // container is enabled again.
            m_list->setEnabled(!m_busy);
            scroll->setWidget(m_list);
            return scroll;
        },
        [] {
            return new EmptyState(QStringLiteral("people_outline"), QStringLiteral("No users yet"),
                                  QStringLiteral("Users appear here after they sign up."));
        },
        [this] { reload(); });
}

QWidget* AuthoriseUsersScreen::userRow(const AppUser& user, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("userRow"));
    row->setProperty("rowTitle", titleOf(user));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 8, 10);
    layout->setSpacing(14);
    layout->addWidget(statusBadge(user.status, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new velmora::ElidedLabel(titleOf(user), row);
    title->setObjectName(QStringLiteral("userTitle"));
    texts->addWidget(title);
    QString subtitle = statusLabel(user.status);
    // Gives for example "Authorised · 3 screens", or just "Pending" for a user without a role.
    if (const QString role = roleLabel(user); !role.isEmpty()) subtitle += QStringLiteral(" · ") + role;
    auto* sub = velmora::makeLabel(subtitle, velmora::TextStyle::bodySmall, "onSurfaceVariant", row);
    sub->setObjectName(QStringLiteral("userSubtitle"));
    texts->addWidget(sub);
    layout->addLayout(texts, 1);

    const bool hasEmail = user.email && !user.email->isEmpty();
    // The wording follows the status, but each variant opens the same dialog. A status other than
    // "pending" or "disabled" reads "Edit".
    const QString action = user.status == QLatin1String("pending")    ? QStringLiteral("Authorise")
                           : user.status == QLatin1String("disabled") ? QStringLiteral("Re-authorise")
                                                                      : QStringLiteral("Edit");
    auto* authoriseButton = velmora::makeButton(action, velmora::ButtonKind::text, {}, row);
    authoriseButton->setObjectName(QStringLiteral("authoriseButton"));
    layout->addWidget(authoriseButton, 0, Qt::AlignVCenter);
    // The user is captured by value: the reference points into a list that may be replaced before
    // the click comes.
    connect(authoriseButton, &QPushButton::clicked, this, [this, user] { spawn(authorise(user), source()); });
    QList<QWidget*> actions{authoriseButton};
    // Only the row's address is lower-cased here, so the comparison relies on ownEmail() giving
    // lower case already.
    const bool own = user.email.value_or(QString()).toLower() == ownEmail();
    if (user.status != QLatin1String("disabled") && !own) {
        auto* disableButton =
            velmora::makeIconButton(QStringLiteral("block"), QStringLiteral("Disable"), 22, row);
        disableButton->setObjectName(QStringLiteral("disableButton"));
        disableButton->setIcon(velmora::icon(QStringLiteral("block"), velmora::ColorRole::error));
        layout->addWidget(disableButton, 0, Qt::AlignVCenter);
        connect(disableButton, &QToolButton::clicked, this, [this, user] { spawn(disable(user), source()); });
        actions.append(disableButton);
    }
    if (!hasEmail) {
        // Every change is keyed by the e-mail address; none is ever sent empty.
        for (QWidget* w : actions) {
            w->setEnabled(false);
            w->setToolTip(kNoEmail);
        }
    }
    return row;
}

// Takes the user by value, since the coroutine goes on after the click handler that started it has
// returned.
QCoro::Task<void> AuthoriseUsersScreen::authorise(AppUser user) {
    // Checked before the dialog opens, so none is offered during another change. The test for an
    // address also covers the dereference of user.email further down.
    if (m_busy || !user.email || user.email->isEmpty()) co_return;
    // The screen can be destroyed while the dialog is open. The guarded pointer turns null then,
    // and it must be tested before a member is touched.
    QPointer<AuthoriseUsersScreen> self(this);
    const std::optional<AuthChoice> choice = co_await askAuthorisation(this, user);
    if (!self || !choice) co_return;
    // The row shows the account authorised at once.
    AccountChange change = shownChange(user, [role = choice->role, screens = choice->screens](AppUser& u) {
        u.status = QStringLiteral("authorised");
        u.role = role;
        u.screens = screens;
    });
    // The call is made later by runChange(), so it holds its own copies and gets the repository
    // and ticket as arguments.
    change.send = [email = *user.email, role = choice->role, screens = choice->screens](AdminRepository& repo,
                                                                                        WriteTicket ticket) {
        return repo.authoriseUser(ticket, email, role, screens);
    };
    change.words.couldnt = QStringLiteral("Couldn’t authorise ") + titleOf(user);
    change.words.what = titleOf(user);
    change.words.done = QStringLiteral("authorised");
    change.words.doneText =
        titleOf(user) + QStringLiteral(" authorised as ") + choice->role + QStringLiteral(".");
    co_await runChange(std::move(change));
}

QCoro::Task<void> AuthoriseUsersScreen::disable(AppUser user) {
    if (m_busy || !user.email || user.email->isEmpty()) co_return;
    QPointer<AuthoriseUsersScreen> self(this);
    velmora::ConfirmRequest ask(
        QStringLiteral("Disable this user?"),
        titleOf(user) + QStringLiteral(" will be blocked from the app until re-authorised."));
    ask.confirmLabel = QStringLiteral("Disable");
    ask.destructive = true;
    const bool yes = co_await velmora::confirm(this, ask);
    if (!self || !yes) co_return;
    // Only the status changes; role and screens stay. The redrawn row therefore still names the
    // role after "Disabled", offers "Re-authorise" and has no "Disable" button.
    AccountChange change = shownChange(user, [](AppUser& u) { u.status = QStringLiteral("disabled"); });
    change.send = [email = *user.email](AdminRepository& repo, WriteTicket ticket) {
        return repo.disableUser(ticket, email);
    };
    change.words.couldnt = QStringLiteral("Couldn’t disable ") + titleOf(user);
    change.words.what = titleOf(user);
    change.words.done = QStringLiteral("disabled");
    change.words.doneText = titleOf(user) + QStringLiteral(" disabled.");
    co_await runChange(std::move(change));
}

}  // namespace kelvanto

#include "moc_authorise_users_screen.cpp"

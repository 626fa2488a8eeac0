// The administration client against the fake backend, and the users and administrators screens
// as an administrator signed in through the sign-in service uses them: the lenient list replies,
// the row labels and buttons, the authorise dialog and the messages.
#include "admin_env.h"
#include "write_ticket_for_tests.h"

#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/admin/accounts/authorise_dialog.h"
#include "features/admin/accounts/authorise_users_screen.h"
#include "features/admin/accounts/manage_admins_screen.h"
#include "features/admin/data/admin_repository.h"
#include "velmora_design/dialog_frame.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

QJsonObject user(const QString& email, const QString& status, const QJsonValue& role = QJsonValue(),
                 const QStringList& screens = {}) {
    QJsonObject o{{u"uid"_s, QString(u"uid-"_s + email)}, {u"status"_s, status}};
    if (!email.isEmpty()) o.insert(u"email"_s, email);
    if (!role.isNull()) o.insert(u"role"_s, role);
    if (!screens.isEmpty()) o.insert(u"screens"_s, QJsonArray::fromStringList(screens));
    return o;
}

// Gives an empty string for a null row or a missing label, so a failed lookup shows up as a text
// mismatch and not as a crash.
QString subtitleOf(QWidget* row) {
    auto* label = row ? row->findChild<QLabel*>(u"userSubtitle"_s) : nullptr;
    return label ? label->text() : QString();
}

// The authorise dialog once it is open.
AuthoriseDialog* openDialog() {
    // Looks through the top-level windows because the screen does not hand the dialog out. It
    // polls while events are processed, and the result stays null when no visible dialog turns up
    // in time, so callers check it.
    AuthoriseDialog* found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<AuthoriseDialog*>(w); d && d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

}  // namespace

// Some tests drive the repository directly and others go through the screens, with both sending to
// the same fake backend. The screens are given `env->auth()`, the signed-in administrator, which
// lets them recognise that person's own entry.
class TstAdminUsers : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminEnv> env;

    // Takes a QJsonValue since the reply may be a bare array or an object around one. Returns null
    // if the first load does not finish in five seconds. The opening GET is cleared, so the
    // requests a test sees are its own.
    AuthoriseUsersScreen* openUsers(const QJsonValue& reply) {
        env->backend.onJson("GET", u"/admin/users"_s, reply);
        auto* screen = new AuthoriseUsersScreen(env->auth());
        QSignalSpy loaded(screen, &AuthoriseUsersScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        env->backend.clearRequests();
        return screen;
    }

    // The administrators' counterpart of `openUsers`, under the same rules: reply first, spy
    // before push, null on timeout, and the opening GET forgotten.
    ManageAdminsScreen* openAdmins(const QJsonValue& reply) {
        env->backend.onJson("GET", u"/admin/admins"_s, reply);
        auto* screen = new ManageAdminsScreen(env->auth());
        QSignalSpy loaded(screen, &ManageAdminsScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        env->backend.clearRequests();
        return screen;
    }

private slots:
    void init() {
        env = std::make_unique<AdminEnv>();
        QVERIFY(env->start());
        // One pattern accepts the four write operations, such as `/admin/users/disable` and
        // `/admin/admins/grant`. A test that needs a refusal registers the exact path afterwards.
        env->backend.onJson("POST", u"/admin/*/*"_s, QJsonObject{{u"ok"_s, true}});
    }
    void cleanup() { env.reset(); }

    // Each task is awaited before the next is started, so the order of the requests is fixed and
    // they can be picked by index. The reads take no ticket; the four writes do.
    void eachOperationSendsItsRequest() {
        BackendAdminRepository repo(*env->api);
        env->backend.onJson("GET", u"/admin/users"_s, QJsonArray{});
        env->backend.onJson("GET", u"/admin/admins"_s, QJsonArray{});
        awaitTask(repo.listUsers());
        awaitTask(repo.authoriseUser(testTicket(), u"a@x.io"_s, u"custom"_s, {u"leads"_s, u"settings"_s}));
        awaitTask(repo.disableUser(testTicket(), u"b@x.io"_s));
        awaitTask(repo.listAdmins());
        awaitTask(repo.grantAdmin(testTicket(), u"c@x.io"_s));
        awaitTask(repo.revokeAdmin(testTicket(), u"d@x.io"_s));
        QCOMPARE(env->sent(), (QStringList{u"GET /admin/users"_s, u"POST /admin/users/authorise"_s,
                                           u"POST /admin/users/disable"_s, u"GET /admin/admins"_s,
                                           u"POST /admin/admins/grant"_s, u"POST /admin/admins/revoke"_s}));
        // Positions 0 and 3 are the two list reads, so the bodies worth comparing are at 1, 2, 4
        // and 5.
        const QList<FakeRequest>& r = env->backend.requests();
        QCOMPARE(r[1].json().toObject(),
                 (QJsonObject{{u"email"_s, u"a@x.io"_s},
                              {u"role"_s, u"custom"_s},
                              {u"screens"_s, QJsonArray{u"leads"_s, u"settings"_s}}}));
        // Whole objects are compared, so a further field in the body, such as the ticket, would
        // fail here.
        QCOMPARE(r[2].json().toObject(), (QJsonObject{{u"email"_s, u"b@x.io"_s}}));
        QCOMPARE(r[4].json().toObject(), (QJsonObject{{u"email"_s, u"c@x.io"_s}}));
        QCOMPARE(r[5].json().toObject(), (QJsonObject{{u"email"_s, u"d@x.io"_s}}));
    }

    // The replies vary in shape: a null list, a bare array with a number among the entries, and a
    // list under its own key. None may fail the read; an entry that is not an object is dropped.
    void listsAreReadLeniently_data() {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QStringList>("uids");
        QTest::newRow("users null") << QJsonValue(QJsonObject{{u"users"_s, QJsonValue::Null}})
                                    << QStringList{};
        // The 5 is skipped and the numeric uid 7 becomes the text "7", so one uid comes out of two
        // elements.
        QTest::newRow("non-objects skipped, numbers as text")
            << QJsonValue(QJsonArray{5, QJsonObject{{u"uid"_s, 7}}}) << QStringList{u"7"_s};
        QTest::newRow("bare list") << QJsonValue(QJsonArray{QJsonObject{{u"uid"_s, u"a"_s}},
                                                            QJsonObject{{u"uid"_s, u"b"_s}}})
                                   << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("admins key") << QJsonValue(QJsonObject{
                                           {u"admins"_s, QJsonArray{QJsonObject{{u"uid"_s, u"z"_s}}}}})
                                    << QStringList{u"z"_s};
    }
    void listsAreReadLeniently() {
        QFETCH(QJsonValue, reply);
        QFETCH(QStringList, uids);
        env->backend.onJson("GET", u"/admin/users"_s, reply);
        env->backend.onJson("GET", u"/admin/admins"_s, reply);
        BackendAdminRepository repo(*env->api);
        // The reply's shape picks the call: one with an "admins" key is read by `listAdmins`, the
        // others by `listUsers`. For a bare array `toObject()` gives an empty object, so it counts
        // as a users reply.
        const bool adminsShape = reply.toObject().contains(u"admins"_s);
        QStringList got;
        if (adminsShape) {
            for (const AdminUser& a : awaitTask(repo.listAdmins())) got.append(a.uid);
        } else {
            const QList<AppUser> users = awaitTask(repo.listUsers());
            for (const AppUser& u : users) got.append(u.uid);
            // No row in the table gives a status, so this checks the default: an account without
            // one is pending, not authorised.
            for (const AppUser& u : users) QCOMPARE(u.status, u"pending"_s);
        }
        QCOMPARE(got, uids);
    }

    // Pending sign-ups first, as the help says, even when the backend lists them last; the others
    // keep the backend's order.
    void pendingUsersComeFirst() {
        // The backend's order is a, b, c, d with b and d pending. The result b, d, a, c shows that
        // both groups keep their inner order, so the sort has to be stable.
        env->backend.onJson("GET", u"/admin/users"_s,
                            QJsonArray{QJsonObject{{u"uid"_s, u"a"_s}, {u"status"_s, u"authorised"_s}},
                                       QJsonObject{{u"uid"_s, u"b"_s}, {u"status"_s, u"pending"_s}},
                                       QJsonObject{{u"uid"_s, u"c"_s}, {u"status"_s, u"disabled"_s}},
                                       QJsonObject{{u"uid"_s, u"d"_s}, {u"status"_s, u"pending"_s}}});
        BackendAdminRepository repo(*env->api);
        QStringList got;
        for (const AppUser& u : awaitTask(repo.listUsers())) got.append(u.uid);
        QCOMPARE(got, (QStringList{u"b"_s, u"d"_s, u"a"_s, u"c"_s}));
    }

    void emptyAndOddRepliesShowOnScreen() {
        // A null list is a valid empty answer: the screen shows its empty state, not the error
        // one.
        AuthoriseUsersScreen* screen = openUsers(QJsonObject{{u"users"_s, QJsonValue::Null}});
        QVERIFY(screen);
        QCOMPARE(screen->stateView()->face(), StateFace::empty);
        // The cast gives null if the state view shows some other widget, so it is checked before
        // the title is read.
        auto* empty = qobject_cast<EmptyState*>(screen->stateView()->currentWidget());
        QVERIFY(empty);
        QCOMPARE(empty->title(), u"No users yet"_s);
        QSignalSpy loaded(screen, &AuthoriseUsersScreen::loadFinished);
        env->backend.onJson("GET", u"/admin/users"_s, QJsonArray{5, QJsonObject{{u"uid"_s, 7}}});
        screen->refreshButton()->click();
        QVERIFY(loaded.wait(5000));
        // This entry has neither e-mail nor status, so the row is found by its uid "7" and its
        // label falls back to "Pending".
        QCOMPARE(subtitleOf(screen->row(u"7"_s)), u"Pending"_s);
    }

    // `disable` says whether the row has a disable button at all. The row for the signed-in
    // administrator and the row already disabled have none.
    void rowLabelsAndButtons_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("disable");
        QTest::newRow("custom with one screen")
            << user(u"a@x.io"_s, u"authorised"_s, u"custom"_s, {u"leads"_s}) << u"Authorised · 1 screen"_s
            << u"Edit"_s << true;
        // A custom role without a screen list still shows its count, as "0 screens"; the row
        // before it covers the singular.
        QTest::newRow("custom with none") << user(u"a@x.io"_s, u"authorised"_s, u"custom"_s)
                                          << u"Authorised · 0 screens"_s << u"Edit"_s << true;
        // An unknown role is shown by the name the backend gave it, where a known one gets its
        // label: "viewer" stays "viewer", but "marketing" becomes "Marketing".
        QTest::newRow("a role outside the four") << user(u"a@x.io"_s, u"authorised"_s, u"viewer"_s)
                                                 << u"Authorised · viewer"_s << u"Edit"_s << true;
        QTest::newRow("no role") << user(u"a@x.io"_s, u"pending"_s) << u"Pending"_s << u"Authorise"_s << true;
        QTest::newRow("marketing") << user(u"a@x.io"_s, u"authorised"_s, u"marketing"_s)
                                   << u"Authorised · Marketing"_s << u"Edit"_s << true;
        QTest::newRow("own row, other letter case")
            << user(u"BOSS@example.COM"_s, u"authorised"_s, u"admin"_s)
            << u"Authorised · Admin (full access)"_s << u"Edit"_s << false;
        QTest::newRow("disabled") << user(u"a@x.io"_s, u"disabled"_s, u"sales"_s) << u"Disabled · Sales"_s
                                  << u"Re-authorise"_s << false;
    }
    void rowLabelsAndButtons() {
        QFETCH(QJsonObject, row);
        QFETCH(QString, subtitle);
        QFETCH(QString, action);
        QFETCH(bool, disable);
        AuthoriseUsersScreen* screen = openUsers(QJsonArray{row});
        QVERIFY(screen);
        // The row is looked up by the e-mail exactly as the backend sent it, capitals included.
        QWidget* w = screen->row(row[u"email"_s].toString());
        QVERIFY(w);
        QCOMPARE(subtitleOf(w), subtitle);
        auto* button = w->findChild<QPushButton*>(u"authoriseButton"_s);
        QCOMPARE(button->text(), action);
        QVERIFY(button->isEnabled());
        // Tests for presence, not for the enabled state: where disabling makes no sense, the
        // button is not created.
        QCOMPARE(w->findChild<QToolButton*>(u"disableButton"_s) != nullptr, disable);
    }

    // Here the buttons do exist but are disabled, and the tooltip gives the reason. Both
    // operations name the account by e-mail, so without one there is nothing to send.
    void aRowWithoutEmailSendsNothing() {
        AuthoriseUsersScreen* screen = openUsers(QJsonArray{user(QString(), u"authorised"_s, u"sales"_s)});
        QVERIFY(screen);
        // With no e-mail the row goes by its uid, which the helper made "uid-" from the empty
        // address.
        QWidget* w = screen->row(u"uid-"_s);
        QVERIFY(w);
        auto* button = w->findChild<QPushButton*>(u"authoriseButton"_s);
        auto* disable = w->findChild<QToolButton*>(u"disableButton"_s);
        QVERIFY(disable);
        for (QWidget* b : QList<QWidget*>{button, disable}) {
            QVERIFY(!b->isEnabled());
            QCOMPARE(b->toolTip(), u"This account has no e-mail address"_s);
        }
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(disable, Qt::LeftButton);
        // Lets queued events run before the check, so a request that a click had set off a moment
        // later would not be missed.
        QTest::qWait(0);
        QVERIFY(env->backend.requests().isEmpty());
    }

    void authorisingSendsTheChoiceAndReloads() {
        AuthoriseUsersScreen* screen = openUsers(QJsonArray{user(u"new@x.io"_s, u"pending"_s)});
        QVERIFY(screen);
        // The spy has to be in place before the dialog is confirmed. `actionFinished` marks the
        // end of the whole action: by then the reload is among the requests too.
        QSignalSpy done(screen, &AuthoriseUsersScreen::actionFinished);
        screen->row(u"new@x.io"_s)->findChild<QPushButton*>(u"authoriseButton"_s)->click();
        AuthoriseDialog* dialog = openDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->roleButton(u"marketing"_s)->isChecked());  // no role: marketing first
        // The screen choices belong to the custom role and stay hidden while another role is
        // selected.
        QVERIFY(!dialog->screensPanel()->isVisible());
        dialog->authoriseButton()->click();
        QVERIFY(done.wait(5000));
        QCOMPARE(env->sent(), (QStringList{u"POST /admin/users/authorise"_s, u"GET /admin/users"_s}));
        // For a fixed role the `screens` key is still sent, as an empty array and not left out.
        QCOMPARE(
            env->backend.requests().first().json().toObject(),
            (QJsonObject{
                {u"email"_s, u"new@x.io"_s}, {u"role"_s, u"marketing"_s}, {u"screens"_s, QJsonArray{}}}));
        QCOMPARE(env->snack(), u"new@x.io authorised as marketing."_s);
    }

    void theDialogsScreenChoices() {
        // Two of the five marketing screens, and "settings", which no row shows.
        AuthoriseDialog dialog(AppUser::fromJson(user(u"a@x.io"_s, u"authorised"_s, u"custom"_s,
                                                      {u"topContacts"_s, u"emailStats"_s, u"settings"_s})));
        // `isVisible()` is true only for a widget whose window is shown, so the panel checks below
        // need the dialog on screen. `show()` does not block, unlike `exec()`.
        dialog.show();
        QVERIFY(dialog.screensPanel()->isVisible());
        QCheckBox* marketing = dialog.areaBox(u"MARKETING"_s);
        QVERIFY(marketing);
        // Two of the area's five screens are ticked, which makes the area box partially checked;
        // with none ticked, like SALES below, it is unchecked.
        QCOMPARE(marketing->checkState(), Qt::PartiallyChecked);
        QCOMPARE(dialog.areaBox(u"SALES"_s)->checkState(), Qt::Unchecked);
        // A click on a partially checked area fills it; it does not clear it or step through the
        // three states.
        marketing->click();
        QCOMPARE(marketing->checkState(), Qt::Checked);
        for (const QString& n :
             {u"topContacts"_s, u"campaignStats"_s, u"emailStats"_s, u"contactLists"_s, u"masterContacts"_s})
            QVERIFY(dialog.screenBox(n)->isChecked());
        // The area is full at this point, so toggling it unticks the five screens again.
        dialog.toggleArea(u"MARKETING"_s);  // a tap on the header row
        QCOMPARE(marketing->checkState(), Qt::Unchecked);
        // "settings" was in the account's list but has no box in the dialog. It has to survive the
        // area changes, or saving here would silently take that screen away from the user.
        QCOMPARE(dialog.selectedScreens(), QStringList{u"settings"_s});
        // The hidden "settings" counts as a selected screen, so the custom role can still be
        // confirmed although no box is ticked.
        QVERIFY(dialog.authoriseButton()->isEnabled());
        dialog.screenBox(u"leads"_s)->click();
        QCOMPARE(dialog.areaBox(u"SALES"_s)->checkState(), Qt::PartiallyChecked);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.authoriseButton()->click();
        // Read right after the click without waiting: `finished` is emitted while the click is
        // being handled.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(dialog.answer()->role, u"custom"_s);
        // The kept screen comes first and the newly ticked "leads" after it. This list is compared
        // in order.
        QCOMPARE(dialog.answer()->screens, (QStringList{u"settings"_s, u"leads"_s}));
        QCOMPARE(dialog.areaBox(u"DUE DILIGENCE"_s)->accessibleName(), u"DUE DILIGENCE"_s);
        // There is no area box for the settings, in line with "settings" having no row of its own.
        QVERIFY(!dialog.areaBox(u"SETTINGS"_s));
    }

    // The dialog is as tall as what it shows: no empty box under the roles, every screen in view
    // while the window has room; in a short window it stays inside the window and its body
    // scrolls, the buttons in view.
    void theDialogFollowsItsContent_data() {
        // The window height is the room the dialog has. The same custom role fits at 1000 and has
        // to scroll at 500, so the height and not the role decides about scrolling.
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("roles only") << 900 << u"marketing"_s << false;
        QTest::newRow("every screen, tall window") << 1000 << u"custom"_s << false;
        QTest::newRow("every screen, short window") << 500 << u"custom"_s << true;
    }
    void theDialogFollowsItsContent() {
        QFETCH(int, windowHeight);
        QFETCH(QString, role);
        QFETCH(bool, scrolls);
        // Installed before the dialog is opened, so the dialog is fitted to its window the way it
        // is in the application.
        velmora::DialogScrim::installForApplication();
        QWidget window;
        window.resize(1000, windowHeight);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The window is passed as parent because the limits checked below are those of that
        // window.
        AuthoriseDialog dialog(AppUser::fromJson(user(u"a@x.io"_s, u"pending"_s)), &window);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The role is chosen once the dialog is already on screen, so this covers resizing an open
        // dialog: picking custom reveals the screen choices and the dialog has to grow for them.
        dialog.roleButton(role)->click();
        auto* body = dialog.findChild<velmora::DialogBody*>();
        QVERIFY(body);
        // The new height may come with a later layout pass, so this check is retried; the ones
        // after it read the settled geometry.
        QTRY_VERIFY(dialog.height() <= window.height());
        QVERIFY(dialog.geometry().bottom() <= window.geometry().bottom());
        // A scroll bar's maximum is above 0 exactly when the content is taller than the visible
        // part.
        QCOMPARE(body->verticalScrollBar()->maximum() > 0, scrolls);
        // Nothing but the usual spacing between the last choice and the buttons.
        QWidget* last = role == u"custom"_s ? static_cast<QWidget*>(dialog.screensPanel())
                                            : dialog.roleButton(adminRoles().last().role);
        // Both positions are mapped into the dialog's coordinates, since the last choice sits in
        // the scrolling body and the buttons do not; their own `y()` values could not be compared.
        const int lastBottom = last->mapTo(&dialog, QPoint(0, last->height())).y();
        const int buttonsTop = dialog.authoriseButton()->mapTo(&dialog, QPoint(0, 0)).y();
        // The gap must stay under 40 pixels. It is not checked when the body scrolls, because the
        // end of the content then lies outside the visible part and the difference says nothing
        // about spacing.
        if (!scrolls)
            QVERIFY2(buttonsTop - lastBottom < 40, qPrintable(QString::number(buttonsTop - lastBottom)));
        QVERIFY(dialog.authoriseButton()->isVisible());
        // The whole button must be inside the dialog, not just its top edge; `isVisible()` stays
        // true for a widget that is cut off.
        QVERIFY(buttonsTop + dialog.authoriseButton()->height() <= dialog.height());
    }

    // An empty `finalRole` means that no role button is clicked. `enabled` is the state expected
    // of the authorise button after that.
    void customWithNothingTickedCannotBeSent_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("finalRole");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("custom with nothing") << user(u"a@x.io"_s, u"pending"_s) << u"custom"_s << false;
        QTest::newRow("sales after ticking screens sends none")
            << user(u"a@x.io"_s, u"authorised"_s, u"custom"_s, {u"leads"_s}) << u"sales"_s << true;
        QTest::newRow("an unknown role starts unselected")
            << user(u"a@x.io"_s, u"authorised"_s, u"viewer"_s) << QString() << true;
    }
    void customWithNothingTickedCannotBeSent() {
        QFETCH(QJsonObject, row);
        QFETCH(QString, finalRole);
        QFETCH(bool, enabled);
        AuthoriseDialog dialog(AppUser::fromJson(row));
        dialog.show();
        if (finalRole.isEmpty()) {
            // None of the known roles may be preselected for an unknown one, or confirming would
            // change the account's role without anyone having chosen to.
            for (const AdminRole& r : adminRoles()) QVERIFY(!dialog.roleButton(r.role)->isChecked());
        } else {
            dialog.roleButton(finalRole)->click();
        }
        QCOMPARE(dialog.authoriseButton()->isEnabled(), enabled);
        // A disabled button gives no answer, so that row ends here.
        if (!enabled) return;
        dialog.authoriseButton()->click();
        QVERIFY(dialog.answer());
        // Without a click the answer keeps the role the account came with, here "viewer".
        QCOMPARE(dialog.answer()->role, finalRole.isEmpty() ? row[u"role"_s].toString() : finalRole);
        // Screens go along with the custom role alone: the row that began with "leads" ticked and
        // moved to sales answers with an empty list.
        QCOMPARE(dialog.answer()->screens, QStringList());
    }

    // One screen goes through two refusals in a row, so this also shows that the first one leaves
    // it usable.
    void refusalsShowTheirMessages() {
        AuthoriseUsersScreen* screen = openUsers(QJsonArray{user(u"a@x.io"_s, u"authorised"_s, u"sales"_s)});
        QVERIFY(screen);
        env->backend.onJson("POST", u"/admin/users/authorise"_s,
                            QJsonObject{{u"message"_s, u"Exception: nope"_s}}, 403);
        QSignalSpy done(screen, &AuthoriseUsersScreen::actionFinished);
        screen->row(u"a@x.io"_s)->findChild<QPushButton*>(u"authoriseButton"_s)->click();
        AuthoriseDialog* dialog = openDialog();
        QVERIFY(dialog);
        dialog->authoriseButton()->click();
        QVERIFY(done.wait(5000));
        // The leading "Exception: " is dropped from the server's message and a full stop is added,
        // which turns "Exception: nope" into "nope.".
        QCOMPARE(env->snack(), u"Couldn’t authorise a@x.io: nope."_s);
        // The POST stands alone: a refused action does not reload the list.
        QCOMPARE(env->sent(), QStringList{u"POST /admin/users/authorise"_s});

        // Clears the first message, so the text compared further down can come from the disable
        // action alone.
        env->clearSnacks();
        env->backend.onJson("POST", u"/admin/users/disable"_s, QJsonObject{{u"message"_s, u"M"_s}}, 409);
        // Disabling asks for a confirmation, and its answer must be waiting before the button is
        // clicked.
        velmora::DialogAnswers::setNextAnswer(true);
        screen->row(u"a@x.io"_s)->findChild<QToolButton*>(u"disableButton"_s)->click();
        QVERIFY(done.wait(5000));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Disable this user?"_s);
        QCOMPARE(env->snack(), u"Couldn’t disable a@x.io: M."_s);
        QVERIFY(subtitleOf(screen->row(u"a@x.io"_s)).startsWith(u"Authorised"_s));  // taken back
        // If the busy state stayed on after a refusal, the screen could not be used for a further
        // action.
        QVERIFY(!screen->isBusy());
    }

    void adminsCardsAndChanges() {
        ManageAdminsScreen* screen = openAdmins(QJsonObject{
            {u"admins"_s, QJsonArray{QJsonObject{{u"uid"_s, u"u1"_s}, {u"email"_s, u"boss@example.com"_s}},
                                     QJsonObject{{u"uid"_s, u"u2"_s}, {u"email"_s, u"x@y.io"_s}},
                                     QJsonObject{{u"uid"_s, u"u3"_s}}}}});
        QVERIFY(screen);
        QWidget* own = screen->card(u"boss@example.com"_s);
        QVERIFY(own);
        // The administrator's own card has no revoke button, so nobody removes their own access
        // here.
        QVERIFY(!own->findChild<QToolButton*>(u"revokeButton"_s));
        QVERIFY(screen->card(u"u3"_s));  // no e-mail: the uid

        QSignalSpy done(screen, &ManageAdminsScreen::actionFinished);
        // Revoking on a card without an e-mail does nothing.
        screen->card(u"u3"_s)->findChild<QToolButton*>(u"revokeButton"_s)->click();
        QTest::qWait(0);
        // The button is there but has no address to send, so the click ends without a request.
        QVERIFY(env->backend.requests().isEmpty());

        // Without "@" nothing is sent and the screen says so; cancelled: nothing. Blanks are
        // trimmed, the case kept.
        velmora::DialogAnswers::setNextAnswer(u"nobody"_s);
        screen->addAdmin();
        // No dialog or request can be waited for in this case, so the message itself is polled.
        // Clearing it afterwards keeps it apart from the next cases.
        QTRY_COMPARE(env->snack(), u"That isn’t an email address — nobody was made an admin."_s);
        env->clearSnacks();
        velmora::DialogAnswers::setNextAnswer(false);
        screen->addAdmin();
        QTest::qWait(0);
        QVERIFY(env->backend.requests().isEmpty());
        velmora::DialogAnswers::setNextAnswer(u"  New@X.io  "_s);
        screen->addAdmin();
        QVERIFY(done.wait(5000));
        // The accounts are read before the grant, to find out whether the address belongs to a
        // disabled one. The administrators are read again after it.
        QCOMPARE(env->sent(),
                 (QStringList{u"GET /admin/users"_s, u"POST /admin/admins/grant"_s, u"GET /admin/admins"_s}));
        QCOMPARE(env->backend.requestsTo("POST", u"/admin/admins/grant"_s).first().json().toObject(),
                 (QJsonObject{{u"email"_s, u"New@X.io"_s}}));
        QCOMPARE(env->snack(), u"New@X.io is now an admin (they must sign in again)."_s);

        env->backend.clearRequests();
        env->clearSnacks();
        env->backend.onJson("POST", u"/admin/admins/revoke"_s, QJsonObject{{u"message"_s, u"M"_s}}, 409);
        velmora::DialogAnswers::setNextAnswer(true);
        screen->card(u"x@y.io"_s)->findChild<QToolButton*>(u"revokeButton"_s)->click();
        QVERIFY(done.wait(5000));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Revoke admin?"_s);
        QCOMPARE(env->snack(), u"Couldn’t remove admin access from x@y.io: M."_s);
        QVERIFY(screen->card(u"x@y.io"_s));  // taken back
        // As on the users screen, a refusal is not followed by a reload, so the card's return does
        // not depend on a fresh list.
        QCOMPARE(env->sent(), QStringList{u"POST /admin/admins/revoke"_s});
        QVERIFY(screen->addButton()->isEnabled());
    }

    // "Add admin" for a disabled account asks first; any other account, or accounts that cannot be
    // read, go straight to the grant.
    void addingADisabledAccountAsksFirst_data() {
        QTest::addColumn<QJsonArray>("users");
        QTest::addColumn<int>("usersStatus");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("granted");
        const QJsonArray disabled{user(u"Old@X.io"_s, u"disabled"_s), user(u"a@x.io"_s, u"authorised"_s)};
        QTest::newRow("disabled, made admin") << disabled << 200 << true << true << true;
        QTest::newRow("disabled, cancelled") << disabled << 200 << false << true << false;
        QTest::newRow("authorised") << QJsonArray{user(u"old@x.io"_s, u"authorised"_s)} << 200 << false
                                    << false << true;
        // A disabled account is in the list, but under another address. The question must depend
        // on the account being added, not on there being a disabled one somewhere.
        QTest::newRow("no such account")
            << QJsonArray{user(u"a@x.io"_s, u"disabled"_s)} << 200 << false << false << true;
        // Being unable to read the accounts does not block the grant: the lookup serves the
        // question alone.
        QTest::newRow("the accounts cannot be read") << QJsonArray{} << 500 << false << false << true;
    }
    void addingADisabledAccountAsksFirst() {
        QFETCH(QJsonArray, users);
        QFETCH(int, usersStatus);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(bool, granted);
        ManageAdminsScreen* screen = openAdmins(QJsonObject{{u"admins"_s, QJsonArray{}}});
        QVERIFY(screen);
        env->backend.onJson("GET", u"/admin/users"_s, users, usersStatus);
        QSignalSpy done(screen, &ManageAdminsScreen::actionFinished);
        // Two answers are queued for two dialogs, in the order they open: first the address, then
        // the reply to the warning about a disabled account.
        velmora::DialogAnswers::setNextAnswer(u"old@x.io"_s);
        velmora::DialogAnswers::setNextAnswer(answer);
        screen->addAdmin();
        if (granted) {
            QVERIFY(done.wait(5000));
        } else {
            // A cancelled grant is not waited for by signal; the second dialog's title shows that
            // the question was reached. The short wait then gives a wrongly started grant the
            // chance to show up.
            QTRY_COMPARE(velmora::DialogAnswers::lastTitle(), u"Make a disabled account an admin?"_s);
            QTest::qWait(0);
        }
        // Where there was no question, the last dialog is still the one that asked for the
        // address.
        QCOMPARE(velmora::DialogAnswers::lastTitle(),
                 asked ? u"Make a disabled account an admin?"_s : u"Make someone an admin"_s);
        QCOMPARE(env->backend.count("POST", u"/admin/admins/grant"_s), granted ? 1 : 0);
        // The second answer was not used in this case and is removed, so a later dialog cannot
        // pick it up.
        if (!asked) velmora::DialogAnswers::clear();
    }

    void closingWhileLoadingShowsNothing() {
        auto* screen = new AuthoriseUsersScreen(env->auth());
        // The QPointer turns null when the screen is deleted, which shows that popping really
        // destroyed it and did not just hide it.
        QPointer<AuthoriseUsersScreen> guard(screen);
        // The back arrow while the list is on its way.
        env->backend.handle("GET", u"/admin/users"_s, [this](const FakeRequest&) {
            env->nav->pop();
            return FakeReply::json(QJsonArray{user(u"a@x.io"_s, u"pending"_s)});
        });
        env->nav->push(screen);
        // The reply to the list request now has no screen to go to. It must be dropped without
        // touching the deleted object.
        QTRY_VERIFY(!guard);
        env->backend.onJson("GET", u"/health"_s, QJsonObject{});
        // Serves as a marker: once this later request is answered, the list reply has had its
        // turn, so an empty snack means no message came and not that it was checked too early.
        awaitTask(env->api->get(u"/health"_s));  // answered after the list
        QVERIFY(env->snack().isEmpty());
        QCOMPARE(env->backend.count("GET", u"/admin/users"_s), 1);
    }
};

// Creates the QApplication and runs the slots above. The generated moc file has to be included
// here because the class is declared in this .cpp file.
QTEST_MAIN(TstAdminUsers)
#include "tst_admin_users.moc"

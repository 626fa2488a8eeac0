// The group management screen over the Cloud Firestore emulator (through the backend mirror, as the
// program runs it): the rows as stored, creating, renaming and deleting, a blank name, and the
// snack bars of changes the store's rules refuse.
#include "features/groups/group_test_env.h"

#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "core/settings/app_settings_service.h"
#include "features/admin/admin_services.h"
#include "features/admin/groups/manage_groups_screen.h"
#include "features/company/data/backend_company_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

class TstAdminGroups : public QObject {
    Q_OBJECT

    MirrorFixture mirror;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    ManageGroupsScreen* screen = nullptr;

    QString snack() const {
        velmora::SnackBarHost* host = velmora::SnackBarHost::find(window.get());
        return host ? host->seenText() : QString();
    }

    QString subtitleOf(const QString& id) const {
        QWidget* row = screen->row(id);
        auto* label = row ? row->findChild<QLabel*>(u"groupSubtitle"_s) : nullptr;
        return label ? label->text() : QString();
    }

    // Runs one of the screen's actions with the dialog's answer queued, until it has finished.
    bool act(const QVariant& answer, const std::function<void()>& action) {
        velmora::DialogAnswers::setNextAnswer(answer);
        QSignalSpy finished(screen, &ManageGroupsScreen::actionFinished);
        action();
        return finished.wait(15000);
    }

    static Group groupNamed(const QString& id) {
        Group g;
        g.id = id;
        return g;
    }

private slots:
    void init() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("The Firestore emulator fixture did not run.");
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        mirror.startMirror(u"me"_s);
        mirror.env->putGroup(u"g-mine"_s, u"Alpha"_s, u"me"_s, false, {u"01234567"_s});
        mirror.env->putGroup(u"g-team"_s, u"Team"_s, u"other"_s, true, {u"1"_s, u"2"_s, u"3"_s});
        AdminServices::install({mirror.api.get(), nullptr, nullptr, mirror.groups.get(), nullptr, {}});
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        nav->push(new QLabel(u"panel"_s));
        column->addWidget(nav);
        velmora::SnackBarHost::install(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        screen = new ManageGroupsScreen();
        nav->push(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->row(u"g-mine"_s) && screen->row(u"g-team"_s), 15000);
    }
    void cleanup() {
        velmora::DialogAnswers::clear();
        window.reset();
        AdminServices::install({});
        mirror.stopMirror();
    }

    void rowsShowTheStoredGroups() {
        QCOMPARE(subtitleOf(u"g-mine"_s), u"1 company"_s);
        QCOMPARE(subtitleOf(u"g-team"_s), u"3 companies · shared"_s);
        // The row's menu button looks like a plain icon button: no menu arrow beside the dots (the
        // theme's style sheet, as the program runs with it, hides it).
        velmora::VelmoraThemeService::instance().apply();
        auto* more = screen->row(u"g-mine"_s)->findChild<QToolButton*>(u"groupMenu"_s);
        QVERIFY(more);
        QToolButton* plain = velmora::makeIconButton(u"more_vert"_s, u"More"_s, 22, more->parentWidget());
        plain->ensurePolished();
        plain->resize(plain->sizeHint());
        QTRY_COMPARE(more->size(), plain->size());
        QCOMPARE(more->grab().toImage(), plain->grab().toImage());
        delete plain;
    }

    void createRenameAndDelete() {
        QVERIFY(act(u"  Prospects  "_s, [this] { screen->create(); }));
        QTRY_VERIFY_WITH_TIMEOUT(mirror.env->stored().contains(u"Prospects="_s), 15000);

        Group mine = groupNamed(u"g-mine"_s);
        mine.name = u"Alpha"_s;
        QVERIFY(act(u"Beta"_s, [&] { screen->rename(mine); }));
        QTRY_VERIFY_WITH_TIMEOUT(mirror.env->stored().contains(u"Beta=01234567"_s), 15000);

        // The question names the group and its companies.
        mine.companyNumbers = {u"01234567"_s};
        QCOMPARE(ManageGroupsScreen::deleteQuestion(mine),
                 u"The group is removed. Its 1 company stays on the watch list."_s);
        QVERIFY(act(true, [&] { screen->remove(mine); }));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Delete “Alpha”?"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!mirror.env->stored().contains(u"Beta=01234567"_s), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->row(u"g-mine"_s), 15000);
        QVERIFY(snack().isEmpty());
    }

    // A colleague's change arriving while a row's menu is open leaves the menu open; the list
    // shows the change once the menu has closed.
    void aChangeWaitsForAnOpenMenu() {
        auto* more = screen->row(u"g-mine"_s)->findChild<QToolButton*>(u"groupMenu"_s);
        QVERIFY(more && more->menu());
        QPointer<QMenu> menu = more->menu();
        menu->popup(more->mapToGlobal(QPoint(0, more->height())));
        QTRY_VERIFY(QApplication::activePopupWidget() == menu);
        OracleMirroredGroupRepository* groups = AdminServices::installed().groups;
        QSignalSpy published(groups, &OracleMirroredGroupRepository::groupsChanged);
        mirror.env->putGroup(u"g-new"_s, u"Gamma"_s, u"other"_s, true, {u"9"_s});
        // The screen hears the same signal: once a list with the new group is published, the
        // screen has had its chance to rebuild.
        const auto hasNew = [](const QList<QVariant>& args) {
            return std::ranges::any_of(args.at(0).value<QList<Group>>(),
                                       [](const Group& g) { return g.id == u"g-new"_s; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(std::ranges::any_of(published, hasNew), 15000);
        QCoreApplication::processEvents();
        QVERIFY(menu && menu->isVisible());
        QVERIFY(!screen->row(u"g-new"_s));
        menu->hide();
        QTRY_VERIFY(screen->row(u"g-new"_s));
    }

    void aBlankNameChangesNothing() {
        Group mine = groupNamed(u"g-mine"_s);
        mine.name = u"Alpha"_s;
        velmora::DialogAnswers::setNextAnswer(u"   "_s);
        screen->rename(mine);
        QTRY_COMPARE(velmora::DialogAnswers::lastTitle(), u"Rename group"_s);
        velmora::DialogAnswers::setNextAnswer(u"   "_s);
        screen->create();
        QTRY_COMPARE(velmora::DialogAnswers::lastTitle(), u"New group"_s);
        // A change after them lands after anything they might have sent.
        QVERIFY(act(u"Gamma"_s, [&] { screen->rename(mine); }));
        QTRY_COMPARE_WITH_TIMEOUT(mirror.env->stored(), (QStringList{u"Gamma=01234567"_s, u"Team=1,2,3"_s}),
                                  15000);
        QVERIFY(snack().isEmpty());
    }

    void refusedChangesShowTheirSnackBar_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("start");
        QTest::newRow("rename a colleague's group") << u"rename"_s << u"Couldn’t rename the group: "_s;
        QTest::newRow("delete a colleague's group") << u"delete"_s << u"Couldn’t delete “Team”: "_s;
        QTest::newRow("create without access") << u"create"_s << u"Couldn’t create the group: "_s;
    }
    void refusedChangesShowTheirSnackBar() {
        QFETCH(QString, action);
        QFETCH(QString, start);
        const QStringList before = mirror.env->stored();
        Group team = groupNamed(u"g-team"_s);
        team.name = u"Team"_s;
        if (action == u"rename"_s) {
            QVERIFY(act(u"Ours now"_s, [&] { screen->rename(team); }));
        } else if (action == u"delete"_s) {
            QVERIFY(act(true, [&] { screen->remove(team); }));
        } else {
            // An account the program has not let in (still pending) may not create groups.
            *mirror.env->userToken =
                unsignedIdToken(u"me"_s, mirror.env->project, {{u"status"_s, u"pending"_s}});
            QVERIFY(act(u"Mine"_s, [this] { screen->create(); }));
        }
        QVERIFY2(snack().startsWith(start), qPrintable(snack()));
        QCOMPARE(mirror.env->stored(), before);
        if (action != u"create"_s) QVERIFY(!ErrorLog::instance().entries().isEmpty());
    }
};

QTEST_MAIN(TstAdminGroups)
#include "tst_admin_groups.moc"

// The watch list's group side against the Cloud Firestore emulator behind the backend mirror:
// copying and moving a selection between groups with the counts the message reports, creating a
// group, and a deleted selected group sending the view back to "Ungrouped".
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "features/groups_ui/groups_ui_env.h"
#include "features/watchlist/watchlist_controller.h"
#include "support/await_task.h"

#include <QTest>

using namespace kelvanto;
using kelvanto::test::awaitTask;
using kelvanto::test::GroupsUiEnv;

namespace {

#define S(x) QStringLiteral(x)

// Searches the repository's current list and gives back a copy, or nothing when the id is absent.
// The copy does not follow later changes, so the checks after a write call this again. Callers
// dereference the result directly, which holds only once the groups have arrived.
std::optional<Group> stored(OracleMirroredGroupRepository& repo, const QString& id) {
    for (const Group& g : repo.currentGroups())
        if (g.id == id) return g;
    return std::nullopt;
}

}  // namespace

class TstWatchlistGroups : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupsUiEnv> m_env;
    // Declared after the environment so that it is destroyed first: its services point into
    // objects the environment owns.
    std::unique_ptr<WatchlistController> m_controller;
    QStringList m_messages;

    // Builds a controller over the environment's watch list and groups and replaces the one held
    // before. The reference stays good until the next call or cleanup. Callers wait until both
    // groups have arrived before they act on them.
    WatchlistController& controller() {
        WatchlistServices s;
        s.watchlist = m_env->watchlist.get();
        s.groups = m_env->groups.get();
        s.uid = S("alice");
        m_controller = std::make_unique<WatchlistController>(s);
        // Connected before the groups start, so that a message sent during the start is recorded
        // too.
        connect(m_controller.get(), &WatchlistController::message, this,
                [this](const QString& t) { m_messages.append(t); });
        m_controller->startGroups();
        return *m_controller;
    }

private slots:
    void init() {
        m_env = std::make_unique<GroupsUiEnv>();
        // Company 2 is in both groups, which gives the copy and move rows their overlap.
        QVERIFY(m_env->start({{S("a"), S("Alpha"), {S("1"), S("2"), S("3")}}, {S("b"), S("Beta"), {S("2")}}}));
        m_env->backend->setFallback(kelvanto::test::FakeReply::json(QJsonObject{}));
        m_messages.clear();
    }
    void cleanup() {
        // The controller goes before the environment whose watch list and groups it points to.
        m_controller.reset();
        m_env.reset();
    }

    void copyOrMove_data() {
        QTest::addColumn<QString>("source");  // empty: the "Ungrouped" tab
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("move");
        QTest::addColumn<QStringList>("targetAfter");
        QTest::addColumn<QStringList>("sourceAfter");
        QTest::addColumn<QString>("message");
        // The selection is 1 and 2. Beta already holds 2, so only 1 is added at its end, giving 2,
        // 1. Both leave Alpha, which keeps 3. Hence one moved but two removed.
        QTest::newRow("move from A into B with an overlap")
            << S("a") << S("b") << true << QStringList{S("2"), S("1")} << QStringList{S("3")}
            << S("Moved 1 company to “Beta” (removed 2 from the previous group).");
        QTest::newRow("copy from A into B keeps A")
            << S("a") << S("b") << false << QStringList{S("2"), S("1")} << QStringList{S("1"), S("2"), S("3")}
            << S("Added 1 company to “Beta”.");
        // Source and target are one group here, so both expected lists describe Alpha: its members
        // must be neither doubled nor reordered.
        QTest::newRow("into the same group adds nothing")
            << S("a") << S("a") << false << QStringList{S("1"), S("2"), S("3")} << QStringList{S("1"), S("2"), S("3")}
            << S("Added 0 companies to “Alpha”.");
    }
    void copyOrMove() {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, move);
        QFETCH(QStringList, targetAfter);
        QFETCH(QStringList, sourceAfter);
        QFETCH(QString, message);
        WatchlistController& c = controller();
        QTRY_COMPARE(c.groups().size(), 2);
        c.selectGroup(source);
        c.toggleSelectionMode();
        c.toggleSelect(S("1"));
        c.toggleSelect(S("2"));
        // The target is read afresh from the repository. The source id is passed in as well, since
        // the move takes the members out of that group.
        const bool done = awaitTask(c.copyOrMoveSelection(*stored(*m_env->groups, target), move, source));
        QVERIFY(done);
        QCOMPARE(m_messages.last(), message);
        QCOMPARE(stored(*m_env->groups, target)->companyNumbers, targetAfter);
        QCOMPARE(stored(*m_env->groups, source)->companyNumbers, sourceAfter);
        // A finished copy or move ends selection mode, empties the selection and leaves the target
        // as the selected group.
        QVERIFY(!c.selectionMode());
        QVERIFY(c.selection().isEmpty());
        QCOMPARE(c.selectedGroupId().value(), target);
    }

    void createdGroupIsSelectedAndADeletedOneFallsBack() {
        WatchlistController& c = controller();
        QTRY_COMPARE(c.groups().size(), 2);
        // The spaces around the name are trimmed before the group is stored, and the new group
        // becomes the selected one.
        const std::optional<Group> made = awaitTask(c.createGroup(S("  Gamma  ")));
        QVERIFY(made);
        QCOMPARE(made->name, S("Gamma"));
        QCOMPARE(c.selectedGroupId().value(), made->id);
        // A name of spaces only is empty after trimming, so no group comes back.
        QVERIFY(!awaitTask(c.createGroup(S("   "))));
        // Another user (here the store's administrator) deletes the selected group.
        m_env->deleteStoredGroup(made->id);
        // The deletion is made in the store and not through the controller, so the test waits for
        // the selection to clear.
        QTRY_VERIFY(!c.selectedGroupId());
    }

    // A refused group action is said in a snack bar and kept in the error log.
    void refusedGroupActionsAreSaidAndLogged_data() {
        // 0 renames the group, any other value switches its sharing on.
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("lead");
        QTest::newRow("rename") << 0 << S("Couldn’t rename the group: ");
        QTest::newRow("share") << 1 << S("Couldn’t change sharing: ");
    }
    void refusedGroupActionsAreSaidAndLogged() {
        QFETCH(int, action);
        QFETCH(QString, lead);
        // Emptied first, so that the entry checked at the end comes from this action.
        ErrorLog::resetForTests();
        WatchlistController& c = controller();
        QTRY_COMPARE(c.groups().size(), 2);
        // A group another user has just deleted: the store refuses to change it.
        if (action == 0)
            awaitTask(c.renameGroup(S("gone"), S("New name")));
        else
            awaitTask(c.setShared(S("gone"), true));
        QCOMPARE(m_messages.size(), 1);
        // Only the start is fixed; the text after it is left open.
        QVERIFY2(m_messages.first().startsWith(lead), qPrintable(m_messages.first()));
        const QList<ErrorEntry> logged = ErrorLog::instance().entries();
        QVERIFY(!logged.isEmpty());
        QCOMPARE(logged.first().message, m_messages.first());
    }
};

QTEST_MAIN(TstWatchlistGroups)
#include "tst_watchlist_groups.moc"

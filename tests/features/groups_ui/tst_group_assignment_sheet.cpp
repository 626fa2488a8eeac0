// The group assignment sheet: groups listed in the user's tab order with the company's groups
// ticked; "Done" adds and removes only what changed (and watches a company that was added to a
// group); "New group…" makes a ticked group; dismissing saves nothing.
#include "features/groups/group_assignment_sheet.h"
#include "groups_ui_env.h"

#include <QCheckBox>
#include <QPushButton>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Runs the group assignment sheet as its callers do and checks what it saves. A test starts the
// assignment as a coroutine, finds the sheet that it shows, clicks rows and buttons, and then
// awaits the task, whose bool tells whether anything changed. The result is compared in up to
// three places: the stored groups as "Name=members", the requests sent, and the watch list. The
// order matters: dialog answers are queued before the click that asks for them, and the sheet is
// closed before the task is awaited. One class starts with three groups, the other with none.
const QString number = QStringLiteral("01234567");

GroupAssignmentSheet* openSheet() {
    GroupAssignmentSheet* found = nullptr;
    // The outcome of the wait is not used: after a timeout found is still null, which the callers
    // check with QVERIFY before they touch the sheet.
    GroupsUiEnv::waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<GroupAssignmentSheet*>(w); s && s->isVisible()) found = s;
        // Children are searched when no visible sheet is a window itself, so the lookup works
        // whichever way the sheet is shown.
        if (!found)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = w->findChild<GroupAssignmentSheet*>(); s && s->isVisible()) found = s;
        return found != nullptr;
    });
    return found;
}

// Joins each row's text with its tick in the order shown, so a single comparison covers names,
// order and ticks: a ticked Alpha gives "Alpha [x]".
QStringList rowTexts(GroupAssignmentSheet* sheet) {
    QStringList out;
    for (const Group& g : sheet->shownGroups()) {
        QCheckBox* row = sheet->rowFor(g.id);
        out.append(row->text() + (row->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]")));
    }
    return out;
}

}  // namespace

class TstGroupAssignmentSheet : public QObject {
    Q_OBJECT
    std::unique_ptr<GroupsUiEnv> env;

    // The returned task stays pending while the sheet is open, so a test keeps it in a variable,
    // works the sheet and awaits it last. Env's services are passed as bare pointers and must live
    // until then.
    QCoro::Task<bool> assign() {
        return assignCompanyToGroups(env->window.get(), env->groups.get(), env->watchlist.get(), number,
                                     QStringLiteral("Acme Widgets Ltd"));
    }

private slots:
    void initTestCase() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        env = std::make_unique<GroupsUiEnv>();
        // The company is in Alpha and Gamma but not in Beta, which gives rows to tick and to
        // untick. Gamma's extra member 999 shows whether a removal leaves the others alone.
        QVERIFY(
            env->start({{QStringLiteral("g1"), QStringLiteral("Alpha"), {number}},
                        {QStringLiteral("g2"), QStringLiteral("Beta"), {}},
                        {QStringLiteral("g3"), QStringLiteral("Gamma"), {QStringLiteral("999"), number}}}));
    }
    void cleanup() { env.reset(); }

    // The rows come in the order the group service gives (by name), not in the user's tab order.
    void listsGroupsAsTheServiceGivesThemWithMembershipsTicked() {
        GroupOrder order;
        // This order puts Gamma before Alpha and leaves Beta out, so rows that followed it could
        // not come out as Alpha, Beta, Gamma.
        order.setOrder({QStringLiteral("g3"), QStringLiteral("g1")});
        auto task = assign();
        GroupAssignmentSheet* sheet = openSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("assignTitle"))->text(),
                 QStringLiteral("Add “Acme Widgets Ltd” to groups"));
        QCOMPARE(rowTexts(sheet), (QStringList{QStringLiteral("Alpha [x]"), QStringLiteral("Beta [ ]"),
                                               QStringLiteral("Gamma [x]")}));
        QVERIFY(!sheet->findChild<QLabel*>(QStringLiteral("noGroupsLabel"))->isVisible());
        QVERIFY(sheet->newGroupButton()->isVisible());
        // Leaves an unsaved tick behind, so that the dismissal has something to drop; without it
        // the checks below would hold even if closing the sheet saved.
        sheet->rowFor(QStringLiteral("g2"))->click();
        sheet->reject();  // dismissed: nothing saved
        QCOMPARE(awaitTask(std::move(task)), false);
        QVERIFY(env->sent().isEmpty());
        QCOMPARE(env->groupsEnv.stored(),
                 (QStringList{QStringLiteral("Alpha=01234567"), QStringLiteral("Beta="),
                              QStringLiteral("Gamma=999,01234567")}));
    }

    // Each row gives the ids to click in turn, the expected result of the task, and the complete
    // state and request list afterwards. The requests are compared in order, so an extra or
    // swapped call fails too.
    void doneAppliesOnlyTheChanges_data() {
        QTest::addColumn<bool>("watched");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("tick a group of an unwatched company: added and watched")
            << false << QStringList{QStringLiteral("g2")} << true
            << QStringList{QStringLiteral("Alpha=01234567"), QStringLiteral("Beta=01234567"),
                           QStringLiteral("Gamma=999,01234567")}
            << QStringList{QStringLiteral("PUT /groups/g2"),
                           QStringLiteral("POST /groups/g2/members/01234567"),
                           QStringLiteral("PUT /watchlist/01234567")};
        QTest::newRow("tick a group of a watched company: no watch list call")
            << true << QStringList{QStringLiteral("g2")} << true
            << QStringList{QStringLiteral("Alpha=01234567"), QStringLiteral("Beta=01234567"),
                           QStringLiteral("Gamma=999,01234567")}
            << QStringList{QStringLiteral("PUT /groups/g2"),
                           QStringLiteral("POST /groups/g2/members/01234567")};
        // The clicks go g3, g1 but the requests are expected as g1, g3: they follow the order of
        // the groups, not of the clicks. A removal leaves an unwatched company unwatched.
        QTest::newRow("untick: removed, other members kept, never watched")
            << false << QStringList{QStringLiteral("g3"), QStringLiteral("g1")} << true
            << QStringList{QStringLiteral("Alpha="), QStringLiteral("Beta="), QStringLiteral("Gamma=999")}
            << QStringList{QStringLiteral("DELETE /groups/g1/members/01234567"),
                           QStringLiteral("DELETE /groups/g3/members/01234567")};
        QTest::newRow("nothing changed: no calls")
            << false << QStringList{} << false
            << QStringList{QStringLiteral("Alpha=01234567"), QStringLiteral("Beta="),
                           QStringLiteral("Gamma=999,01234567")}
            << QStringList{};
        // Two clicks bring Beta back to unticked. What counts is the difference between the final
        // ticks and the first ones, so this equals touching nothing and the task gives false.
        QTest::newRow("ticked and unticked again: no calls")
            << false << QStringList{QStringLiteral("g2"), QStringLiteral("g2")} << false
            << QStringList{QStringLiteral("Alpha=01234567"), QStringLiteral("Beta="),
                           QStringLiteral("Gamma=999,01234567")}
            << QStringList{};
    }
    void doneAppliesOnlyTheChanges() {
        QFETCH(bool, watched);
        QFETCH(QStringList, clicks);
        QFETCH(bool, changed);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, requests);
        // Watching comes before the sheet is opened. It must not show up in sent(), since the row
        // for a watched company expects the two group requests alone.
        if (watched) env->watch(number, QStringLiteral("Acme Widgets Ltd"));
        auto task = assign();
        GroupAssignmentSheet* sheet = openSheet();
        QVERIFY(sheet);
        for (const QString& id : clicks) sheet->rowFor(id)->click();
        sheet->doneButton()->click();
        QCOMPARE(awaitTask(std::move(task)), changed);
        QCOMPARE(env->groupsEnv.stored(), stored);
        QCOMPARE(env->sent(), requests);
        // Three requests stand for "the company was watched": in the table just the first row has
        // three, the last being the watch list PUT. The two removals give 2, so the company must
        // stay unwatched. A new row with three requests of another kind would break this test.
        if (!watched) QCOMPARE(env->watchlist->get(number).has_value(), changed && requests.size() == 3);
        if (changed && requests.size() == 3) {
            QCOMPARE(env->watchlist->get(number)->companyName, QStringLiteral("Acme Widgets Ltd"));
            // The backend's last request is the watch list PUT in this case, so its body must
            // carry the name passed to assign().
            QCOMPARE(env->backend->last().json().toObject().value(QStringLiteral("companyName")).toString(),
                     QStringLiteral("Acme Widgets Ltd"));
        }
    }

    void aGroupMadeInTheSheetStartsTickedAndGetsTheCompany() {
        auto task = assign();
        GroupAssignmentSheet* sheet = openSheet();
        QVERIFY(sheet);
        // The answer is queued before the click because the name dialog takes it at once. The
        // blanks around it must be gone from the group's name.
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("  Prospects  "));
        sheet->newGroupButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(sheet->shownGroups().size(), 4, 10000);
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("New group"));
        // The new group is expected at the end. "Prospects" also sorts after "Gamma", so a name
        // that sorts earlier could need another lookup here.
        const Group made = sheet->shownGroups().last();
        QCOMPARE(made.name, QStringLiteral("Prospects"));
        QVERIFY(sheet->rowFor(made.id)->isChecked());
        // The row can appear while the making of the group is still finishing. A click on a
        // disabled button does nothing, and the task would then stay pending.
        QTRY_VERIFY(sheet->doneButton()->isEnabled());
        sheet->doneButton()->click();
        QCOMPARE(awaitTask(std::move(task)), true);
        QVERIFY(env->groupsEnv.stored().contains(QStringLiteral("Prospects=01234567")));
    }

    // Making a group takes effect at once, whereas membership waits for "Done". After a dismissal
    // the group therefore remains as "Prospects=", without the company, and nothing is watched.
    void dismissingAfterMakingAGroupLeavesItEmpty() {
        auto task = assign();
        GroupAssignmentSheet* sheet = openSheet();
        QVERIFY(sheet);
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("Prospects"));
        sheet->newGroupButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(sheet->shownGroups().size(), 4, 10000);
        // Waits until the making is over, so that the sheet is not dismissed in the middle of it.
        QTRY_VERIFY(!sheet->isCreating());
        sheet->reject();
        QCOMPARE(awaitTask(std::move(task)), false);
        QVERIFY(env->groupsEnv.stored().contains(QStringLiteral("Prospects=")));
        QVERIFY(!env->watchlist->get(number));
    }

    void aCancelledOrEmptyNameMakesNoGroup_data() {
        QTest::addColumn<QVariant>("answer");
        // An invalid QVariant stands for a cancelled dialog, as distinct from a text that is empty
        // once its blanks are trimmed.
        QTest::newRow("cancelled") << QVariant();
        QTest::newRow("blanks only") << QVariant(QStringLiteral("   "));
    }
    void aCancelledOrEmptyNameMakesNoGroup() {
        QFETCH(QVariant, answer);
        auto task = assign();
        GroupAssignmentSheet* sheet = openSheet();
        QVERIFY(sheet);
        velmora::DialogAnswers::setNextAnswer(answer);
        sheet->newGroupButton()->click();
        // Gives events already queued a chance to run, so that a group wrongly added by them would
        // show in the count. "Done" then finds no changed tick and gives false.
        QCoreApplication::processEvents();
        QCOMPARE(sheet->shownGroups().size(), 3);
        sheet->doneButton()->click();
        QCOMPARE(awaitTask(std::move(task)), false);
        QCOMPARE(env->groupsEnv.stored().size(), 3);
    }

    // Refused, the write runner says why in plain words; the caller hears that nothing changed.
    void aRefusedSaveIsSaidAndChangesNothing() {
        auto task = assign();
        GroupAssignmentSheet* sheet = openSheet();
        QVERIFY(sheet);
        // Done after the sheet is open, so the tick below is for a group that the store no longer
        // has and the save fails.
        env->deleteStoredGroup(QStringLiteral("g2"));  // a colleague deletes it meanwhile
        sheet->rowFor(QStringLiteral("g2"))->click();
        sheet->doneButton()->click();
        QVERIFY(!awaitTask(std::move(task)));
        // The fixed start of the message is compared and the reason after it left open; on failure
        // the whole message is printed.
        QVERIFY2(env->snackText().startsWith(QStringLiteral("Couldn’t update groups: ")),
                 qPrintable(env->snackText()));
        // A refused addition must not leave the company watched.
        QVERIFY(!env->watchlist->get(number));
    }
};

// A store without groups, and one whose user is signed out (so it refuses to make a group).
class TstGroupAssignmentSheetEmpty : public QObject {
    Q_OBJECT
    std::unique_ptr<GroupsUiEnv> env;

private slots:
    void initTestCase() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        env = std::make_unique<GroupsUiEnv>();
        QVERIFY(env->start({}));
    }
    void cleanup() { env.reset(); }

    void withoutGroupsTheSheetOffersANewOne() {
        auto task = assignCompanyToGroups(env->window.get(), env->groups.get(), env->watchlist.get(), number,
                                          QStringLiteral("Company 01234567"));
        GroupAssignmentSheet* sheet = openSheet();
        QVERIFY(sheet);
        // The same label is checked twice: visible with no groups, hidden as soon as the first one
        // has been made.
        QLabel* hint = sheet->findChild<QLabel*>(QStringLiteral("noGroupsLabel"));
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("No groups yet — create one below."));
        QCOMPARE(sheet->newGroupButton()->text(), QStringLiteral("New group…"));

        velmora::DialogAnswers::setNextAnswer(QStringLiteral("First"));
        sheet->newGroupButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(sheet->shownGroups().size(), 1, 10000);
        QVERIFY(!hint->isVisible());
        QTRY_VERIFY(sheet->doneButton()->isEnabled());
        sheet->doneButton()->click();
        QCOMPARE(awaitTask(std::move(task)), true);
        QCOMPARE(env->groupsEnv.stored(), QStringList{QStringLiteral("First=01234567")});
        // The name stored in the watch list is the one given to the call, even when it is a mere
        // placeholder made from the number.
        QCOMPARE(env->watchlist->get(number)->companyName, QStringLiteral("Company 01234567"));
    }

    void aGroupThatCannotBeMadeIsReportedAndTheSheetStays() {
        // Signing out comes before the sheet is opened, so the store refuses the new group when
        // the button is clicked.
        env->groups->store().setSignedInUser(std::nullopt);
        auto task = assignCompanyToGroups(env->window.get(), env->groups.get(), env->watchlist.get(), number,
                                          QStringLiteral("Acme"));
        GroupAssignmentSheet* sheet = openSheet();
        QVERIFY(sheet);
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("First"));
        sheet->newGroupButton()->click();
        QTRY_VERIFY(env->snackText().startsWith(QStringLiteral("Could not create group: ")));
        QVERIFY(sheet->isVisible());
        QVERIFY(sheet->shownGroups().isEmpty());
        // The failure leaves the sheet open and the task pending; closing it here lets the task
        // end, with false as nothing was saved.
        sheet->reject();
        QCOMPARE(awaitTask(std::move(task)), false);
    }
};

// Both classes share one QApplication, and each test object is gone before the next is made. The
// results are joined with OR, so a failure in the first class is kept when the second passes: 2
// then 0 gives 2.
static int runTests(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    {
        TstGroupAssignmentSheet t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TstGroupAssignmentSheetEmpty t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
KELVANTO_TEST_ENTRY(runTests)

#include "tst_group_assignment_sheet.moc"

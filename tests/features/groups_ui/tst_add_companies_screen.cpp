// The add-companies screen: watched companies by name, filtered by search and letter; ticks kept
// across searches; "Select all" / "Clear these" over the shown, selectable rows; existing members
// shown as added; "Add" puts the selection into the group in tick order and reports it; "New
// group" retargets the screen; failures keep the selection.
#include "core/widgets/empty_state.h"
#include "features/groups/add_companies_screen.h"
#include "groups_ui_env.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// The date is the same for each company, so it cannot influence the order a test sees.
WatchedCompany company(const QString& number, const QString& name) {
    return WatchedCompany(number, name, QDateTime(QDate(2025, 1, 2), QTime(9, 0), QTimeZone::utc()));
}

// Beta (2) is in the group already.
QList<WatchedCompany> companies() {
    // Picked to exercise sorting and search: the list is out of name order, one name starts in
    // lower case, one starts with blanks and a digit, and 0123 occurs in one company's name and in
    // another's number.
    return {company(QStringLiteral("3"), QStringLiteral("Zeta Ltd")),
            company(QStringLiteral("1"), QStringLiteral("acme widgets")),
            company(QStringLiteral("2"), QStringLiteral("Beta Foods")),
            company(QStringLiteral("4"), QStringLiteral("Alpha 0123 Holdings")),
            company(QStringLiteral("01234567"), QStringLiteral("  3D Works"))};
}

// Reads the items in list order without asking whether they are hidden, so the screen has to leave
// filtered-out companies out of the list altogether.
QStringList shownNames(const AddCompaniesScreen& s) {
    QStringList out;
    for (int i = 0; i < s.list()->count(); ++i) out.append(s.list()->item(i)->text());
    return out;
}

// Clicks the middle of the row with the mouse, so the view's own handling decides what happens,
// including for a disabled row. The company must be in the list at that moment. QVERIFY2 returns
// from this helper only; the calling test runs on with the failure recorded.
void tick(AddCompaniesScreen& s, const QString& number) {
    QListWidgetItem* item = s.itemFor(number);
    QVERIFY2(item, qPrintable(number));
    const QRect r = s.list()->visualItemRect(item);
    QTest::mouseClick(s.list()->viewport(), Qt::LeftButton, {}, r.center());
}

// The field is cleared first because keyClicks() adds to the text that is there. An empty text
// just ends the search.
void search(AddCompaniesScreen& s, const QString& text) {
    s.searchField()->clear();
    if (!text.isEmpty()) QTest::keyClicks(s.searchField(), text);
}

}  // namespace

// Drives the screen in two ways. Tests of listing, filtering and ticking use screen(), which shows
// it alone, and read its rows, labels and selection. Tests of adding and creating groups open it
// with openAddCompaniesScreen() on the env's navigator and hold the returned task, which ends with
// the target group's id after an add or with nullopt after Back. Each test gets its own env from
// init(), with group g1, "North", holding company 2.
class TstAddCompaniesScreen : public QObject {
    Q_OBJECT
    std::unique_ptr<GroupsUiEnv> env;

    // Looks g1 up in the repository at each call, so it carries the members known at that moment.
    // Without a g1 the result is a default Group.
    Group target() const {
        for (const Group& g : env->groups->currentGroups())
            if (g.id == QStringLiteral("g1")) return g;
        return {};
    }
    // A screen shown on its own (no navigator).
    std::unique_ptr<AddCompaniesScreen> screen(QList<WatchedCompany> list = companies()) {
        // The screen works on env's repository, so it must be gone before env is. The tests hold
        // it in a local, which ends before cleanup() runs.
        auto s = std::make_unique<AddCompaniesScreen>(std::move(list), target(), *env->groups);
        s->resize(700, 800);
        s->show();
        return s;
    }

private slots:
    void initTestCase() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        env = std::make_unique<GroupsUiEnv>();
        QVERIFY(env->start({{QStringLiteral("g1"), QStringLiteral("North"), {QStringLiteral("2")}}}));
    }
    // Runs after a failed test as well, so a screen still open on the navigator goes down with the
    // window.
    void cleanup() { env.reset(); }

    void listsWatchedCompaniesByNameWithMembersAdded() {
        auto s = screen();
        QCOMPARE(s->title(), QStringLiteral("Add to “North”"));
        // Case does not count in the order: acme comes before Alpha because c is before l, while
        // comparing character codes would put it after Zeta. The blanks before 3D stay in the
        // shown text.
        QCOMPARE(shownNames(*s), (QStringList{QStringLiteral("  3D Works"), QStringLiteral("acme widgets"),
                                              QStringLiteral("Alpha 0123 Holdings"),
                                              QStringLiteral("Beta Foods"), QStringLiteral("Zeta Ltd")}));
        // A member's row is checked but disabled. The tick is for show and not part of the
        // selection, which is why the label below says 0 selected.
        QListWidgetItem* beta = s->itemFor(QStringLiteral("2"));
        QCOMPARE(beta->data(Qt::UserRole + 2).toString(), QStringLiteral("No. 2 · Added"));
        QCOMPARE(beta->checkState(), Qt::Checked);
        QVERIFY(!beta->flags().testFlag(Qt::ItemIsEnabled));
        QCOMPARE(s->itemFor(QStringLiteral("3"))->data(Qt::UserRole + 2).toString(), QStringLiteral("No. 3"));
        // Existing members never count towards "Select all".
        QCOMPARE(s->selectAllButton()->text(), QStringLiteral("Select all (4)"));
        QCOMPARE(s->selectionLabel()->text(), QStringLiteral("0 selected"));
        QCOMPARE(s->addButton()->text(), QStringLiteral("Select companies to add"));
        QVERIFY(!s->addButton()->isEnabled());
        // The first character after any blanks, in upper case and listed once: 3 from "  3D
        // Works", A from both acme and Alpha, Z from Zeta. B comes from Beta alone, so members
        // count here.
        QCOMPARE(s->letters(), (QStringList{QStringLiteral("3"), QStringLiteral("A"), QStringLiteral("B"),
                                            QStringLiteral("Z")}));
        QVERIFY(s->letterRow()->isVisible());
        // Asks for the focus inside the screen, which does not depend on the window being the
        // active one.
        QCOMPARE(s->focusWidget(), static_cast<QWidget*>(s->searchField()));

        // Tapping an existing member changes nothing.
        tick(*s, QStringLiteral("2"));
        QCOMPARE(s->selection(), QStringList{});
        QCOMPARE(beta->checkState(), Qt::Checked);
    }

    // Searching for "zeta" takes acme's row out of the list, so the tick on 1 has to live in the
    // screen's selection and not in the row. The label and the button count the whole selection: 1
    // while the ticked row is out of sight, 2 once Zeta is ticked too.
    void ticksAreKeptAcrossSearches() {
        auto s = screen();
        search(*s, QStringLiteral("acme"));
        QCOMPARE(shownNames(*s), QStringList{QStringLiteral("acme widgets")});
        tick(*s, QStringLiteral("1"));
        search(*s, QStringLiteral("zeta"));
        QCOMPARE(shownNames(*s), QStringList{QStringLiteral("Zeta Ltd")});
        QCOMPARE(s->selectionLabel()->text(), QStringLiteral("1 selected"));
        QCOMPARE(s->addButton()->text(), QStringLiteral("Add 1 company"));
        tick(*s, QStringLiteral("3"));
        QCOMPARE(s->selectionLabel()->text(), QStringLiteral("2 selected"));
        QCOMPARE(s->addButton()->text(), QStringLiteral("Add 2 companies"));
        QVERIFY(s->addButton()->isEnabled());
        search(*s, QString());
        // Rows that come back after a search get their check state from the selection.
        QCOMPARE(s->itemFor(QStringLiteral("1"))->checkState(), Qt::Checked);
        QCOMPARE(s->itemFor(QStringLiteral("3"))->checkState(), Qt::Checked);
        // Unticking takes it out again.
        tick(*s, QStringLiteral("1"));
        QCOMPARE(s->selection(), QStringList{QStringLiteral("3")});
    }

    void searchMatchesNameOrNumber_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("part of a name, any case")
            << QStringLiteral("WIDG") << QStringList{QStringLiteral("acme widgets")};
        // One query matches in both ways: 0123 is part of the number 01234567 of "  3D Works" and
        // part of the name "Alpha 0123 Holdings".
        QTest::newRow("part of a number")
            << QStringLiteral("0123")
            << QStringList{QStringLiteral("  3D Works"), QStringLiteral("Alpha 0123 Holdings")};
        QTest::newRow("blanks match everything")
            << QStringLiteral("   ")
            << QStringList{QStringLiteral("  3D Works"), QStringLiteral("acme widgets"),
                           QStringLiteral("Alpha 0123 Holdings"), QStringLiteral("Beta Foods"),
                           QStringLiteral("Zeta Ltd")};
    }
    void searchMatchesNameOrNumber() {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        auto s = screen();
        search(*s, query);
        QCOMPARE(shownNames(*s), shown);
        // Holds for the three blanks as well: they filter nothing, yet the field is not empty, so
        // the chips are hidden.
        QVERIFY(!s->letterRow()->isVisible());  // chips only while the search is empty
    }

    // Letter and search narrow the list together. With A chosen, 0123 leaves Alpha alone, although
    // by itself it would also find 3D Works. The chips hide during the search, but the chosen
    // letter stays in force and is still set when they come back.
    void lettersFilterAndStayWhileSearching() {
        auto s = screen();
        // The chips are looked up by object name, so renaming one in the screen breaks this test.
        auto* chipA = s->findChild<QPushButton*>(QStringLiteral("letterChip_A"));
        auto* chipAll = s->findChild<QPushButton*>(QStringLiteral("letterChipAll"));
        QVERIFY(chipA && chipAll);
        QVERIFY(chipAll->isChecked());
        chipA->click();
        QCOMPARE(s->chosenLetter(), std::optional<QString>(QStringLiteral("A")));
        QVERIFY(chipA->isChecked() && !chipAll->isChecked());
        QCOMPARE(shownNames(*s),
                 (QStringList{QStringLiteral("acme widgets"), QStringLiteral("Alpha 0123 Holdings")}));
        search(*s, QStringLiteral("0123"));
        QVERIFY(!s->letterRow()->isVisible());
        QCOMPARE(shownNames(*s), QStringList{QStringLiteral("Alpha 0123 Holdings")});
        search(*s, QString());
        QVERIFY(s->letterRow()->isVisible());
        chipA->click();  // the chosen letter again clears it
        QVERIFY(!s->chosenLetter());
        QCOMPARE(shownNames(*s).size(), 5);
        // The digit chip finds a name that begins with two blanks, so the letter is taken after
        // them.
        s->findChild<QPushButton*>(QStringLiteral("letterChip_3"))->click();
        QCOMPARE(shownNames(*s), QStringList{QStringLiteral("  3D Works")});
        chipAll->click();
        QVERIFY(!s->chosenLetter());
    }

    // Zeta (3) is ticked first and then filtered out by the letter A. "Select all" adds the two
    // shown companies behind it in list order, acme (1) and Alpha (4), which gives 3, 1, 4. With
    // all shown rows ticked the same button reads "Clear these" and takes out 1 and 4 only, so 3
    // is left.
    void clearTheseUnticksOnlyTheShownRows() {
        auto s = screen();
        search(*s, QStringLiteral("zeta"));
        tick(*s, QStringLiteral("3"));
        search(*s, QString());
        s->findChild<QPushButton*>(QStringLiteral("letterChip_A"))->click();
        QCOMPARE(s->selectAllButton()->text(), QStringLiteral("Select all (2)"));
        s->selectAllButton()->click();
        QCOMPARE(s->selection(),
                 (QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("4")}));
        QCOMPARE(s->selectAllButton()->text(), QStringLiteral("Clear these"));
        s->selectAllButton()->click();
        QCOMPARE(s->selection(), QStringList{QStringLiteral("3")});
        QCOMPARE(s->itemFor(QStringLiteral("1"))->checkState(), Qt::Unchecked);
        QCOMPARE(s->selectionLabel()->text(), QStringLiteral("1 selected"));
    }

    void onlyMembersShownMeansNoSelectAll() {
        auto s = screen();
        // Beta is the one match and a member already, so there is nothing to tick and the button
        // goes away instead of offering zero companies.
        search(*s, QStringLiteral("beta"));
        QVERIFY(!s->selectAllButton()->isVisible());
    }

    void nothingToShowGivesTheEmptyView_data() {
        QTest::addColumn<bool>("loaded");
        QTest::newRow("no match") << true;
        QTest::newRow("watch list not loaded") << false;
    }
    // Two ways lead to an empty list: a search without a match, and no companies at all, as when
    // the watch list is not loaded. Both end in the same view with the same wording.
    void nothingToShowGivesTheEmptyView() {
        QFETCH(bool, loaded);
        auto s = screen(loaded ? companies() : QList<WatchedCompany>{});
        if (loaded) search(*s, QStringLiteral("no such company"));
        QVERIFY(s->emptyView()->isVisible());
        QVERIFY(!s->list()->isVisible());
        QCOMPARE(static_cast<EmptyState*>(s->emptyView())->title(), QStringLiteral("No matches"));
        QVERIFY(s->emptyView()->findChild<QLabel*>() != nullptr);
        bool found = false;
        // Searches all labels in the view, so the test does not depend on where the message sits.
        for (QLabel* l : s->emptyView()->findChildren<QLabel*>())
            found |=
                l->text() == QStringLiteral("No watched companies matched. Try a different name or number.");
        QVERIFY(found);
        // Only the case without companies sets a rule for the letter row: with no names there are
        // no letters to offer.
        QVERIFY(!s->letterRow()->isVisible() || loaded);
    }

    void addPutsTheSelectionIntoTheGroupInTickOrder() {
        // Opening pushes the screen and returns at once; the task stays pending until the screen
        // is closed.
        auto task = openAddCompaniesScreen(env->navigator, companies(), target(), *env->groups);
        QCOMPARE(env->navigator->depth(), 2);
        auto* s = qobject_cast<AddCompaniesScreen*>(env->navigator->current());
        QVERIFY(s);
        tick(*s, QStringLiteral("3"));
        tick(*s, QStringLiteral("1"));
        s->addButton()->click();
        // Checked right after the click with no event loop in between, so the screen must enter
        // its saving state inside the click itself. Add and Back are locked from then on, which
        // keeps a second add or an early exit from cutting into the save.
        QVERIFY(s->isSaving());
        QVERIFY(!s->addButton()->isEnabled());
        QVERIFY(!s->backButton()->isEnabled());
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>(QStringLiteral("g1")));
        // The member that was there comes first, then 3 and 1 as they were ticked; sorting by name
        // or number would give 1 before 3.
        QCOMPARE(env->groupsEnv.stored(), QStringList{QStringLiteral("North=2,3,1")});
        // Companies are added one after the other, each with a PUT of the group before the POST of
        // the member, so 3 is through before 1 begins.
        QCOMPARE(
            env->sent(),
            (QStringList{QStringLiteral("PUT /groups/g1"), QStringLiteral("POST /groups/g1/members/3"),
                         QStringLiteral("PUT /groups/g1"), QStringLiteral("POST /groups/g1/members/1")}));
        QCOMPARE(env->navigator->depth(), 1);
        QCOMPARE(env->snackText(), QStringLiteral("Added 2 companies to “North”"));
    }

    void goingBackAddsNothing() {
        auto task = openAddCompaniesScreen(env->navigator, companies(), target(), *env->groups);
        auto* s = qobject_cast<AddCompaniesScreen*>(env->navigator->current());
        tick(*s, QStringLiteral("3"));
        s->backButton()->click();
        // nullopt tells the caller that nothing was added, even though a row was ticked.
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
        QCOMPARE(env->groupsEnv.stored(), QStringList{QStringLiteral("North=2")});
        QVERIFY(env->sent().isEmpty());
    }

    void aNewGroupBecomesTheTarget() {
        auto task = openAddCompaniesScreen(env->navigator, companies(), target(), *env->groups);
        auto* s = qobject_cast<AddCompaniesScreen*>(env->navigator->current());
        tick(*s, QStringLiteral("3"));
        // The answer has to be waiting before the click that opens the dialog.
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("Fresh"));
        s->newGroupButton()->click();
        // The group is made asynchronously; the new title is the sign that the screen has switched
        // its target.
        QTRY_COMPARE_WITH_TIMEOUT(s->title(), QStringLiteral("Add to “Fresh”"), 10000);
        QCOMPARE(velmora::DialogAnswers::lastTitle(), QStringLiteral("New group"));
        // The old target's member can be ticked now; the earlier tick stays.
        QListWidgetItem* beta = s->itemFor(QStringLiteral("2"));
        QVERIFY(beta->flags().testFlag(Qt::ItemIsEnabled));
        QCOMPARE(beta->checkState(), Qt::Unchecked);
        tick(*s, QStringLiteral("2"));
        QCOMPARE(s->selection(), (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
        s->addButton()->click();
        const std::optional<QString> id = awaitTask(std::move(task));
        // The new group's id is not known beforehand, so the test asks only that there is one and
        // that it is not the old target's.
        QVERIFY(id && *id != QStringLiteral("g1"));
        // Company 2 is now in both groups: adding it to Fresh does not take it out of North.
        QCOMPARE(env->groupsEnv.stored(),
                 (QStringList{QStringLiteral("Fresh=3,2"), QStringLiteral("North=2")}));
    }

    void aFailedAddIsReported() {
        auto task = openAddCompaniesScreen(env->navigator, companies(), target(), *env->groups);
        auto* s = qobject_cast<AddCompaniesScreen*>(env->navigator->current());
        tick(*s, QStringLiteral("3"));
        tick(*s, QStringLiteral("1"));
        // The screen has already taken g1 as its target, so the add runs into a group that no
        // longer exists.
        env->deleteStoredGroup(QStringLiteral("g1"));  // deleted by a colleague meanwhile
        s->addButton()->click();
        // Waits for the end of saving and not for the task: after a failure the screen stays open
        // and the task is still pending until Back is pressed.
        QTRY_VERIFY_WITH_TIMEOUT(!s->isSaving(), 10000);
        QVERIFY2(env->snackText().startsWith(QStringLiteral("Could not add companies: ")),
                 qPrintable(env->snackText()));
        QCOMPARE(env->navigator->depth(), 2);
        // The selection stays for another try.
        QCOMPARE(s->selection(), (QStringList{QStringLiteral("3"), QStringLiteral("1")}));
        QCOMPARE(s->addButton()->text(), QStringLiteral("Add 2 companies"));
        QVERIFY(s->addButton()->isEnabled());
        s->backButton()->click();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    void aGroupThatCannotBeMadeIsReported() {
        auto task = openAddCompaniesScreen(env->navigator, companies(), target(), *env->groups);
        auto* s = qobject_cast<AddCompaniesScreen*>(env->navigator->current());
        // Without a signed-in user the store cannot make the group, while the dialog still returns
        // a name, so the failure comes after the name was given.
        env->groups->store().setSignedInUser(std::nullopt);
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("Fresh"));
        s->newGroupButton()->click();
        QTRY_VERIFY(env->snackText().startsWith(QStringLiteral("Could not create group: ")));
        // The switch happens only after success, so North is still the target and the button can
        // be used for another try.
        QCOMPARE(s->title(), QStringLiteral("Add to “North”"));
        QVERIFY(s->newGroupButton()->isEnabled());
        s->backButton()->click();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }
};

// Unlike the guiless main of the lifecycle tests, this one starts a full application object, which
// widgets need.
QTEST_MAIN(TstAddCompaniesScreen)
#include "tst_add_companies_screen.moc"

// A list's page as a user sees it: members grouped by company, the filter and its count, select
// mode, removing, moving or copying members and the unsubscribe group; a system list read-only.
#include "await_task.h"
#include "contact_lists_ui_fixture.h"
#include "core/api/api_client.h"
#include "core/nav/screen_openers.h"
#include "core/settings/app_settings_service.h"
#include "core/widgets/contact_group_card.h"
#include "core/widgets/copy_icon_button.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/list_detail/contact_list_detail_screen.h"
#include "features/contacts_lists/list_detail/list_member_row.h"
#include "features/contacts_lists/list_detail/move_to_group_sheet.h"
#include "features/contacts_lists/list_detail/unsub_group_dialog.h"
#include "features/contacts_lists/widgets/company_cards_model.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Takes the list from the same reply the backend serves, so its system flag and unsubscribe group
// agree with what the page later fetches. An unknown id gives an empty ContactList.
ContactList listOf(qint64 id) {
    for (const QJsonValue& v : listsReply()[u"lists"_s].toArray())
        if (v[u"listId"_s].toInteger() == id) return ContactList::fromJson(v.toObject());
    return {};
}

}  // namespace

// Works the list page through its widgets against a fake backend, with the real client and
// repository in between. open() shows a list, waits for its members and empties the request log,
// so that later counts cover only what the test itself caused. Outcomes are read from the page,
// from m_win.snacks and from the recorded requests. The move sheet and the unsubscribe dialog are
// windows of their own, found by object name through shownTopLevel(). Backend, client and
// repository last for the whole run; routes, dialog answers and the window are renewed for each
// test.
class TstContactListDetail : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeBackend m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ContactListsRepository> m_repo;
    ScreenWindow m_win;
    // Null once the page has been destroyed, which closingThePageStopsAMove() uses to see that it
    // is gone.
    QPointer<ContactListDetailScreen> m_page;
    // Filled by the openers installed in initTestCase(): a click that would open a contact or
    // company leaves its address or number here instead.
    QStringList m_openedCompanies, m_openedContacts;

    ContactListDetailScreen* open(qint64 listId) {
        auto* host = new QWidget;  // the route under the page, as Contact Lists is
        m_win.open(host);
        m_page = new ContactListDetailScreen(listOf(listId), *m_repo);
        // The spy is set up before the push because the load may already finish while the page is
        // being pushed; a later spy would then wait in vain.
        QSignalSpy loaded(m_page.data(), &ContactListDetailScreen::loadFinished);
        m_win.nav->push(m_page);
        if (loaded.isEmpty() && !loaded.wait()) qFatal("no load");
        QCoreApplication::processEvents();
        // The first load is taken out of the log. From here on a count of 0 for the members route
        // means that the page did not reload.
        m_backend.clearRequests();
        return m_page;
    }
    // Types like a user, with real key events. An empty text types nothing after the Backspace, so
    // filter(QString()) clears the filter.
    void filter(const QString& text) {
        m_page->filterField()->selectAll();
        QTest::keyClick(m_page->filterField(), Qt::Key_Backspace);
        QTest::keyClicks(m_page->filterField(), text);
        QCoreApplication::processEvents();
    }
    QStringList groupNumbers() {
        QStringList out;
        for (const auto& g : m_page->shownGroups()) out.append(g.companyNumber);
        return out;
    }
    // Only rows that exist are searched. A closed group has none, so its members give null until
    // openGroup() has been called.
    ListMemberRow* rowOf(const QString& email) {
        for (ListMemberRow* r : m_page->findChildren<ListMemberRow*>())
            if (r->member().email == email) return r;
        return nullptr;
    }
    // Selects Acme's three members through the filter and "All", then clears the filter.
    void selectAcme() {
        // The toggle is pressed only outside select mode, since pressing it inside would leave the
        // mode and drop the selection. The helper expects nothing else to be selected: its last
        // check wants exactly Ann, Bob and the member without a name.
        if (!m_page->isSelecting()) m_page->selectToggle()->click();
        filter(u"acme"_s);
        m_page->allNoneButton()->click();
        QCoreApplication::processEvents();
        filter(QString());
        QCOMPARE(m_page->selection().size(), 3);
    }
    // Presses Move/Copy and returns the sheet once it has stopped loading, whether the fetch
    // succeeded or failed. It gives null on a time-out, so callers check the result before using
    // it.
    MoveToGroupSheet* startMove() {
        m_page->moveCopyButton()->click();
        MoveToGroupSheet* sheet = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (sheet = shownTopLevel<MoveToGroupSheet>(u"moveToGroupSheet"_s)); }))
            return nullptr;
        // It shows at once and fills its destinations when they come.
        if (!QTest::qWaitFor([&] { return !sheet->isLoading(); })) return nullptr;
        return sheet;
    }
    // Setting the index from code doesn't emit activated(), which a combo box keeps for a user's
    // choice, so it is emitted by hand.
    void choose(MoveToGroupSheet* sheet, const QString& name) {
        const int i = sheet->destination()->findText(name);
        QVERIFY(i >= 0);
        sheet->destination()->setCurrentIndex(i);
        emit sheet->destination()->activated(i);
    }
    // The addresses sent to a list, in the order they arrived. These are requests and not
    // successes: an add the backend refused is listed too.
    QStringList addedTo(qint64 listId) {
        QStringList out;
        for (const FakeRequest& r : m_backend.requestsTo("POST", u"/contact-lists/%1/members"_s.arg(listId)))
            out.append(r.json()[u"email"_s].toString());
        return out;
    }

private slots:
    void initTestCase() {
        Preferences::useFile(m_dir.filePath(u"prefs.ini"_s));
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
        m_repo = std::make_unique<ContactListsRepository>(*m_api);
        // Replaces the opening of contacts and companies by a note in the two lists, so a click is
        // checked without building another page.
        setContactOpener(
            [this](QWidget*, const QString& email, const QString&) { m_openedContacts.append(email); });
        setCompanyOpener(
            [this](QWidget*, const CompanyOpenRequest& r) { m_openedCompanies.append(r.companyNumber); });
        velmora::SnackBarHost::setTimeScaleForTests(0.01);
    }
    void init() {
        m_backend.clearRoutes();
        // Routes go back to the standard set, so an error answer or handler registered by one test
        // doesn't reach the next.
        serveContactLists(m_backend);
        m_backend.clearRequests();
        // An answer set by an earlier test but never used would otherwise reply to this test's
        // first dialog.
        velmora::DialogAnswers::clear();
        m_openedCompanies.clear();
        m_openedContacts.clear();
    }
    void cleanup() { m_win.close(); }

    void filterCountsAndGroups_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("groups");
        // The reply names the companies in the order SC100, 01234567, SC100, SC100, SC200. Each
        // group stands where its company first occurs, so Acme's scattered members come together
        // at the top.
        QTest::newRow("none: grouped where each company first occurs")
            << QString() << u"5 contacts in 3 companies"_s
            << QStringList{u"SC100"_s, u"01234567"_s, u"SC200"_s};
        // Matches the position "Plumber": the filter reads positions as well and ignores case.
        QTest::newRow("one") << u"PLUMB"_s << u"1 contact in 1 company"_s << QStringList{u"SC200"_s};
        QTest::newRow("part of a number")
            << u"2345"_s << u"1 contact in 1 company"_s << QStringList{u"01234567"_s};
        QTest::newRow("an address") << u"@acme"_s << u"3 contacts in 1 company"_s << QStringList{u"SC100"_s};
        QTest::newRow("nothing") << u"zzz"_s << u"0 contacts in 0 companies"_s << QStringList{};
    }
    void filterCountsAndGroups() {
        QFETCH(QString, filter);
        QFETCH(QString, count);
        QFETCH(QStringList, groups);
        open(2);
        // The fetched QString hides the method of the same name, hence this->.
        this->filter(filter);
        QCOMPARE(m_page->countLabel()->text(), count);
        QCOMPARE(groupNumbers(), groups);
        QCOMPARE(m_page->groupsModel()->rowCount(), groups.size());
        QVERIFY(m_page->filterField()->isVisible());  // a filter matching nothing keeps the field
        // Filtering works on the members already loaded and sends nothing.
        QCOMPARE(m_backend.requests().size(), 0);
    }

    void groupsOfOneOpenOthersClosed() {
        open(2);
        // The count comes from the model, which knows it for closed groups too, though no card or
        // row has been made for them.
        QCOMPARE(m_page->groupsModel()->index(0).data(CompanyCardsModel::CountRole).toInt(),
                 3);                              // every header counts
        QVERIFY(!m_page->groupCard(u"SC100"_s));  // three members: closed, no rows made
        ContactGroupCard* nameless = m_page->groupCard(u"01234567"_s);
        QVERIFY(nameless);
        // A company without a name is headed by its number, and with a single member its card
        // offers no way to close it.
        QCOMPARE(nameless->findChild<velmora::ElidedLabel*>()->fullText(), u"No. 01234567"_s);
        QVERIFY(!nameless->isCollapsible());
        QVERIFY(!rowOf(u"nobody@acme.co"_s));

        // A closed group's title opens its company; the rest of the card opens the group.
        const QRect row = m_page->groupsView()->visualRect(m_page->groupsModel()->index(0));
        // The point 27 to the right and 22 down from the corner falls on the title. A change in
        // how the closed group is laid out has to be followed here.
        QTest::mouseClick(m_page->groupsView()->viewport(), Qt::LeftButton, {},
                          row.topLeft() + QPoint(12 + 9 + 6, 4 + 12 + 6));
        QCOMPARE(m_openedCompanies, QStringList{u"SC100"_s});
        QVERIFY(!m_page->groupCard(u"SC100"_s));
        m_openedCompanies.clear();
        // This point, 60 in from the right and 12 up from the bottom, lies off the title. The
        // click must therefore open the group and leave the list of opened companies empty.
        QTest::mouseClick(m_page->groupsView()->viewport(), Qt::LeftButton, {},
                          row.bottomRight() - QPoint(60, 12));
        QTRY_VERIFY(m_page->groupCard(u"SC100"_s));
        QVERIFY(m_openedCompanies.isEmpty());
        m_page->closeGroup(u"SC100"_s);

        // Closed and opened again through the page's own methods; this time the card has to be
        // there without waiting.
        m_page->openGroup(u"SC100"_s);
        QVERIFY(m_page->groupCard(u"SC100"_s));
        ListMemberRow* nobody = rowOf(u"nobody@acme.co"_s);
        QVERIFY(nobody);
        // A member without names shows the address as the name, and the copy button beside it
        // copies that same address.
        QCOMPARE(static_cast<velmora::ElidedLabel*>(nobody->nameLabel())->fullText(), u"nobody@acme.co"_s);
        nobody->findChild<CopyIconButton*>(u"copyName"_s)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"nobody@acme.co"_s);
        QTest::mouseClick(nobody->nameLabel(), Qt::LeftButton);
        QCOMPARE(m_openedContacts, QStringList{u"nobody@acme.co"_s});
        // An open card's heading opens the company as the closed title did. The list was emptied
        // above, so a single SC100 is this click.
        QTest::mouseClick(m_page->groupCard(u"SC100"_s)->heading(), Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(m_openedCompanies, QStringList{u"SC100"_s});
    }

    void openedGroupsLineUpWithGroupsOfOne() {
        open(2);
        m_page->openGroup(u"SC100"_s);
        // Lets the layout settle first; positions read before that could be those of the
        // unfinished card.
        QCoreApplication::processEvents();
        QWidget* viewport = m_page->groupsView()->viewport();
        // Positions are mapped into the viewport because the widgets sit in different parents,
        // whose own x values can't be compared.
        const auto x = [viewport](QWidget* w) { return w->mapTo(viewport, QPoint()).x(); };
        ContactGroupCard* three = m_page->groupCard(u"SC100"_s);
        ContactGroupCard* one = m_page->groupCard(u"01234567"_s);
        QVERIFY(three && one);
        QVERIFY(three->isCollapsible() && !one->isCollapsible());
        QCOMPARE(x(three), x(one));
        QCOMPARE(x(three->heading()), x(one->heading()));
        QCOMPARE(x(rowOf(u"ann@acme.co"_s)->nameLabel()), x(rowOf(u"cy@nameless.co"_s)->nameLabel()));
    }

    // Follows one selection through filters. "All" on acme gives 3, adding bolt gives 4, and
    // "None" on bolt goes back to 3. Unticking Bob leaves 2, and pressing the group's box makes it
    // 3 again.
    void selectionFollowsTheShownMembers() {
        open(2);
        QVERIFY(!m_page->selectionBar()->isVisible());
        m_page->selectToggle()->click();
        QVERIFY(m_page->selectionBar()->isVisible());
        QCOMPARE(m_page->selectToggle()->toolTip(), u"Cancel selection"_s);
        QVERIFY(!m_page->moveCopyButton()->isEnabled());

        filter(u"acme"_s);
        m_page->allNoneButton()->click();  // "All" takes the shown members only
        QTRY_COMPARE(m_page->selectedLabel()->text(), u"3 selected"_s);
        QCOMPARE(m_page->allNoneButton()->text(), u"None"_s);
        filter(QString());
        // With the filter gone five members are shown and three are selected, so the button offers
        // "All" again.
        QCOMPARE(m_page->allNoneButton()->text(), u"All"_s);
        filter(u"bolt"_s);
        m_page->allNoneButton()->click();
        QTRY_COMPARE(m_page->selectedLabel()->text(), u"4 selected"_s);  // hidden ones still count
        m_page->allNoneButton()->click();  // "None" leaves the hidden ones selected
        QTRY_COMPARE(m_page->selectedLabel()->text(), u"3 selected"_s);

        // A partly selected group shows a dash; pressing it selects the whole group.
        filter(QString());
        // Bob's row exists only while Acme's group is open.
        m_page->openGroup(u"SC100"_s);
        rowOf(u"bob@acme.co"_s)->selectBox()->click();
        QTRY_COMPARE(m_page->selectedLabel()->text(), u"2 selected"_s);
        QTRY_VERIFY(m_page->groupCard(u"SC100"_s));
        QCOMPARE(m_page->groupCard(u"SC100"_s)->selectionBox()->checkState(), Qt::PartiallyChecked);
        m_page->groupCard(u"SC100"_s)->selectionBox()->click();
        QTRY_COMPARE(m_page->selectedLabel()->text(), u"3 selected"_s);

        // The removal takes hidden members too, and its dialog counts them.
        filter(u"bolt"_s);
        // The answer has to be waiting before the click, since the dialog takes it when it would
        // open.
        velmora::DialogAnswers::setNextAnswer(true);
        m_page->removeSelectedButton()->click();
        QTRY_COMPARE(m_backend.count("POST", u"/contact-lists/2/members/bulk-remove"_s), 1);
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Remove from list?"_s);
        // The filter shows only Bolt, which isn't selected, yet all three Acme members are sent:
        // removal goes by the selection and not by what is visible.
        QCOMPARE(m_backend.requestsTo("POST", u"/contact-lists/2/members/bulk-remove"_s)[0]
                     .json()[u"refs"_s]
                     .toArray()
                     .size(),
                 3);
        // A successful removal ends select mode by itself.
        QTRY_VERIFY(!m_page->isSelecting());
        QVERIFY(m_page->selection().isEmpty());

        // Leaving and entering select mode starts empty.
        m_page->selectToggle()->click();
        m_page->allNoneButton()->click();
        QTRY_VERIFY(!m_page->selection().isEmpty());
        m_page->selectToggle()->click();
        m_page->selectToggle()->click();
        QVERIFY(m_page->selection().isEmpty());
    }

    void aFailedRemovalIsSaid() {
        open(2);
        m_backend.onJson("DELETE", u"/contact-lists/*/members"_s, json(R"({"message": "Locked"})"), 500);
        QVERIFY(rowOf(u"cy@nameless.co"_s));
        // Cy's company has one member, so its row is there without opening a group.
        rowOf(u"cy@nameless.co"_s)->removeButton()->click();
        QTRY_COMPARE(m_win.snacks, QStringList{u"Couldn’t remove: locked."_s});
        // A single removal names its member by address in the query of the DELETE.
        QCOMPARE(m_backend.requestsTo("DELETE", u"/contact-lists/2/members"_s)[0].queryValue(u"email"_s),
                 u"cy@nameless.co"_s);
        QCOMPARE(m_backend.count("GET", u"/contact-lists/2/members"_s), 0);  // nothing reloaded

        // A failed bulk removal keeps the selection.
        m_backend.onJson("POST", u"/contact-lists/*/members/bulk-remove"_s, json(R"({"message": "Locked"})"),
                         500);
        selectAcme();
        velmora::DialogAnswers::setNextAnswer(true);
        m_page->removeSelectedButton()->click();
        // The message of the first failure is still in the list, so the second makes two.
        QTRY_COMPARE(m_win.snacks.size(), 2);
        // Selection and mode both stay, so the user can try again without picking the members
        // anew.
        QCOMPARE(m_page->selection().size(), 3);
        QVERIFY(m_page->isSelecting());
    }

    // List 100 serves the same five members. Its groups of one are open, so rows do exist and the
    // missing remove buttons mean something. Selecting and copying out of the list stay possible.
    void aSystemListIsReadOnly() {
        open(100);
        QVERIFY(!m_page->segmentsButton());
        QVERIFY(!m_page->unsubButton());
        QVERIFY(m_page->findChildren<QToolButton*>(u"removeMember"_s).isEmpty());
        m_page->selectToggle()->click();
        QVERIFY(!m_page->removeSelectedButton());
        QVERIFY(m_page->moveCopyButton());
    }

    // An empty list offers its import right there (the ⋮ that has it is on the list's tile), and
    // loads again after it; a system list has nothing to import into.
    void anEmptyListOffersItsImport() {
        // The page loads as soon as it is pushed, so the empty reply must be in place before
        // open().
        m_backend.onJson("GET", u"/contact-lists/100/members"_s, QJsonObject{{u"members"_s, QJsonArray{}}});
        open(100);
        auto* none = m_page->stateView()->findChild<EmptyState*>();
        QVERIFY(none);
        QVERIFY(!none->actionButton());
        m_win.close();

        m_backend.onJson("GET", u"/contact-lists/3/members"_s, QJsonObject{{u"members"_s, QJsonArray{}}});
        open(3);
        EmptyState* empty = m_page->stateView()->findChild<EmptyState*>();
        QVERIFY(empty);
        QVERIFY(empty->actionButton());
        QCOMPARE(empty->actionButton()->text(), u"Import contacts"_s);
        QTest::mouseClick(empty->actionButton(), Qt::LeftButton);
        // QCOMPARE compares the characters of two C strings, not their pointers. The name carries
        // its namespace because the meta-object stores it that way.
        QTRY_COMPARE(m_win.nav->current()->metaObject()->className(), "kelvanto::ImportContactsScreen");
        QSignalSpy loaded(m_page.data(), &ContactListDetailScreen::loadFinished);
        // The import screen is left without importing anything, so coming back is enough to make
        // the page load again.
        m_win.nav->pop();
        QVERIFY(loaded.wait(5000));
    }

    void segmentsOpensThePlaceholder() {
        open(2);
        m_page->segmentsButton()->click();
        // The page that opens is recognised by its object name alone.
        QVERIFY(m_win.nav->current()->objectName() == u"listSegmentsPlaceholder"_s);
    }

    // ---- Moving and copying ----

    void copyingFromASystemList() {
        open(100);
        m_page->selectToggle()->click();
        filter(u"bolt"_s);
        m_page->allNoneButton()->click();
        QCoreApplication::processEvents();
        MoveToGroupSheet* sheet = startMove();
        QVERIFY(sheet);
        // A system list can't lose members, so the sheet has no Move button and only copying is
        // left.
        QVERIFY(!sheet->moveButton());
        QStringList options;
        for (int i = 0; i < sheet->destination()->count(); ++i)
            options.append(sheet->destination()->itemText(i));
        // The destinations keep the order of the reply and leave out list 100, which is both the
        // source and a system list.
        QCOMPARE(options, (QStringList{u"Spring mailshot"_s, u"Directors"_s, u"Trade show"_s}));
        // Copying stays off until a destination has been chosen; opening the sheet doesn't choose
        // one.
        QVERIFY(!sheet->copyButton()->isEnabled());
        choose(sheet, u"Trade show"_s);
        sheet->copyButton()->click();
        QTRY_COMPARE(m_win.snacks, QStringList{u"Copied 1 contact to “Trade show”."_s});
        QCOMPARE(addedTo(3), QStringList{u"dee@bolt.co"_s});
        // A copy sends the adds but no removal, and it ends select mode as a move does.
        QCOMPARE(m_backend.count("POST", u"/contact-lists/100/members/bulk-remove"_s), 0);
        QVERIFY(!m_page->isSelecting());
    }

    void aListMadeInTheSheetKeepsItsName() {
        // This reply leaves nothing to move to, so the only destination in the sheet will be the
        // one created there. It is registered before open(), after init() has set the usual lists.
        m_backend.onJson("GET", u"/contact-lists"_s,
                         json(R"({"lists": [{"listId": 100, "name": "All", "system": true},
                                            {"listId": 2, "name": "Directors"}]})"));
        open(2);
        selectAcme();
        MoveToGroupSheet* sheet = startMove();
        QVERIFY(sheet);
        QCOMPARE(sheet->destination()->count(), 0);  // neither this list nor a system list
        // The blanks around the name are trimmed before it is sent, as the check of the request
        // below shows.
        sheet->nameField()->setText(u" Fresh "_s);
        QSignalSpy made(sheet, &MoveToGroupSheet::createFinished);
        sheet->createButton()->click();
        QVERIFY(made.wait());
        QCOMPARE(m_backend.requestsTo("POST", u"/contact-lists"_s)[0].json()[u"name"_s].toString(),
                 u"Fresh"_s);
        QCOMPARE(sheet->destination()->count(), 1);
        QCOMPARE(sheet->destination()->currentText(), u"Fresh"_s);
        // The field is changed after the list was made. The message must still say "Fresh", the
        // name of the chosen destination and not the text now in the field.
        sheet->nameField()->setText(u"Changed since"_s);
        sheet->moveButton()->click();
        QTRY_COMPARE(m_win.snacks, QStringList{u"Moved 3 contacts to “Fresh”."_s});
        // The backend answers a creation with id 42, so the adds have to go to that list, one
        // request for each member.
        QCOMPARE(addedTo(42), (QStringList{u"ann@acme.co"_s, u"bob@acme.co"_s, u"nobody@acme.co"_s}));
        // The removal comes last, with every member sent.
        int removalAt = -1, lastAddAt = -1;
        for (int i = 0; i < m_backend.requests().size(); ++i) {
            const FakeRequest& r = m_backend.requests()[i];
            if (r.path == u"/contact-lists/2/members/bulk-remove"_s) removalAt = i;
            if (r.method == "POST" && r.path == u"/contact-lists/42/members"_s) lastAddAt = i;
        }
        // Adding first means that a move broken off half-way leaves members in both lists at
        // worst, never in neither.
        QVERIFY(removalAt > lastAddAt);
        QCOMPARE(m_backend.requests()[removalAt].json()[u"refs"_s].toArray().size(), 3);
    }

    void aFailedStepLosesNobody_data() {
        // Adds count from 1, so 0 matches none of them and every add succeeds.
        QTest::addColumn<int>("failingAdd");  // 0: the removal fails
        QTest::addColumn<QStringList>("added");
        // Two addresses although the second add fails: addedTo() lists what was sent, including
        // the refused request for Bob.
        QTest::newRow("second add") << 2 << QStringList{u"ann@acme.co"_s, u"bob@acme.co"_s};
        QTest::newRow("removal") << 0 << QStringList{u"ann@acme.co"_s, u"bob@acme.co"_s, u"nobody@acme.co"_s};
    }
    void aFailedStepLosesNobody() {
        QFETCH(int, failingAdd);
        QFETCH(QStringList, added);
        // The handler stays registered after this function has returned, so it shares ownership of
        // the counter instead of referring to a local variable.
        auto adds = std::make_shared<int>(0);
        // Counts the adds and refuses the one whose number is failingAdd. With 2, Ann's is
        // accepted and Bob's gets the 500.
        m_backend.handle("POST", u"/contact-lists/1/members"_s, [adds, failingAdd](const FakeRequest&) {
            return ++*adds == failingAdd ? FakeReply::json(QJsonObject{{u"message"_s, u"Full"_s}}, 500)
                                         : FakeReply::json(QJsonObject{});
        });
        if (failingAdd == 0)
            m_backend.onJson("POST", u"/contact-lists/*/members/bulk-remove"_s,
                             json(R"({"message": "Full"})"), 500);
        open(2);
        selectAcme();
        MoveToGroupSheet* sheet = startMove();
        QVERIFY(sheet);
        choose(sheet, u"Spring mailshot"_s);
        sheet->moveButton()->click();
        QTRY_COMPARE(m_win.snacks, QStringList{u"Couldn’t complete: full."_s});
        QCOMPARE(addedTo(1), added);  // the third add is never sent after a failure
        // The removal is sent only after all adds have succeeded: not at all in the first row,
        // once in the second, where it is refused itself.
        QCOMPARE(m_backend.count("POST", u"/contact-lists/2/members/bulk-remove"_s), failingAdd == 0 ? 1 : 0);
        // Nothing is taken off the page on a failure: the selection and the mode stay, and the
        // members are not fetched again.
        QCOMPARE(m_page->selection().size(), 3);
        QVERIFY(m_page->isSelecting());
        QCOMPARE(m_backend.count("GET", u"/contact-lists/2/members"_s), 0);
    }

    // The page is closed in the middle of a move, while its first add is being answered. The rest
    // must not be sent: no second add, no removal and no message.
    void closingThePageStopsAMove() {
        open(2);
        selectAcme();
        m_backend.handle("POST", u"/contact-lists/1/members"_s, [this](const FakeRequest&) {
            // The page is popped only while it is the current one, so a later add that did arrive
            // wouldn't pop the route beneath it.
            if (m_win.nav && m_win.nav->current() == m_page) m_win.nav->pop();
            return FakeReply::json(QJsonObject{});
        });
        MoveToGroupSheet* sheet = startMove();
        QVERIFY(sheet);
        choose(sheet, u"Spring mailshot"_s);
        sheet->moveButton()->click();
        QTRY_VERIFY(!m_page);
        (void)awaitTask(m_repo->unsubGroups());  // a request after the add's answer
        // The extra round trip gives a move that was still running the time to send its next add,
        // which the count below would then show as 2.
        QCoreApplication::processEvents();
        QCOMPARE(addedTo(1).size(), 1);
        QCOMPARE(m_backend.count("POST", u"/contact-lists/2/members/bulk-remove"_s), 0);
        QVERIFY(m_win.snacks.isEmpty());
    }

    // A failed fetch of the destinations is said in the open sheet, and Move and Copy stay off.
    void aFailedListFetchIsSaid() {
        open(2);
        selectAcme();
        // The failure is registered after the page has loaded; it meets only the sheet's own
        // fetch.
        m_backend.onJson("GET", u"/contact-lists"_s, json(R"({"message": "Down"})"), 503);
        MoveToGroupSheet* sheet = startMove();
        QVERIFY(sheet);
        QVERIFY(sheet->failureLabel()->isVisible());
        QCOMPARE(sheet->failureLabel()->text(), u"Couldn’t load lists: down."_s);
        QCOMPARE(sheet->destination()->count(), 0);
        QVERIFY(!sheet->copyButton()->isEnabled());
        // What the sheet says itself is not repeated in a snack bar.
        QVERIFY(m_win.snacks.isEmpty());
    }

    // With the server not answering the sheet and the group dialog still open at once, loading,
    // and close by Cancel or Escape; left open, they fill when it answers again.
    void theSheetAndDialogOpenWhileTheServerHangs() {
        open(2);
        selectAcme();
        // The backend is paused only now, because open() needs its answer to load the members.
        m_backend.pause();
        m_page->moveCopyButton()->click();
        MoveToGroupSheet* sheet = nullptr;
        // The limit of one second shows that the sheet doesn't wait for the server: nothing is
        // answered while it is paused.
        QTRY_VERIFY_WITH_TIMEOUT((sheet = shownTopLevel<MoveToGroupSheet>(u"moveToGroupSheet"_s)), 1000);
        QVERIFY(sheet->isLoading());
        QCOMPARE(sheet->destination()->placeholderText(), u"Loading groups…"_s);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!shownTopLevel<MoveToGroupSheet>(u"moveToGroupSheet"_s));

        // The dialog is opened while the server still hangs and with the sheet's fetch unanswered,
        // so closing the sheet must leave the page usable.
        m_page->unsubButton()->click();
        UnsubGroupDialog* dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shownTopLevel<UnsubGroupDialog>(u"unsubGroupDialog"_s)), 1000);
        QVERIFY(dialog->isLoading());
        QVERIFY(dialog->options().isEmpty());
        m_backend.resume();
        QTRY_VERIFY(!dialog->isLoading());
        // Three options: "Not set" and the two groups of the reply.
        QCOMPARE(dialog->options().size(), 3);
        dialog->findChild<QPushButton*>(u"unsubCancel"_s)->click();
        QTRY_VERIFY(!shownTopLevel<UnsubGroupDialog>(u"unsubGroupDialog"_s));
        // Cancel closes the dialog without saving anything.
        QCOMPARE(m_backend.count("PUT", u"/contact-lists/2/unsub-group"_s), 0);
    }

    // ---- The unsubscribe group ----

    void clearingTheBoundGroup() {
        // Option 0 is "Not set", followed by the groups in the order of the reply: Newsletter at
        // 1, which this list is bound to, and Events at 2.
        open(2);
        QCOMPARE(m_page->unsubButton()->toolTip(), velmora::plainToolTip(u"Unsubscribe group: Newsletter"_s));
        m_page->unsubButton()->click();
        UnsubGroupDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownTopLevel<UnsubGroupDialog>(u"unsubGroupDialog"_s)));
        QTRY_COMPARE(dialog->options().size(), 3);
        QVERIFY(dialog->options()[1]->isChecked());
        dialog->options()[1]->click();  // the bound group: nothing sent, the dialog stays
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->options()[1]->isChecked());
        QCOMPARE(m_backend.count("PUT", u"/contact-lists/2/unsub-group"_s), 0);
        dialog->options()[0]->click();  // "Not set"
        QTRY_COMPARE(m_win.snacks, QStringList{u"Unsubscribe group cleared."_s});
        const QJsonObject body =
            m_backend.requestsTo("PUT", u"/contact-lists/2/unsub-group"_s)[0].json().toObject();
        // Clearing sends groupId as an explicit null. A missing key would read as null too, so its
        // presence is checked separately.
        QVERIFY(body.contains(u"groupId"_s) && body[u"groupId"_s].isNull());
        QCOMPARE(m_page->unsubButton()->toolTip(), velmora::plainToolTip(u"Unsubscribe group: not set"_s));
        // After the change the members are fetched again, once.
        QTRY_COMPARE(m_backend.count("GET", u"/contact-lists/2/members"_s), 1);
    }

    // No groups and a failed fetch are said in the open dialog; a failed save in a message.
    void unsubFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("said");
        QTest::newRow("no groups")
            << u"none"_s
            << u"No unsubscribe groups yet — add them in SendGrid, then sync under Admin → "
               u"Unsubscribe groups."_s;
        QTest::newRow("load") << u"load"_s << u"Couldn’t load groups: nope."_s;
        QTest::newRow("save") << u"save"_s << u"Couldn’t save: nope."_s;
    }
    // One body for the three cases: the failure column decides which route gets the bad answer,
    // and this is done before the page opens. However the dialog ends, the list must still be
    // bound to Newsletter.
    void unsubFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, said);
        if (failure == u"none"_s)
            m_backend.onJson("GET", u"/contact-lists/unsub-groups"_s, json(R"({"groups": []})"));
        if (failure == u"load"_s)
            m_backend.onJson("GET", u"/contact-lists/unsub-groups"_s, json(R"({"message": "Nope"})"), 500);
        if (failure == u"save"_s)
            m_backend.onJson("PUT", u"/contact-lists/*/unsub-group"_s, json(R"({"message": "Nope"})"), 500);
        open(2);
        m_page->unsubButton()->click();
        UnsubGroupDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownTopLevel<UnsubGroupDialog>(u"unsubGroupDialog"_s)));
        QTRY_VERIFY(!dialog->isLoading());
        if (failure == u"save"_s) {
            // Events differs from the bound group, so choosing it really sends a request. It is
            // offered although the reply marks it as not active.
            dialog->options()[2]->click();
            QTRY_COMPARE(m_win.snacks, QStringList{said});
        } else {
            QCOMPARE(dialog->message(), said);
            QVERIFY(dialog->options().isEmpty());
            QVERIFY(m_win.snacks.isEmpty());
            // With no options to choose from, Cancel must still close the dialog.
            dialog->findChild<QPushButton*>(u"unsubCancel"_s)->click();
        }
        // After a failed save the dialog closes by itself, and the snack bar carries the error.
        QTRY_VERIFY(!shownTopLevel<UnsubGroupDialog>(u"unsubGroupDialog"_s));
        QCOMPARE(m_page->unsubButton()->toolTip(), velmora::plainToolTip(u"Unsubscribe group: Newsletter"_s));
        // The page's own copy of the list is checked as well as the tooltip, so a group that
        // wasn't saved can't linger in either.
        QCOMPARE(m_page->list().unsubGroupId, std::optional<qint64>(7));
    }

    // With the draft button the e-mail line is taller than a copy button: the role still sits on
    // the same text line as the name and the address.
    void aRowsColumnsShareOneTextLine() {
        // The row is built directly, without a list page, because its options are what the test
        // varies: giving it a settings service brings the draft button that makes the e-mail line
        // taller.
        AppSettingsService settings(*m_api);
        ListMemberRow::Options o;
        o.settings = &settings;
        ContactListMember m;
        m.companyNumber = u"SC1"_s;
        m.email = u"ann@acme.co"_s;
        m.firstName = u"Ann"_s;
        m.position = u"Director"_s;
        auto* host = new QWidget;
        auto* col = new QVBoxLayout(host);
        auto* row = new ListMemberRow(m, o);
        col->addWidget(row);
        col->addStretch(1);
        m_win.open(host);
        QVERIFY(QTest::qWaitForWindowExposed(row->window()));
        // The middle of a label, measured from the top of the row. The labels may sit in different
        // parents, so each is mapped into the row before the heights are compared.
        const auto middle = [row](const char* name) {
            auto* l = row->findChild<QLabel*>(QString::fromLatin1(name));
            return l->mapTo(row, l->rect().center()).y();
        };
        // Role and name are each compared with the address, which puts all three on one line.
        QCOMPARE(middle("memberRole"), middle("memberEmail"));
        QCOMPARE(middle("memberName"), middle("memberEmail"));
    }
};

QTEST_MAIN(TstContactListDetail)
#include "tst_contact_list_detail.moc"

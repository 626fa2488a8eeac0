// Contact Lists as a user sees it: the lists with their menus, creating, renaming and deleting, the
// search over lists, companies and people with its one overview fetch, and the reload on return.
#include "await_task.h"
#include "contact_lists_ui_fixture.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/nav/screen_openers.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/name_entry_dialog.h"
#include "core/widgets/state_view.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/list_detail/contact_list_detail_screen.h"
#include "features/contacts_lists/lists/contact_lists_screen.h"
#include "features/contacts_lists/lists/search_hits_model.h"
#include "features/contacts_lists/widgets/list_tiles.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Builds an overview of n companies numbered from 0 with no contacts, so a search over it can only
// turn up companies there. For example, companies(120, "Widget ") runs from N0 "Widget 0" to N119
// "Widget 119".
QJsonObject companies(int n, const QString& prefix) {
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{u"companyNumber"_s, u"N%1"_s.arg(i)},
                               {u"companyName"_s, QString(prefix + QString::number(i))},
                               {u"contacts"_s, QJsonArray{}}});
    return QJsonObject{{u"companies"_s, out}};
}

// The search tests lean on the exact differences between these rows: SC100 has a status and one
// contact, SC200 is dissolved with no contacts, and SC300 has no status and two contacts. One
// person has only an address, and two are called Ann, at different companies. Changing a row
// changes the expected subtitles, tints and header counts below.
QJsonObject overviewReply() {
    return json(R"({"companies": [
        {"companyNumber": "SC100", "companyName": "Acme Ltd", "companyStatus": "active", "contacts": [
            {"email": "ann@acme.co", "firstName": "Ann", "position": "Director"}]},
        {"companyNumber": "SC200", "companyName": "Bolt plc", "companyStatus": "dissolved", "contacts": []},
        {"companyNumber": "SC300", "companyName": "Crane", "contacts": [
            {"email": "zed@crane.co"}, {"email": "ann@crane.co", "firstName": "Ann", "lastName": "Other"}]}]})")
        .toObject();
}

}  // namespace

// The backend, API client, repository and auth service are built once and shared by all the tests,
// while routes, recorded requests and the screen are renewed for each one. Members are destroyed
// in reverse order, so the window goes before the services its screen was given.
class TstContactListsScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeBackend m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ContactListsRepository> m_repo;
    std::unique_ptr<AuthService> m_auth;
    ScreenWindow m_win;
    // A QPointer does not own the screen and turns null once the screen is deleted, so it cannot
    // dangle between tests.
    QPointer<ContactListsScreen> m_screen;
    // Filled by the openers installed in initTestCase and emptied in init, so each test sees just
    // the clicks it made.
    QStringList m_openedContacts, m_openedCompanies;

    // Shows a fresh screen and returns once its first load is over. Routes that should affect that
    // load must be set before this call.
    ContactListsScreen* open() {
        m_screen = new ContactListsScreen(*m_auth, *m_repo);
        QSignalSpy loaded(m_screen.data(), &ContactListsScreen::loadFinished);
        m_win.open(m_screen);
        // The load may already have finished inside m_win.open, and wait() would then sit waiting
        // for a second signal, hence the isEmpty check first. QVERIFY cannot be used here because
        // it expands to a plain return, which a function returning a pointer does not allow.
        if (loaded.isEmpty() && !loaded.wait()) qFatal("no load");
        // Dropping the requests of the first load lets the tests count from zero: one GET of
        // /contact-lists afterwards means exactly one reload.
        m_backend.clearRequests();
        return m_screen;
    }
    QList<ContactListTile*> tiles(QWidget* in) { return in->findChildren<ContactListTile*>(); }
    // Looks a tile up by list id rather than by position, and gives null when no tile under the
    // widget holds that id.
    ContactListTile* tileOf(QWidget* in, qint64 id) {
        for (ContactListTile* t : tiles(in))
            if (t->list().listId == id) return t;
        return nullptr;
    }
    // Picks the menu entry by the value stored in the action's data, not by its visible text, so
    // the wording can change without touching the callers. A value that no action carries triggers
    // nothing.
    void trigger(ContactListTile* tile, const QString& value) {
        QVERIFY(tile && tile->menuButton());
        for (QAction* a : tile->menuButton()->menu()->actions())
            if (a->data().toString() == value) a->trigger();
    }
    // Replaces the text the way a user would: select everything, delete it, then press the keys
    // one by one. The screen therefore passes through an empty search and each prefix; type("sp")
    // goes through "", "s" and "sp".
    void type(const QString& text) {
        m_screen->searchField()->selectAll();
        QTest::keyClick(m_screen->searchField(), Qt::Key_Backspace);
        QTest::keyClicks(m_screen->searchField(), text);
    }
    // Section titles with their counts, such as "LISTS · 4". The list is empty both when no
    // results are showing and when they have no sections.
    QStringList headers() {
        QStringList out;
        if (!m_screen->results()) return out;
        for (QLabel* l : m_screen->results()->findChildren<QLabel*>(u"sectionHeader"_s))
            out.append(l->text());
        return out;
    }
    // Gives 0 when there is no results panel at all, so a zero says something about the panel's
    // content only once results() is known to be set.
    int countNamed(const QString& name) {
        return m_screen->results() ? int(m_screen->results()->findChildren<QWidget*>(name).size()) : 0;
    }
    // A column of result cards, as (role → value) read from each painted row.
    static QStringList column(SearchHitsView* view, int role) {
        QStringList out;
        // The null test sits in the loop condition, so a missing view reads as an empty column
        // instead of crashing the comparison.
        for (int r = 0; view && r < view->hitsModel()->rowCount(); ++r)
            out.append(view->hitsModel()->index(r).data(role).toString());
        return out;
    }

private slots:
    // The preferences file is redirected before the services are created, so that anything they
    // read or write goes to the temporary directory. The backend has to be running before its base
    // URL is handed to the API client.
    void initTestCase() {
        Preferences::useFile(m_dir.filePath(u"prefs.ini"_s));
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
        m_repo = std::make_unique<ContactListsRepository>(*m_api);
        m_auth = std::make_unique<AuthService>();
        // The openers are replaced so that a click on a hit records the address or company number
        // instead of opening another screen.
        setContactOpener(
            [this](QWidget*, const QString& email, const QString&) { m_openedContacts.append(email); });
        setCompanyOpener(
            [this](QWidget*, const CompanyOpenRequest& r) { m_openedCompanies.append(r.companyNumber); });
        velmora::SnackBarHost::setTimeScaleForTests(0.01);
    }
    // Routes are cleared before the standard ones are served, so an override from one test cannot
    // reach the next. Queued dialog answers are cleared too, as a leftover one would answer the
    // next test's dialog.
    void init() {
        m_backend.clearRoutes();
        serveContactLists(m_backend);
        m_backend.onJson("GET", u"/contact-lists/company-contacts"_s, overviewReply());
        m_backend.clearRequests();
        velmora::DialogAnswers::clear();
        m_openedContacts.clear();
        m_openedCompanies.clear();
    }
    // Qt Test runs this after a failed test as well, so a screen is not carried over into the next
    // one.
    void cleanup() { m_win.close(); }

    void listsAndTheirMenus() {
        open();
        const QList<ContactListTile*> shown = tiles(m_screen->stateView());
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown[0]->list().name, u"All contacts"_s);  // the backend's order
        QVERIFY(!shown[0]->menuButton());                    // a system list has no ⋮
        QVERIFY(shown[1]->menuButton());
        QStringList entries;
        for (QAction* a : shown[1]->menuButton()->menu()->actions()) entries.append(a->text());
        QCOMPARE(entries, (QStringList{u"Import contacts…"_s, u"Rename"_s, u"Delete"_s}));
        QCOMPARE(shown[1]->findChild<QLabel*>(u"listTileSubtitle"_s)->text(), u"Q2 campaign"_s);
        // A tile without a subtitle has no such label at all, rather than an empty one.
        QVERIFY(!shown[2]->findChild<QLabel*>(u"listTileSubtitle"_s));
    }

    // The system list has no menu, yet its count lines up with the counts of the lists that have one.
    void countsLineUpWithOrWithoutAMenu() {
        open();
        const QList<ContactListTile*> shown = tiles(m_screen->stateView());
        QVERIFY(shown.size() > 1 && shown[0]->list().system);
        // Before the first layout the count has no usable width, so its right edge would mean
        // nothing yet.
        QTRY_VERIFY(shown[0]->findChild<QWidget*>(u"listTileCount"_s)->width() > 0);
        // The right edge is mapped into the tile's own coordinates, which makes tiles at different
        // places in the window comparable. A count at x 200 that is 30 wide gives 230.
        const auto countRight = [](ContactListTile* tile) {
            const QWidget* count = tile->findChild<QWidget*>(u"listTileCount"_s);
            return count->mapTo(tile, QPoint(count->width(), 0)).x();
        };
        for (ContactListTile* tile : shown) QCOMPARE(countRight(tile), countRight(shown[1]));
    }

    // The empty reply replaces the standard route before open(), so the very first load finds no
    // lists.
    void noListsShowTheEmptyStateWithItsAction() {
        m_backend.onJson("GET", u"/contact-lists"_s, json(R"({"lists": []})"));
        open();
        auto* empty = qobject_cast<EmptyState*>(m_screen->stateView()->currentWidget());
        QVERIFY(empty);
        QCOMPARE(empty->title(), u"No contact lists yet"_s);
        // The answer must be queued before the click, because the click starts the dialog that
        // takes it. The padding checks that the name is trimmed before it is sent.
        velmora::DialogAnswers::setNextAnswer(u"  Fresh  "_s);
        empty->actionButton()->click();
        QTRY_COMPARE(m_backend.count("POST", u"/contact-lists"_s), 1);
        QCOMPARE(m_backend.requestsTo("POST", u"/contact-lists"_s)[0].json()[u"name"_s].toString(),
                 u"Fresh"_s);
        QTRY_COMPARE(m_backend.count("GET", u"/contact-lists"_s), 1);  // reloaded after the create
    }

    // A new list needs a name: "Save" stays off while the field is blank, rather than closing
    // the dialog without a word.
    void aNewListCannotBeSavedWithoutAName() {
        open();
        // No answer is queued here, so the real dialog opens. The task is kept rather than awaited
        // at once, since it cannot finish until the dialog is closed further down.
        QCoro::Task<void> creating = m_screen->createList();
        NameEntryDialog* dialog = nullptr;
        // The macro evaluates its expression again until it holds, so the pointer is looked up
        // afresh each time. The inner parentheses mark the assignment as intended.
        QTRY_VERIFY((dialog = m_screen->findChild<NameEntryDialog*>(u"listNameDialog"_s)) && dialog->isVisible());
        QVERIFY(!dialog->confirmButton()->isEnabled());
        QTest::keyClicks(dialog->nameField(), u"   "_s);
        QVERIFY(!dialog->confirmButton()->isEnabled());
        QTest::keyClicks(dialog->nameField(), u"Leads"_s);
        QVERIFY(dialog->confirmButton()->isEnabled());
        // Rejecting the dialog lets the suspended createList run to its end. Awaiting it before
        // the POST count is read makes the zero mean "nothing was sent" and not "nothing was sent
        // yet".
        dialog->reject();
        awaitTask(std::move(creating));
        QCOMPARE(m_backend.count("POST", u"/contact-lists"_s), 0);
    }

    // An answer of false stands for a cancelled dialog, a string for the text entered, and true
    // for a confirmed delete. The method column is also filled in for rows that send nothing, as
    // it names the request that must not appear.
    void createRenameAndDeleteSendOnlyRealChanges_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("sent");  // the name sent, or empty for nothing sent
        QTest::newRow("create blank") << u"create"_s << QVariant(u"   "_s) << QByteArray("POST") << QString();
        QTest::newRow("create cancelled")
            << u"create"_s << QVariant(false) << QByteArray("POST") << QString();
        QTest::newRow("create trimmed")
            << u"create"_s << QVariant(u" Leads "_s) << QByteArray("POST") << u"Leads"_s;
        QTest::newRow("rename same") << u"rename"_s << QVariant(u"Spring mailshot"_s) << QByteArray("PUT")
                                     << QString();
        // The name is trimmed before it is compared with the current one, so padding alone is no
        // change.
        QTest::newRow("rename same padded")
            << u"rename"_s << QVariant(u"  Spring mailshot "_s) << QByteArray("PUT") << QString();
        QTest::newRow("rename blank") << u"rename"_s << QVariant(u" "_s) << QByteArray("PUT") << QString();
        // The comparison is case-sensitive: a rename that alters only the case is a real change
        // and is sent.
        QTest::newRow("rename case") << u"rename"_s << QVariant(u"spring mailshot"_s) << QByteArray("PUT")
                                     << u"spring mailshot"_s;
        QTest::newRow("delete cancelled")
            << u"delete"_s << QVariant(false) << QByteArray("DELETE") << QString();
        // The "-" only has to be non-empty, to mark that a request is expected; for a delete the
        // dialog title is checked instead of a name.
        QTest::newRow("delete confirmed") << u"delete"_s << QVariant(true) << QByteArray("DELETE") << u"-"_s;
    }
    void createRenameAndDeleteSendOnlyRealChanges() {
        QFETCH(QString, action);
        QFETCH(QVariant, answer);
        QFETCH(QByteArray, method);
        QFETCH(QString, sent);
        open();
        // Queued before the action, since the dialog takes its answer as soon as it is asked for.
        velmora::DialogAnswers::setNextAnswer(answer);
        if (action == u"create"_s)
            awaitTask(m_screen->createList());
        else
            trigger(tileOf(m_screen->stateView(), 1), action);
        // Creating posts to the collection, while renaming and deleting address list 1, the one
        // whose menu was used.
        const QString route = action == u"create"_s ? u"/contact-lists"_s : u"/contact-lists/1"_s;
        if (sent.isEmpty()) {
            // Gives work already queued by the action a chance to run, so that a request sent by
            // mistake would have a chance to show in the counts.
            QCoreApplication::processEvents();
            QVERIFY(!velmora::DialogAnswers::takeNextAnswer());  // the answer was taken…
            QCOMPARE(m_backend.count(method, route), 0);         // …and nothing sent
            QCOMPARE(m_backend.count("GET", u"/contact-lists"_s), 0);
            return;
        }
        QTRY_COMPARE(m_backend.count(method, route), 1);
        if (method != "DELETE")
            QCOMPARE(m_backend.requestsTo(method, route)[0].json()[u"name"_s].toString(), sent);
        else
            QVERIFY(velmora::DialogAnswers::lastTitle() == u"Delete list?"_s);
        // The single GET is the reload that follows a successful change; the first load was
        // cleared from the record in open().
        QTRY_COMPARE(m_backend.count("GET", u"/contact-lists"_s), 1);
    }

    void aFailedChangeIsSaidAndNothingReloads() {
        open();
        // Set after open() so that only the change fails and the screen has its lists.
        m_backend.onJson("PUT", u"/contact-lists/*"_s, json(R"({"message": "Name taken"})"), 409);
        velmora::DialogAnswers::setNextAnswer(u"Directors"_s);
        // Called directly rather than through the menu, so the test can await the whole rename.
        // Once it has ended, the zero GET count below shows that a failure does not lead to a
        // reload.
        awaitTask(m_screen->renameList(tileOf(m_screen->stateView(), 1)->list()));
        // The backend's "Name taken" is worked into the sentence: its first letter is lowered and
        // a full stop is added.
        QTRY_COMPARE(m_win.snacks, QStringList{u"Couldn’t rename the list: name taken."_s});
        QCOMPARE(m_backend.count("GET", u"/contact-lists"_s), 0);
    }

    void searchFetchesTheOverviewOnceAndShowsEachKind() {
        // The delay keeps the fetch under way while the spinner is checked and more keys are
        // typed; an immediate reply could end that state too early.
        m_backend.on("GET", u"/contact-lists/company-contacts"_s,
                     FakeReply::json(overviewReply()).after(std::chrono::milliseconds(300)));
        open();
        // Blanks keep the lists, show the clear button and fetch nothing.
        type(u"   "_s);
        QVERIFY(!m_screen->results());
        QVERIFY(m_screen->clearSearchAction()->isVisible());
        QCOMPARE(m_backend.count("GET", u"/contact-lists/company-contacts"_s), 0);

        // The first real key starts one fetch: list hits and a spinner, never "No matches".
        type(u"s"_s);
        QVERIFY(m_screen->results());
        QCOMPARE(countNamed(u"overviewSpinner"_s), 1);
        QCOMPARE(countNamed(u"noMatches"_s), 0);
        QCOMPARE(headers(), QStringList{u"LISTS · 4"_s});  // every list here holds an "s"
        // Each call empties the field and types again while the fetch is still running. The count
        // below shows that neither starts a second one.
        type(u"sp"_s);
        type(u"spx"_s);
        QSignalSpy fetched(m_screen.data(), &ContactListsScreen::overviewFinished);
        QVERIFY(fetched.wait());
        QCOMPARE(m_backend.count("GET", u"/contact-lists/company-contacts"_s), 1);
        QCOMPARE(countNamed(u"overviewSpinner"_s), 0);
        auto* none = m_screen->results()->findChild<QLabel*>(u"noMatches"_s);
        QVERIFY(none);
        QCOMPARE(none->text(), u"No matches for “spx”."_s);

        // Companies: number or name; subtitles count contacts or give the status on a tint.
        type(u"SC"_s);
        QCOMPARE(headers(), QStringList{u"COMPANIES · 3"_s});
        SearchHitsView* companyCards = m_screen->companyHits();
        QVERIFY(companyCards);
        QCOMPARE(column(companyCards, SearchHitsModel::SubtitleRole),
                 (QStringList{u"No. SC100 · 1 contact"_s, u"No. SC200 · Dissolved"_s,
                              u"No. SC300 · 2 contacts"_s}));
        // An untinted card gives an invalid QVariant for this role, so isValid() tells tinted from
        // plain without fixing the colour.
        QList<bool> tinted;
        for (int r = 0; r < 3; ++r)
            tinted.append(companyCards->hitsModel()->index(r).data(SearchHitsModel::TintRole).isValid());
        QCOMPARE(tinted, (QList<bool>{false, true, false}));
        // Every card shows whole: the column is as tall as its cards.
        QCOMPARE(companyCards->height(), companyCards->cardRect(2).bottom() + SearchHitDelegate::kGap + 1);
        // Item views take mouse events on their viewport, so the click goes there. Row 1 is SC200,
        // the second company in the reply.
        QTest::mouseClick(companyCards->viewport(), Qt::LeftButton, {}, companyCards->cardRect(1).center());
        QCOMPARE(m_openedCompanies, QStringList{u"SC200"_s});

        // People: by name, address or title; one without names shows the address and its letter.
        type(u"zed"_s);
        QCOMPARE(headers(), QStringList{u"CONTACTS · 1"_s});
        SearchHitsView* people = m_screen->contactHits();
        // A section without hits has no view, so companyHits() is null here. Crane holds this
        // person, but a match on a contact does not bring in the company.
        QVERIFY(people && !m_screen->companyHits());
        QCOMPARE(column(people, SearchHitsModel::TitleRole), QStringList{u"zed@crane.co"_s});
        QCOMPARE(column(people, SearchHitsModel::BadgeRole), QStringList{u"Z"_s});
        QCOMPARE(column(people, SearchHitsModel::SubtitleRole), QStringList{u"Crane · zed@crane.co"_s});
        QTest::mouseClick(people->viewport(), Qt::LeftButton, {}, people->cardRect(0).center());
        QCOMPARE(m_openedContacts, QStringList{u"zed@crane.co"_s});
        type(u"ann"_s);
        QCOMPARE(headers(), QStringList{u"CONTACTS · 2"_s});  // one person per company they are held under

        // The system list shows in the results without its ⋮ too.
        type(u"all con"_s);
        QCOMPARE(headers(), QStringList{u"LISTS · 1"_s});
        QVERIFY(!m_screen->results()->findChild<ContactListTile*>()->menuButton());

        // Clearing brings back the lists.
        m_screen->clearSearchAction()->trigger();
        QVERIFY(!m_screen->results());
        // Still one fetch after all these searches: the reply is kept and filtered again for each
        // new text.
        QCOMPARE(m_backend.count("GET", u"/contact-lists/company-contacts"_s), 1);
    }

    // The header counts every match, while the cards stop at 50. The first 50 of "Widget 0" to
    // "Widget 119" in reply order end with "Widget 49".
    void manyCompanyHitsShowFiftyUnderTheFullCount() {
        m_backend.onJson("GET", u"/contact-lists/company-contacts"_s, companies(120, u"Widget "_s));
        open();
        // This reply is not delayed, so the spy is in place before the first key starts the fetch.
        QSignalSpy fetched(m_screen.data(), &ContactListsScreen::overviewFinished);
        type(u"widget"_s);
        QVERIFY(fetched.wait());
        QCOMPARE(headers(), QStringList{u"COMPANIES · 120"_s});
        QCOMPARE(m_screen->companyHits()->hitsModel()->rowCount(), 50);
        QCOMPARE(column(m_screen->companyHits(), SearchHitsModel::TitleRole).last(), u"Widget 49"_s);
    }

    void aFailedOverviewIsSaidWithRetry() {
        m_backend.onJson("GET", u"/contact-lists/company-contacts"_s, json(R"({"message": "Boom"})"), 500);
        open();
        QSignalSpy fetched(m_screen.data(), &ContactListsScreen::overviewFinished);
        type(u"nothing"_s);
        QVERIFY(fetched.wait());
        // The signal comes after a failed fetch too. "No matches" must stay away then, because
        // companies and people were never searched.
        QCOMPARE(countNamed(u"noMatches"_s), 0);
        auto* error = m_screen->results()->findChild<QWidget*>(u"overviewError"_s);
        QVERIFY(error);
        const QString said = error->findChild<QLabel*>()->text();
        QVERIFY2(said.startsWith(u"Couldn’t load companies and contacts: "_s) && !said.contains(u"Exception"_s),
                 qPrintable(said));
        type(u"nothing more"_s);  // typing does not fetch again…
        QCOMPARE(m_backend.count("GET", u"/contact-lists/company-contacts"_s), 1);
        // The good reply is in place before the click, so it is the retry that receives it.
        m_backend.onJson("GET", u"/contact-lists/company-contacts"_s, overviewReply());
        m_screen->results()->findChild<QPushButton*>(u"overviewRetry"_s)->click();  // …"Retry" does
        // The same spy serves again: wait() returns on a new signal, not on the one already
        // recorded for the failure.
        QVERIFY(fetched.wait());
        QCOMPARE(m_backend.count("GET", u"/contact-lists/company-contacts"_s), 2);
        type(u"crane"_s);
        // Both people count because their addresses end in crane.co, which contains the searched
        // word.
        QCOMPARE(headers(), (QStringList{u"COMPANIES · 1"_s, u"CONTACTS · 2"_s}));
    }

    void returningFromAListPageReloads() {
        open();
        tileOf(m_screen->stateView(), 2)->tap();
        QTRY_VERIFY(qobject_cast<ContactListDetailScreen*>(m_win.nav->current()));
        // Opening a list's page does not reload by itself, so the one GET counted at the end
        // belongs to the return.
        QCOMPARE(m_backend.count("GET", u"/contact-lists"_s), 0);
        // The spy is made before the pop, since the reload could start as soon as the screen is
        // current again.
        QSignalSpy loaded(m_screen.data(), &ContactListsScreen::loadFinished);
        m_win.nav->pop();
        QVERIFY(loaded.wait());
        QCOMPARE(m_backend.count("GET", u"/contact-lists"_s), 1);
    }

    // Two reloads overlap, the first answered slowly with "Old" and the second at once with "New".
    // The later request must win, whatever order the replies arrive in.
    void onlyTheLatestLoadIsShown() {
        open();
        m_backend.on("GET", u"/contact-lists"_s,
                     FakeReply::json(json(R"({"lists": [{"listId": 9, "name": "Old"}]})"))
                         .after(std::chrono::milliseconds(400)));
        m_screen->reload();
        // The route may change only after the backend has received the first request; otherwise
        // both reloads could be answered with "New" and nothing would overlap.
        QTRY_COMPARE(m_backend.count("GET", u"/contact-lists"_s), 1);
        m_backend.onJson("GET", u"/contact-lists"_s, json(R"({"lists": [{"listId": 10, "name": "New"}]})"));
        QSignalSpy loaded(m_screen.data(), &ContactListsScreen::loadFinished);
        m_screen->reload();
        QVERIFY(loaded.wait());
        QCOMPARE(m_screen->lists()->first().name, u"New"_s);
        // The slow first reply arrives later and is dropped: a reply the backend sends after it is
        // awaited first.
        m_backend.on("GET", u"/contact-lists/unsub-groups"_s,
                     FakeReply::json(json(R"({"groups": []})")).after(std::chrono::milliseconds(500)));
        (void)awaitTask(m_repo->unsubGroups());
        // The slow reply was due 400 ms after its request, and the call just awaited began later
        // and took at least 500 ms. Anything still queued is delivered here before the final
        // checks.
        QCoreApplication::processEvents();
        QCOMPARE(m_screen->lists()->first().name, u"New"_s);
        // The dropped reply must not leave the screen marked as loading either.
        QVERIFY(!m_screen->isLoading());
    }
};

// The class with Q_OBJECT lives in this .cpp, so its generated moc code has to be included here,
// after the class definition.
QTEST_MAIN(TstContactListsScreen)
#include "tst_contact_lists_screen.moc"

// Company Contacts as a user sees it: the empty state, the search and chips, opened cards with
// their people made only then, flags and mail groups from a row, and the selection bar.
#include "company_contacts_fixture.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/widgets/contact_group_card.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/contacts_lists/company_contacts/company_contacts_screen.h"
#include "features/contacts_lists/company_contacts/held_contact_row.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/widgets/company_cards_model.h"
#include "features/engagement/widgets/contact_engagement_chip.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

QJsonObject manyCompanies(int n) {
    QJsonArray companies;
    for (int i = 0; i < n; ++i) {
        QJsonArray contacts;
        for (int k = 0; k < 3; ++k)
            contacts.append(
                QJsonObject{{u"email"_s, u"p%1.%2@c%1.co"_s.arg(i).arg(k)}, {u"firstName"_s, u"P"_s}});
        companies.append(QJsonObject{{u"companyNumber"_s, u"N%1"_s.arg(i)},
                                     {u"companyName"_s, u"Company %1"_s.arg(i)},
                                     {u"contacts"_s, contacts}});
    }
    return QJsonObject{{u"companies"_s, companies}};
}

// Collects the text of each snack bar message since init() last cleared it. It lives outside the
// class because the lambda in open() that fills it captures nothing.
QStringList snacks;

// Searches the whole application's widgets and passes over a sheet that exists but is hidden, so
// one already dismissed is not returned. It gives null until a sheet is up, and callers therefore
// poll it with QTRY_VERIFY.
velmora::BottomSheet* shownPickSheet() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* sheet = qobject_cast<velmora::BottomSheet*>(w);
            sheet && sheet->objectName() == u"pickListSheet"_s && sheet->isVisible())
            return sheet;
    return nullptr;
}

}  // namespace

// The backend and the services are made once in initTestCase() and shared by the whole run. The
// window and its screen are made by open() in each test and destroyed in cleanup().
class TstCompanyContactsScreen : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the window goes before the services its screen
    // was given by reference, and the repository before the client it was built on.
    FakeBackend m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ContactListsRepository> m_repo;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<QWidget> m_window;
    // Becomes null when the screen is destroyed, so it does not dangle between tests.
    QPointer<CompanyContactsScreen> m_screen;
    QStringList m_openedContacts;
    QStringList m_openedCompanies;

    // Shows the screen in a window and waits for its first load.
    CompanyContactsScreen* open() {
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 760);
        auto* column = new QVBoxLayout(m_window.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto* nav = new Navigator(m_window.get());
        column->addWidget(nav);
        auto* host = velmora::SnackBarHost::install(m_window.get());
        connect(host, &velmora::SnackBarHost::messageShown, host, [](const QString& t) { snacks.append(t); });
        m_screen = new CompanyContactsScreen(*m_auth, *m_repo);
        // The spy has to exist before the push, since the load may begin, or even end, while the
        // screen is being pushed. The check further down accepts a signal that has already come
        // and waits only otherwise.
        QSignalSpy loaded(&m_screen->controller(), &CompanyContactsController::loadFinished);
        nav->push(m_screen);
        m_window->show();
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // pointer. Going on without a window or data would be pointless, hence the abort.
        if (!QTest::qWaitForWindowExposed(m_window.get())) qFatal("no window");
        if (loaded.isEmpty() && !loaded.wait()) qFatal("no load");
        settle();
        // Forgets the requests of the first load, so a later check that nothing was sent covers
        // only what the test itself did.
        m_backend.clearRequests();
        return m_screen;
    }
    // Handles the events pending now and returns. It does not wait for a delayed reply or a timer;
    // tests that need those use a spy or QTRY_VERIFY.
    void settle() { QCoreApplication::processEvents(); }

    // Clicks where the card is drawn, so it must be in the visible part of the list. When the
    // number is not in the model, QVERIFY leaves only this helper: the test is marked as failed,
    // but the calling test runs on.
    void clickCard(const QString& number) {
        const int row = m_screen->cardsModel()->rowOf(number);
        QVERIFY(row >= 0);
        const QRect r = m_screen->listView()->visualRect(m_screen->cardsModel()->index(row));
        // A list view receives its mouse events on the viewport, and visualRect() is in viewport
        // coordinates too.
        QTest::mouseClick(m_screen->listView()->viewport(), Qt::LeftButton, {}, r.center() + QPoint(-100, 0));
        settle();
    }
    // Gives an empty list for a card that is not open, because the rows are looked up inside the
    // opened card.
    QList<HeldContactRow*> rowsOf(const QString& number) {
        ContactGroupCard* card = m_screen->openedCard(number);
        return card ? card->findChildren<HeldContactRow*>() : QList<HeldContactRow*>{};
    }
    // Look the row up again after each change rather than keeping the pointer: a change to a
    // person's data builds the card again with new rows. Null means that the card is closed or the
    // person is not in it.
    HeldContactRow* rowFor(const QString& number, const QString& email) {
        for (HeldContactRow* r : rowsOf(number))
            if (r->email() == email) return r;
        return nullptr;
    }
    // Sends real key events, so the screen reacts as it does to a user's typing. The old text is
    // selected and deleted first, which makes the new text replace it.
    void type(const QString& text) {
        m_screen->searchField()->selectAll();
        QTest::keyClick(m_screen->searchField(), Qt::Key_Backspace);
        QTest::keyClicks(m_screen->searchField(), text);
        settle();
    }

private slots:
    void initTestCase() {
        // Points the preferences at a temporary file before any service or screen is made, so the
        // run neither reads nor changes the user's own.
        Preferences::useFile(m_dir.filePath(u"prefs.ini"_s));
        // The backend must be running before its base URL is handed to the client.
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
        m_repo = std::make_unique<ContactListsRepository>(*m_api);
        m_auth = std::make_unique<AuthService>();
        // The openers are replaced by recorders: opening a contact or a company only notes its
        // address or number, and no other screen is needed.
        setContactOpener(
            [this](QWidget*, const QString& email, const QString&) { m_openedContacts.append(email); });
        setCompanyOpener(
            [this](QWidget*, const CompanyOpenRequest& r) { m_openedCompanies.append(r.companyNumber); });
        velmora::SnackBarHost::setTimeScaleForTests(0.01);
    }
    // Runs before each test and each data row. A test may have replaced a route, so the routes are
    // cleared and the standard ones served again, and state kept outside the window is reset. The
    // screen is not opened here, so that a test can change a route first.
    void init() {
        m_backend.clearRoutes();
        serveCompanyContacts(m_backend);
        m_backend.clearRequests();
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        snacks.clear();
        m_openedContacts.clear();
        m_openedCompanies.clear();
    }
    // Qt Test calls this after a failed test as well, so a window does not stay behind for the
    // next one.
    void cleanup() { m_window.reset(); }

    void noCompaniesShowTheEmptyState() {
        // Replaces the route from init(). This must come before open(), which starts the load.
        m_backend.onJson("GET", u"/contact-lists/company-contacts"_s, json(R"({"companies": []})"));
        open();
        auto* empty = qobject_cast<EmptyState*>(m_screen->stateView()->currentWidget());
        QVERIFY(empty);
        QCOMPARE(empty->title(), u"No contacts yet"_s);
        QVERIFY(!m_screen->searchField());  // neither the search nor the chips can be reached
    }

    // One long walk in which each step starts from what the last one left. The search "plumb" is
    // still in the field while the chips are tried, until "Clear all" removes it.
    void searchAndChips() {
        open();
        QCOMPARE(m_screen->cardsModel()->rowCount(), 3);
        QVERIFY(!m_screen->countLine()->isVisibleTo(m_screen));

        // Spaces filter nothing and count as no filter, yet the field can be cleared.
        type(u"   "_s);
        QCOMPARE(m_screen->cardsModel()->rowCount(), 3);
        QVERIFY(!m_screen->countLine()->isVisibleTo(m_screen));
        QVERIFY(m_screen->clearSearchAction()->isVisible());

        // A job title: that company with just that person; the count has no singular.
        type(u"plumb"_s);
        QCOMPARE(m_screen->cardsModel()->rowCount(), 1);
        QCOMPARE(m_screen->countLabel()->text(), u"1 company · 1 contact"_s);

        // The panel: "Validated" cycles, twice shows its negative label, three times is back.
        QTest::mouseClick(m_screen->filterButton(), Qt::LeftButton);
        QVERIFY(m_screen->chipPanel()->isVisibleTo(m_screen));
        QCOMPARE(m_screen->filterButton()->toolTip(), u"Hide filters"_s);
        velmora::Chip* validated = m_screen->validatedFilterChip();
        validated->click();
        // Two clicks go from any through yes to no, the same cycle as nextFlagFilter().
        validated->click();
        QCOMPARE(validated->text(), u"Not validated"_s);
        QCOMPARE(m_screen->controller().filter().validated, FlagFilter::no);
        // The badge shows 1 although a search is active too, since the query does not count as a
        // filter there.
        QCOMPARE(m_screen->filterBadge()->text(), u"1"_s);
        validated->click();
        QCOMPARE(m_screen->controller().filter().validated, FlagFilter::any);
        // Back at any, the count is 0 and the badge is hidden, even with the search text still in
        // place.
        QVERIFY(!m_screen->filterBadge()->isVisibleTo(m_screen));

        // A list chip turns "In no mail group" off; switching that on deselects the list chip.
        m_screen->noListFilterChip()->click();
        QVERIFY(m_screen->controller().filter().noList);
        QCOMPARE(m_screen->listFilterChips().size(), 3);
        m_screen->listFilterChips()[1]->click();
        // The second chip stands for the list with id 2, so position and id differ by one.
        QCOMPARE(m_screen->controller().filter().listId, std::optional<qint64>(2));
        QVERIFY(!m_screen->controller().filter().noList);
        QVERIFY(!m_screen->noListFilterChip()->isChecked());
        m_screen->noListFilterChip()->click();
        QCOMPARE(m_screen->controller().filter().listId, std::nullopt);
        QVERIFY(!m_screen->listFilterChips()[1]->isChecked());

        // "Clear all" empties the field and the chips and leaves the panel open.
        m_screen->statusFilterChip()->click();
        QCOMPARE(m_screen->statusFilterChip()->text(), u"Active only"_s);
        m_screen->clearAllButton()->click();
        settle();
        QCOMPARE(m_screen->searchField()->text(), QString());
        // Comparing with a default filter covers all that the filter's equality compares, not just
        // the two settings this step has touched.
        QCOMPARE(m_screen->controller().filter(), CompanyContactsFilter());
        QVERIFY(m_screen->chipPanel()->isVisibleTo(m_screen));
        QCOMPARE(m_screen->cardsModel()->rowCount(), 3);
        // Holds for the whole test, since open() was the last to clear the recorded requests.
        QVERIFY(m_backend.requests().isEmpty());  // typing and chips send nothing
    }

    void peopleAreMadeOnlyWhenACardOpens() {
        // With 500 companies of three people, building the rows up front would mean 1500 of them.
        // The engagement chips stand in for rows in the count: none before a card opens, three
        // after one does.
        m_backend.onJson("GET", u"/contact-lists/company-contacts"_s, manyCompanies(500));
        open();
        QCOMPARE(m_screen->cardsModel()->rowCount(), 500);
        QCOMPARE(m_screen->findChildren<ContactEngagementChip*>().size(), 0);
        clickCard(u"N0"_s);
        QCOMPARE(m_screen->findChildren<ContactEngagementChip*>().size(), 3);
        QVERIFY(m_screen->openedCard(u"N0"_s));
    }

    void anOpenedCardShowsItsPeopleAndTheirLists() {
        open();
        clickCard(u"SC200"_s);
        HeldContactRow* dee = rowFor(u"SC200"_s, u"dee@bolt.co"_s);
        QVERIFY(dee);
        QStringList chips;
        // The chips are found by object name, so the row's other chips, such as the flags, stay
        // out of the comparison.
        for (velmora::Chip* c : dee->findChildren<velmora::Chip*>(u"listChip"_s)) chips.append(c->text());
        QCOMPARE(chips, (QStringList{u"Directors"_s, u"List 9"_s}));  // 9: a deleted list
        QTest::mouseClick(dee->openContactButton(), Qt::LeftButton);
        QCOMPARE(m_openedContacts, QStringList{u"dee@bolt.co"_s});
        auto* openCompanyButton = m_screen->openedCard(u"SC200"_s)->findChild<QPushButton*>(u"openCompany"_s);
        QVERIFY(openCompanyButton);
        openCompanyButton->click();
        QCOMPARE(m_openedCompanies, QStringList{u"SC200"_s});
    }

    // A row that grows after its card opened (engagement figures arriving) makes the card taller:
    // nothing in it is squeezed or cut off.
    void anOpenedCardGrowsWithItsRows() {
        open();
        clickCard(u"SC200"_s);
        HeldContactRow* dee = rowFor(u"SC200"_s, u"dee@bolt.co"_s);
        QVERIFY(dee);
        // Plays the part of content that arrives late: a fixed 160 pixels added to a row that has
        // already been laid out.
        auto* late = new QWidget(dee);
        late->setFixedHeight(160);
        dee->layout()->addWidget(late);
        // The card sits inside a holder widget, and the holder is what the list view places on the
        // row. Both have to grow, otherwise the taller row would be cut off.
        QWidget* holder = m_screen->openedCard(u"SC200"_s)->parentWidget();
        // heightForWidth() tells how much height the content needs at the present width. The check
        // is polled because a new size passes up through the layouts in later events.
        QTRY_VERIFY(holder->height() >= holder->heightForWidth(holder->width()));
        QTRY_VERIFY(dee->height() >= dee->heightForWidth(dee->width()));
    }

    // On a short, narrow window the list scrolls up and down only, and every card fits inside it
    // with its count and chevron.
    void cardsFitANarrowWindow() {
        open();
        m_window->resize(560, 230);
        QListView* list = m_screen->listView();
        // The scroll bar takes its width from the viewport, so the cards are measured only once it
        // is there.
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        settle();
        QVERIFY(!list->horizontalScrollBar()->isVisible());
        for (int row = 0; row < m_screen->cardsModel()->rowCount(); ++row) {
            const QRect r = list->visualRect(m_screen->cardsModel()->index(row));
            // QRect::right() is the last pixel inside the rectangle, so in a viewport 540 wide the
            // largest value that fits is 539. Rows without a valid rectangle are passed over.
            if (r.isValid())
                QVERIFY2(r.right() < list->viewport()->width(), qPrintable(QString::number(r.right())));
        }
    }

    // An opened card is the same widget, with the same focus inside it, until what it shows
    // changes: redrawing or laying out the list around it does not build it again.
    void anOpenedCardIsKeptUntilItsDataChanges_data() {
        // "change" selects a branch in the test below, so its text must be the same in both
        // places. "kept" tells whether the very same card widget must survive.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("kept");
        QTest::newRow("the window is resized") << u"resize"_s << true;
        QTest::newRow("another card opens") << u"open another"_s << true;
        QTest::newRow("another card closes") << u"close another"_s << true;
        QTest::newRow("the filter panel opens") << u"panel"_s << true;
        QTest::newRow("a search that leaves it whole") << u"search"_s << true;
        QTest::newRow("one of its people is flagged") << u"flag"_s << false;
    }
    void anOpenedCardIsKeptUntilItsDataChanges() {
        QFETCH(QString, change);
        QFETCH(bool, kept);
        open();
        // Opened before SC200, so that this click cannot take away the focus set further down.
        if (change == u"close another"_s) clickCard(u"SC100"_s);
        clickCard(u"SC200"_s);
        // A QPointer turns null when the card is deleted, which lets the test tell a kept card
        // from a replaced one.
        QPointer<ContactGroupCard> card = m_screen->openedCard(u"SC200"_s);
        QVERIFY(card);
        auto* openCompanyButton = card->findChild<QPushButton*>(u"openCompany"_s);
        openCompanyButton->setFocus();
        // Asks the window for its own focus widget, which is remembered even when the window is
        // not the active one on the desktop.
        QCOMPARE(m_window->focusWidget(), openCompanyButton);

        if (change == u"resize"_s) {
            m_window->resize(560, 700);
            // Paints at once instead of at the next paint event, so a card rebuilt by painting
            // would show up here.
            m_screen->listView()->viewport()->repaint();
        } else if (change == u"open another"_s) {
            m_screen->openCard(u"SC100"_s);  // a click would move the focus to the list
        } else if (change == u"close another"_s) {
            m_screen->closeCard(u"SC100"_s);
        } else if (change == u"panel"_s) {
            // click() presses the button in code and does not move the focus, as a real mouse
            // click might.
            m_screen->filterButton()->click();
        } else if (change == u"search"_s) {
            type(u"bolt"_s);
            // One row left proves that the list around the card really changed, so keeping the
            // card means something.
            QCOMPARE(m_screen->cardsModel()->rowCount(), 1);
        } else if (change == u"flag"_s) {
            rowFor(u"SC200"_s, u"eve@bolt.co"_s)->targetChip()->click();
        }
        settle();
        // processEvents() does not carry out deferred deletions. Without this line a replaced card
        // would still exist, and the checks on the old pointer and on the number of cards would
        // fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ContactGroupCard* now = m_screen->openedCard(u"SC200"_s);
        QVERIFY(now);
        QVERIFY(now->isVisibleTo(m_screen));
        // Two sides of the same rule: the opened card is the old widget, and the old widget is
        // alive, exactly when "kept" says so.
        QCOMPARE(now == card.data(), kept);
        QCOMPARE(bool(card), kept);
        if (kept) {
            QCOMPARE(m_window->focusWidget(), openCompanyButton);
            // The view must still hold the card's holder at the row where SC200 is now, which
            // differs after a search has removed the rows around it.
            QCOMPARE(m_screen->listView()->indexWidget(
                         m_screen->cardsModel()->index(m_screen->cardsModel()->rowOf(u"SC200"_s))),
                     now->parentWidget());
        } else {
            // The new card must show the flag whose change caused it to be built.
            QVERIFY(rowFor(u"SC200"_s, u"eve@bolt.co"_s)->targetChip()->isChecked());
        }
        if (change == u"close another"_s) QVERIFY(!m_screen->openedCard(u"SC100"_s));
        // Counts the card widgets that exist, not only those shown, so a closed or replaced card
        // left behind is noticed.
        QCOMPARE(m_screen->findChildren<ContactGroupCard*>().size(), change == u"open another"_s ? 2 : 1);
    }

    void aFlagChipShowsAtOnceAndARefusalPutsItBack() {
        open();
        clickCard(u"SC100"_s);
        // The refusal comes 200 ms late. That leaves time to see the chip already checked before
        // the answer puts it back.
        m_backend.on(
            "PUT", u"/contact-lists/flags/set"_s,
            FakeReply::json(json(R"({"message": "Nope"})"), 500).after(std::chrono::milliseconds(200)));
        // Made before the click, so that the end of the action cannot be missed.
        QSignalSpy done(&m_screen->controller(), &CompanyContactsController::actionFinished);
        rowFor(u"SC100"_s, u"bob@acme.co"_s)->validatedChip()->click();
        // The row is fetched afresh on each try because setting the flag builds the card again.
        // The null test covers a moment when the row is not there.
        QTRY_VERIFY(rowFor(u"SC100"_s, u"bob@acme.co"_s) &&
                    rowFor(u"SC100"_s, u"bob@acme.co"_s)->validatedChip()->isChecked());
        QVERIFY(done.wait());
        settle();
        QVERIFY(!rowFor(u"SC100"_s, u"bob@acme.co"_s)->validatedChip()->isChecked());
        // The server's "Nope" appears inside a sentence, with a small first letter and a full
        // stop.
        QTRY_VERIFY(snacks.contains(u"Couldn’t update: nope."_s));
    }

    void aNewListOfSpacesSendsNothing() {
        open();
        clickCard(u"SC100"_s);
        // The answer is set before the entry is triggered, since the dialog takes it from here
        // instead of waiting for a user.
        velmora::DialogAnswers::setNextAnswer(u"   "_s);
        QToolButton* button = rowFor(u"SC100"_s, u"bob@acme.co"_s)->mailGroupButton();
        QMenu* menu = button->menu();
        // Emitted by hand, so that whatever prepares the menu when it opens runs without a popup
        // on the screen.
        emit menu->aboutToShow();
        QStringList entries;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) entries.append(a->text());
        QCOMPARE(entries,
                 (QStringList{u"Spring mailshot"_s, u"Directors"_s, u"Trade show"_s, u"New list…"_s}));
        // The last action is "New list…", as the comparison above has just shown.
        menu->actions().last()->trigger();
        settle();
        // Proves that the dialog was reached. Without it, the empty list of requests could also
        // mean that the menu entry did nothing.
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"New contact list"_s);
        QVERIFY(m_backend.requests().isEmpty());
    }

    void selectionBarAndThePickSheet() {
        open();
        QTest::mouseClick(m_screen->selectionToggle(), Qt::LeftButton);
        settle();
        QCOMPARE(m_screen->selectionToggle()->toolTip(), u"Cancel selection"_s);
        QVERIFY(m_screen->selectionBar()->isVisibleTo(m_screen));
        // With nobody selected there is nothing to add, so the button stays off.
        QVERIFY(!m_screen->addToListButton()->isEnabled());

        clickCard(u"SC100"_s);
        QVERIFY(!rowFor(u"SC100"_s, u"ann@acme.co"_s)->openContactButton());  // hidden while selecting
        rowFor(u"SC100"_s, u"ann@acme.co"_s)->selectBox()->click();
        settle();
        // Each row is looked up just before its click, with events handled in between, because
        // ticking a box may change what the card shows.
        rowFor(u"SC100"_s, u"bob@acme.co"_s)->selectBox()->click();
        settle();
        QCOMPARE(m_screen->selectionCountLabel()->text(), u"2 selected"_s);
        QCOMPARE(m_screen->openedCard(u"SC100"_s)->selectionBox()->checkState(), Qt::PartiallyChecked);
        // A click on the partly checked box selects the whole card rather than clearing it: the
        // count goes from 2 to 3.
        m_screen->openedCard(u"SC100"_s)->selectionBox()->click();
        settle();
        QCOMPARE(m_screen->selectionCountLabel()->text(), u"3 selected"_s);

        // Dismissing the pick sheet sends nothing and keeps the selection.
        m_screen->addToListButton()->click();
        velmora::BottomSheet* sheet = nullptr;
        // The single = is meant: each try stores the result, and the wait ends when it is not
        // null.
        QTRY_VERIFY((sheet = shownPickSheet()));
        QVERIFY(sheet->findChildren<QPushButton*>(u"pickList"_s).size() == 3);
        sheet->reject();
        settle();
        QVERIFY(m_backend.requests().isEmpty());
        QCOMPARE(m_screen->controller().selection().size(), 3);
        QVERIFY(m_screen->controller().isSelecting());

        // Picking a list adds each selected person, then leaves selection mode.
        m_screen->addToListButton()->click();
        // Fetches the new sheet, as the pointer still held the one dismissed above.
        QTRY_VERIFY((sheet = shownPickSheet()));
        QSignalSpy done(&m_screen->controller(), &CompanyContactsController::actionFinished);
        // The third button, at index 2, is "Trade show", whose id is 3; hence the 3 in the path
        // checked below.
        sheet->findChildren<QPushButton*>(u"pickList"_s).at(2)->click();
        QVERIFY(done.wait());
        // One request goes out for each person, so three selected people make three POSTs to the
        // list.
        QCOMPARE(m_backend.count("POST", u"/contact-lists/3/members"_s), 3);
        QTRY_VERIFY(snacks.contains(u"Added 3 contacts to “Trade show”."_s));
        QVERIFY(!m_screen->controller().isSelecting());
    }

    void refreshIsOffWhileLoading() {
        open();
        // Serves the usual reply 200 ms late. It is set only after open(), so the first load is
        // not slowed.
        m_backend.on("GET", u"/contact-lists/company-contacts"_s,
                     FakeReply::json(companyContactsReply()).after(std::chrono::milliseconds(200)));
        QSignalSpy loaded(&m_screen->controller(), &CompanyContactsController::loadFinished);
        m_screen->refreshButton()->click();
        settle();
        // The button is read while the reply is still on its way: settle() returns long before the
        // 200 ms are over.
        QVERIFY(!m_screen->refreshButton()->isEnabled());
        QVERIFY(loaded.wait());
        // Lets the screen handle what follows the end of the load before the button is read again.
        settle();
        QVERIFY(m_screen->refreshButton()->isEnabled());
    }
};

// Makes the QApplication that the widgets need and then runs the tests. The class is declared in a
// .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TstCompanyContactsScreen)
#include "tst_company_contacts_screen.moc"

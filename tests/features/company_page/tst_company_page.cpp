// The company page as a user meets it: the title and the card column after a load, the register
// cards from the cache when the backend is out of reach, the company menu, the error face with its
// "Retry", the scroll to the history, and stopping watching.
#include "company_page_env.h"

#include "core/help/help_button.h"
#include "core/widgets/reread_when_back.h"
#include "features/company/company_page_controller.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/company/edit_unverified_company_sheet.h"
#include "features/company/widgets/accounts_summary_card.h"
#include "features/company/widgets/notes_card.h"
#include "features/company/widgets/officers_list.h"
#include "features/company/widgets/profile_card.h"
#include "features/documents/documents_screen.h"
#include "features/documents/widgets/document_row.h"
#include "velmora_design/input_guards.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Eight digits without the XX prefix, so the menu treats it as a register number with no mapping
// or editing entries.
const QString kNumber = QStringLiteral("09876543");
// All capitals, as the register's reply gives it, so tests can tell it from the mixed-case name a
// watch record holds.
const QString kName = QStringLiteral("HARBOUR LANE ANALYTICS LTD");

// Looks at direct children only, so names used inside a card stay out, and the cast drops the
// layout object. Hidden cards are listed too. The order is that of the child list. Without a
// scroll area the list is empty.
QStringList cardNames(CompanyDetailScreen* screen) {
    QStringList names;
    QScrollArea* scroll = screen->cardScroll();
    if (!scroll) return names;
    for (QObject* child : scroll->widget()->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && !w->objectName().isEmpty())
            names.append(w->objectName());
    return names;
}

// Reads each entry's data, the command word that runMenuAction() also takes, so these checks do
// not depend on the wording shown.
QStringList menuValues(CompanyDetailScreen* screen) {
    QStringList values;
    for (QAction* a : screen->moreMenu()->actions()) values.append(a->data().toString());
    return values;
}

// Skips hidden buttons, since one with the same text may exist on a face that is not showing.
QPushButton* buttonWithText(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisible()) return b;
    return nullptr;
}

// Searches all widgets instead of only top-level ones, so the dialog is found even when it lies
// inside the window.
velmora::ConfirmDialog* openConfirm() {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<velmora::ConfirmDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// A year column of the accounts card, top to bottom.
QStringList accountsColumn(QWidget* card, int index) {
    // Empty when there is no such year. Callers read entries with value(), which gives empty text
    // instead of failing on a short list.
    QStringList out;
    const QWidget* col = card->findChild<QWidget*>(QStringLiteral("accountsYear%1").arg(index));
    if (col)
        for (const QLabel* l : col->findChildren<QLabel*>()) out.append(l->text());
    return out;
}

// The whole label text must match, not a part of it.
bool dialogSays(velmora::ConfirmDialog* dialog, const QString& text) {
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->text() == text) return true;
    return false;
}

}  // namespace

// Each test, and each row of its data table, gets an environment of its own, so neither stored
// records nor registered replies pass from one to the next.
class TstCompanyPage : public QObject {
    Q_OBJECT

    std::unique_ptr<CompanyPageEnv> env;

private slots:
    void init() {
        env = std::make_unique<CompanyPageEnv>();
        QVERIFY(env->start());
    }
    // Runs after a failed check too, so the static state is put back for the next test.
    void cleanup() { env.reset(); }

    void showsTitleAndEveryCardInOrder_data() {
        QTest::addColumn<bool>("watched");
        QTest::newRow("watched: with the validated card") << true;
        QTest::newRow("not watched: no validated card") << false;
    }
    // Both rows expect the same list of names: the validated card exists either way and only its
    // visibility differs.
    void showsTitleAndEveryCardInOrder() {
        QFETCH(bool, watched);
        env->serveCompany(kNumber, kName);
        // Watched under the same name in another letter case, so the title shows which of the two
        // spellings wins.
        if (watched) env->watch(watchedCompany(kNumber, QStringLiteral("Harbour Lane Analytics Ltd")));
        CompanyDetailScreen* screen = env->open(kNumber);
        QVERIFY(screen);
        // The register's name in the letter case the watch list holds it, as the watch list shows it.
        QCOMPARE(screen->titleText(), watched ? QStringLiteral("Harbour Lane Analytics Ltd") : kName);
        QCOMPARE(screen->stateView()->face(), StateFace::content);
        const QStringList expected{QStringLiteral("profileCard"),         QStringLiteral("validatedCard"),
                                   QStringLiteral("vatCheckCard"),        QStringLiteral("notesCard"),
                                   QStringLiteral("accountsSummaryCard"), QStringLiteral("officersList"),
                                   QStringLiteral("contactsCard"),        QStringLiteral("companyDealsCard"),
                                   QStringLiteral("companyTimelineCard"), QStringLiteral("webSocialsCard"),
                                   QStringLiteral("filingHistoryList")};
        QCOMPARE(cardNames(screen), expected);
        QCOMPARE(screen->card(QStringLiteral("validatedCard"))->isVisible(), watched);
        QVERIFY(screen->card(QStringLiteral("filingHistoryList"))->isVisible());
        // The help sheet names its nine sections in order.
        auto* help = screen->topBar()->findChild<HelpButton*>();
        QVERIFY(help);
        QStringList titles;
        // The section titles are compared as one list, so a missing, added or moved section fails
        // the test.
        for (const HelpSection& s : help->content().sections) titles.append(s.title);
        QCOMPARE(help->content().title, QStringLiteral("Company detail"));
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("Profile"), QStringLiteral("VAT check"), QStringLiteral("Notes"),
                              QStringLiteral("History"), QStringLiteral("Accounts summary"),
                              QStringLiteral("Officers"), QStringLiteral("Filing history"),
                              QStringLiteral("Web & socials"), QStringLiteral("Contacts")}));
    }

    // The profile card heads with the name the title bar and the watch list show: the team's
    // letter case of the register's name while watched, the register's own otherwise, and it
    // follows the watch list when the company is taken on while the page is open.
    void theProfileCardShowsTheNameTheTitleShows_data() {
        // The held name counts only when it differs from the register's in letter case alone.
        // "Harbour Lane Data Ltd" has another word in it, so the register's name is shown instead.
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("watchWhileOpen");
        QTest::addColumn<QString>("shown");
        QTest::newRow("not watched: the register's") << QString() << false << kName;
        QTest::newRow("watched in the team's case") << QStringLiteral("Harbour Lane Analytics Ltd") << false
                                                    << QStringLiteral("Harbour Lane Analytics Ltd");
        QTest::newRow("watched under an old name: the register's")
            << QStringLiteral("Harbour Lane Data Ltd") << false << kName;
        QTest::newRow("watched while the page is open")
            << QStringLiteral("Harbour Lane Analytics Ltd") << true
            << QStringLiteral("Harbour Lane Analytics Ltd");
    }
    void theProfileCardShowsTheNameTheTitleShows() {
        QFETCH(QString, held);
        QFETCH(bool, watchWhileOpen);
        QFETCH(QString, shown);
        env->serveCompany(kNumber, kName);
        // When the company is to be taken on later, the page must first open without a record.
        if (!held.isEmpty() && !watchWhileOpen) env->watch(watchedCompany(kNumber, held));
        CompanyDetailScreen* screen = env->open(kNumber);
        QVERIFY(screen);
        auto* card = qobject_cast<ProfileCard*>(screen->card(QStringLiteral("profileCard")));
        QVERIFY(card);
        auto* name = card->findChild<QLabel*>(QStringLiteral("profileName"));
        QVERIFY(name);
        if (watchWhileOpen) {
            // Confirms the starting point, so the change seen later really comes from the watch
            // list.
            QCOMPARE(name->text(), kName);
            // Goes through the repository, unlike env->watch(), which writes the box directly:
            // this is the path a user's action takes while the page is open.
            awaitTask(env->watchlist->add(watchedCompany(kNumber, held)));
            // The card may be rebuilt in its place when the watched record arrives.
            QTRY_VERIFY((card = qobject_cast<ProfileCard*>(screen->card(QStringLiteral("profileCard")))) &&
                        card->shownName() == shown);
            // The label is looked up again because the earlier one may have gone with a replaced
            // card.
            name = card->findChild<QLabel*>(QStringLiteral("profileName"));
        }
        QCOMPARE(name->text(), shown);
        QCOMPARE(screen->titleText(), shown);
    }

    void registerCardsComeFromTheCacheWhenTheBackendIsDown() {
        env->serveCompany(kNumber, kName,
                          QJsonArray{officerJson(QStringLiteral("OKAFOR, Grace"), QStringLiteral("director"),
                                                 QStringLiteral("2015-03-02"))});
        QVERIFY(env->open(kNumber));  // fills the cache
        // Closes the first page, so what the next one shows comes from storage and not from a page
        // still open.
        env->nav->pop();

        // The last argument gives this page the repository with the unreachable backend; the boxes
        // are the same ones the first page filled.
        CompanyDetailScreen* offline = env->open(kNumber, false, true);
        QVERIFY(offline);
        QCOMPARE(offline->stateView()->face(), StateFace::content);
        QCOMPARE(offline->titleText(), kName);
        auto* officers = qobject_cast<OfficersList*>(offline->card(QStringLiteral("officersList")));
        QVERIFY(officers);
        // The one officer has no resignation date and so counts both as current and in the total.
        QCOMPARE(officers->subtitle(), QStringLiteral("1 current · 1 total"));
        QVERIFY(offline->card(QStringLiteral("profileCard")));
        // Said so, not taken for a fresh read.
        auto* note = offline->findChild<QLabel*>(QStringLiteral("savedCopyNote"));
        QVERIFY(note && note->isVisible());
    }

    // A server that takes the page's reads and never answers: the page as this device last read
    // it shows soon, says it is a saved copy, and becomes the server's own once it answers.
    void aPageTheServerKeepsWaitingShowsTheSavedCopySoon() {
        env->serveCompany(kNumber, kName,
                          QJsonArray{officerJson(QStringLiteral("OKAFOR, Grace"), QStringLiteral("director"),
                                                 QStringLiteral("2015-03-02"))});
        QVERIFY(env->open(kNumber));  // fills the cache
        env->nav->pop();
        // The usual wait is 1500 ms; it and the reread delays are shortened to keep the test
        // quick.
        CompanyPageController::setSavedCopyDelay(std::chrono::milliseconds(100));
        RereadWhenBack::setDelays(std::chrono::milliseconds(200), std::chrono::milliseconds(200));
        // These settings are static and would outlast the test. The guard restores them even when
        // a check returns early.
        const auto restore = qScopeGuard([] {
            CompanyPageController::setSavedCopyDelay(std::chrono::milliseconds(1500));
            RereadWhenBack::resetDelaysForTests();
        });

        // From here on requests are held unanswered, which is a different case from a refused
        // connection: the client only learns of it by timing out.
        env->backend.pause();
        // Built by hand, because env->open() returns only after loadFinished and this test has to
        // look at the page while the server is still silent.
        auto* screen = new CompanyDetailScreen(env->deps(), kNumber, false);
        // Turns null if the page is deleted during the long wait, so the check further down fails
        // cleanly instead of touching freed memory.
        QPointer<CompanyDetailScreen> alive(screen);
        QSignalSpy loaded(screen, &CompanyDetailScreen::loadFinished);
        env->nav->push(screen);
        // Long before the client gives up on the server (5 s).
        QTRY_COMPARE_WITH_TIMEOUT(screen->stateView()->face(), StateFace::content, 2000);
        QCOMPARE(screen->titleText(), kName);
        auto* note = screen->findChild<QLabel*>(QStringLiteral("savedCopyNote"));
        QVERIFY(note && note->isVisible());
        QVERIFY(screen->card(QStringLiteral("officersList")));

        // The reads give up: the saved copy stays, still said to be one.
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 2, 10000);
        QVERIFY(alive);
        QCOMPARE(screen->stateView()->face(), StateFace::content);
        QVERIFY(screen->findChild<QLabel*>(QStringLiteral("savedCopyNote")));

        // Back: the page reads the server by itself and the note goes.
        env->backend.resume();
        // Nothing is clicked: the page has to notice by itself that the server answers again. The
        // note must leave the widget tree, not just be hidden.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->findChild<QLabel*>(QStringLiteral("savedCopyNote")), 8000);
        QCOMPARE(screen->stateView()->face(), StateFace::content);
    }

    // Mapping and editing are for numbers made of XX, in either case, and exactly eight digits.
    // One digit fewer and the number is treated as the register's.
    void unverifiedNumbersOfferMappingAndEditing_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("entries");
        // None of them is watched: the last entry offers watching.
        const QStringList all{QStringLiteral("group"), QStringLiteral("map"), QStringLiteral("edit"),
                              QStringLiteral("watch")};
        const QStringList registered{QStringLiteral("group"), QStringLiteral("watch")};
        QTest::newRow("XX and eight digits") << QStringLiteral("XX12345678") << all;
        QTest::newRow("lower-case xx counts too") << QStringLiteral("xx12345678") << all;
        QTest::newRow("seven digits is a register number") << QStringLiteral("XX1234567") << registered;
        QTest::newRow("register number") << kNumber << registered;
    }
    void unverifiedNumbersOfferMappingAndEditing() {
        QFETCH(QString, number);
        QFETCH(QStringList, entries);
        // Never pushed or loaded: the menu has to be right from the number and the watch list
        // alone, before any reply arrives.
        CompanyDetailScreen screen(env->deps(), number);
        QCOMPARE(menuValues(&screen), entries);
        QCOMPARE(screen.moreButton()->toolTip(), QStringLiteral("More"));
    }

    // The menu offers what applies: "Stop watching" only for a watched company, "Watch" otherwise,
    // and watching from it puts the company on the watch list and says so.
    void theMenuWatchesOrStopsWatchingAsTheListHoldsIt_data() {
        QTest::addColumn<bool>("watched");
        QTest::addColumn<QString>("label");
        QTest::newRow("watched") << true << QStringLiteral("Stop watching");
        QTest::newRow("not watched") << false << QStringLiteral("Watch");
    }
    void theMenuWatchesOrStopsWatchingAsTheListHoldsIt() {
        QFETCH(bool, watched);
        QFETCH(QString, label);
        env->serveCompany(kNumber, kName);
        env->backend.onJson("GET", QStringLiteral("/hunter/domain"), QJsonObject{});
        if (watched) env->watch(watchedCompany(kNumber, kName));
        CompanyDetailScreen* screen = env->open(kNumber);
        QVERIFY(screen);
        // The watch entry is the last one in the menu, so it can be picked without knowing its
        // current wording.
        QAction* last = screen->moreMenu()->actions().constLast();
        QCOMPARE(last->text(), label);
        // Stopping has tests of its own further down; this row only checks the label.
        if (watched) return;

        // Attached before the trigger, so an action that ends at once is still recorded.
        QSignalSpy done(screen, &CompanyDetailScreen::actionFinished);
        last->trigger();
        QVERIFY(done.wait(5000));
        QVERIFY(env->watchlist->get(kNumber));
        QCOMPARE(env->watchlist->get(kNumber)->companyName, kName);
        QCOMPARE(env->snackText(), QStringLiteral("Now watching ") + kName);
        // Waited for, since the card may follow the change to the list a moment after the action
        // has ended.
        QTRY_VERIFY(screen->card(QStringLiteral("validatedCard"))->isVisible());
        // The same action object is relabelled and given the new command word, so the pointer
        // taken before is still good.
        QCOMPARE(last->text(), QStringLiteral("Stop watching"));
        QCOMPARE(last->data().toString(), QStringLiteral("unwatch"));
    }

    // Saving the details of an unregistered company says so, and the title shows the new website
    // without reopening the page.
    void editedDetailsShowAtOnceWithAMessage() {
        // The XX form is needed because only such numbers have the "edit" entry.
        const QString number = QStringLiteral("XX12345678");
        env->serveCompany(number, QStringLiteral("Quayside Tiles"));
        env->watch(watchedCompany(number, QStringLiteral("Quayside Tiles")));
        env->backend.onJson("PUT", QStringLiteral("/watchlist/XX12345678/details"), QJsonObject{});
        // What the server's list will hold: the same record with a website added. The box below
        // still lacks it, and the page must show no link until the edit is saved.
        QJsonObject fresh = QJsonObject::fromVariantMap(watchedCompany(number, QStringLiteral("Quayside Tiles")).toMap());
        fresh.insert(QStringLiteral("website"), QStringLiteral("https://quaysidetiles.example"));
        env->backend.onJson("GET", QStringLiteral("/watchlist"), QJsonArray{fresh});
        CompanyDetailScreen* screen = env->open(number);
        QVERIFY(screen);
        QVERIFY(!screen->findChild<QPushButton*>(QStringLiteral("websiteLink"))->isVisible());

        QSignalSpy done(screen, &CompanyDetailScreen::actionFinished);
        // Returns while the sheet is still open, so the test can go on to fill it in;
        // actionFinished marks the real end.
        screen->runMenuAction(QStringLiteral("edit"));
        EditUnverifiedCompanySheet* sheet = nullptr;
        // Searched from the window, because the sheet need not be a child of the page itself.
        QVERIFY(QTest::qWaitFor([&] { return (sheet = screen->window()->findChild<EditUnverifiedCompanySheet*>()) != nullptr; }, 5000));
        sheet->websiteField()->setText(QStringLiteral("quaysidetiles.example"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snackText(), QStringLiteral("Company details saved"));
        auto* link = screen->findChild<QPushButton*>(QStringLiteral("websiteLink"));
        QTRY_VERIFY(link->isVisible());
        // The link shows the bare host, although the server's record has the full https address.
        QCOMPARE(link->text(), QStringLiteral("quaysidetiles.example"));
    }

    void profileFailureShowsTheErrorAndRetryLoadsAgain() {
        env->serveCompany(kNumber, kName);
        // Registered after serveCompany() so that it replaces the good profile; the other routes
        // still answer normally.
        env->backend.onJson("GET", QStringLiteral("/companies/") + kNumber,
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("Register unavailable")}},
                            500);
        // A failed load also ends with loadFinished, so a screen comes back here and the face
        // tells the outcome.
        CompanyDetailScreen* screen = env->open(kNumber);
        QVERIFY(screen);
        QCOMPARE(screen->stateView()->face(), StateFace::error);
        // Nothing else was asked for after the profile failed.
        QCOMPARE(
            env->backend.count("GET", QStringLiteral("/companies/") + kNumber + QStringLiteral("/officers")),
            0);
        // The bar stays usable without a profile.
        QCOMPARE(screen->titleText(), QStringLiteral("Company ") + kNumber);
        QVERIFY(screen->fetchDomainButton()->isHidden());
        QVERIFY(screen->documentsButton()->isEnabled());

        // The server recovers before the click, so the retry is answered with the good profile.
        env->backend.onJson("GET", QStringLiteral("/companies/") + kNumber, registerProfile(kNumber, kName));
        // Searched within the state view only, so a button with the same text elsewhere cannot be
        // picked.
        QPushButton* retry = buttonWithText(screen->stateView(), QStringLiteral("Retry"));
        QVERIFY(retry);
        // A new spy that counts only the load started by the retry.
        QSignalSpy loaded(screen, &CompanyDetailScreen::loadFinished);
        retry->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(screen->stateView()->face(), StateFace::content);
        QCOMPARE(screen->titleText(), kName);
        QVERIFY(!screen->fetchDomainButton()->isHidden());
    }

    void titleShowsTheKnownDomain_data() {
        QTest::addColumn<QString>("website");
        QTest::addColumn<QString>("storedDomain");
        QTest::addColumn<QString>("shown");
        QTest::newRow("watched website as a bare host")
            << QStringLiteral("https://www.harbourlane.example/about") << QString()
            << QStringLiteral("harbourlane.example");
        QTest::newRow("empty website, the contacts record's domain")
            << QString() << QStringLiteral("stored.example") << QStringLiteral("stored.example");
        QTest::newRow("nothing known: Fetch domain") << QString() << QString() << QString();
    }
    void titleShowsTheKnownDomain() {
        QFETCH(QString, website);
        QFETCH(QString, storedDomain);
        QFETCH(QString, shown);
        env->serveCompany(kNumber, kName);
        WatchedCompany watched = watchedCompany(kNumber, kName);
        // An empty table entry leaves the field untouched instead of storing empty text.
        if (!website.isEmpty()) watched.website = website;
        env->watch(watched);
        if (!storedDomain.isEmpty()) {
            CompanyContacts record;
            record.domain = storedDomain;
            // Written as a stored lookup result: the entry is keyed by company number and holds
            // the record under "result".
            HiveBoxes::hunterContactsBox().put(kNumber,
                                               QVariantMap{{QStringLiteral("company_number"), kNumber},
                                                           {QStringLiteral("result"), record.toMap()}});
        }
        CompanyDetailScreen* screen = env->open(kNumber);
        QVERIFY(screen);
        if (shown.isEmpty()) {
            // The link and the fetch button exclude each other, so each branch checks both.
            QVERIFY(screen->websiteLink()->isHidden());
            QVERIFY(!screen->fetchDomainButton()->isHidden());
        } else {
            QCOMPARE(screen->websiteLink()->text(), shown);
            QVERIFY(!screen->websiteLink()->isHidden());
            QVERIFY(screen->fetchDomainButton()->isHidden());
        }
    }

    // At 700 px the ⋮ at the top bar's right end opens its menu inside the window, leftward, as
    // every menu opened from a window is placed once the theme has installed the kit's guards.
    void theMoreMenuOpensInsideANarrowWindow() {
        velmora::installInputGuards();
        // A fixed position and size give the button little room on its right, so a menu opening
        // rightward would leave the window.
        env->window->setGeometry(0, 0, 700, 560);
        env->serveCompany(kNumber, kName);
        CompanyDetailScreen* screen = env->open(kNumber);
        QVERIFY(screen);
        QToolButton* more = screen->moreButton();
        QTRY_VERIFY(more->isVisible());
        // The menu runs a loop of its own: where it lies is seen, and the menu closed, from within.
        QRect shown;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, screen, [&] {
            // Looks every 10 ms and does nothing until the menu is up.
            if (!screen->moreMenu()->isVisible()) return;
            shown = screen->moreMenu()->geometry();
            // Stopped before the menu is closed, so the geometry is recorded once.
            look.stop();
            screen->moreMenu()->close();
        });
        look.start();
        // Posted instead of called directly: the click does not return while the menu is open, so
        // it has to run from the event loop that the wait below turns.
        QTimer::singleShot(0, more, [more] { QTest::mouseClick(more, Qt::LeftButton); });
        QTRY_VERIFY(!shown.isNull());
        // The menu's geometry is in screen coordinates, so the window's rectangle is mapped to
        // them before the two are compared.
        const QRect window(env->window->mapToGlobal(QPoint(0, 0)), env->window->size());
        QVERIFY2(window.contains(shown), qPrintable(QStringLiteral("menu from x %1 to %2, window to %3")
                                                        .arg(shown.left())
                                                        .arg(shown.right())
                                                        .arg(window.right())));
        // Still below its button.
        QVERIFY(shown.top() >= more->mapToGlobal(QPoint(0, 0)).y());
    }

    void scrollsToTheHistoryOnceAfterTheFirstLoad() {
        // Small enough for the cards to overflow. With everything in view the bar could not move,
        // and the check on its value would fail.
        env->window->resize(700, 420);
        env->serveCompany(kNumber, kName);
        // Built by hand so that the spy on the scroll is in place before the push; env->open()
        // could return after the signal had gone.
        auto* screen = new CompanyDetailScreen(env->deps(), kNumber, true);
        QSignalSpy scrolled(screen, &CompanyDetailScreen::scrolledToHistory);
        env->nav->push(screen);
        QVERIFY(scrolled.wait(5000));
        QScrollBar* bar = screen->cardScroll()->verticalScrollBar();
        QVERIFY(bar->value() > 0);
        QWidget* history = screen->card(QStringLiteral("companyTimelineCard"));
        // Measured from the top of the visible part: 0 is its upper edge. In a viewport 300 high
        // the card must start between 0 and 149.
        const int top = history->mapTo(screen->cardScroll()->viewport(), QPoint(0, 0)).y();
        QVERIFY2(top >= 0 && top < screen->cardScroll()->viewport()->height() / 2,
                 qPrintable(QString::number(top)));

        // A reload keeps where the user is: no second scroll.
        QSignalSpy loaded(screen, &CompanyDetailScreen::loadFinished);
        screen->refreshButton()->click();
        QVERIFY(loaded.wait(5000));
        // Turns the event loop once, so a second scroll that had been queued would show up in the
        // count below.
        QTest::qWait(0);
        QCOMPARE(screen->cardScroll()->verticalScrollBar()->value(), 0);
        QCOMPARE(scrolled.count(), 1);
    }

    // The question names the company when its profile loaded and falls back to "this company" when
    // it did not.
    void stopWatchingAsksThenClosesThePage_data() {
        QTest::addColumn<bool>("profileLoads");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("question");
        QTest::newRow("confirmed") << true << true
                                   << QStringLiteral("Remove ") + kName +
                                          QStringLiteral(" from your watch list?");
        QTest::newRow("cancelled") << true << false
                                   << QStringLiteral("Remove ") + kName +
                                          QStringLiteral(" from your watch list?");
        QTest::newRow("no profile held")
            << false << true << QStringLiteral("Remove this company from your watch list?");
    }
    void stopWatchingAsksThenClosesThePage() {
        QFETCH(bool, profileLoads);
        QFETCH(bool, confirmed);
        QFETCH(QString, question);
        env->serveCompany(kNumber, kName);
        // Only the profile fails. The page stands on its error face, and its menu must still work
        // from there.
        if (!profileLoads)
            env->backend.onJson("GET", QStringLiteral("/companies/") + kNumber, QJsonObject{}, 500);
        env->watch(watchedCompany(kNumber, kName));
        // Turns null if closing the page deletes it, which the confirmed rows lead up to.
        QPointer<CompanyDetailScreen> screen = env->open(kNumber);
        QVERIFY(screen);

        QSignalSpy done(screen.data(), &CompanyDetailScreen::actionFinished);
        // Returns before the question is answered; otherwise the test could not reach the dialog
        // to click it.
        screen->runMenuAction(QStringLiteral("unwatch"));
        velmora::ConfirmDialog* dialog = nullptr;
        // The dialog may come up a moment later, so it is polled for up to 5 s.
        QVERIFY(QTest::qWaitFor([&] { return (dialog = openConfirm()) != nullptr; }, 5000));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Stop watching?"));
        QVERIFY(dialogSays(dialog, question));
        QCOMPARE(dialog->confirmButton()->text(), QStringLiteral("Stop watching"));
        (confirmed ? dialog->confirmButton() : dialog->cancelButton())->click();
        QVERIFY(done.wait(5000));

        if (!confirmed) {
            // Cancelling must leave everything as it was: the page on top, no request sent and the
            // record still held.
            QCOMPARE(env->nav->current(), screen.data());
            QCOMPARE(env->backend.count("DELETE", QStringLiteral("/watchlist/") + kNumber), 0);
            QVERIFY(env->watchlist->get(kNumber));
            return;
        }
        // Waited for, because the page may still be on top at the moment the action reports its
        // end.
        QTRY_COMPARE(env->nav->current(), env->home);
        QCOMPARE(env->backend.count("DELETE", QStringLiteral("/watchlist/") + kNumber), 1);
        QVERIFY(!env->watchlist->get(kNumber));
        // The message after removal uses the same fallback as the question.
        const QString name = profileLoads ? kName : QStringLiteral("this company");
        QCOMPARE(env->snackText(), QStringLiteral("Stopped watching ") + name);
    }

    // Local first: a note saved while the backend is out of reach is on the page at once, and the page
    // says a change waits until it is sent.
    void aNoteSavedOutOfReachShowsAtOnceMarkedWaiting() {
        env->serveCompany(kNumber, kName);
        env->watch(watchedCompany(kNumber, kName));
        CompanyDetailScreen* screen = env->open(kNumber);
        QVERIFY(screen);
        QVERIFY(!screen->waitingNote()->isVisible());
        FakeReply hanging;  // out of reach: nothing comes back until the client gives up
        hanging.hang = true;
        // Replaces the route that accepts writes, so the save is sent but gets no answer.
        env->backend.on("PUT", QStringLiteral("/watchlist/*"), hanging);
        auto* notes = qobject_cast<NotesCard*>(screen->card(QStringLiteral("notesCard")));
        QVERIFY(notes);
        // Queued before the click: it stands in for typing the text and pressing save in the
        // dialog.
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("Call after Easter"));
        QSignalSpy edited(notes, &NotesCard::editFinished);
        QTest::mouseClick(notes->editButton(), Qt::LeftButton);
        // The limit of 2 s lies below the client's 5 s timeout, so passing it shows that the card
        // did not wait for the server.
        QTRY_COMPARE_WITH_TIMEOUT(notes->textLabel()->text(), QStringLiteral("Call after Easter"), 2000);
        QVERIFY(screen->waitingNote()->isVisible());
        QCOMPARE(screen->waitingNote()->text(), QStringLiteral("Changes waiting to be sent"));
        // The edit ends only when the request has been given up, so the wait is longer than the
        // client's timeout. The change must still be marked as waiting afterwards.
        QVERIFY(edited.wait(10000));
        QVERIFY(screen->waitingNote()->isVisible());

        env->backend.onJson("PUT", QStringLiteral("/watchlist/*"), QJsonObject{});
        // Sends what is waiting and returns when that is done, so the next line needs no wait of
        // its own.
        awaitTask(env->watchlist->flushPending());
        QVERIFY(!screen->waitingNote()->isVisible());
        QCOMPARE(notes->textLabel()->text(), QStringLiteral("Call after Easter"));
    }

    // A note the server refuses is said in plain words; the card shows the server's note again and
    // the dialog comes back with what was typed, so nothing typed is lost. Saved again, it shows.
    void aRefusedNoteSaysWhyAndOffersWhatWasTypedAgain() {
        env->serveCompany(kNumber, kName);
        WatchedCompany watched = watchedCompany(kNumber, kName);
        // An earlier note gives the refusal something to go back to; without one, a restored note
        // and a cleared one would look alike.
        watched.notes = QStringLiteral("Ring on Mondays");
        env->watch(watched);
        CompanyDetailScreen* screen = env->open(kNumber);
        QVERIFY(screen);
        // A refusal, unlike silence, is final: the change is taken back instead of being kept for
        // later.
        env->backend.onJson("PUT", QStringLiteral("/watchlist/*"),
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("Notes are read-only")}},
                            403);
        auto* notes = qobject_cast<NotesCard*>(screen->card(QStringLiteral("notesCard")));
        QVERIFY(notes);
        // One answer only. It serves the first dialog, so the one that returns after the refusal
        // is really shown and can be inspected.
        velmora::DialogAnswers::setNextAnswer(QStringLiteral("Call after Easter"));
        QSignalSpy edited(notes, &NotesCard::editFinished);
        QTest::mouseClick(notes->editButton(), Qt::LeftButton);

        NotesEditDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<NotesEditDialog*>()) && dialog->isVisible());
        QCOMPARE(dialog->field()->toPlainText(), QStringLiteral("Call after Easter"));
        auto* notice = dialog->findChild<QLabel*>(QStringLiteral("notesNotice"));
        QVERIFY(notice && notice->isVisible());
        // The server's reason is joined to the message: its capital is lowered and a full stop is
        // added.
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t save the note: notes are read-only."));
        // The card and the stored record must both be back at the old note, or the page would
        // disagree with the list after reopening.
        QCOMPARE(notes->textLabel()->text(), QStringLiteral("Ring on Mondays"));
        QCOMPARE(env->watchlist->get(kNumber)->notes,
                 std::optional<QString>(QStringLiteral("Ring on Mondays")));
        // The edit counts as unfinished while the second dialog is open, so editFinished must not
        // have come yet.
        QVERIFY(edited.isEmpty());

        env->backend.onJson("PUT", QStringLiteral("/watchlist/*"), QJsonObject{});
        // Nothing is typed again: the text kept in the dialog is what gets saved this time.
        dialog->saveButton()->click();
        QVERIFY(edited.wait(5000));
        QCOMPARE(notes->textLabel()->text(), QStringLiteral("Call after Easter"));
        QCOMPARE(env->watchlist->get(kNumber)->notes,
                 std::optional<QString>(QStringLiteral("Call after Easter")));
        // Either outcome is accepted: the dialog is gone, or still exists but is closed.
        QVERIFY(!screen->findChild<NotesEditDialog*>() ||
                !screen->findChild<NotesEditDialog*>()->isVisible());
    }

    // At a first start the watch list's box is empty until the list is read: a page opened before
    // that (from a contact, say) reads it and shows a watched, validated company as watched.
    void aWatchedCompanyShowsWatchedBeforeTheListWasOpened() {
        env->serveCompany(kNumber, kName);
        env->backend.onJson(
            "GET", QStringLiteral("/watchlist"),
            QJsonArray{QJsonObject{{QStringLiteral("company_number"), kNumber},
                                   {QStringLiteral("company_name"), kName},
                                   {QStringLiteral("added_at"), QStringLiteral("2025-01-02T09:00:00Z")},
                                   {QStringLiteral("notes"), QStringLiteral("Ring on Mondays")},
                                   {QStringLiteral("validated"), true},
                                   {QStringLiteral("validated_at"), QStringLiteral("2025-02-03T10:00:00Z")},
                                   {QStringLiteral("validated_by"), QStringLiteral("sam@kelvanto.test")}}});
        // Guards the premise: if something had filled the box already, the test would pass without
        // the list ever being read.
        QCOMPARE(HiveBoxes::watchlistBox().size(), 0);
        CompanyDetailScreen* screen = env->open(kNumber);
        QVERIFY(screen);
        auto* notes = qobject_cast<NotesCard*>(screen->card(QStringLiteral("notesCard")));
        QVERIFY(notes);
        // The list may arrive after the page's own load has ended, so the note is waited for.
        QTRY_COMPARE(notes->textLabel()->text(), QStringLiteral("Ring on Mondays"));
        QVERIFY(notes->editButton());
        auto* tick = screen->findChild<QAbstractButton*>(QStringLiteral("validatedSwitch"));
        QTRY_VERIFY(tick && tick->isChecked());
        // The tick alone could be a matter of display; the controller's record must say the same.
        QVERIFY(screen->controller()->watched()->validated);
    }

    void refusedStopWatchingKeepsThePageAndTheMirror() {
        env->serveCompany(kNumber, kName);
        // The server answers but says no, so the removal must not be kept as done.
        env->backend.onJson("DELETE", QStringLiteral("/watchlist/*"),
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("Not allowed")}}, 403);
        env->watch(watchedCompany(kNumber, kName));
        CompanyDetailScreen* screen = env->open(kNumber);
        QVERIFY(screen);
        // Answers the question with yes ahead of time, so no dialog has to be found and clicked.
        velmora::DialogAnswers::setNextAnswer(true);
        QSignalSpy done(screen, &CompanyDetailScreen::actionFinished);
        screen->runMenuAction(QStringLiteral("unwatch"));
        QVERIFY(done.wait(5000));
        // Page, stored record and message are checked together: a refusal must not close the page
        // or drop the company from the local copy.
        QCOMPARE(env->nav->current(), screen);
        QVERIFY(env->watchlist->get(kNumber));
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t save: not allowed."));
    }
    // From the accounts card to the documents screen, a reading of an older filing, and back: the
    // card shows that year beside the register's own.
    void aReadingFromTheDocumentsReachesTheAccountsCard() {
        env->serveCompany(kNumber, kName);
        // The figures a reading of the one served filing gives: an older year than the register's
        // own, and marked as read from a PDF.
        env->backend.onJson(
            "GET", QStringLiteral("/documents/DOC1/accounts"),
            QJsonObject{{QStringLiteral("available"), true},
                        {QStringLiteral("currency"), QStringLiteral("GBP")},
                        {QStringLiteral("periods"),
                         QJsonArray{QJsonObject{{QStringLiteral("made_up_to"), QStringLiteral("2022-03-31")},
                                                {QStringLiteral("turnover"), 2500},
                                                {QStringLiteral("source"), QStringLiteral("pdf")}}}}});
        LocalDocumentRepository documents(*env->api);
        // Both folders lie in the temporary directory, so the test does not touch the user's own
        // documents.
        documents.setDocumentsFolder(env->dir.filePath(QStringLiteral("Documents")));
        documents.setViewFolder(env->dir.filePath(QStringLiteral("viewed")));
        // Set before the page opens, because deps() copies the pointer at that moment.
        env->documents = &documents;
        CompanyDetailScreen* page = env->open(kNumber);
        QVERIFY(page);
        auto* card = qobject_cast<AccountsSummaryCard*>(page->card(QStringLiteral("accountsSummaryCard")));
        QVERIFY(card);
        QCOMPARE(accountsColumn(card, 0).value(0), QStringLiteral("31 Mar 2023"));
        // Only the register's year is there at first, so a second column later proves the reading
        // arrived.
        QVERIFY(accountsColumn(card, 1).isEmpty());

        // Watched from before the click: the action spans the whole visit to the documents screen
        // and ends only after coming back.
        QSignalSpy finished(page, &CompanyDetailScreen::actionFinished);
        QTest::mouseClick(card->parseButton(), Qt::LeftButton);
        DocumentsScreen* documentsScreen = nullptr;
        QTRY_VERIFY((documentsScreen = qobject_cast<DocumentsScreen*>(env->nav->current())) != nullptr);
        // The rows are looked up only after loading has ended; before that the filing may not be
        // listed.
        QTRY_VERIFY(!documentsScreen->isLoading());
        DocumentRow* row = nullptr;
        for (DocumentRow* r : documentsScreen->rows())
            if (r->documentId() == QStringLiteral("DOC1")) row = r;
        QVERIFY(row);
        // Parsing asks for two values in a dialog; this queued answer supplies both as text.
        velmora::DialogAnswers::setNextAnswer(QStringList{QStringLiteral("4"), QStringLiteral("2")});
        QSignalSpy read(documentsScreen, &DocumentsScreen::documentActionFinished);
        QTest::mouseClick(row->parseButton(), Qt::LeftButton);
        // The signal may already have come while the click was handled, and wait() only sees later
        // ones, so the record is checked first.
        QVERIFY(!read.isEmpty() || read.wait(5000));
        QCOMPARE(env->backend.count("GET", QStringLiteral("/documents/DOC1/accounts")), 1);

        // Leaves by the bar's own back button, the way a user would, which lets the page pick up
        // the new figures.
        QTest::mouseClick(documentsScreen->topBar()->leading(), Qt::LeftButton);
        QVERIFY(finished.wait(5000));
        QCOMPARE(env->nav->current(), page);
        // Fetched again, since the card may have been rebuilt while the other screen was on top.
        card = qobject_cast<AccountsSummaryCard*>(page->card(QStringLiteral("accountsSummaryCard")));
        QVERIFY(card);
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("accountsYears"))->text(),
                 QStringLiteral("2 years"));
        // The register's year stays first and the older reading joins after it, so the newest year
        // still leads.
        QCOMPARE(accountsColumn(card, 0).value(0), QStringLiteral("31 Mar 2023"));
        const QStringList older = accountsColumn(card, 1);
        QCOMPARE(older.value(0), QStringLiteral("31 Mar 2022"));
        // The turnover of 2500 from the reading, written with the pound sign and a thousands
        // separator.
        QVERIFY2(older.contains(QStringLiteral("£2,500")), qPrintable(older.join(QLatin1Char('|'))));
        // The repository is local to this test while the environment lives on until cleanup(), so
        // the pointer is dropped first.
        env->documents = nullptr;
    }
};

// Supplies main() and the application object; the .moc include is needed because the test class
// sits in this source file.
QTEST_MAIN(TstCompanyPage)
#include "tst_company_page.moc"

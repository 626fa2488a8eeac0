// The imports hub as a user sees it: six cards in three sections with their exact texts, each
// opening its screen above the hub (pushed, without the shell, with a back arrow), the rights on
// the Global Contact List card, and the help.
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/cache/hive_boxes.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/navigator.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "fake_token_store.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/import_engagement_screen.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/import/import_screen.h"
#include "features/imports/imports_hub_screen.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/person_import/global_contacts/master_contacts_screen.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "recording_url_launcher.h"
#include "velmora_design/velmora_theme_service.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// Each test that needs the hub gets it from openHub(), which relies on the repositories, servers
// and navigator that init() has prepared. The claims passed in decide which cards the user sees.
class TestImportsHub : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<BoxStore> boxes;
    // Two separate fake servers: this one answers the sign-in requests, the other the program's
    // own API calls.
    FakeBackend firebase;
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<BackendOracleImportRepository> store;
    std::unique_ptr<PersonImportRepository> people;
    std::unique_ptr<ContactListsRepository> contactLists;
    std::unique_ptr<EngagementRepository> engagement;
    std::shared_ptr<FakeTokenStore> tokens;
    RecordingUrlLauncher launcher;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<QWidget> window;
    // Not owned here: the window is its parent and deletes it, so the pointer is valid only
    // between init() and cleanup().
    Navigator* navigator = nullptr;

    // Signs in a user whose token carries `claims`, and shows the hub in a window.
    ImportsHubScreen* openHub(const QJsonObject& claims) {
        // The claims travel inside the ID token, so the hub learns the user's rights by way of the
        // sign-in and not from a value set by the test.
        const QJsonObject session{{u"localId"_s, u"u1"_s},
                                  {u"email"_s, u"ann@example.com"_s},
                                  {u"idToken"_s, fakeIdToken(u"u1"_s, claims, 1)},
                                  {u"refreshToken"_s, u"refresh-1"_s},
                                  {u"expiresIn"_s, u"3600"_s}};
        // Both replies must be registered before signIn() is called below, and they describe the
        // same user, u1.
        firebase.onJson("POST", u"/v1/accounts:signInWithPassword"_s, session);
        firebase.onJson("POST", u"/v1/accounts:lookup"_s,
                        QJsonObject{{u"users"_s, QJsonArray{QJsonObject{{u"localId"_s, u"u1"_s}, {u"email"_s, u"ann@example.com"_s}}}}});
        AuthServiceOptions o;
        o.firebase.endpoints = {firebase.baseUrl(), firebase.baseUrl(), u"key"_s};
        // A fixed clock keeps the session's 3600 seconds from running down, whatever the date or
        // the speed of the machine.
        o.firebase.now = [] { return QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC); };
        o.google.clientId = u"client"_s;
        // The launcher is a member of the fixture and outlives the service that keeps this
        // pointer; a local one would not.
        o.urlLauncher = &launcher;
        tokens = std::make_shared<FakeTokenStore>();
        auth = std::make_unique<AuthService>(tokens, o);
        // Waits for the sign-in to finish, so the hub is built for a user who is already signed
        // in.
        awaitTask(auth->signIn(u"ann@example.com"_s, u"pass-word"_s));
        // The hub gets a reference to the auth service and bare pointers to the repositories, so
        // all of them must outlive it; cleanup() depends on this.
        auto* hub = new ImportsHubScreen(*auth, {store.get(), nullptr, nullptr, nullptr, nullptr, api.get()},
                                         {people.get(), contactLists.get(), engagement.get()});
        navigator->push(hub);
        return hub;
    }

    // Gives one "title | subtitle" string per visible card, in the order of visibleCards(), so one
    // comparison covers texts, order and number.
    static QStringList cardTexts(const ImportsHubScreen* hub) {
        QStringList out;
        for (QPushButton* b : hub->visibleCards())
            out.append(b->findChild<QLabel*>(u"hubCardTitle"_s)->text() + u" | "_s +
                       b->findChild<QLabel*>(u"hubCardSubtitle"_s)->text());
        return out;
    }

private slots:
    void init() {
        // Preferences and boxes live in the temporary directory, so the tests don't touch the
        // user's real settings.
        Preferences::useFile(dir.filePath(u"prefs.ini"_s));
        boxes = std::make_unique<BoxStore>(dir.path());
        HiveBoxes::openAll(*boxes);
        QVERIFY(firebase.start());
        QVERIFY(backend.start());
        // Requests without a reply of their own get an empty JSON object, which lets the opened
        // screens load without a route for each call.
        backend.setFallback(FakeReply::json(QJsonObject()));
        ApiClientOptions o;
        o.baseUrl = backend.baseUrl();
        api = std::make_unique<ApiClient>(o);
        // The repositories all work through this one ApiClient, so it is created before them and
        // destroyed after them.
        store = std::make_unique<BackendOracleImportRepository>(*api);
        people = std::make_unique<PersonImportRepository>(*api);
        contactLists = std::make_unique<ContactListsRepository>(*api);
        engagement = std::make_unique<EngagementRepository>(*api);
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        auto* col = new QVBoxLayout(window.get());
        navigator = new Navigator(window.get());
        // A page below the hub makes the hub a pushed page, not the root of the navigator.
        navigator->push(new QLabel(u"home"_s));
        col->addWidget(navigator);
        window->show();
    }
    // Tears down against the order of creation. The window goes first, because its screens still
    // point to the auth service and the repositories; the repositories go before the ApiClient
    // they refer to, and HiveBoxes lets go of the store before it is destroyed.
    void cleanup() {
        window.reset();
        auth.reset();
        engagement.reset();
        contactLists.reset();
        people.reset();
        store.reset();
        api.reset();
        HiveBoxes::reset();
        boxes.reset();
    }

    void administratorsSeeSixCardsInThreeSections() {
        ImportsHubScreen* hub = openHub({{u"admin"_s, true}});
        // Polls, because the cards may appear only after the event loop has run; the texts are
        // compared once all six are there.
        QTRY_COMPARE(hub->visibleCards().size(), 6);
        QCOMPARE(cardTexts(hub),
                 (QStringList{
                     u"Import companies | Bulk-add companies to watch from an Excel file."_s,
                     u"Global Contact List | Upload a people spreadsheet to the staging list."_s,
                     u"Import deals & leads | Map any CSV/Excel to deals or leads."_s,
                     u"Deals to review | Held rows whose company didn’t auto-match — map them."_s,
                     u"Lead contacts | Staged lead people — find emails and promote."_s,
                     u"Import email engagement | Upload a SendGrid stats CSV (opens/clicks/bounces)."_s}));
        // Under the program's style sheet too, a card is tall enough for its badge and two lines.
        velmora::VelmoraThemeService::instance().init();
        // The new style sheet changes sizes through a later layout pass, so each height is retried
        // until it fits.
        for (QPushButton* card : hub->visibleCards()) QTRY_VERIFY(card->height() >= 72);
        // The theme service is shared by the whole process, so its state is reset before the next
        // test runs.
        velmora::VelmoraThemeService::resetForTests();
        QStringList sections;
        for (QLabel* l : hub->findChildren<QLabel*>(u"hubSection"_s)) sections.append(l->text());
        QCOMPARE(sections, (QStringList{u"COMPANIES & CONTACTS"_s, u"PIPELINE"_s, u"EMAIL ENGAGEMENT"_s}));
    }

    void theGlobalContactListNeedsItsRight() {
        // This user is authorised for the imports screen but isn't an administrator, which leaves
        // five of the six cards.
        ImportsHubScreen* hub = openHub({{u"status"_s, u"authorised"_s}, {u"screens"_s, QJsonArray{u"imports"_s}}});
        QTRY_COMPARE(hub->visibleCards().size(), 5);
        QVERIFY(!cardTexts(hub).join(u'\n').contains(u"Global Contact List"_s));
    }

    // Each row holds a card's index and the title its screen must show. The index is used on
    // visibleCards(), so it fits only while the user sees all the cards, which is why the test
    // signs in an administrator.
    void everyCardOpensAboveTheHubAndBackReturns_data() {
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("title");
        for (int i = 1; i < 6; ++i) {
            const QString t = ImportsHubScreen::cards({})[i].title;
            QTest::newRow(qPrintable(t)) << i << t;
        }
        QTest::newRow("Import companies") << 0 << u"Import companies"_s;
    }
    void everyCardOpensAboveTheHubAndBackReturns() {
        QFETCH(int, card);
        QFETCH(QString, title);
        ImportsHubScreen* hub = openHub({{u"admin"_s, true}});
        QTRY_COMPARE(hub->visibleCards().size(), 6);
        // Taken after the hub was pushed, so the click must add exactly one page on top of home
        // and hub.
        const int depth = navigator->depth();
        QTest::mouseClick(hub->visibleCards()[card], Qt::LeftButton);
        QCOMPARE(navigator->depth(), depth + 1);
        QWidget* opened = navigator->current();
        // Cards 0, 1 and 5 are checked by the class of the screen they open; cards 2 to 4 are told
        // apart by their title below.
        if (card == 0) QVERIFY(qobject_cast<ImportScreen*>(opened));
        if (card == 1) QVERIFY(qobject_cast<MasterContactsScreen*>(opened));
        if (card == 5) QVERIFY(qobject_cast<ImportEngagementScreen*>(opened));
        // The company, people and engagement importers show inside the shell, the pipeline ones
        // as plain pages; each has the way back to the hub.
        const bool inShell = card == 0 || card == 1 || card == 5;
        QCOMPARE(opened->findChild<AppScaffold*>() != nullptr, inShell);
        const QList<QLabel*> labels = opened->findChildren<QLabel*>();
        // Some label must equal the title exactly; a longer text that merely contains it doesn't
        // count.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == title; }));
        auto* back = opened->findChild<QToolButton*>(u"backButton"_s);
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        // The cast gives both sides the same type, which QCOMPARE requires. Comparing pointers
        // proves that the same hub is back, not a new one.
        QTRY_COMPARE(navigator->current(), static_cast<QWidget*>(hub));
    }

    void theHelpHasItsFiveSections() {
        QStringList titles;
        // The help content is static, so this test needs neither a sign-in nor a hub.
        for (const HelpSection& s : ImportsHubScreen::helpContent().sections) titles.append(s.title);
        QCOMPARE(ImportsHubScreen::helpContent().title, u"Imports"_s);
        QCOMPARE(titles, (QStringList{u"What this is"_s, u"Companies & contacts"_s, u"Pipeline"_s, u"Email engagement"_s,
                                      u"Tip"_s}));
        // Index 2 is the Pipeline section, as the comparison above has established; two line
        // breaks mean its text has three lines.
        QVERIFY(ImportsHubScreen::helpContent().sections[2].body.count(u'\n') == 2);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestImportsHub)
#include "tst_imports_hub.moc"

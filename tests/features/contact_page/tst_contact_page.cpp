// The contact page as a user meets it: opening it through openContact, the title and Refresh
// while it loads, the error view after a failed refresh, the Overview's headings, chips and
// details, the add-address dialog's outcomes, and the shared date format.
#include "contact_page_env.h"
#include "core/widgets/state_view.h"
#include "features/contacts/contact_tabs.h"
#include "features/contacts/open_contact.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Lets a test watch the coroutine end without waiting for it. Callers drop the returned task: a
// QCoro task starts at once and runs on by itself, so the flag is set later from the event loop,
// or before the call returns if openContact does not suspend. The flag must outlive the coroutine,
// and the arguments come by value so that the coroutine holds its own copies.
QCoro::Task<void> openAndFlag(QWidget* from, ContactPageDependencies deps, QString email, bool* done) {
    co_await openContact(from, std::move(deps), std::move(email));
    *done = true;
}

QString titleOf(ContactDetailScreen* page) {
    return page->topBar()->findChild<velmora::ElidedLabel*>(u"contactTitle"_s)->fullText();
}

const char* const kAnn = R"({"email": "ann@acme.co.uk", "personId": 12, "displayName": "Ann Lee",
                             "emails": ["ann@acme.co.uk"],
                             "companies": [{"companyNumber": "01234567", "companyName": "ACME LTD"}]})";

}  // namespace

// Each test function and each data row gets a new env; the tests that build the Overview straight
// from a dossier do not touch its backend.
class TstContactPage : public QObject {
    Q_OBJECT

    std::unique_ptr<ContactPageEnv> env;

    // Opens the page on the navigator and waits for its first load. The spy is attached before the
    // push, or the signal could be missed. A load that takes over 5 seconds gives null rather than
    // a failure here, so callers check with QVERIFY, which can only leave the function it stands
    // in.
    ContactDetailScreen* openLoaded(ContactTab tab = ContactTab::overview) {
        auto* page = new ContactDetailScreen(env->deps(), u"ann@acme.co.uk"_s, tab);
        QSignalSpy loaded(page, &ContactDetailScreen::loadFinished);
        env->nav->push(page);
        if (!loaded.wait(5000)) return nullptr;
        return page;
    }

private slots:
    void init() {
        env = std::make_unique<ContactPageEnv>();
        QVERIFY(env->start());
    }
    void cleanup() { env.reset(); }

    void opensTrimmedAddressAndCompletesWhenClosed() {
        // The reply is held back 150 ms, which leaves time to see the page while it loads: the
        // title is still the address and Refresh is disabled.
        env->backend.on("GET", u"/contacts/person"_s,
                        FakeReply::json(jsonObject(R"({"email": "x@y", "displayName": " Xavier Young "})"))
                            .after(std::chrono::milliseconds(150)));
        bool done = false;
        // The spaces round the address are cut before use: the page, its title and the query value
        // checked below all hold “x@y”.
        openAndFlag(env->home, env->deps(), u" x@y "_s, &done);
        QTRY_VERIFY(env->page());
        ContactDetailScreen* page = env->page();
        QCOMPARE(page->email(), u"x@y"_s);
        QCOMPARE(titleOf(page), u"x@y"_s);
        QTRY_VERIFY(page->isLoading() && !page->refreshButton()->isEnabled());
        QSignalSpy loaded(page, &ContactDetailScreen::loadFinished);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(titleOf(page), u"Xavier Young"_s);
        QVERIFY(page->refreshButton()->isEnabled());
        QCOMPARE(env->backend.last().queryValue(u"email"_s), u"x@y"_s);
        QVERIFY(!done);
        // The flag is still false up to this click: openContact completes when the page is closed,
        // not when it has loaded.
        page->topBar()->findChild<QToolButton*>(u"backButton"_s)->click();
        QTRY_VERIFY(done);
        QCOMPARE(env->nav->depth(), 1);
    }

    void blankAddressOpensNothing_data() {
        QTest::addColumn<QString>("email");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces only") << u"   "_s;
    }
    void blankAddressOpensNothing() {
        QFETCH(QString, email);
        bool done = false;
        openAndFlag(env->home, env->deps(), email, &done);
        // No polling here: a blank address ends the coroutine without a suspension, so the flag is
        // already true when the call returns.
        QVERIFY(done);
        QCOMPARE(env->nav->depth(), 1);
        QCOMPARE(env->snacks->seenText(), u"No email address held for this person"_s);
        QCOMPARE(env->snacks->currentDurationMs(), 4000);
        QCOMPARE(env->backend.requests().size(), 0);
    }

    // A refresh that fails keeps the page on show (its tab too) and says why above it.
    void failedRefreshKeepsThePageAndTabSurvivesReloads() {
        env->serveDossier(jsonObject(kAnn));
        ContactDetailScreen* page = openLoaded(ContactTab::email);
        QVERIFY(page);
        QCOMPARE(page->tabBar()->currentIndex(), int(ContactTab::email));
        auto* pages = qobject_cast<QStackedWidget*>(page->stateView()->currentWidget());
        QVERIFY(pages);
        QCOMPARE(pages->currentIndex(), int(ContactTab::email));

        // The chosen tab is kept by a reload, here started with F5.
        page->tabBar()->setCurrentIndex(int(ContactTab::lists));
        // One spy serves both reloads, because each wait() needs a new emission. It also shows
        // that loadFinished is sent when a refresh fails.
        QSignalSpy loaded(page, &ContactDetailScreen::loadFinished);
        QTest::keyClick(page, Qt::Key_F5);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(env->backend.count("GET", u"/contacts/person"_s), 2);
        // Looked up again, because a successful reload may have built a new stack. After the
        // failed refresh the same pointer is read once more, as the content then stays in place.
        pages = qobject_cast<QStackedWidget*>(page->stateView()->currentWidget());
        QCOMPARE(pages->currentIndex(), int(ContactTab::lists));

        env->serveDossier(jsonObject(R"({"message": "Down"})"), 500);
        page->refreshButton()->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(page->stateView()->face(), StateFace::content);
        QVERIFY(page->tabPage(ContactTab::overview));
        QCOMPARE(pages->currentIndex(), int(ContactTab::lists));
        QCOMPARE(page->stateView()->findChild<QLabel*>(u"stateNoteText"_s)->text(),
                 u"Couldn’t refresh: Down"_s);
    }

    void copyingSaysWhatWasCopied() {
        env->serveDossier(jsonObject(kAnn));
        ContactDetailScreen* page = openLoaded();
        QVERIFY(page);
        QSignalSpy shown(env->snacks, &velmora::SnackBarHost::messageShown);
        page->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"ann@acme.co.uk"_s);
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().toString(), u"Email address copied"_s);
        // Emptied so that the second copy, from the address in the header, cannot pass on what the
        // first one left behind.
        QGuiApplication::clipboard()->clear();
        page->tabPage(ContactTab::overview)->findChild<QPushButton*>(u"headerEmail"_s)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"ann@acme.co.uk"_s);
    }

    void avatarLetter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("precomposed accent") << u"élodie"_s << u"É"_s;
        // The letter e and U+0301 are two code units but one visible letter. Taking the first unit
        // alone would give “E”, so the accent has to stay with it and match the precomposed row.
        QTest::newRow("combining accent") << u"e\u0301lodie"_s << u"É"_s;
        QTest::newRow("plain") << u"ann"_s << u"A"_s;
        QTest::newRow("empty") << QString() << u"?"_s;
    }
    void avatarLetter() {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        // The qualifier is needed: inside the class the plain name finds this slot, which takes no
        // arguments, and not the free function.
        QCOMPARE(kelvanto::avatarLetter(name), letter);
    }

    void avatarWithNoNameAndNoAddress() {
        const PersonDossier d = PersonDossier::fromJson(jsonObject(R"({"email": ""})"));
        std::unique_ptr<QWidget> tab(buildOverviewTab(d, {}));
        QCOMPARE(tab->findChild<QLabel*>(u"avatar"_s)->text(), u"?"_s);
    }

    void headings_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<bool>("addressSubtitle");
        QTest::addColumn<int>("addressRows");
        QTest::addColumn<QString>("companies");
        QTest::addColumn<bool>("companySubtitle");
        QTest::addColumn<bool>("notHeld");
        // One arg() call fills each %1, so the last row holds the same company three times. It
        // still expects “Companies (3)”: entries are counted as sent, without merging equal
        // numbers.
        const QString c = QString::fromUtf8(R"({"companyNumber": "1"})");
        // The two headings treat none differently: addresses keep the singular “Email address”
        // with no number, while companies show “(0)”. One entry gives a plain singular for both,
        // and the number appears for two addresses or three companies.
        QTest::newRow("no addresses, no companies")
            << QString::fromUtf8(R"({"email": "a@b"})") << u"Email address"_s << false << 0
            << u"Companies (0)"_s << false << true;
        QTest::newRow("one address, one company")
            << QString::fromUtf8(R"({"email": "a@b", "emails": ["a@b"], "companies": [%1]})").arg(c)
            << u"Email address"_s << false << 1 << u"Company"_s << false << false;
        QTest::newRow("two addresses, three companies")
            << QString::fromUtf8(R"({"email": "a@b", "emails": ["a@b", "c@d"], "companies": [%1, %1, %1]})")
                   .arg(c)
            << u"Email addresses (2)"_s << true << 2 << u"Companies (3)"_s << true << false;
    }
    void headings() {
        QFETCH(QString, reply);
        QFETCH(QString, addresses);
        QFETCH(bool, addressSubtitle);
        QFETCH(int, addressRows);
        QFETCH(QString, companies);
        QFETCH(bool, companySubtitle);
        QFETCH(bool, notHeld);
        const PersonDossier d = PersonDossier::fromJson(jsonObject(reply.toUtf8().constData()));
        std::unique_ptr<QWidget> tab(buildOverviewTab(d, {}));
        ContactSection* a = sectionTitled(tab.get(), addresses);
        QVERIFY(a);
        QCOMPARE(a->subtitleLabel() != nullptr, addressSubtitle);
        QCOMPARE(int(a->findChildren<QWidget*>(u"addressRow"_s).size()), addressRows);
        ContactSection* c = sectionTitled(tab.get(), companies);
        QVERIFY(c);
        QCOMPARE(c->subtitleLabel() != nullptr, companySubtitle);
        QCOMPARE(labelTexts(c, u"noneLine"_s).join(QString()).startsWith(u"Not held as a contact"_s),
                 notHeld);
        bool chipShown = false;
        for (auto* b : tab->findChildren<QPushButton*>(u"statusChip"_s))
            chipShown = chipShown || b->text() == u"Not a held contact"_s;
        QCOMPARE(chipShown, notHeld);
    }

    void addressRowsMarkTheAddressCameBy() {
        const PersonDossier d = PersonDossier::fromJson(
            jsonObject(R"({"email": "b@x", "emails": ["a@x", "b@x"], "companies": [{"companyNumber": "1",
                          "companyName": "ACME", "position": "CTO", "openCount": 4, "clickCount": 1,
                          "leadScore": 30, "isManual": true}]})"));
        std::unique_ptr<QWidget> tab(buildOverviewTab(d, {}));
        // Rows follow the order of “emails”, so index 0 is a@x and index 1 is b@x, the address
        // that was asked for. That one gets a subtitle label; the other has none at all, not an
        // empty one.
        const QList<QWidget*> rows = tab->findChildren<QWidget*>(u"addressRow"_s);
        QCOMPARE(labelTexts(rows.at(0), u"rowSubtitle"_s), QStringList());
        QCOMPARE(labelTexts(rows.at(1), u"rowSubtitle"_s), QStringList{u"The address you came in by"_s});
        QCOMPARE(labelTexts(tab.get(), u"companyCounts"_s),
                 QStringList{u"Opens 4 · Clicks 1 · Lead 30 · Added by hand"_s});
    }

    void companyCardOpensTheCompany() {
        const PersonDossier d = PersonDossier::fromJson(jsonObject(
            R"({"email": "a@x", "companies": [{"companyNumber": "0123/4"}, {"companyNumber": ""}]})"));
        // The action captures this list by reference, so it is declared before the tab and
        // outlives it.
        QStringList opened;
        OverviewActions actions;
        actions.openCompany = [&opened](const QString& n) { opened << n; };
        std::unique_ptr<QWidget> tab(buildOverviewTab(d, actions));
        tab->resize(600, 800);
        tab->show();
        const QList<ClickableCard*> cards = tab->findChildren<ClickableCard*>(u"companyCard"_s);
        QCOMPARE(cards.size(), 2);
        QCOMPARE(labelTexts(cards.at(0), u"companyTitle"_s), QStringList{u"0123/4"_s});
        QTest::mouseClick(cards.at(0), Qt::LeftButton);
        QCOMPARE(opened, QStringList{u"0123/4"_s});
    }

    void repeatedDetailsAreListedOnce() {
        const PersonDossier d = PersonDossier::fromJson(jsonObject(R"({"email": "a@x",
            "companies": [{"companyNumber": "1", "phoneNumber": " 0191 1 ", "linkedinUrl": "in/ann"},
                          {"companyNumber": "2", "phoneNumber": "0191 1", "twitterUrl": "IN/ANN"}],
            "staged": {"personImportId": 1, "phoneWork": "0191 1", "phoneMobile": "07700", "phoneOther": " "}})"));
        // Company entries come first, then staged ones. “ 0191 1 ” is trimmed and kept; the same
        // number from the second company and from phoneWork is dropped, and so is the blank
        // phoneOther. “in/ann” and “IN/ANN” differ only in case, yet both stay under their own
        // labels. That leaves four.
        const QList<ContactDetail> expected{{u"Phone"_s, u"0191 1"_s, u"phone"_s},
                                            {u"LinkedIn"_s, u"in/ann"_s, u"link"_s},
                                            {u"Twitter"_s, u"IN/ANN"_s, u"alternate_email"_s},
                                            {u"Mobile"_s, u"07700"_s, u"smartphone"_s}};
        QCOMPARE(contactDetails(d), expected);
        std::unique_ptr<QWidget> tab(buildOverviewTab(d, {}));
        QCOMPARE(tab->findChildren<QWidget*>(u"detailRow"_s).size(), 4);
    }

    void noPersonIdNoNewAddressButton() {
        const PersonDossier without = PersonDossier::fromJson(jsonObject(R"({"email": "a@x"})"));
        std::unique_ptr<QWidget> a(buildOverviewTab(without, {}));
        QVERIFY(!a->findChild<QPushButton*>(u"addAddressButton"_s));
        // An id of 0 still counts as an id; the button depends on the field being present, not on
        // its value being above zero.
        const PersonDossier with = PersonDossier::fromJson(jsonObject(R"({"email": "a@x", "personId": 0})"));
        std::unique_ptr<QWidget> b(buildOverviewTab(with, {}));
        QVERIFY(b->findChild<QPushButton*>(u"addAddressButton"_s));
    }

    void addAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("spaces only: nothing sent")
            << u"   "_s << QJsonObject() << 200 << QString() << false << false;
        QTest::newRow("refusal: the reason word for word, as text")
            << u" new@x.co "_s << jsonObject(R"({"added": false, "reason": "<i>taken</i>"})") << 200
            << u"<i>taken</i>"_s << true << false;
        QTest::newRow("refusal without reason") << u"new@x.co"_s << jsonObject(R"({"added": false})") << 200
                                                << u"Could not add that address"_s << true << false;
        // The server's “Boom” is fitted into the sentence: first letter lowered, full stop added.
        QTest::newRow("failure") << u"new@x.co"_s << jsonObject(R"({"message": "Boom"})") << 500
                                 << u"Could not add: boom."_s << true << false;
        QTest::newRow("added: named and reloaded") << u"new@x.co"_s << jsonObject(R"({"added": true})") << 200
                                                   << u"new@x.co added to Ann Lee"_s << true << true;
    }
    void addAddress() {
        QFETCH(QString, typed);
        QFETCH(QJsonObject, reply);
        QFETCH(int, status);
        QFETCH(QString, snack);
        QFETCH(bool, sent);
        QFETCH(bool, reloads);
        env->serveDossier(jsonObject(kAnn));
        env->backend.onJson("POST", u"/contacts/person/12/emails"_s, reply, status);
        ContactDetailScreen* page = openLoaded();
        QVERIFY(page);
        QSignalSpy shown(env->snacks, &velmora::SnackBarHost::messageShown);
        // Set before the click, since the dialog takes its answer from here instead of from a
        // user.
        velmora::DialogAnswers::setNextAnswer(typed);
        page->tabPage(ContactTab::overview)->findChild<QPushButton*>(u"addAddressButton"_s)->click();
        if (sent) {
            QTRY_COMPARE(shown.size(), 1);
            QCOMPARE(shown.first().first().toString(), snack);
            QCOMPARE(env->backend.requestsTo("POST", u"/contacts/person/12/emails"_s).first().json(),
                     QJsonValue(QJsonObject{{u"email"_s, u"new@x.co"_s}, {u"makePrimary"_s, false}}));
            auto* text = env->snacks->snackWidget()->findChild<QLabel*>(u"velmoraSnackText"_s);
            QCOMPARE(text->textFormat(), Qt::PlainText);
        } else {
            // Nothing signals that something did not happen, so queued events are run once before
            // the counts are checked.
            QCoreApplication::processEvents();
            QCOMPARE(env->backend.count("POST", u"/contacts/person/12/emails"_s), 0);
            QCOMPARE(shown.size(), 0);
        }
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Add another address"_s);
        // The first GET is the opening load, so a reload makes 2. It may arrive after the message,
        // hence the polling.
        if (reloads)
            QTRY_COMPARE(env->backend.count("GET", u"/contacts/person"_s), 2);
        else
            QCOMPARE(env->backend.count("GET", u"/contacts/person"_s), 1);
    }

    void closingDuringAddShowsNothing() {
        env->serveDossier(jsonObject(kAnn));
        env->backend.on(
            "POST", u"/contacts/person/12/emails"_s,
            FakeReply::json(jsonObject(R"({"added": true})")).after(std::chrono::milliseconds(200)));
        // The delays set the order: the add is answered 200 ms after it arrives, this one 500 ms
        // after a request sent later still. When it returns, the add's answer has been in for
        // roughly 300 ms.
        env->backend.on("GET", u"/later"_s,
                        FakeReply::json(QJsonObject()).after(std::chrono::milliseconds(500)));
        ContactDetailScreen* page = openLoaded();
        QVERIFY(page);
        QSignalSpy shown(env->snacks, &velmora::SnackBarHost::messageShown);
        velmora::DialogAnswers::setNextAnswer(u"new@x.co"_s);
        page->tabPage(ContactTab::overview)->findChild<QPushButton*>(u"addAddressButton"_s)->click();
        // The page must not close before the POST has reached the backend, or there would be no
        // add under way to test.
        QTRY_COMPARE(env->backend.count("POST", u"/contacts/person/12/emails"_s), 1);
        env->nav->pop();
        // A later answer on the same client: by then the add has been answered too.
        awaitTask(env->api->get(u"/later"_s));
        // The reply said added, yet with the page gone there is neither a message nor a second
        // load.
        QCOMPARE(shown.size(), 0);
        QCOMPARE(env->backend.count("GET", u"/contacts/person"_s), 1);
    }

    void formatDate_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<QString>("shown");
        // Returns the exact column type: Qt Test checks the type of each value streamed into a
        // row, so a bare string would be rejected.
        const auto t = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
        QTest::newRow("winter date") << t("2025-03-07T09:05:00Z") << false << u"7 Mar 2025"_s;
        QTest::newRow("winter with time") << t("2025-03-07T09:05:00Z") << true << u"7 Mar 2025 · 09:05"_s;
        // 08:00 UTC in July is expected as 09:00, while 09:05 UTC in March stays 09:05, so the
        // results are those of a zone level with UTC in winter and one hour ahead in summer.
        QTest::newRow("summer time is local") << t("2025-07-07T08:00:00Z") << true << u"7 Jul 2025 · 09:00"_s;
        // 09:05:30.250 at +01:00 is 08:05:30.250 UTC, shown as 08:05: the offset is applied, and
        // the seconds are dropped, not rounded up.
        QTest::newRow("milliseconds and offset")
            << t("2025-03-07T09:05:30.250+01:00") << true << u"7 Mar 2025 · 08:05"_s;
        // Text that is no time stamp is passed through unchanged, even with the time asked for;
        // empty and missing both become a dash.
        QTest::newRow("not a time stamp") << t("last spring") << true << u"last spring"_s;
        QTest::newRow("empty") << t("") << false << u"—"_s;
        QTest::newRow("missing") << std::optional<QString>() << true << u"—"_s;
    }
    void formatDate() {
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, withTime);
        QFETCH(QString, shown);
        QCOMPARE(formatContactDate(text, withTime), shown);
    }
};

// The moc file is included below because the Q_OBJECT class lives in a .cpp; without it the class
// would have no meta-object code to link.
QTEST_MAIN(TstContactPage)
#include "tst_contact_page.moc"

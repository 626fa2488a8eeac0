// Editing the details kept by hand for an unverified company.
#include "core/api/outcome_unknown.h"
#include "features/company/edit_unverified_company_sheet.h"
#include "merges_env.h"

#include <QLineEdit>
#include <QPushButton>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Opens the edit sheet as the app does, fills it in by keyboard and mouse, and checks the request
// sent, the messages shown and whether the sheet closes. openSheet starts a coroutine that waits
// for the sheet's answer and stores it in a shared outcome, while the test finds the sheet among
// the top-level windows and works it. A test that leaves the sheet open on purpose ends by
// rejecting it, so that the coroutine can finish before the environment goes. The last test goes
// through the company page instead, to see that it reloads only after a real save. This number is
// the one company they all edit.
const QString kUnmapped = QStringLiteral("XX00000007");

// While done is false the sheet is still open; saved means something only after that, since false
// is also the answer to a cancel.
struct OutcomeEditUnverifiedCompanySheet {
    bool done = false;
    bool saved = false;
};

// Returns while the sheet is still open, so the caller has to look for it with waitForSheet. With
// backendDown the sheet gets a repository whose requests cannot connect.
std::shared_ptr<OutcomeEditUnverifiedCompanySheet> openSheet(CompanyPageEnv& env, const QString& name, bool backendDown = false) {
    auto outcome = std::make_shared<OutcomeEditUnverifiedCompanySheet>();
    // Everything is passed as a parameter and copied into the coroutine's frame. Captures would be
    // gone once this statement ends, long before the sheet closes.
    [](QWidget* context, QString n, CompanySheetDependencies deps,
       std::shared_ptr<OutcomeEditUnverifiedCompanySheet> out) -> QCoro::Task<void> {
        out->saved = co_await showEditUnverifiedCompanySheet(context, n, kUnmapped, deps);
        out->done = true;
    }(env.home, name, CompanySheetDependencies{backendDown ? env.downCompanies.get() : env.companies.get()},
                                     outcome);
    return outcome;
}

}  // namespace

class TestEditUnverifiedCompanySheet : public QObject {
    Q_OBJECT
private slots:
    void init() {
        env = std::make_unique<CompanyPageEnv>();
        QVERIFY(env->start());
        env->backend.onJson("PUT", QStringLiteral("/watchlist/*/details"), QJsonObject{});
    }
    void cleanup() { env.reset(); }

    void sendsOnlyFieldsWithText_data();
    void sendsOnlyFieldsWithText();
    void refusesABlankName();
    void aFailureKeepsTheSheetOpen();
    void anUnansweredSaveMayHaveArrived();
    void cancelSavesNothing();
    void thePageReloadsAfterASave();

private:
    // Gives null after five seconds without a visible sheet, so callers check the result before
    // using it. Closed sheets are passed over, which lets a test open a second one.
    EditUnverifiedCompanySheet* waitForSheet() {
        EditUnverifiedCompanySheet* sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = shownWindow<EditUnverifiedCompanySheet>()) != nullptr; },
                             5000))
            return nullptr;
        return sheet;
    }
    std::unique_ptr<CompanyPageEnv> env;
};

void TestEditUnverifiedCompanySheet::sendsOnlyFieldsWithText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("jurisdiction");
    QTest::addColumn<QString>("registryRef");
    QTest::addColumn<QByteArray>("body");
    // A jurisdiction of three spaces counts as empty. Fields with no text are left out of the
    // body, not sent as empty strings.
    QTest::newRow("name alone") << QStringLiteral("Acme GmbH") << QString() << QStringLiteral("   ")
                                << QString() << QByteArray(R"({"companyName":"Acme GmbH"})");
    // Spaces at the ends go, but "acme.de" is not given a scheme such as https.
    QTest::newRow("all trimmed, bare domain as typed")
        << QStringLiteral("  Acme GmbH ") << QStringLiteral(" acme.de ") << QStringLiteral("Germany")
        << QStringLiteral("HRB 12345")
        << QByteArray(
               R"({"companyName":"Acme GmbH","jurisdiction":"Germany","registryRef":"HRB 12345","website":"acme.de"})");
}

void TestEditUnverifiedCompanySheet::sendsOnlyFieldsWithText() {
    QFETCH(QString, name);
    QFETCH(QString, website);
    QFETCH(QString, jurisdiction);
    QFETCH(QString, registryRef);
    QFETCH(QByteArray, body);
    const auto outcome = openSheet(*env, QStringLiteral("Acme"));
    EditUnverifiedCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->nameField()->text(), QStringLiteral("Acme"));
    // The name field opens already filled, so its text is replaced; typing would add to "Acme".
    sheet->nameField()->setText(name);
    QTest::keyClicks(sheet->websiteField(), website);
    QTest::keyClicks(sheet->jurisdictionField(), jurisdiction);
    QTest::keyClicks(sheet->registryRefField(), registryRef);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(outcome->done);
    QVERIFY(outcome->saved);
    const FakeRequest sent = env->backend.last();
    QCOMPARE(sent.method, QByteArray("PUT"));
    QCOMPARE(sent.path, QStringLiteral("/watchlist/XX00000007/details"));
    // Turning the body back into text through QJsonObject sorts the keys, so the expected text
    // lists them alphabetically whatever order they were sent in.
    QCOMPARE(QJsonDocument(sent.json().toObject()).toJson(QJsonDocument::Compact), body);
}

void TestEditUnverifiedCompanySheet::refusesABlankName() {
    const auto outcome = openSheet(*env, QStringLiteral("Acme"));
    EditUnverifiedCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    sheet->nameField()->setText(QStringLiteral("   "));
    QTest::keyClicks(sheet->websiteField(), QStringLiteral("acme.de"));
    // The refusal needs no reply and may be signalled during the click itself, so the spy has to
    // exist before it.
    QSignalSpy finished(sheet, &EditUnverifiedCompanySheet::saveFinished);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(sheet->nameError(), QStringLiteral("A company needs a name"));
    // The name is checked before anything is sent, even though another field holds valid text.
    QVERIFY(env->backend.requests().isEmpty());
    QVERIFY(sheet->isVisible());
    sheet->reject();
    QTRY_VERIFY(outcome->done);
    QVERIFY(!outcome->saved);
}

// A save the server never answered may have arrived: it is not called failed, and what was typed
// stays for Save to send again.
void TestEditUnverifiedCompanySheet::anUnansweredSaveMayHaveArrived() {
    const auto outcome = openSheet(*env, QStringLiteral("Acme"));
    EditUnverifiedCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTest::keyClicks(sheet->websiteField(), QStringLiteral("acme.de"));
    // Paused only now, with the sheet already open, so that the save alone goes unanswered.
    env->backend.pause();
    QSignalSpy finished(sheet, &EditUnverifiedCompanySheet::saveFinished);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // The save ends only when the client gives up waiting, hence the long limit.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    QCOMPARE(env->snackText(), maybeSentText(QStringLiteral("the changes")));
    QVERIFY(sheet->isVisible());
    QVERIFY(sheet->saveButton()->isEnabled());
    QCOMPARE(sheet->websiteField()->text(), QStringLiteral("acme.de"));
    QVERIFY(!outcome->done);
    env->backend.resume();
    sheet->reject();
    QTRY_VERIFY(outcome->done);
}

// A refused connection means the change certainly did not arrive, so here the message may say that
// saving failed, unlike after a save that got no answer.
void TestEditUnverifiedCompanySheet::aFailureKeepsTheSheetOpen() {
    const auto outcome = openSheet(*env, QStringLiteral("Acme"), true);
    EditUnverifiedCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTest::keyClicks(sheet->websiteField(), QStringLiteral("acme.de"));
    QSignalSpy finished(sheet, &EditUnverifiedCompanySheet::saveFinished);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(env->snackText(), QStringLiteral("Couldn’t save: the server refused the connection."));
    QVERIFY(sheet->isVisible());
    QVERIFY(!sheet->isSaving());
    // Save must be usable again and the typed text still there, so the user can simply try once
    // more.
    QVERIFY(sheet->saveButton()->isEnabled());
    QCOMPARE(sheet->websiteField()->text(), QStringLiteral("acme.de"));
    QVERIFY(!outcome->done);
    sheet->reject();
    QTRY_VERIFY(outcome->done);
    QVERIFY(!outcome->saved);
}

void TestEditUnverifiedCompanySheet::cancelSavesNothing() {
    const auto outcome = openSheet(*env, QString());
    EditUnverifiedCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Acme"));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(outcome->done);
    QVERIFY(!outcome->saved);
    // The sheet sends nothing on opening or on cancel, so the request list stays empty.
    QVERIFY(env->backend.requests().isEmpty());
}

void TestEditUnverifiedCompanySheet::thePageReloadsAfterASave() {
    env->serveCompany(kUnmapped, QStringLiteral("Acme"));
    env->watch(watchedCompany(kUnmapped, QStringLiteral("Acme")));
    CompanyDetailScreen* page = env->open(kUnmapped);
    QVERIFY(page);
    // Set up after the page has opened, so that its first load is not counted.
    QSignalSpy loads(page, &CompanyDetailScreen::loadFinished);
    QSignalSpy actions(page, &CompanyDetailScreen::actionFinished);
    page->runMenuAction(QStringLiteral("edit"));
    EditUnverifiedCompanySheet* sheet = waitForSheet();
    QVERIFY(sheet);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    // actionFinished comes after a cancelled edit too. Waiting for it first gives the check for no
    // reload its meaning.
    QTRY_COMPARE(actions.size(), 1);
    QCOMPARE(loads.size(), 0);

    page->runMenuAction(QStringLiteral("edit"));
    sheet = waitForSheet();
    QVERIFY(sheet);
    sheet->nameField()->setText(QStringLiteral("Acme Holdings"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QTRY_COMPARE(actions.size(), 2);
    QTRY_COMPARE(loads.size(), 1);
    // The sheet was opened twice, but only the second time was it saved.
    QCOMPARE(env->backend.count("PUT", QStringLiteral("/watchlist/*/details")), 1);
}

QTEST_MAIN(TestEditUnverifiedCompanySheet)
#include "tst_edit_unverified_company_sheet.moc"

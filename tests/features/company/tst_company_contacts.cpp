// E-mail contacts: the local copy in "hunter_contacts", the finder lookup, manual changes,
// offline changes and the bulk upload.
#include "company_test_env.h"
#include "write_ticket_for_tests.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// Exercises the local copy of a company's contacts and how it is kept in step with the backend.
// Finder lookups and manual changes write the copy and then send the whole list with a PUT. A
// change that could not be delivered is marked unsent and goes out before the next refresh reads.
// Refused changes are taken back out, so that they cannot block later ones. Most tests first fill
// the copy with one finder reply, then compare the cached record, the unsent mark and the log of
// requests. The bulk upload and the credit calls come last.
const QString kNumberCompanyContacts = QStringLiteral("01234567");
const QString kContactsRoute = QStringLiteral("/companies/01234567/contacts");

// One full personal record and one generic record without a name. The keys use underscores, while
// the list sent on to the backend uses camel case, so both spellings have to be understood.
QJsonObject finderReply() {
    return jsonObject(R"({"domain": "acme-widgets.co.uk", "organisation": "Acme Widgets", "creditsUsed": 1,
        "creditsRemaining": 410, "resetDate": "2024-07-01", "contacts": [
          {"email": "sarah.jones@acme-widgets.co.uk", "first_name": "Sarah", "last_name": "Jones",
           "position": "Managing Director", "confidence": 96, "verification_status": "valid"},
          {"email": "info@acme-widgets.co.uk", "type": "generic", "confidence": 72}]})");
}

// Keeps the order of the list, which lets the tests check where a contact stands as well as
// whether it is there.
QStringList emails(const QList<CompanyContact>& contacts) {
    QStringList out;
    for (const CompanyContact& c : contacts) out.append(c.email);
    return out;
}

// Reads the addresses out of a recorded request in the order sent. A body without a contacts list
// gives an empty result too, so an empty list alone does not prove that one was sent.
QStringList sentEmails(const FakeRequest& put) {
    QStringList out;
    for (const QJsonValue& v : put.json().toObject().value(QStringLiteral("contacts")).toArray())
        out.append(v.toObject().value(QStringLiteral("email")).toString());
    return out;
}

}  // namespace

class TestCompanyContacts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { env = std::make_unique<CompanyTestEnv>(); }
    void init() { env->reset(); }
    void cleanupTestCase() { env.reset(); }

    void findStoresAndSends();
    void findQueryParameters_data();
    void findQueryParameters();
    void findStatusesReachTheCaller_data();
    void findStatusesReachTheCaller();
    void findThatFindsNothingKeepsTheCache();
    void forcedDomainStoresAnEmptyFinding();
    void findDropsOldFinderContactsKeepsManual();
    void refreshReplyForms_data();
    void refreshReplyForms();
    void refreshKeepsManualInFetchedPlace();
    void refreshWithNothingCached();
    void refreshFallsBackOnUnavailable_data();
    void refreshFallsBackOnUnavailable();
    void addSplitsTheName_data();
    void addSplitsTheName();
    void addReplacesAFinderContactInPlace();
    void addWhileUnavailableSucceedsLocally();
    void refusedAddIsTakenBackOut();
    void malformedAddressIsRefusedUnsent_data();
    void malformedAddressIsRefusedUnsent();
    void aRefusedAddressDoesNotBlockLaterChanges();
    void aRefusedUnsentChangeGivesWayToTheBackend();
    void aRefusedUnsentChangeStaysOutWhenTheReadFails_data();
    void aRefusedUnsentChangeStaysOutWhenTheReadFails();
    void removeAndClear();
    void removeOrClearWithNothingCached();
    void offlineRemovalSurvivesNextRefresh_data();
    void offlineRemovalSurvivesNextRefresh();
    void addDuringSlowRefreshIsKept();
    void uploadSendsBatches();
    void refusedBatchFailsTheUpload();
    void uploadWithNothingToSend();
    void credits();

private:
    void seedFound();
    std::unique_ptr<CompanyTestEnv> env;
};

// Fills the cache through a real lookup, so the company ends up with two finder contacts, a domain
// and credit figures. The routes stay set afterwards, and several tests rely on the PUT route left
// here.
void TestCompanyContacts::seedFound() {
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"), finderReply());
    env->backend.on("PUT", kContactsRoute, FakeReply::empty(204));
    awaitTask(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme Widgets Ltd")));
    // Forgets the lookup and its PUT, so that later counts cover what the test itself causes.
    env->backend.clearRequests();
}

void TestCompanyContacts::findStoresAndSends() {
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"), finderReply());
    env->backend.on("PUT", kContactsRoute, FakeReply::empty(204));
    const CompanyContacts found =
        awaitTask(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme Widgets Ltd")));
    QCOMPARE(found.contacts.size(), 2);
    QCOMPARE(found.domain, std::optional<QString>(QStringLiteral("acme-widgets.co.uk")));
    QCOMPARE(found.creditsRemaining, std::optional<qint64>(410));

    // Checks the raw entry and not just the repository's view of it: the record sits under
    // "result" in a wrapper that repeats the company number.
    const QVariantMap entry = asStringKeyedMap(HiveBoxes::hunterContactsBox().get(kNumberCompanyContacts));
    QCOMPARE(entry.keys(), (QStringList{QStringLiteral("companyNumber"), QStringLiteral("result")}));
    QCOMPARE(entry.value(QStringLiteral("companyNumber")).toString(), kNumberCompanyContacts);
    QCOMPARE(CompanyContacts::fromMap(entry.value(QStringLiteral("result")).toMap()), found);
    QCOMPARE(env->repo->cachedContactsForCompany(kNumberCompanyContacts), std::optional<CompanyContacts>(found));
    // The PUT was answered with 204, so nothing is left waiting to be sent.
    QVERIFY(!env->repo->hasUnsentContacts(kNumberCompanyContacts));

    // Using value(0) gives an empty request if no PUT was made, so the test fails in a comparison
    // and not by reading past the end of the list.
    const FakeRequest put = env->backend.requestsTo("PUT", kContactsRoute).value(0);
    const QJsonObject body = put.json().toObject();
    QCOMPARE(body.keys(), QStringList{QStringLiteral("contacts")});  // no domain or credits
    const QJsonObject first = body.value(QStringLiteral("contacts")).toArray().first().toObject();
    QCOMPARE(first.value(QStringLiteral("firstName")).toString(), QStringLiteral("Sarah"));
    QCOMPARE(first.value(QStringLiteral("verificationStatus")).toString(), QStringLiteral("valid"));
    // A missing key would be undefined, for which isNull is false. The check therefore demands
    // that the key is sent with an explicit null.
    QVERIFY(first.value(QStringLiteral("phoneNumber")).isNull());
}

void TestCompanyContacts::findQueryParameters_data() {
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<QString>>("domain");
    QTest::addColumn<QString>("query");
    // The ampersand must be sent as %26, or it would end the company value and begin another
    // parameter.
    QTest::newRow("name and domain") << std::optional<QString>(QStringLiteral("Acme & Co"))
                                     << std::optional<QString>(QStringLiteral("acme.co.uk"))
                                     << QStringLiteral("company=Acme%20%26%20Co&domain=acme.co.uk&limit=25");
    // Here the domain has a value, but that value is an empty string. It is left out of the query
    // just like a domain that was never given.
    QTest::newRow("name only") << std::optional<QString>(QStringLiteral("Acme"))
                               << std::optional<QString>(QString())
                               << QStringLiteral("company=Acme&limit=25");
    QTest::newRow("domain only") << std::optional<QString>()
                                 << std::optional<QString>(QStringLiteral("acme.co.uk"))
                                 << QStringLiteral("domain=acme.co.uk&limit=25");
}

void TestCompanyContacts::findQueryParameters() {
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<QString>, domain);
    QFETCH(QString, query);
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"), QJsonObject());
    awaitTask(env->repo->findContacts(kNumberCompanyContacts, name, FindContactsOptions{domain, false}));
    QCOMPARE(env->backend.last().rawQuery, query);
}

void TestCompanyContacts::findStatusesReachTheCaller_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("402 credits exhausted") << 402;
    QTest::newRow("429 busy") << 429;
    QTest::newRow("451 restricted") << 451;
    QTest::newRow("404 no data") << 404;
}

void TestCompanyContacts::findStatusesReachTheCaller() {
    QFETCH(int, status);
    // The message in the body has to become the message of the exception, so the caller can show
    // the finder's own words.
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Finder says no")}}, status);
    const ApiException e =
        awaitFailure<ApiException>(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme")));
    QCOMPARE(e.statusCode(), status);
    QCOMPARE(e.message(), QStringLiteral("Finder says no"));
    // A failed lookup leaves both sides untouched: no local entry, and no list sent to the
    // backend.
    QVERIFY(HiveBoxes::hunterContactsBox().isEmpty());
    QCOMPARE(env->backend.count("PUT", QStringLiteral("/**")), 0);
}

// An empty finding must not wipe contacts that are already known, whether or not the lookup was
// forced to a domain.
void TestCompanyContacts::findThatFindsNothingKeepsTheCache() {
    seedFound();
    const std::optional<CompanyContacts> before = env->repo->cachedContactsForCompany(kNumberCompanyContacts);
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"),
                        jsonObject(R"({"domain": "other.com", "contacts": []})"));
    // The caller receives the cached record unchanged. Even the domain named in the reply,
    // "other.com", is not taken over.
    QCOMPARE(awaitTask(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme"))), *before);
    // A forced domain makes no difference while contacts are cached. The next test shows the case
    // where it does.
    QCOMPARE(awaitTask(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme"),
                                               {QStringLiteral("other.com"), true})),
             *before);
    QCOMPARE(env->repo->cachedContactsForCompany(kNumberCompanyContacts), before);
    QCOMPARE(env->backend.count("PUT", kContactsRoute), 0);
}

// With nothing cached, a forced lookup without contacts is still stored, so the domain chosen is
// remembered. The same reply to a plain lookup leaves no entry.
void TestCompanyContacts::forcedDomainStoresAnEmptyFinding() {
    env->backend.on("PUT", kContactsRoute, FakeReply::empty(204));
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"),
                        jsonObject(R"({"domain": "acme-widgets.com", "creditsUsed": 1, "contacts": []})"));
    // Not forced: nothing is written.
    awaitTask(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme")));
    QVERIFY(!env->repo->cachedContactsForCompany(kNumberCompanyContacts));
    const CompanyContacts forced = awaitTask(
        env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme"), {QStringLiteral("acme-widgets.com"), true}));
    QVERIFY(forced.contacts.isEmpty());
    QCOMPARE(forced.domain, std::optional<QString>(QStringLiteral("acme-widgets.com")));
    QCOMPARE(env->repo->cachedContactsForCompany(kNumberCompanyContacts)->domain, forced.domain);
    // One PUT in total, and it belongs to the forced lookup, because the first one wrote nothing.
    QCOMPARE(env->backend.count("PUT", kContactsRoute), 1);
}

void TestCompanyContacts::findDropsOldFinderContactsKeepsManual() {
    seedFound();
    // Added by hand, so it has to outlive the next lookup although the finder does not return it.
    awaitTask(env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("pat@acme-widgets.co.uk"),
                                          QStringLiteral("Pat Reid"), {}));
    // This reply spells the field "organization", and it must fill the same organisation field as
    // the other spelling.
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"),
                        jsonObject(R"({"organization": "Acme", "contacts": [
        {"email": "new.person@acme-widgets.co.uk"}, {"email": "Sarah.Jones@acme-widgets.co.uk", "confidence": 99}]})"));
    const CompanyContacts r = awaitTask(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme")));
    // Fresh finder contacts come first in the order of the reply, and manual ones follow. The
    // generic contact from the first lookup is gone because the new reply no longer lists it.
    QCOMPARE(emails(r.contacts), (QStringList{QStringLiteral("new.person@acme-widgets.co.uk"),
                                              QStringLiteral("Sarah.Jones@acme-widgets.co.uk"),
                                              QStringLiteral("pat@acme-widgets.co.uk")}));
    QCOMPARE(r.domain, std::optional<QString>(QStringLiteral("acme-widgets.co.uk")));  // kept from the cache
    QCOMPARE(r.organisation, std::optional<QString>(QStringLiteral("Acme")));
    QCOMPARE(r.creditsRemaining, std::optional<qint64>());  // from the fresh record
}

void TestCompanyContacts::refreshReplyForms_data() {
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<int>("count");
    // The number 3 is not a contact and is dropped without failing the refresh, so three elements
    // give a count of 2.
    const QJsonArray list =
        jsonArray(R"([{"email": "a@acme.co.uk", "firstName": "Ann"}, {"email": "b@acme.co.uk"}, 3])");
    QTest::newRow("bare list") << QJsonValue(list) << 2;
    QTest::newRow("contacts list") << QJsonValue(QJsonObject{{QStringLiteral("contacts"), list}}) << 2;
    QTest::newRow("contacts items") << QJsonValue(QJsonObject{{QStringLiteral("contacts"),
                                                               QJsonObject{{QStringLiteral("items"), list}}}})
                                    << 2;
    // A top-level "items" list is not one of the accepted forms. It gives a record with no
    // contacts, not an error.
    QTest::newRow("items alone gives none") << QJsonValue(QJsonObject{{QStringLiteral("items"), list}}) << 0;
}

void TestCompanyContacts::refreshReplyForms() {
    QFETCH(QJsonValue, reply);
    QFETCH(int, count);
    env->backend.onJson("GET", kContactsRoute, reply);
    const std::optional<CompanyContacts> r = awaitTask(env->repo->refreshContacts(kNumberCompanyContacts));
    QVERIFY(r);
    QCOMPARE(r->contacts.size(), count);
    QCOMPARE(env->backend.count("PUT", QStringLiteral("/**")), 0);  // a refresh sends nothing
}

// The fetched list decides the order, while a manual contact keeps its own details when the
// backend returns the same address.
void TestCompanyContacts::refreshKeepsManualInFetchedPlace() {
    seedFound();
    // Blanks around the address are trimmed, but its capitals are kept. Comparison with other
    // addresses ignores case.
    awaitTask(env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral(" Ann.Lee@Acme-Widgets.co.uk "),
                                          QStringLiteral("Ann Lee"), QStringLiteral("Buyer")));
    env->backend.onJson("GET", kContactsRoute, jsonArray(R"([{"email": "x@acme-widgets.co.uk"},
        {"email": "ann.lee@acme-widgets.co.uk", "position": "Old title"}, {"email": "y@acme-widgets.co.uk"}])"));
    const CompanyContacts r = *awaitTask(env->repo->refreshContacts(kNumberCompanyContacts));
    QCOMPARE(r.contacts.size(), 3);
    // The manual contact takes the middle place where the backend listed the address, instead of
    // being added a second time at the end. Its "Buyer" wins over the fetched "Old title".
    QCOMPARE(r.contacts[1].email, QStringLiteral("Ann.Lee@Acme-Widgets.co.uk"));
    QVERIFY(r.contacts[1].isManual);
    QCOMPARE(r.contacts[1].position, std::optional<QString>(QStringLiteral("Buyer")));
    // The refresh reply is a bare list of contacts, so the domain and the credits used can come
    // only from the cached record.
    QCOMPARE(r.domain, std::optional<QString>(QStringLiteral("acme-widgets.co.uk")));
    QCOMPARE(r.creditsUsed, 1);
}

void TestCompanyContacts::refreshWithNothingCached() {
    env->backend.onJson("GET", kContactsRoute, jsonArray(R"([{"email": "a@acme.co.uk"}])"));
    const CompanyContacts r = *awaitTask(env->repo->refreshContacts(kNumberCompanyContacts));
    QCOMPARE(r.creditsUsed, 0);
    // Without a cached record there is nothing to carry over, so every field outside the contacts
    // stays unset and the credits used are 0.
    QVERIFY(!r.domain && !r.organisation && !r.fetchedAt && !r.creditsRemaining);
    QCOMPARE(env->repo->cachedContactsForCompany(kNumberCompanyContacts)->contacts.size(), 1);
}

void TestCompanyContacts::refreshFallsBackOnUnavailable_data() {
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<bool>("cached");
    QTest::newRow("503 with cache") << false << true;
    QTest::newRow("503 without cache") << false << false;
    QTest::newRow("unreachable with cache") << true << true;
    QTest::newRow("unreachable without cache") << true << false;
}

void TestCompanyContacts::refreshFallsBackOnUnavailable() {
    QFETCH(bool, unreachable);
    QFETCH(bool, cached);
    if (cached) seedFound();
    env->backend.onJson("GET", kContactsRoute, QJsonObject(), 503);
    // Both repositories work on the same local boxes, so what was stored through one can be
    // expected from the other.
    BackendCompanyRepository& repo = unreachable ? *env->downRepo : *env->repo;
    const std::optional<CompanyContacts> r = awaitTask(repo.refreshContacts(kNumberCompanyContacts));
    // The fallback answer is the cached record itself. With nothing cached it is no value, and the
    // call still does not fail.
    QCOMPARE(r, env->repo->cachedContactsForCompany(kNumberCompanyContacts));
    QCOMPARE(r.has_value(), cached);
    // Any other status reaches the caller.
    env->backend.onJson("GET", kContactsRoute, QJsonObject(), 500);
    // Falling back is limited to a backend that is away. A 500 is passed on even in the rows where
    // a cached record could have been returned.
    QCOMPARE(awaitFailure<ApiException>(env->repo->refreshContacts(kNumberCompanyContacts)).statusCode(), 500);
}

void TestCompanyContacts::addSplitsTheName_data() {
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<std::optional<QString>>("first");
    QTest::addColumn<std::optional<QString>>("last");
    // Runs of blanks and the tab count as one gap. The first word becomes the first name and all
    // the rest, joined by single blanks, the last name.
    QTest::newRow("three words") << std::optional<QString>(QStringLiteral("  Mary  Ann\tde Vere "))
                                 << std::optional<QString>(QStringLiteral("Mary"))
                                 << std::optional<QString>(QStringLiteral("Ann de Vere"));
    QTest::newRow("one word") << std::optional<QString>(QStringLiteral("Cher"))
                              << std::optional<QString>(QStringLiteral("Cher")) << std::optional<QString>();
    // A name made of blanks is treated as no name, so neither field may hold an empty string.
    QTest::newRow("empty") << std::optional<QString>(QStringLiteral("  ")) << std::optional<QString>()
                           << std::optional<QString>();
    QTest::newRow("none") << std::optional<QString>() << std::optional<QString>() << std::optional<QString>();
}

void TestCompanyContacts::addSplitsTheName() {
    QFETCH(std::optional<QString>, name);
    QFETCH(std::optional<QString>, first);
    QFETCH(std::optional<QString>, last);
    env->backend.on("PUT", kContactsRoute, FakeReply::empty(204));
    // The address has blanks around it and the position is nothing but blanks. The first is
    // trimmed and the second becomes no value.
    const CompanyContacts r = awaitTask(
        env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral(" new@acme.co.uk "), name, QStringLiteral("  ")));
    QCOMPARE(r.contacts.size(), 1);
    const CompanyContact c = r.contacts.first();
    QCOMPARE(c.email, QStringLiteral("new@acme.co.uk"));
    QCOMPARE(c.firstName, first);
    QCOMPARE(c.lastName, last);
    QVERIFY(!c.position);
    QVERIFY(c.isManual);
    QCOMPARE(sentEmails(env->backend.last()), QStringList{QStringLiteral("new@acme.co.uk")});
}

// Adding an address that the finder already gave turns that contact into a manual one at the same
// place, so the count stays at 2.
void TestCompanyContacts::addReplacesAFinderContactInPlace() {
    seedFound();
    // The address differs from the cached one in case alone, which is enough for a match. The new
    // spelling is the one kept.
    const CompanyContacts r =
        awaitTask(env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("SARAH.JONES@acme-widgets.co.uk"),
                                              QStringLiteral("Sarah"), QStringLiteral("CEO")));
    QCOMPARE(r.contacts.size(), 2);
    const CompanyContact c = r.contacts.first();
    QCOMPARE(c.email, QStringLiteral("SARAH.JONES@acme-widgets.co.uk"));
    QVERIFY(c.isManual);
    QVERIFY(!c.lastName && !c.confidence && !c.verificationStatus);  // only the new name and position
    QCOMPARE(c.position, std::optional<QString>(QStringLiteral("CEO")));
    // Replacing a contact leaves the rest of the record alone, so the domain and credits of the
    // lookup are still there.
    QCOMPARE(r.domain, std::optional<QString>(QStringLiteral("acme-widgets.co.uk")));
    QCOMPARE(r.creditsRemaining, std::optional<qint64>(410));
}

void TestCompanyContacts::addWhileUnavailableSucceedsLocally() {
    // A 503 means the backend is away, not that it objects. The add therefore succeeds for the
    // caller, and the change waits to be sent.
    env->backend.onJson("PUT", kContactsRoute, QJsonObject(), 503);
    const CompanyContacts r = awaitTask(
        env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("a@acme.co.uk"), QStringLiteral("Ann"), {}));
    QCOMPARE(r.contacts.size(), 1);
    QCOMPARE(env->repo->cachedContactsForCompany(kNumberCompanyContacts)->contacts, r.contacts);
    QVERIFY(env->repo->hasUnsentContacts(kNumberCompanyContacts));
}

void TestCompanyContacts::refusedAddIsTakenBackOut() {
    // A 403 is an answer, unlike the 503 of the test above, so the change is undone and the caller
    // gets the error.
    env->backend.onJson("PUT", kContactsRoute,
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Forbidden")}}, 403);
    const ApiException e = awaitFailure<ApiException>(
        env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("a@acme.co.uk"), QStringLiteral("Ann"), {}));
    QCOMPARE(e.statusCode(), 403);
    QCOMPARE(e.message(), QStringLiteral("Forbidden"));
    // There was no entry before the add, and the undo must restore exactly that instead of leaving
    // an empty record behind.
    QVERIFY(!env->repo->cachedContactsForCompany(kNumberCompanyContacts));  // as before the add
    QVERIFY(!env->repo->hasUnsentContacts(kNumberCompanyContacts));
}

// Shapes that are turned down locally. Two dots in a row in the domain are not among them; later
// tests use such an address to get past this check and be refused by the backend.
void TestCompanyContacts::malformedAddressIsRefusedUnsent_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("no at sign") << QStringLiteral("pat.acme-widgets.co.uk");
    QTest::newRow("no dot after the at sign") << QStringLiteral("pat@localhost");
    QTest::newRow("two at signs") << QStringLiteral("pat@acme@widgets.co.uk");
    QTest::newRow("a blank inside") << QStringLiteral("pat reid@acme-widgets.co.uk");
    QTest::newRow("nothing before the at sign") << QStringLiteral("@acme-widgets.co.uk");
}

void TestCompanyContacts::malformedAddressIsRefusedUnsent() {
    QFETCH(QString, address);
    seedFound();
    const std::optional<CompanyContacts> before = env->repo->cachedContactsForCompany(kNumberCompanyContacts);
    try {
        awaitTask(env->repo->addManualContact(kNumberCompanyContacts, address, QStringLiteral("Pat"), {}));
        // Reached if no exception is thrown. QFAIL then leaves the test function at once.
        QFAIL("the address was taken");
    } catch (const InvalidEmailAddress& e) {
        // The exception type differs from ApiException because the address is turned down before
        // any request, and its text is compared in full, with the curly apostrophe.
        QCOMPARE(QString::fromUtf8(e.what()),
                 QString::fromUtf8("That doesn\u2019t look like an email address."));
    }
    QCOMPARE(env->repo->cachedContactsForCompany(kNumberCompanyContacts), before);
    // The log was cleared at the end of seedFound, so an empty log proves that nothing was sent
    // for the bad address.
    QVERIFY(env->backend.requests().isEmpty());
}

// A backend that keeps what it is sent and refuses a list holding an address it cannot take.
namespace {
// The handlers stay with the backend after the calling test function's variables are gone, so the
// list and the flags are shared pointers that the handlers copy. A test can flip a flag between
// two calls to simulate an outage.
void installPickyBackend(FakeBackend& backend, std::shared_ptr<QJsonArray> stored, std::shared_ptr<bool> up,
                         std::shared_ptr<bool> readsUp = std::make_shared<bool>(true)) {
    backend.handle("PUT", kContactsRoute, [stored, up](const FakeRequest& r) {
        // An outage is answered before the body is looked at, so a bad address sent while the
        // backend is away gives 503 and not 422.
        if (!*up) return FakeReply::json(QJsonObject(), 503);
        const QJsonArray contacts = r.json().toObject().value(QStringLiteral("contacts")).toArray();
        for (const QJsonValue& c : contacts) {
            const QString email = c.toObject().value(QStringLiteral("email")).toString();
            // One bad address refuses the whole list, and the stored list stays as it was. Any
            // local copy that still held the address would therefore fail with each later change.
            if (email.contains(QLatin1String("..")))
                return FakeReply::json(QJsonObject{{QStringLiteral("message"),
                                                    QString(QStringLiteral("Invalid email: ") + email)}},
                                       422);
        }
        *stored = contacts;
        return FakeReply::empty(204);
    });
    // Reads fail when either flag is off. With up on and readsUp off, writes are judged normally
    // while the list cannot be read.
    backend.handle("GET", kContactsRoute, [stored, up, readsUp](const FakeRequest&) {
        if (!*up || !*readsUp) return FakeReply::json(QJsonObject(), 503);
        return FakeReply::json(QJsonObject{{QStringLiteral("contacts"), *stored}});
    });
}
}  // namespace

void TestCompanyContacts::aRefusedAddressDoesNotBlockLaterChanges() {
    auto stored = std::make_shared<QJsonArray>();
    auto up = std::make_shared<bool>(true);
    installPickyBackend(env->backend, stored, up);
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"), finderReply());
    awaitTask(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme")));
    const QStringList found = emails(env->repo->cachedContactsForCompany(kNumberCompanyContacts)->contacts);

    const ApiException e = awaitFailure<ApiException>(
        env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("pat@acme..co.uk"), QStringLiteral("Pat"), {}));
    QCOMPARE(e.statusCode(), 422);
    QCOMPARE(e.message(), QStringLiteral("Invalid email: pat@acme..co.uk"));
    // The refusal puts the local list back to the two found contacts. If the address stayed in,
    // the adds and removals below would be refused as well.
    QCOMPARE(emails(env->repo->cachedContactsForCompany(kNumberCompanyContacts)->contacts), found);

    // The next add and a removal go through, without the refused address.
    const CompanyContacts added = awaitTask(env->repo->addManualContact(
        kNumberCompanyContacts, QStringLiteral("lee@acme-widgets.co.uk"), QStringLiteral("Lee"), {}));
    QCOMPARE(emails(added.contacts), found + QStringList{QStringLiteral("lee@acme-widgets.co.uk")});
    QCOMPARE(sentEmails(env->backend.last()), emails(added.contacts));
    awaitTask(env->repo->removeContact(kNumberCompanyContacts, QStringLiteral("info@acme-widgets.co.uk")));
    // Two found contacts, plus one added, less the generic one removed, leaves 2.
    QCOMPARE(stored->size(), 2);
}

void TestCompanyContacts::aRefusedUnsentChangeGivesWayToTheBackend() {
    auto stored = std::make_shared<QJsonArray>();
    auto up = std::make_shared<bool>(true);
    installPickyBackend(env->backend, stored, up);
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"), finderReply());
    awaitTask(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme")));
    const QStringList found = emails(env->repo->cachedContactsForCompany(kNumberCompanyContacts)->contacts);

    // Added while the backend is away: kept locally, to be sent later.
    *up = false;
    // The add succeeds because the backend is away, so an address it would refuse now sits in the
    // local copy, marked as unsent.
    awaitTask(
        env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("pat@acme..co.uk"), QStringLiteral("Pat"), {}));
    QVERIFY(env->repo->hasUnsentContacts(kNumberCompanyContacts));

    // Back, the backend refuses it: its list stands and later changes go through.
    *up = true;
    // The refresh first sends the waiting list and gets a 422. That refusal does not reach the
    // caller: the change is dropped and the backend's list is read instead.
    const CompanyContacts refreshed = *awaitTask(env->repo->refreshContacts(kNumberCompanyContacts));
    QCOMPARE(emails(refreshed.contacts), found);
    QCOMPARE(env->repo->cachedContactsForCompany(kNumberCompanyContacts), std::optional<CompanyContacts>(refreshed));
    // The mark has to go along with the change. Otherwise a later refresh would still take the
    // dropped change for one to be sent.
    QVERIFY(!env->repo->hasUnsentContacts(kNumberCompanyContacts));
    awaitTask(env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("lee@acme-widgets.co.uk"),
                                          QStringLiteral("Lee"), {}));
    // The two found contacts and the new one. The count could not reach 3 if the refused address
    // were still in the list sent.
    QCOMPARE(stored->size(), 3);
}

void TestCompanyContacts::aRefusedUnsentChangeStaysOutWhenTheReadFails_data() {
    // Selects the branch of the switch below, and storedAfter is how many contacts the backend
    // then holds.
    QTest::addColumn<int>("change");  // 0 add, 1 remove, 2 clear
    QTest::addColumn<int>("storedAfter");
    // Starting from two stored contacts, an add gives 3, the removal of one gives 1, and a full
    // clear gives 0.
    QTest::newRow("a later add") << 0 << 3;
    QTest::newRow("a later removal") << 1 << 1;
    QTest::newRow("a later clear") << 2 << 0;
}

// The backend refuses a change sent again after an outage, and the list cannot be read just then:
// the refused address is out of the local copy all the same, so later changes are not refused.
void TestCompanyContacts::aRefusedUnsentChangeStaysOutWhenTheReadFails() {
    QFETCH(int, change);
    QFETCH(int, storedAfter);
    auto stored = std::make_shared<QJsonArray>();
    auto up = std::make_shared<bool>(true);
    auto readsUp = std::make_shared<bool>(true);
    installPickyBackend(env->backend, stored, up, readsUp);
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"), finderReply());
    awaitTask(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme")));
    const QStringList found = emails(env->repo->cachedContactsForCompany(kNumberCompanyContacts)->contacts);

    *up = false;
    awaitTask(
        env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("pat@acme..co.uk"), QStringLiteral("Pat"), {}));
    QVERIFY(env->repo->hasUnsentContacts(kNumberCompanyContacts));

    // Back for writes, which refuse it; the read that follows fails.
    *up = true;
    *readsUp = false;
    // The PUT gets 422 and the GET that follows gets 503, so the backend offers no list to take
    // over. The local copy must return to the found contacts without its help.
    const CompanyContacts refreshed = *awaitTask(env->repo->refreshContacts(kNumberCompanyContacts));
    QCOMPARE(emails(refreshed.contacts), found);
    QCOMPARE(emails(env->repo->cachedContactsForCompany(kNumberCompanyContacts)->contacts), found);
    // Nothing is waiting any more, although the read failed. The refusal alone settles the change.
    QVERIFY(!env->repo->hasUnsentContacts(kNumberCompanyContacts));

    // Reads stay down from here on, so these changes have to succeed from the local copy and the
    // PUT alone.
    switch (change) {
        case 0:
            awaitTask(env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("lee@acme-widgets.co.uk"),
                                                  QStringLiteral("Lee"), {}));
            break;
        case 1:
            awaitTask(env->repo->removeContact(kNumberCompanyContacts, QStringLiteral("info@acme-widgets.co.uk")));
            break;
        default:
            // Passing false clears manual contacts as well, which is why the backend ends with an
            // empty list.
            awaitTask(env->repo->clearContacts(kNumberCompanyContacts, false));
    }
    // This counts what the backend accepted. A list still holding the refused address would leave
    // it at 2.
    QCOMPARE(stored->size(), storedAfter);
    QVERIFY(!emails(env->repo->cachedContactsForCompany(kNumberCompanyContacts)->contacts)
                 .contains(QStringLiteral("pat@acme..co.uk")));
}

void TestCompanyContacts::removeAndClear() {
    seedFound();
    awaitTask(env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("pat@acme-widgets.co.uk"),
                                          QStringLiteral("Pat"), {}));
    // The address to remove is trimmed and compared without regard to case, as when adding.
    CompanyContacts r =
        awaitTask(env->repo->removeContact(kNumberCompanyContacts, QStringLiteral("  INFO@acme-widgets.co.uk ")));
    QCOMPARE(emails(r.contacts), (QStringList{QStringLiteral("sarah.jones@acme-widgets.co.uk"),
                                              QStringLiteral("pat@acme-widgets.co.uk")}));
    // A removal is sent as the complete remaining list, not as a separate delete request.
    QCOMPARE(sentEmails(env->backend.last()), emails(r.contacts));

    // Passing true spares manual contacts, so just the finder contact goes.
    r = awaitTask(env->repo->clearContacts(kNumberCompanyContacts, true));
    QCOMPARE(emails(r.contacts), QStringList{QStringLiteral("pat@acme-widgets.co.uk")});
    // Clearing forgets the domain but keeps the organisation and the credit figures.
    QVERIFY(!r.domain);
    QCOMPARE(r.organisation, std::optional<QString>(QStringLiteral("Acme Widgets")));
    QCOMPARE(r.creditsRemaining, std::optional<qint64>(410));

    r = awaitTask(env->repo->clearContacts(kNumberCompanyContacts, false));
    QVERIFY(r.contacts.isEmpty());
    QVERIFY(HiveBoxes::hunterContactsBox().contains(kNumberCompanyContacts));  // entries are never deleted
    // Clearing also sends a list, an empty one, so the backend drops its contacts too.
    QCOMPARE(sentEmails(env->backend.last()), QStringList());
}

// Without an entry there is nothing to change, so both calls return an empty record, send nothing
// and create no entry.
void TestCompanyContacts::removeOrClearWithNothingCached() {
    const CompanyContacts removed = awaitTask(env->repo->removeContact(kNumberCompanyContacts, QStringLiteral("a@b.c")));
    const CompanyContacts cleared = awaitTask(env->repo->clearContacts(kNumberCompanyContacts, true));
    QVERIFY(removed.contacts.isEmpty() && !removed.fetchedAt && removed.creditsUsed == 0);
    QCOMPARE(cleared, removed);
    QVERIFY(env->backend.requests().isEmpty());
    QVERIFY(HiveBoxes::hunterContactsBox().isEmpty());
}

void TestCompanyContacts::offlineRemovalSurvivesNextRefresh_data() {
    QTest::addColumn<bool>("unreachable");
    QTest::newRow("backend unreachable") << true;
    QTest::newRow("backend unavailable") << false;
}

// Without the unsent mark, a refresh after the outage would fetch the backend's old list and bring
// the removed contact back.
void TestCompanyContacts::offlineRemovalSurvivesNextRefresh() {
    QFETCH(bool, unreachable);
    // A backend that keeps what it is sent.
    auto stored = std::make_shared<QJsonArray>();
    auto up = std::make_shared<bool>(true);
    env->backend.handle("PUT", kContactsRoute, [stored, up](const FakeRequest& r) {
        if (!*up) return FakeReply::json(QJsonObject(), 503);
        *stored = r.json().toObject().value(QStringLiteral("contacts")).toArray();
        return FakeReply::empty(204);
    });
    env->backend.handle("GET", kContactsRoute, [stored, up](const FakeRequest&) {
        if (!*up) return FakeReply::json(QJsonObject(), 503);
        return FakeReply::json(QJsonObject{{QStringLiteral("contacts"), *stored}});
    });
    env->backend.onJson("GET", QStringLiteral("/hunter/contacts"), finderReply());
    awaitTask(env->repo->findContacts(kNumberCompanyContacts, QStringLiteral("Acme")));
    // Both contacts have reached the backend, so the later removal has something there to lose.
    QCOMPARE(stored->size(), 2);

    // Removed while the backend is away.
    *up = false;
    // One row goes through a repository that cannot reach any backend, the other gets a 503. Both
    // must leave the same unsent mark in the shared local data.
    BackendCompanyRepository& offline = unreachable ? *env->downRepo : *env->repo;
    const CompanyContacts local =
        awaitTask(offline.removeContact(kNumberCompanyContacts, QStringLiteral("info@acme-widgets.co.uk")));
    // The caller sees the removal at once, although the backend still stores both contacts.
    QCOMPARE(local.contacts.size(), 1);
    QVERIFY(env->repo->hasUnsentContacts(kNumberCompanyContacts));
    // Still away: the refresh answers from the local copy, the removal stays.
    QCOMPARE(awaitTask(env->repo->refreshContacts(kNumberCompanyContacts))->contacts.size(), 1);
    QVERIFY(env->repo->hasUnsentContacts(kNumberCompanyContacts));

    // Back: the refresh sends the change first, then reads the list.
    *up = true;
    env->backend.clearRequests();
    const CompanyContacts refreshed = *awaitTask(env->repo->refreshContacts(kNumberCompanyContacts));
    // The removed contact must not return. It would if the GET were answered from the old list
    // before the PUT.
    QCOMPARE(emails(refreshed.contacts), QStringList{QStringLiteral("sarah.jones@acme-widgets.co.uk")});
    // Exactly two requests, and their order matters: sending first brings the backend's list up to
    // date, so the read that follows agrees with the local copy.
    QCOMPARE(env->backend.requests().size(), 2);
    QCOMPARE(env->backend.requests()[0].method, QByteArray("PUT"));
    QCOMPARE(env->backend.requests()[1].method, QByteArray("GET"));
    QCOMPARE(stored->size(), 1);
    QVERIFY(!env->repo->hasUnsentContacts(kNumberCompanyContacts));

    // Sent once: the next refresh only reads.
    env->backend.clearRequests();
    awaitTask(env->repo->refreshContacts(kNumberCompanyContacts));
    // The mark was taken off after the successful send, so the list is not sent again.
    QCOMPARE(env->backend.count("PUT", kContactsRoute), 0);
}

// The slow reply holds the two old contacts. Were its result written after the add, the new
// contact would be lost, so the two operations must not overlap.
void TestCompanyContacts::addDuringSlowRefreshIsKept() {
    seedFound();
    // The delay of 300 ms keeps the refresh open while the add is started. The reply is the bare
    // list of contacts.
    env->backend.on("GET", kContactsRoute,
                    FakeReply::json(finderReply().value(QStringLiteral("contacts"))).after(300ms));
    // Neither task is awaited before both have been started, which puts them in flight together.
    auto refresh = env->repo->refreshContacts(kNumberCompanyContacts);
    auto add = env->repo->addManualContact(kNumberCompanyContacts, QStringLiteral("late@acme-widgets.co.uk"),
                                           QStringLiteral("Lee"), {});
    // The add is awaited first, although it can finish only after the refresh ahead of it.
    const CompanyContacts added = awaitTask(std::move(add));
    const std::optional<CompanyContacts> refreshed = awaitTask(std::move(refresh));
    QVERIFY(refreshed);
    QVERIFY(emails(added.contacts).contains(QStringLiteral("late@acme-widgets.co.uk")));
    const CompanyContacts now = *env->repo->cachedContactsForCompany(kNumberCompanyContacts);
    QVERIFY(emails(now.contacts).contains(QStringLiteral("late@acme-widgets.co.uk")));
    // Two contacts from the refresh and the late one from the add.
    QCOMPARE(now.contacts.size(), 3);
    // The add waited for the refresh: the GET came before the PUT.
    const QList<FakeRequest> log = env->backend.requests();
    // The log was cleared when the cache was filled, so these are the requests of the two
    // operations alone.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log[0].method, QByteArray("GET"));
    QCOMPARE(log[1].method, QByteArray("PUT"));
}

// Checks which cached records are uploaded, in what order and in what batch size. Records without
// contacts are skipped, and a record without the usual wrapper is still taken.
void TestCompanyContacts::uploadSendsBatches() {
    Box& box = HiveBoxes::hunterContactsBox();
    std::map<BoxKey, QVariant> entries;
    for (int i = 0; i < 404; ++i) {
        // Pads the number to seven digits, so 50 becomes C0000050 and the order of the text
        // matches the order of the loop.
        const QString number = QStringLiteral("C%1").arg(i, 7, 10, QLatin1Char('0'));
        CompanyContacts r;
        // True except for 50, 150, 250 and 350, so 400 of the 404 records have a contact.
        if (i % 100 != 50) {  // four records without contacts
            CompanyContact c;
            c.email = QStringLiteral("p%1@example.co.uk").arg(i);
            r.contacts.append(c);
        }
        entries.emplace(BoxKey(number), QVariantMap{{QStringLiteral("companyNumber"), number},
                                                    {QStringLiteral("result"), r.toMap()}});
    }
    // One bare record, in the local form without the wrapper.
    CompanyContacts bare;
    CompanyContact c;
    c.email = QStringLiteral("bare@example.co.uk");
    bare.contacts.append(c);
    entries.emplace(BoxKey(QStringLiteral("Z0000001")), bare.toMap());
    box.putAll(entries);

    env->backend.on("POST", QStringLiteral("/contacts/bulk"),
                    FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
    // The result counts the companies sent: 400 wrapped records and the bare one.
    QCOMPARE(awaitTask(env->repo->uploadAllContacts(testTicket())), 401);
    const QList<FakeRequest> posts = env->backend.requestsTo("POST", QStringLiteral("/contacts/bulk"));
    QCOMPARE(posts.size(), 3);
    QList<int> sizes;
    QStringList numbers;
    for (const FakeRequest& p : posts) {
        const QJsonArray batch = p.json().toObject().value(QStringLiteral("companies")).toArray();
        sizes.append(int(batch.size()));
        for (const QJsonValue& v : batch)
            numbers.append(v.toObject().value(QStringLiteral("companyNumber")).toString());
    }
    // 401 companies in batches of at most 200 make two full batches and a last one of 1.
    QCOMPARE(sizes, (QList<int>{200, 200, 1}));
    QCOMPARE(numbers.first(), QStringLiteral("C0000000"));
    // The bare record sorts after the others, so it forms the last batch, and its number shows
    // that the key was used.
    QCOMPARE(numbers.last(), QStringLiteral("Z0000001"));
    // One of the four empty records. It is left out entirely and not sent with an empty list.
    QVERIFY(!numbers.contains(QStringLiteral("C0000050")));
    const QJsonObject first =
        posts[0].json().toObject().value(QStringLiteral("companies")).toArray().first().toObject();
    QCOMPARE(first.value(QStringLiteral("contacts"))
                 .toArray()
                 .first()
                 .toObject()
                 .value(QStringLiteral("email"))
                 .toString(),
             QStringLiteral("p0@example.co.uk"));
}

void TestCompanyContacts::refusedBatchFailsTheUpload() {
    std::map<BoxKey, QVariant> entries;
    // 450 companies would need three batches of 200, 200 and 50, which leaves one batch after the
    // one that fails.
    for (int i = 0; i < 450; ++i) {
        const QString number = QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
        CompanyContacts r;
        CompanyContact c;
        c.email = QStringLiteral("x%1@example.com").arg(i);
        r.contacts.append(c);
        entries.emplace(BoxKey(number), QVariantMap{{QStringLiteral("companyNumber"), number},
                                                    {QStringLiteral("result"), r.toMap()}});
    }
    HiveBoxes::hunterContactsBox().putAll(entries);
    auto calls = std::make_shared<int>(0);
    env->backend.handle("POST", QStringLiteral("/contacts/bulk"), [calls](const FakeRequest&) {
        // The counter is raised before it is compared, so the second request gets the 503 and any
        // other would succeed.
        return ++*calls == 2 ? FakeReply::json(QJsonObject(), 503) : FakeReply::empty(204);
    });
    QCOMPARE(awaitFailure<ApiException>(env->repo->uploadAllContacts(testTicket())).statusCode(), 503);
    // The upload stops at the failed batch; the third is never sent. The caller gets the error and
    // no count, although the first batch was accepted.
    QCOMPARE(*calls, 2);
}

// The box has an entry, but its record is empty. The upload then gives 0 and makes no request, not
// even one with an empty batch.
void TestCompanyContacts::uploadWithNothingToSend() {
    HiveBoxes::hunterContactsBox().put(kNumberCompanyContacts,
                                       QVariantMap{{QStringLiteral("companyNumber"), kNumberCompanyContacts},
                                                   {QStringLiteral("result"), CompanyContacts().toMap()}});
    QCOMPARE(awaitTask(env->repo->uploadAllContacts(testTicket())), 0);
    QVERIFY(env->backend.requests().isEmpty());
}

void TestCompanyContacts::credits() {
    env->backend.onJson("GET", QStringLiteral("/hunter/usage"),
                        jsonObject(R"({"used": 590, "cap": 1000, "remaining": 410,
        "resetDate": "2024-07-01"})"));
    const HunterUsage u = awaitTask(env->repo->hunterUsage());
    QCOMPARE(u.remaining, 410);
    env->backend.onJson("POST", QStringLiteral("/hunter/spend-surplus"),
                        jsonObject(R"({"ran": true, "creditsSpent": 50,
        "counts": {"emailsFound": 12}})"));
    // The number of e-mails found is nested under "counts" in the reply but is a direct field of
    // the result.
    QCOMPARE(awaitTask(env->repo->spendSurplusCredits(testTicket())).emailsFound, 12);
    // Without a limit the body is an empty object, so maxCredits is left out instead of being sent
    // as 0 or null.
    QCOMPARE(env->backend.last().json(), QJsonValue(QJsonObject()));
    awaitTask(env->repo->spendSurplusCredits(testTicket(), 50));
    QCOMPARE(env->backend.last().json(), QJsonValue(QJsonObject{{QStringLiteral("maxCredits"), 50}}));
    // A word where a number belongs makes the reply unreadable, which is reported with status 0
    // and not read as 0 credits used.
    env->backend.onJson("GET", QStringLiteral("/hunter/usage"), jsonObject(R"({"used": "lots"})"));
    QCOMPARE(awaitFailure<ApiException>(env->repo->hunterUsage()).statusCode(), 0);
}

QTEST_GUILESS_MAIN(TestCompanyContacts)
#include "tst_company_contacts.moc"

// Register reads, their cache in the box "companies" and the register search.
#include "company_test_env.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Runs the register repository against a scripted backend: a test plants replies by method and
// path, awaits a call, and checks the records returned, the requests sent and the entry left in
// the companies box. The shared env offers two repositories over the same boxes: repo reaches the
// backend, while downRepo cannot and has to answer from what repo stored before, so the order of
// calls matters. A company has one entry, with each part under its own key beside a _cachedAt_
// stamp.
const QString kNumberCompanyRegisterCache = QStringLiteral("09876543");

// The blank code between the two real ones is there for cachedSicCodes(), which has to leave it
// out.
QJsonObject profileReply() {
    return jsonObject(R"({"company_number": "09876543", "company_name": "HARBOUR LANE ANALYTICS LTD",
        "company_status": "active", "type": "ltd", "date_of_creation": "2015-03-02",
        "sic_codes": ["62020", " ", "70229"],
        "registered_office_address": {"address_line_1": "12 Quayside", "locality": "Newcastle upon Tyne",
                                      "postal_code": "NE1 3DX", "country": "England"},
        "accounts": {"last_accounts": {"made_up_to": "2023-03-31"}, "next_due": "2024-12-31", "overdue": false}})");
}

// The secretary stands second, and listsReadBareOrAsItems() checks that role by its index, so the
// order matters.
QJsonArray officersList() {
    return jsonArray(R"([{"name": "OKAFOR, Grace", "officer_role": "director", "appointed_on": "2015-03-02"},
                           {"name": "WHITLOCK, Tom", "officer_role": "secretary", "resigned_on": "2020-01-31"}])");
}

// Reads the whole stored entry of one company, with all its parts and stamps, straight from the
// box and past the repository.
QVariantMap entryOf(const QString& number) {
    return asStringKeyedMap(HiveBoxes::companiesBox().get(number));
}

}  // namespace

class TestCompanyRegisterCache : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { env = std::make_unique<CompanyTestEnv>(); }
    // Qt Test calls this before each test function and each data row, so no row finds entries or
    // requests of the one before.
    void init() { env->reset(); }
    // The dot makes this the reset of the unique_ptr, which destroys the environment; the arrow in
    // init() calls the environment's own reset and keeps the object.
    void cleanupTestCase() { env.reset(); }

    void profileIsReadAndCached();
    void unreachableBackendAnswersFromCache();
    void unavailableBackendFailsDespiteCache();
    void unreachableWithoutThatPartFails();
    void listsReadBareOrAsItems_data();
    void listsReadBareOrAsItems();
    void listElementThatIsNoObjectFails();
    void unconvertibleReplyLeavesTheCache();
    void partsAreKeptSideBySide();
    void filingsAndAccountsSummary();
    void badCompanyNumberIsRefusedBeforeSending_data();
    void badCompanyNumberIsRefusedBeforeSending();
    void searchSendsQueryUnchanged_data();
    void searchSendsQueryUnchanged();
    void searchOfWrongShapeIsAnApiFailure();
    void cachedSicCodes();

private:
    std::unique_ptr<CompanyTestEnv> env;
};

void TestCompanyRegisterCache::profileIsReadAndCached() {
    env->backend.onJson("GET", QStringLiteral("/companies/09876543"), profileReply());
    const CompanyProfile p = awaitTask(env->repo->profile(kNumberCompanyRegisterCache));
    QCOMPARE(p.companyName, QStringLiteral("HARBOUR LANE ANALYTICS LTD"));
    QCOMPARE(p.registeredOffice,
             std::optional<QString>(QStringLiteral("12 Quayside, Newcastle upon Tyne, NE1 3DX, England")));
    QCOMPARE(env->backend.last().method, QByteArray("GET"));
    // The company number travels in the path alone; nothing is added as a query.
    QVERIFY(env->backend.last().rawQuery.isEmpty());
    const QVariantMap entry = entryOf(kNumberCompanyRegisterCache);
    // What is stored is the reply as it came, not the parsed profile: even the blank SIC code is
    // still in it. Reading from the cache therefore goes through the same conversion as a fresh
    // reply.
    QCOMPARE(QJsonValue::fromVariant(entry.value(QStringLiteral("profile"))).toObject(), profileReply());
    // The stamp depends on the clock, so the test checks that it parses as a time and not its
    // value.
    QVERIFY(json::parseDateTime(entry.value(QStringLiteral("_cachedAt_profile")).toString()).has_value());
}

void TestCompanyRegisterCache::unreachableBackendAnswersFromCache() {
    env->backend.onJson("GET", QStringLiteral("/companies/09876543"), profileReply());
    const CompanyProfile fresh = awaitTask(env->repo->profile(kNumberCompanyRegisterCache));
    // Taken before the fallback read, so that the comparison below can show that answering from
    // the cache does not make the entry look newer.
    const QVariant stampBefore = entryOf(kNumberCompanyRegisterCache).value(QStringLiteral("_cachedAt_profile"));

    const CompanyProfile cached = awaitTask(env->downRepo->profile(kNumberCompanyRegisterCache));
    QCOMPARE(cached, fresh);
    QCOMPARE(entryOf(kNumberCompanyRegisterCache).value(QStringLiteral("_cachedAt_profile")), stampBefore);  // not rewritten

    // The cache outlives a restart.
    HiveBoxes::reset();
    // The assignment destroys the old store, so HiveBoxes lets go of its boxes first and then
    // opens them again from the new store on the same folder. What is read after that can come
    // from disk alone.
    env->store = std::make_unique<BoxStore>(env->dir.filePath(QStringLiteral("boxes")));
    HiveBoxes::openAll(*env->store);
    QCOMPARE(awaitTask(env->downRepo->profile(kNumberCompanyRegisterCache)), fresh);
}

// A 503 is an answer, so the backend was reached. The failure goes to the caller with its code and
// message, and the cached profile is not used to hide it.
void TestCompanyRegisterCache::unavailableBackendFailsDespiteCache() {
    env->backend.onJson("GET", QStringLiteral("/companies/09876543"), profileReply());
    awaitTask(env->repo->profile(kNumberCompanyRegisterCache));
    env->backend.onJson("GET", QStringLiteral("/companies/09876543"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Register busy")}}, 503);
    const ApiException e = awaitFailure<ApiException>(env->repo->profile(kNumberCompanyRegisterCache));
    QCOMPARE(e.statusCode(), 503);
    QCOMPARE(e.message(), QStringLiteral("Register busy"));
}

// The fallback works part by part. A cached profile is no help to a request for officers or for
// another company, and both then fail with status 0, as no HTTP answer came.
void TestCompanyRegisterCache::unreachableWithoutThatPartFails() {
    env->backend.onJson("GET", QStringLiteral("/companies/09876543"), profileReply());
    awaitTask(env->repo->profile(kNumberCompanyRegisterCache));
    // Shows that the entry itself exists, so the next failure is due to the missing officers part.
    QCOMPARE(awaitTask(env->downRepo->profile(kNumberCompanyRegisterCache)).companyNumber, kNumberCompanyRegisterCache);
    QCOMPARE(awaitFailure<ApiException>(env->downRepo->officers(kNumberCompanyRegisterCache)).statusCode(), 0);
    QCOMPARE(awaitFailure<ApiException>(env->downRepo->profile(QStringLiteral("00000002"))).statusCode(), 0);
}

void TestCompanyRegisterCache::listsReadBareOrAsItems_data() {
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<int>("count");
    QTest::newRow("bare list") << QJsonValue(officersList()) << 2;
    QTest::newRow("items of an object") << QJsonValue(QJsonObject{{QStringLiteral("items"), officersList()},
                                                                  {QStringLiteral("total_results"), 2}})
                                        << 2;
    // The list is looked for under items alone. Under another key it reads as an empty list, not
    // as a failure.
    QTest::newRow("object without items")
        << QJsonValue(QJsonObject{{QStringLiteral("officers"), officersList()}}) << 0;
}

void TestCompanyRegisterCache::listsReadBareOrAsItems() {
    QFETCH(QJsonValue, reply);
    QFETCH(int, count);
    env->backend.onJson("GET", QStringLiteral("/companies/09876543/officers"), reply);
    const QList<Officer> officers = awaitTask(env->repo->officers(kNumberCompanyRegisterCache));
    QCOMPARE(officers.size(), count);
    // The guard keeps the index valid in the row that expects no officers.
    if (count) QCOMPARE(officers[1].role, std::optional<QString>(QStringLiteral("secretary")));
    // Kept as it came, and read the same way from the cache.
    QCOMPARE(QJsonValue::fromVariant(entryOf(kNumberCompanyRegisterCache).value(QStringLiteral("officers"))), reply);
    QCOMPARE(awaitTask(env->downRepo->officers(kNumberCompanyRegisterCache)), officers);
}

// One bad element fails the whole list: the good officer before it is not returned, and no
// officers part is stored.
void TestCompanyRegisterCache::listElementThatIsNoObjectFails() {
    env->backend.onJson("GET", QStringLiteral("/companies/09876543/officers"),
                        jsonArray(R"([{"name": "A"}, 7])"));
    QVERIFY_THROWS_EXCEPTION(RecordTypeError, awaitTask(env->repo->officers(kNumberCompanyRegisterCache)));
    QVERIFY(!entryOf(kNumberCompanyRegisterCache).contains(QStringLiteral("officers")));
}

void TestCompanyRegisterCache::unconvertibleReplyLeavesTheCache() {
    env->backend.onJson("GET", QStringLiteral("/companies/09876543"), profileReply());
    const CompanyProfile good = awaitTask(env->repo->profile(kNumberCompanyRegisterCache));
    // The snapshot holds the stamp as well as the profile, so the later comparison catches a
    // failed read that touches either.
    const QVariantMap before = entryOf(kNumberCompanyRegisterCache);

    // The two bad replies fail at different depths: first a list where an object is needed, then
    // an object whose nested accounts value is text.
    env->backend.onJson("GET", QStringLiteral("/companies/09876543"), QJsonArray{1, 2});
    QVERIFY_THROWS_EXCEPTION(RecordTypeError, awaitTask(env->repo->profile(kNumberCompanyRegisterCache)));
    env->backend.onJson("GET", QStringLiteral("/companies/09876543"), jsonObject(R"({"accounts": "none"})"));
    QVERIFY_THROWS_EXCEPTION(RecordTypeError, awaitTask(env->repo->profile(kNumberCompanyRegisterCache)));

    QCOMPARE(entryOf(kNumberCompanyRegisterCache), before);
    QCOMPARE(awaitTask(env->downRepo->profile(kNumberCompanyRegisterCache)), good);
}

void TestCompanyRegisterCache::partsAreKeptSideBySide() {
    env->backend.onJson("GET", QStringLiteral("/companies/09876543"), profileReply());
    env->backend.onJson("GET", QStringLiteral("/companies/09876543/officers"), officersList());
    awaitTask(env->repo->profile(kNumberCompanyRegisterCache));
    awaitTask(env->repo->officers(kNumberCompanyRegisterCache));
    const QVariantMap entry = entryOf(kNumberCompanyRegisterCache);
    for (const char* key : {"profile", "_cachedAt_profile", "officers", "_cachedAt_officers"})
        QVERIFY2(entry.contains(QString::fromLatin1(key)), key);
    // Two parts and two stamps make four keys. Storing the officers must add to the entry;
    // replacing it would lose the profile and leave two.
    QCOMPARE(entry.size(), 4);
}

void TestCompanyRegisterCache::filingsAndAccountsSummary() {
    env->backend.onJson("GET", QStringLiteral("/companies/09876543/filing-history"), jsonObject(R"({"items": [
        {"category": "accounts", "date": "2023-12-01", "description": "accounts-with-accounts-type-small",
         "type": "AA", "links": {"document_metadata": "https://document-api.example/document/Qm9vS2Vz/"}},
        {"category": "confirmation-statement", "date": "2023-03-10", "description": "confirmation-statement",
         "type": "CS01"}]})"));
    env->backend.onJson("GET", QStringLiteral("/companies/09876543/accounts-summary"), jsonObject(R"({
        "available": true, "currency": "GBP",
        "periods": [{"made_up_to": "2023-03-31", "turnover": 1840000, "source": "ixbrl"}]})"));
    const QList<FilingItem> filings = awaitTask(env->repo->filingHistory(kNumberCompanyRegisterCache));
    QCOMPARE(filings.size(), 2);
    // The id is the last segment of the metadata link without its closing slash. The second filing
    // has no links and so no document.
    QCOMPARE(filings[0].documentId, std::optional<QString>(QStringLiteral("Qm9vS2Vz")));
    QVERIFY(!filings[1].hasDocument());
    const AccountsSummary summary = awaitTask(env->repo->accountsSummary(kNumberCompanyRegisterCache));
    QCOMPARE(summary.latest()->turnover, std::optional<double>(1840000));
    // The cache keys filings and accounts differ from the path names filing-history and
    // accounts-summary. Entries already on disk use these keys, so a renamed key would no longer
    // find them.
    QVERIFY(entryOf(kNumberCompanyRegisterCache).contains(QStringLiteral("filings")));
    QVERIFY(entryOf(kNumberCompanyRegisterCache).contains(QStringLiteral("accounts")));
    QCOMPARE(awaitTask(env->downRepo->filingHistory(kNumberCompanyRegisterCache)), filings);
    QCOMPARE(awaitTask(env->downRepo->accountsSummary(kNumberCompanyRegisterCache)), summary);
}

void TestCompanyRegisterCache::badCompanyNumberIsRefusedBeforeSending_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("operation");
    // The numbers cover a slash, two dots, empty text, 17 characters, a space and a
    // percent-encoded slash. Several of these would change the request path if they were put into
    // it.
    const QStringList bad = {QStringLiteral("12/34"), QStringLiteral(".."),
                             QStringLiteral(""),      QStringLiteral("ABCDEFGHIJKLMNOPQ"),
                             QStringLiteral("12 34"), QStringLiteral("12%2F")};
    const QStringList operations = {QStringLiteral("profile"),    QStringLiteral("officers"),
                                    QStringLiteral("refresh"),    QStringLiteral("add"),
                                    QStringLiteral("activities"), QStringLiteral("parse")};
    // Every operation is tried with one bad number, to show that it makes the check at all; the
    // loop after it tries all the numbers on profile alone. That gives twelve rows.
    for (const QString& op : operations) QTest::addRow("%s with a slash", qPrintable(op)) << bad[0] << op;
    for (const QString& n : bad)
        QTest::addRow("profile of \"%s\"", qPrintable(n)) << n << QStringLiteral("profile");
}

void TestCompanyRegisterCache::badCompanyNumberIsRefusedBeforeSending() {
    QFETCH(QString, number);
    QFETCH(QString, operation);
    // Something cached under the same key must not be offered instead.
    HiveBoxes::companiesBox().put(number, QVariantMap{{QStringLiteral("profile"), QVariantMap()}});
    // The start value -1 differs from the expected status 0, so the check below cannot pass on the
    // placeholder.
    ApiException e(-1, QString());
    if (operation == QLatin1String("profile"))
        e = awaitFailure<ApiException>(env->repo->profile(number));
    else if (operation == QLatin1String("officers"))
        e = awaitFailure<ApiException>(env->repo->officers(number));
    else if (operation == QLatin1String("refresh"))
        e = awaitFailure<ApiException>(env->repo->refreshContacts(number));
    else if (operation == QLatin1String("add"))
        e = awaitFailure<ApiException>(env->repo->addManualContact(number, QStringLiteral("a@b.c"), {}, {}));
    else if (operation == QLatin1String("activities"))
        e = awaitFailure<ApiException>(env->repo->activities(number, 25));
    else
        e = awaitFailure<ApiException>(env->repo->parseDocumentAccounts(number, QStringLiteral("doc1")));
    QCOMPARE(e.statusCode(), 0);
    // Status 0 is also what an unreachable backend gives, so the message is needed to tell a
    // refusal apart.
    QVERIFY(e.message().contains(QStringLiteral("not a company number")));
    QVERIFY(env->backend.requests().isEmpty());
    // The refusal comes before local writes too: a refused add leaves no contact behind.
    QVERIFY(!HiveBoxes::hunterContactsBox().contains(number));
}

void TestCompanyRegisterCache::searchSendsQueryUnchanged_data() {
    QTest::addColumn<QJsonValue>("reply");
    const QJsonArray hits = jsonArray(R"([{"company_number": "01234567", "title": "ACME & SONS LIMITED",
        "company_status": "active", "address_snippet": "1 Mill Rd, Leeds LS1 1AA"}])");
    QTest::newRow("bare list") << QJsonValue(hits);
    QTest::newRow("items") << QJsonValue(QJsonObject{{QStringLiteral("items"), hits}});
}

// The query has two leading spaces, one at the end, an ampersand and a plus. Unencoded, the
// ampersand would end the value and the plus could be read as a space, so getting the same text
// back shows that it was encoded and not trimmed.
void TestCompanyRegisterCache::searchSendsQueryUnchanged() {
    QFETCH(QJsonValue, reply);
    env->backend.onJson("GET", QStringLiteral("/companies/search"), reply);
    const QList<CompanySearchResult> hits = awaitTask(env->repo->search(QStringLiteral("  acme & sons+co ")));
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits[0].title, QStringLiteral("ACME & SONS LIMITED"));
    QCOMPARE(env->backend.last().queryValue(QStringLiteral("q")), QStringLiteral("  acme & sons+co "));
    QVERIFY(HiveBoxes::companiesBox().isEmpty());  // searches are not cached
}

// Unlike the officers list, where a stray element surfaces as RecordTypeError, the search turns it
// into an ApiException with status 0.
void TestCompanyRegisterCache::searchOfWrongShapeIsAnApiFailure() {
    env->backend.onJson("GET", QStringLiteral("/companies/search"), jsonArray(R"([{"title": "A"}, "B"])"));
    QCOMPARE(awaitFailure<ApiException>(env->repo->search(QStringLiteral("a"))).statusCode(), 0);
}

// This call is not awaited: it answers at once from the stored profile and sends nothing. With no
// entry it gives an empty list.
void TestCompanyRegisterCache::cachedSicCodes() {
    QVERIFY(env->repo->cachedSicCodes(kNumberCompanyRegisterCache).isEmpty());
    env->backend.onJson("GET", QStringLiteral("/companies/09876543"), profileReply());
    awaitTask(env->repo->profile(kNumberCompanyRegisterCache));
    // Three codes were stored and two come back, because the blank one is left out here and not
    // when the reply is cached.
    QCOMPARE(env->repo->cachedSicCodes(kNumberCompanyRegisterCache),
             (QStringList{QStringLiteral("62020"), QStringLiteral("70229")}));
    // Covers the camelCase key and a numeric code, which becomes text. The leading space of "
    // 56101" survives: blank codes are dropped, but the kept ones are not trimmed.
    env->backend.onJson("GET", QStringLiteral("/companies/SC123456"),
                        jsonObject(R"({"sicCodes": [47110, " 56101"]})"));
    awaitTask(env->repo->profile(QStringLiteral("SC123456")));
    QCOMPARE(env->repo->cachedSicCodes(QStringLiteral("SC123456")),
             (QStringList{QStringLiteral("47110"), QStringLiteral(" 56101")}));
}

QTEST_GUILESS_MAIN(TestCompanyRegisterCache)
#include "tst_company_register_cache.moc"

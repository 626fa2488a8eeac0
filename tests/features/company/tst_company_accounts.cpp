// Accounts read from documents: the reading request, the box "parsed_accounts" and the joins.
#include "company_test_env.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Runs the company repository against a fake backend and checks how accounts figures read from
// documents are asked for, kept and joined. A reading that holds periods goes into the local box
// under its document id, together with the company number, and the cached lookups later gather a
// company's entries from there. Some tests take the whole path through a request, while others
// write the box directly to control what is joined. The last test adds the register's own summary,
// which has to be fetched before the full join can include it.
const QString kNumber = QStringLiteral("04567890");

// Splices extra in as raw text right after the made_up_to value, so it must be empty or begin with
// a comma. For example, an extra of `, "turnover": 1` gives one period with a date and a turnover.
// Text that does not parse would give an empty object without any error here.
QJsonObject reading(const char* madeUpTo, const char* extra) {
    return QJsonDocument::fromJson(
               QByteArray(R"({"available": true, "currency": "GBP", "periods": [{"made_up_to": ")") +
               madeUpTo + "\"" + extra + "}]}")
        .object();
}

// Writes the same two-key entry that readingIsStored expects after a request, so the join tests
// can choose ids, companies and order without a backend.
void storeReading(const QString& documentId, const QString& number, const QJsonObject& summary) {
    HiveBoxes::parsedAccountsBox().put(documentId,
                                       QVariantMap{{QStringLiteral("companyNumber"), number},
                                                   {QStringLiteral("summary"), summary.toVariantMap()}});
}

}  // namespace

class TestCompanyAccounts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { env = std::make_unique<CompanyTestEnv>(); }
    // Qt Test calls this before every test function and every data row, so no box entry or route
    // carries over. The arrow calls the environment's own reset, while the dot in cleanupTestCase
    // empties the pointer and destroys the environment.
    void init() { env->reset(); }
    void cleanupTestCase() { env.reset(); }

    void readingQuery_data();
    void readingQuery();
    void readingIsStored();
    void readingWithoutFiguresIsNotStored_data();
    void readingWithoutFiguresIsNotStored();
    void betterReadingReplaces();
    void failedReadingStoresNothing();
    void joinOrderFollowsDocumentIds();
    void readingsOfOtherCompaniesStayApart();
    void fullAccountsJoinRegisterAndReadings();

private:
    std::unique_ptr<CompanyTestEnv> env;
};

void TestCompanyAccounts::readingQuery_data() {
    QTest::addColumn<ParseAccountsOptions>("options");
    QTest::addColumn<QString>("query");
    QTest::newRow("plain") << ParseAccountsOptions{} << QStringLiteral("companyNumber=04567890");
    QTest::newRow("page range") << ParseAccountsOptions{false, 3, 4}
                                << QStringLiteral("companyNumber=04567890&fromPage=3&pages=4");
    // Options without a value leave no trace in the query, and a false deep flag is left out as
    // well, as the two rows above show.
    QTest::newRow("deep") << ParseAccountsOptions{true, {}, {}}
                          << QStringLiteral("companyNumber=04567890&deep=1");
}

void TestCompanyAccounts::readingQuery() {
    QFETCH(ParseAccountsOptions, options);
    QFETCH(QString, query);
    // A reply without figures is enough here, because the checks look at the request alone.
    env->backend.onJson("GET", QStringLiteral("/documents/*/accounts"),
                        QJsonObject{{QStringLiteral("available"), false}});
    awaitTask(env->repo->parseDocumentAccounts(kNumber, QStringLiteral("Zm9vYmFy+/x"), options));
    // The id holds a plus and a slash. Unless the slash is sent as %2F, it would split the id into
    // two path segments and address another route.
    QCOMPARE(env->backend.last().path, QStringLiteral("/documents/Zm9vYmFy%2B%2Fx/accounts"));
    QCOMPARE(env->backend.last().rawQuery, query);
}

void TestCompanyAccounts::readingIsStored() {
    // The turnover comes as text with thousands separators, and "1,250,000" has to arrive as the
    // number 1250000.
    env->backend.onJson("GET", QStringLiteral("/documents/DOC1/accounts"),
                        reading("2023-03-31", R"(, "turnover": "1,250,000", "source": "pdf-ocr")"));
    const AccountsSummary s = awaitTask(env->repo->parseDocumentAccounts(kNumber, QStringLiteral("DOC1")));
    QCOMPARE(s.latest()->turnover, std::optional<double>(1250000));
    QCOMPARE(env->repo->parsedDocumentIds(), QSet<QString>{QStringLiteral("DOC1")});
    const QVariantMap entry = asStringKeyedMap(HiveBoxes::parsedAccountsBox().get(QStringLiteral("DOC1")));
    QCOMPARE(entry.keys(), (QStringList{QStringLiteral("companyNumber"), QStringLiteral("summary")}));
    // The stored map must read back equal to what the caller received, so nothing may be lost on
    // the way into the box.
    QCOMPARE(AccountsSummary::fromMap(entry.value(QStringLiteral("summary")).toMap()), s);
    QCOMPARE(env->repo->cachedAccountsForCompany(kNumber)->periods, s.periods);
}

void TestCompanyAccounts::readingWithoutFiguresIsNotStored_data() {
    QTest::addColumn<QJsonObject>("reply");
    QTest::newRow("not available, with note") << jsonObject(
        R"({"available": false, "note": "The document is a scanned image; try a deep reading."})");
    QTest::newRow("available without periods")
        << jsonObject(R"({"available": true, "periods": [], "note": "No pages"})");
}

void TestCompanyAccounts::readingWithoutFiguresIsNotStored() {
    QFETCH(QJsonObject, reply);
    env->backend.onJson("GET", QStringLiteral("/documents/DOC2/accounts"), reply);
    const AccountsSummary s = awaitTask(env->repo->parseDocumentAccounts(kNumber, QStringLiteral("DOC2")));
    // The note still reaches the caller, which can show why there are no figures even though
    // nothing is kept.
    QCOMPARE(s.note, std::optional<QString>(reply.value(QStringLiteral("note")).toString()));
    QVERIFY(env->repo->parsedDocumentIds().isEmpty());
    // With no usable reading the lookup gives no value at all, not a summary with an empty list.
    QVERIFY(!env->repo->cachedAccountsForCompany(kNumber));
}

void TestCompanyAccounts::betterReadingReplaces() {
    env->backend.onJson("GET", QStringLiteral("/documents/DOC1/accounts"),
                        reading("2023-03-31", R"(, "turnover": 10)"));
    awaitTask(env->repo->parseDocumentAccounts(kNumber, QStringLiteral("DOC1")));
    env->backend.onJson("GET", QStringLiteral("/documents/DOC1/accounts"),
                        reading("2023-03-31", R"(, "turnover": 12000, "net_assets": 500)"));
    // Reads the same document again from page 5 for two pages. The fuller result takes the place
    // of the first one.
    awaitTask(env->repo->parseDocumentAccounts(kNumber, QStringLiteral("DOC1"), {false, 5, 2}));
    const AccountsPeriod p = env->repo->cachedAccountsForCompany(kNumber)->periods.first();
    QCOMPARE(p.turnover, std::optional<double>(12000));
    QCOMPARE(p.netAssets, std::optional<double>(500));
    // The document id is the key, so two readings of one document leave a single entry.
    QCOMPARE(HiveBoxes::parsedAccountsBox().size(), 1);
}

void TestCompanyAccounts::failedReadingStoresNothing() {
    env->backend.onJson("GET", QStringLiteral("/documents/DOC1/accounts"), QJsonObject(), 429);
    QCOMPARE(awaitFailure<ApiException>(env->repo->parseDocumentAccounts(kNumber, QStringLiteral("DOC1")))
                 .statusCode(),
             429);
    // This reply arrives as a success but its periods are a number. Such a shape is reported as an
    // ApiException with status 0, which sets it apart from a refusal by the backend such as the
    // 429 above.
    env->backend.onJson("GET", QStringLiteral("/documents/DOC1/accounts"), jsonObject(R"({"periods": 5})"));
    QCOMPARE(awaitFailure<ApiException>(env->repo->parseDocumentAccounts(kNumber, QStringLiteral("DOC1")))
                 .statusCode(),
             0);
    QVERIFY(env->repo->parsedDocumentIds().isEmpty());
}

void TestCompanyAccounts::joinOrderFollowsDocumentIds() {
    // Stored before "AAA" on purpose for the check: if insertion order decided the join, the
    // turnover would come out as 2 instead of 1.
    storeReading(QStringLiteral("BBB"), kNumber,
                 reading("2022-03-31", R"(, "turnover": 2, "cash_at_bank": 7, "source": "pdf")"));
    storeReading(QStringLiteral("AAA"), kNumber,
                 reading("2022-03-31", R"(, "turnover": 1, "source": "pdf")"));
    // Two damaged entries follow, one whose summary has no periods and one whose summary is not a
    // map. Neither may add a period or stop the join.
    storeReading(QStringLiteral("CCC"), kNumber, jsonObject(R"({"summary": "broken"})"));
    HiveBoxes::parsedAccountsBox().put(QStringLiteral("DDD"),
                                       QVariantMap{{QStringLiteral("companyNumber"), kNumber},
                                                   {QStringLiteral("summary"), QStringLiteral("x")}});
    const AccountsSummary joined = *env->repo->cachedAccountsForCompany(kNumber);
    QCOMPARE(joined.periods.size(), 1);
    QCOMPARE(joined.periods[0].turnover, std::optional<double>(1));  // "AAA" sorts first and keeps its figure
    QCOMPARE(joined.periods[0].cashAtBank, std::optional<double>(7));  // the other fills its blank
    // Both readings name the same source, so the joined period keeps it. Differing sources give
    // "mixed", as the last test shows.
    QCOMPARE(joined.periods[0].source, std::optional<QString>(QStringLiteral("pdf")));
}

void TestCompanyAccounts::readingsOfOtherCompaniesStayApart() {
    storeReading(QStringLiteral("AAA"), QStringLiteral("99999999"),
                 reading("2022-03-31", R"(, "turnover": 1)"));
    // Entries are matched by the company number stored inside them, since the key names just the
    // document.
    QVERIFY(!env->repo->cachedAccountsForCompany(kNumber));
    QVERIFY(!env->repo->cachedFullAccounts(kNumber));
    QVERIFY(env->repo->cachedAccountsForCompany(QStringLiteral("99999999")));
}

void TestCompanyAccounts::fullAccountsJoinRegisterAndReadings() {
    storeReading(QStringLiteral("AAA"), kNumber,
                 reading("2023-03-31", R"(, "turnover": 880000, "source": "pdf")"));
    // Readings only.
    QCOMPARE(env->repo->cachedFullAccounts(kNumber)->periods.size(), 1);

    env->backend.onJson("GET", QStringLiteral("/companies/04567890/accounts-summary"), jsonObject(R"({
        "available": true, "currency": "GBP", "periods": [
          {"made_up_to": "2024-03-31", "turnover": 910000, "source": "ixbrl"},
          {"made_up_to": "2023-03-31", "net_assets": 120000, "source": "ixbrl"}]})"));
    // Awaited so that the register's summary is in the cache before the full join is read.
    awaitTask(env->repo->accountsSummary(kNumber));
    storeReading(QStringLiteral("BBB"), kNumber,
                 reading("2021-03-31", R"(, "turnover": 500000, "source": "pdf-ocr")"));

    // Three dates remain from four periods, newest first: 2024 from the register, 2023 from both
    // sides, and 2021 from the second reading.
    const AccountsSummary full = *env->repo->cachedFullAccounts(kNumber);
    QCOMPARE(full.periods.size(), 3);
    QCOMPARE(full.periods[0].source, std::optional<QString>(QStringLiteral("ixbrl")));
    const AccountsPeriod y2023 = full.periods[1];
    // The register has no turnover for 2023, so the 880000 of the reading fills the gap, while the
    // net assets of 120000 come from the register.
    QCOMPARE(y2023.turnover, std::optional<double>(880000));
    QCOMPARE(y2023.netAssets, std::optional<double>(120000));
    QCOMPARE(y2023.source, std::optional<QString>(QStringLiteral("mixed")));
    QCOMPARE(full.periods[2].source, std::optional<QString>(QStringLiteral("pdf-ocr")));

    QVERIFY(!env->repo->cachedFullAccounts(QStringLiteral("00000009")));
}

QTEST_GUILESS_MAIN(TestCompanyAccounts)
#include "tst_company_accounts.moc"

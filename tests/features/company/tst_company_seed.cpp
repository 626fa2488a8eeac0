// The trial stack's company seed: every reply is one the repository asks for and can read.
#include "company_test_env.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

// Loads the seed JSON into a fake backend and puts a real repository through its reads for each
// company in it. initTestCase fills the seed first, because the data function takes its rows from
// the seed's own keys. Each row then awaits the repository calls one after another, and a reply
// that is absent from the seed comes back as a 404 naming the key that was looked up.
class TestCompanySeed : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { env.reset(); }
    void everyCompanyReadsFromTheSeed_data();
    void everyCompanyReadsFromTheSeed();

private:
    QJsonObject seed;
    std::unique_ptr<CompanyTestEnv> env;
};

void TestCompanySeed::initTestCase() {
    QFile f(QStringLiteral(KELVANTO_COMPANY_SEED));
    QVERIFY(f.open(QIODevice::ReadOnly));
    seed = QJsonDocument::fromJson(f.readAll()).object();
    QVERIFY(!seed.isEmpty());
    env = std::make_unique<CompanyTestEnv>();
    // Serve the seed: a request matches a key by method, decoded path and decoded query, else by
    // method and path alone (keys name a query only where the reply depends on it).
    auto replies = std::make_shared<QJsonObject>(seed);
    // The handler below takes GET requests, so this plain 404 is left for requests that no route
    // accepts.
    env->backend.setFallback(
        FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Not seeded")}}, 404));
    // The lambda holds the shared pointer by value, so the replies live as long as the handler
    // does.
    env->backend.handle("GET", QStringLiteral("/**"), [replies](const FakeRequest& r) {
        const QString path = QStringLiteral("GET ") + r.decodedPath;
        const QString key =
            r.rawQuery.isEmpty()
                ? path
                : QString(path + QLatin1Char('?') + QUrl::fromPercentEncoding(r.rawQuery.toUtf8()));
        auto it = replies->constFind(key);
        // The exact key comes first, so a reply seeded for one query wins over the general one. A
        // request for "/x?a=1" tries "GET /x?a=1" and then "GET /x".
        if (it == replies->constEnd()) it = replies->constFind(path);
        if (it == replies->constEnd())
            return FakeReply::json(
                QJsonObject{{QStringLiteral("message"), QString(QStringLiteral("Not seeded: ") + key)}}, 404);
        return FakeReply::json(*it);
    });
}

void TestCompanySeed::everyCompanyReadsFromTheSeed_data() {
    QTest::addColumn<QString>("number");
    for (const QString& key : seed.keys()) {
        // The anchors keep sub-resources out: "GET /companies/AB12" gives the row AB12, while a
        // key ending in "/officers" gives none.
        static const QRegularExpression profile(QStringLiteral("^GET /companies/([A-Z0-9]+)$"));
        const auto m = profile.match(key);
        if (m.hasMatch()) QTest::newRow(qPrintable(m.captured(1))) << m.captured(1);
    }
}

void TestCompanySeed::everyCompanyReadsFromTheSeed() {
    QFETCH(QString, number);
    BackendCompanyRepository& repo = *env->repo;
    const CompanyProfile p = awaitTask(repo.profile(number));
    QCOMPARE(p.companyNumber, number);
    QVERIFY(p.registeredOffice && !p.registeredOffice->isEmpty());
    QVERIFY(!p.sicCodes.isEmpty());
    QVERIFY(!awaitTask(repo.officers(number)).isEmpty());
    const QList<FilingItem> filings = awaitTask(repo.filingHistory(number));
    // One accounts filing with a document is enough; other filings may lack one.
    QVERIFY(std::any_of(filings.begin(), filings.end(), [](const FilingItem& f) {
        return f.category == QStringLiteral("accounts") && f.hasDocument();
    }));
    const AccountsSummary accounts = awaitTask(repo.accountsSummary(number));
    QVERIFY(accounts.available && !accounts.periods.isEmpty());
    const std::optional<CompanyContacts> contacts = awaitTask(repo.refreshContacts(number));
    QVERIFY(contacts && !contacts->contacts.isEmpty());
    QVERIFY(awaitTask(repo.activities(number, 25)).total > 0);
    QVERIFY(awaitTask(repo.activityCounts(number)).total > 0);
    // The search uses the name just read from the profile, so the seed's domain replies must agree
    // with its company names.
    const QList<DomainResult> domains = awaitTask(repo.findDomainCandidates(p.companyName));
    QVERIFY(!domains.isEmpty());
    const LinkPreview preview =
        awaitTask(repo.linkPreview(*DomainUtils::toWebsiteUrl(domains.first().domain)));
    QVERIFY2(preview.ok, qPrintable(preview.url));
}

QTEST_GUILESS_MAIN(TestCompanySeed)
#include "tst_company_seed.moc"

// Domain candidates, the chosen domain, website helpers and cached link previews.
#include "company_test_env.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

// Qt Test runs the private slots in declaration order. A slot whose name ends in _data fills the
// table for the slot of the same name without the suffix, which then runs once for each row. All
// of the repository tests share one environment, so whatever one test registers or caches has to
// be cleared before the next.
class TestCompanyDomains : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { env = std::make_unique<CompanyTestEnv>(); }
    // Runs before each test function and each data row. The arrow calls the environment's own
    // reset and keeps the object, whereas the dot in cleanupTestCase resets the smart pointer and
    // destroys it.
    void init() { env->reset(); }
    void cleanupTestCase() { env.reset(); }

    void candidates();
    void noCandidates();
    void wrongShapes();
    void confidencePercent_data();
    void confidencePercent();
    void bareHost_data();
    void bareHost();
    void toWebsiteUrl_data();
    void toWebsiteUrl();
    void saveDomainFor();
    void decideWebsite();
    void previewFetchedOnceAndCached();
    void failedPreviewIsNotCached();

private:
    std::unique_ptr<CompanyTestEnv> env;
};

void TestCompanyDomains::candidates() {
    // Seven entries give four results. The bare string and the blank domain are dropped, and the
    // upper-case repeat counts as a duplicate of the first entry even though its confidence is
    // higher. The other entries cover "score" standing in for "confidence", both spellings of
    // organisation, and a missing confidence.
    env->backend.onJson("GET", QStringLiteral("/hunter/domain"), jsonObject(R"({"candidates": [
        {"domain": " acme-widgets.co.uk ", "confidence": 0.4, "organisation": "Acme Widgets"},
        {"domain": "ACME-WIDGETS.co.uk", "confidence": 0.99},
        {"domain": "acmewidgets.com", "score": 80, "organization": "Acme Inc"},
        "acme.org",
        {"domain": "  ", "confidence": 1},
        {"domain": "widgets-acme.uk", "confidence": 0.9},
        {"domain": "acme.io"}]})"));
    const QList<DomainResult> r =
        awaitTask(env->repo->findDomainCandidates(QStringLiteral(" Acme Widgets & Co ")));
    // The name reaches the query exactly as given, outer spaces included. The ampersand must be
    // escaped on the way, since a raw one would end the parameter after "Widgets ".
    QCOMPARE(env->backend.last().queryValue(QStringLiteral("company")),
             QStringLiteral(" Acme Widgets & Co "));
    QCOMPARE(env->backend.last().queryValue(QStringLiteral("limit")), QStringLiteral("10"));
    // QCOMPARE leaves the function when it fails, so checking the size first keeps the indexing
    // below in range. Results are ordered by falling confidence: 90, 80, 40, 0.
    QCOMPARE(r.size(), 4);
    QCOMPARE(r[0].domain, QStringLiteral("widgets-acme.uk"));
    QCOMPARE(r[0].confidence, 90);
    QCOMPARE(r[1].domain, QStringLiteral("acmewidgets.com"));
    QCOMPARE(r[1].confidence, 80);
    QCOMPARE(r[1].organisation, std::optional<QString>(QStringLiteral("Acme Inc")));
    QCOMPARE(r[2].domain, QStringLiteral("acme-widgets.co.uk"));  // the first spelling, trimmed
    // 0.4 from the first entry becomes 40; the duplicate's 0.99 does not replace it, or this
    // domain would have come first.
    QCOMPARE(r[2].confidence, 40);
    QCOMPARE(r[3].domain, QStringLiteral("acme.io"));
    QCOMPARE(r[3].confidence, 0);
    // The single-result lookup gives the head of the same sorted list, not the first entry of the
    // reply.
    QCOMPARE(awaitTask(env->repo->findDomain(QStringLiteral("Acme")))->domain,
             QStringLiteral("widgets-acme.uk"));
}

void TestCompanyDomains::noCandidates() {
    // A null list and a missing one both mean no candidates, not an error; for findDomain that is
    // an empty optional.
    env->backend.onJson("GET", QStringLiteral("/hunter/domain"), jsonObject(R"({"candidates": null})"));
    QVERIFY(awaitTask(env->repo->findDomainCandidates(QStringLiteral("Nobody"))).isEmpty());
    env->backend.onJson("GET", QStringLiteral("/hunter/domain"), QJsonObject());
    QVERIFY(!awaitTask(env->repo->findDomain(QStringLiteral("Nobody"))));
}

void TestCompanyDomains::wrongShapes() {
    env->backend.onJson("GET", QStringLiteral("/hunter/domain"), QJsonArray());
    // A reply that is not an object at all fails as an ApiException, with status 0 although an
    // HTTP reply did arrive.
    QCOMPARE(awaitFailure<ApiException>(env->repo->findDomainCandidates(QStringLiteral("A"))).statusCode(),
             0);
    // Registering the same path again replaces the earlier reply. Here the outer object is right
    // but "candidates" is not a list, which surfaces as a RecordTypeError instead.
    env->backend.onJson("GET", QStringLiteral("/hunter/domain"),
                        jsonObject(R"({"candidates": {"domain": "a.com"}})"));
    QVERIFY_THROWS_EXCEPTION(RecordTypeError,
                             awaitTask(env->repo->findDomainCandidates(QStringLiteral("A"))));
}

void TestCompanyDomains::confidencePercent_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("percent");
    // Values up to and including 1 are fractions and are multiplied by 100; larger ones are
    // already percentages. So 1 gives 100, while 1.5 is only rounded, to 2. 0.005 becomes 0.5 and
    // rounds up to 1. Results are held between 0 and 100, numeric text is trimmed and parsed, and
    // anything unreadable counts as 0.
    QTest::newRow("0.92") << QJsonValue(0.92) << 92;
    QTest::newRow("92") << QJsonValue(92) << 92;
    QTest::newRow("1") << QJsonValue(1) << 100;
    QTest::newRow("1.5") << QJsonValue(1.5) << 2;
    QTest::newRow("0.005") << QJsonValue(0.005) << 1;
    QTest::newRow("250") << QJsonValue(250) << 100;
    QTest::newRow("negative") << QJsonValue(-3) << 0;
    QTest::newRow("text 0.5") << QJsonValue(QStringLiteral(" 0.5 ")) << 50;
    QTest::newRow("text word") << QJsonValue(QStringLiteral("high")) << 0;
    QTest::newRow("null") << QJsonValue() << 0;
}

void TestCompanyDomains::confidencePercent() {
    QFETCH(QJsonValue, value);
    QFETCH(int, percent);
    // The namespace is needed because the plain name would find this class's own slot, which takes
    // no arguments.
    QCOMPARE(kelvanto::confidencePercent(value), percent);
}

void TestCompanyDomains::bareHost_data() {
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<std::optional<QString>>("host");
    QTest::newRow("scheme, www and path")
        << std::optional<QString>(QStringLiteral(" HTTPS://WWW.Acme-Widgets.co.uk/about/us "))
        << std::optional<QString>(QStringLiteral("Acme-Widgets.co.uk"));
    // Nothing is left once the prefix is removed, so the result is an empty optional and not an
    // empty string.
    QTest::newRow("www alone") << std::optional<QString>(QStringLiteral("www.")) << std::optional<QString>();
    QTest::newRow("port kept") << std::optional<QString>(QStringLiteral("http://intranet.acme.local:8080/x"))
                               << std::optional<QString>(QStringLiteral("intranet.acme.local:8080"));
    QTest::newRow("blank") << std::optional<QString>(QStringLiteral("  ")) << std::optional<QString>();
    QTest::newRow("none") << std::optional<QString>() << std::optional<QString>();
}

void TestCompanyDomains::bareHost() {
    QFETCH(std::optional<QString>, value);
    QFETCH(std::optional<QString>, host);
    QCOMPARE(DomainUtils::bareHost(value), host);
}

void TestCompanyDomains::toWebsiteUrl_data() {
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<std::optional<QString>>("url");
    QTest::newRow("bare host") << std::optional<QString>(QStringLiteral(" acme.co.uk "))
                               << std::optional<QString>(QStringLiteral("https://acme.co.uk"));
    QTest::newRow("http kept") << std::optional<QString>(QStringLiteral("http://acme.co.uk"))
                               << std::optional<QString>(QStringLiteral("http://acme.co.uk"));
    QTest::newRow("capital scheme is a host")
        << std::optional<QString>(QStringLiteral("HTTP://acme.co.uk"))
        << std::optional<QString>(QStringLiteral("https://HTTP://acme.co.uk"));
    QTest::newRow("blank") << std::optional<QString>(QStringLiteral(" ")) << std::optional<QString>();
}

void TestCompanyDomains::toWebsiteUrl() {
    QFETCH(std::optional<QString>, value);
    QFETCH(std::optional<QString>, url);
    QCOMPARE(DomainUtils::toWebsiteUrl(value), url);
}

void TestCompanyDomains::saveDomainFor() {
    awaitTask(env->repo->saveDomainFor(QStringLiteral("00000001"), QStringLiteral("Acme.co.uk")));
    // Saving a domain for a company with no cached record has to create one, with no contacts and
    // no credits used.
    const CompanyContacts fresh = *env->repo->cachedContactsForCompany(QStringLiteral("00000001"));
    QCOMPARE(fresh.domain, std::optional<QString>(QStringLiteral("Acme.co.uk")));
    QVERIFY(fresh.contacts.isEmpty());
    QCOMPARE(fresh.creditsUsed, 0);

    // Adding a contact sends a PUT, so it needs a reply registered first. It gives the record
    // something that the second save must not lose.
    env->backend.on("PUT", QStringLiteral("/companies/00000001/contacts"), FakeReply::empty(204));
    awaitTask(
        env->repo->addManualContact(QStringLiteral("00000001"), QStringLiteral("a@acme.co.uk"), {}, {}));
    // Forgets the PUT above, so that the final check sees only requests made by the second
    // saveDomainFor.
    env->backend.clearRequests();
    awaitTask(env->repo->saveDomainFor(QStringLiteral("00000001"), QStringLiteral("acme.com")));
    const CompanyContacts kept = *env->repo->cachedContactsForCompany(QStringLiteral("00000001"));
    QCOMPARE(kept.domain, std::optional<QString>(QStringLiteral("acme.com")));
    QCOMPARE(kept.contacts.size(), 1);
    QVERIFY(env->backend.requests().isEmpty());  // held locally only
}

void TestCompanyDomains::decideWebsite() {
    env->backend.onJson(
        "GET", QStringLiteral("/hunter/domain"),
        jsonObject(R"({"candidates": [{"domain": "acme-widgets.co.uk", "confidence": 0.87}]})"));
    // An existing website is kept, trimmed, and found() stays false because no lookup took place.
    const auto kept = awaitTask(
        env->repo->decideWebsite(QStringLiteral("Acme"), QStringLiteral(" https://acme.com "), false));
    QCOMPARE(kept.website, std::optional<QString>(QStringLiteral("https://acme.com")));
    QVERIFY(!kept.found());
    const auto verifiedEmpty = awaitTask(env->repo->decideWebsite(QStringLiteral("Acme"), {}, true));
    // With the third argument true, a missing website is accepted as the answer: the optional
    // holds an empty string and is not itself empty.
    QCOMPARE(verifiedEmpty.website, std::optional<QString>(QString()));
    QVERIFY(env->backend.requests().isEmpty());

    // The fourth argument forces a lookup even though a website is present. The best candidate
    // replaces it as an https address, and 0.87 is reported as 87.
    const auto forced = awaitTask(
        env->repo->decideWebsite(QStringLiteral("Acme"), QStringLiteral("https://acme.com"), false, true));
    QCOMPARE(forced.website, std::optional<QString>(QStringLiteral("https://acme-widgets.co.uk")));
    QCOMPARE(forced.confidence, std::optional<int>(87));
}

void TestCompanyDomains::previewFetchedOnceAndCached() {
    env->backend.onJson("GET", QStringLiteral("/link-preview"), jsonObject(R"({"ok": true,
        "url": "https://acme-widgets.co.uk", "title": "Acme Widgets — precision widgets since 1962",
        "site_name": "Acme Widgets", "image": "https://acme-widgets.co.uk/og.png"})"));
    const QString url = QStringLiteral("https://acme-widgets.co.uk");
    const LinkPreview first = awaitTask(env->repo->linkPreview(url));
    const LinkPreview second = awaitTask(env->repo->linkPreview(url));
    QCOMPARE(second, first);
    QCOMPARE(first.siteName, std::optional<QString>(QStringLiteral("Acme Widgets")));
    // One request for two calls shows that the second preview came from the cache.
    QCOMPARE(env->backend.count("GET", QStringLiteral("/link-preview")), 1);
    QCOMPARE(env->backend.last().queryValue(QStringLiteral("url")), url);
    // The box is keyed by the address that was asked for. Stored fields use their own names, so
    // the reply's "site_name" is held as "siteName".
    const QVariantMap stored = asStringKeyedMap(HiveBoxes::linkPreviewsBox().get(url));
    QCOMPARE(stored.size(), 7);
    QCOMPARE(stored.value(QStringLiteral("siteName")).toString(), QStringLiteral("Acme Widgets"));

    // A reply saying the page could not be read is kept too.
    env->backend.onJson("GET", QStringLiteral("/link-preview"),
                        jsonObject(R"({"ok": false, "url": "https://x.invalid"})"));
    awaitTask(env->repo->linkPreview(QStringLiteral("https://x.invalid")));
    QVERIFY(!awaitTask(env->repo->linkPreview(QStringLiteral("https://x.invalid"))).ok);
    // The count covers the whole test: one request for the first address and one for x.invalid,
    // whose second call was answered from the cache.
    QCOMPARE(env->backend.count("GET", QStringLiteral("/link-preview")), 2);
}

void TestCompanyDomains::failedPreviewIsNotCached() {
    env->backend.onJson("GET", QStringLiteral("/link-preview"), QJsonObject(), 500);
    const QString url = QStringLiteral("https://acme.co.uk/a b");
    const LinkPreview failed = awaitTask(env->repo->linkPreview(url));
    // A server error does not reach the caller as an exception; it becomes a failed preview that
    // carries the requested address.
    QCOMPARE(failed, LinkPreview::failed(url));
    QVERIFY(!HiveBoxes::linkPreviewsBox().contains(url));
    env->backend.onJson("GET", QStringLiteral("/link-preview"), QJsonArray());  // wrong shape: also a failure
    QVERIFY(!awaitTask(env->repo->linkPreview(url)).ok);
    // The second request proves that the first failure was not remembered: the same address was
    // asked for again.
    QCOMPARE(env->backend.count("GET", QStringLiteral("/link-preview")), 2);
    // The address comes back unchanged, with its space unescaped, from this repository as well.
    QVERIFY(awaitTask(env->downRepo->linkPreview(url)).url == url);
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because a Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestCompanyDomains)
#include "tst_company_domains.moc"

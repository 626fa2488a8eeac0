// The trial stack's company register: its generated companies are found by the register search
// beside the seed's own search entries, and answer a profile, officers, a domain and contacts as
// the company pages and the import read them.
#include "await_task.h"
#include "core/api/api_client.h"
#include "fake_backend.h"
#include "features/company/data/company_models.h"
#include "rules/trial_rules.h"
#include "trial_store.h"

#include <QDir>
#include <QJsonArray>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// Every test function gets its own backend, store and client, since Qt Test calls init before and
// cleanup after each one, so nothing a test does reaches the next.
class TestTrialRegister : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // The store is built over the backend by reference, so it has to be gone before the backend
    // is.
    std::unique_ptr<trial::TrialStore> store;
    std::unique_ptr<ApiClient> api;

    QJsonValue get(const QString& path, const QList<std::pair<QString, QString>>& query = {}) {
        ApiQuery params;
        for (const auto& [key, value] : query) params.append({key, value});
        return awaitTask(api->get(path, params));
    }

    // Hits go through the app's own CompanySearchResult, so the tests see the fields as the search
    // page would. An answer without items gives an empty list.
    QList<CompanySearchResult> search(const QString& q) {
        QList<CompanySearchResult> out;
        for (const QJsonValue& v :
             get(u"/companies/search"_s, {{u"q"_s, q}}).toObject().value(u"items"_s).toArray())
            out.append(CompanySearchResult::fromJson(v.toObject()));
        return out;
    }

private slots:
    void init() {
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        // Loading no seed entries fails here with the loader's message; a failed init makes Qt
        // Test skip the test function instead of running it on an empty store.
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        trial::installTrialRules(*store);
        QVERIFY(backend->start());
        // The client comes last because it takes the backend's base URL, read once the backend has
        // started.
        api = std::make_unique<ApiClient>(ApiClientOptions{backend->baseUrl()});
    }
    // Taken down in the reverse order of init, so neither the client nor the store outlives the
    // backend it uses.
    void cleanup() {
        api.reset();
        store.reset();
        backend.reset();
    }

    void searchListsTheCompaniesSharingMostWords_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("leading");  // "TITLE status" of the first hits
        // Both titles hold all three words of the query, so this pins the tie: the name with
        // nothing but its company form added leads, even though it is dissolved and the longer one
        // is active.
        QTest::newRow("form left out, dissolved exact name first")
            << u"Heron Tidal Power"_s
            << QStringList{u"HERON TIDAL POWER LIMITED dissolved"_s,
                           u"HERON TIDAL POWER HOLDINGS LTD active"_s};
        // The two titles differ only in LTD and LIMITED, so both must be listed, and the
        // lower-case query must still find them.
        QTest::newRow("one name, two companies")
            << u"northwind energy"_s
            << QStringList{u"NORTHWIND ENERGY LTD active"_s, u"NORTHWIND ENERGY LIMITED active"_s};
        QTest::newRow("the seed's own entries stay first")
            << u"pennine loom"_s
            << QStringList{u"PENNINE LOOM TEXTILES LIMITED active"_s,
                           u"PENNINE LOOM HOLDINGS LTD dissolved"_s};
    }
    void searchListsTheCompaniesSharingMostWords() {
        QFETCH(QString, query);
        QFETCH(QStringList, leading);
        QStringList found;
        // Only as many hits as the row names are compared, so further matches are free to follow.
        // Too few hits give a shorter list, which fails the comparison.
        for (const CompanySearchResult& r : search(query).mid(0, leading.size()))
            found.append(r.title + u' ' + r.status.value_or(QString()));
        QCOMPARE(found, leading);
    }

    void aGeneratedCompanyAnswersProfileOfficersDomainAndContacts() {
        const QList<CompanySearchResult> hits = search(u"Acre Grid Services"_s);
        QVERIFY(!hits.isEmpty());
        QCOMPARE(hits.first().title, u"ACRE GRID SERVICES LTD"_s);
        QVERIFY(hits.first().addressSnippet.value_or(QString()).contains(u", "_s));
        // The number is taken from the hit and carried into the calls below, so the test ties the
        // search to the profile and officers without fixing the number itself.
        const QString number = hits.first().companyNumber;

        const QJsonObject raw = get(u"/companies/"_s + number).toObject();
        QVERIFY(!raw.contains(u"officers"_s));  // the register's own keys stay out of the profile
        const CompanyProfile profile = CompanyProfile::fromJson(raw);
        QCOMPARE(profile.companyName, u"ACRE GRID SERVICES LTD"_s);
        QCOMPARE(profile.status, u"active"_s);
        QVERIFY(!profile.sicCodes.isEmpty());
        QVERIFY(profile.dateOfCreation.has_value());
        QVERIFY(!profile.registeredOffice.value_or(QString()).isEmpty());

        QStringList roles;
        for (const QJsonValue& v :
             get(u"/companies/%1/officers"_s.arg(number)).toObject().value(u"items"_s).toArray())
            roles.append(Officer::fromJson(v.toObject()).role.value_or(QString()));
        // The filter matches part of a role, so a longer role containing "director" counts too. On
        // failure the message lists the roles found.
        QVERIFY2(!roles.filter(u"director"_s).isEmpty(), qPrintable(roles.join(u',')));

        const QJsonObject domain = get(u"/hunter/domain"_s, {{u"company"_s, profile.companyName}}).toObject();
        // The expected domain is the name in lower case without its spaces and company form. An
        // empty candidate list reads as an empty string and fails the comparison.
        QCOMPARE(domain.value(u"candidates"_s).toArray().first().toObject().value(u"domain"_s).toString(),
                 u"acregridservices.example"_s);
        const QJsonObject contacts =
            get(u"/hunter/contacts"_s, {{u"company"_s, profile.companyName}}).toObject();
        QCOMPARE(contacts.value(u"contacts"_s).toArray().size(), 2);

        // A number the register does not hold is left to the seed: the seeded company still opens.
        QCOMPARE(CompanyProfile::fromJson(get(u"/companies/12012345"_s).toObject()).companyName,
                 u"PENNINE LOOM TEXTILES LIMITED"_s);
    }
};

QTEST_MAIN(TestTrialRegister)
#include "tst_trial_register.moc"

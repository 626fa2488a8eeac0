// The person service against the fake backend: what it sends, how it reads the answers to adding
// an address, and how a reply of the wrong shape reaches the caller.
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/diagnostics/error_log.h"
#include "fake_backend.h"
#include "features/contacts/data/person_repository.h"
#include "strict_repository_test.h"
#include "write_ticket_for_tests.h"

#include <QTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// One fake backend and one client serve all the tests. A test registers its route, runs a
// repository call to its end through awaitTask or readFailure, then looks at the result, the
// recorded request or the error log.
class TstPersonRepository : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    // Created in initTestCase, because the client needs the backend's base URL. Being declared
    // after m_backend, it is destroyed before it.
    std::unique_ptr<ApiClient> m_api;

    // Builds a new repository over the shared client on every call, so m_api must already be set.
    // In the calls below the temporary lives until the full statement ends, which covers the wait.
    PersonRepository repo() { return PersonRepository(*m_api); }

private slots:
    void initTestCase() {
        // A failure here stops Qt Test from running the test functions, so none of them meets an
        // empty m_api.
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
    }
    // Runs before every test function and every data row. The error log is shared by the whole
    // process, so without the reset entries from an earlier row would upset the check for exactly
    // one entry in dossierFailures.
    void init() {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        ErrorLog::resetForTests();
    }

    void dossierSendsTheAddressAsWritten() {
        // The address has a leading space, a capital letter and a plus sign, so that trimming,
        // lower-casing or wrong query encoding would show in the recorded request.
        m_backend.onJson("GET", u"/contacts/person"_s, json(R"({"email": " Jo+crm@x.com", "personId": 3})"));
        const PersonDossier d = awaitTask(repo().dossier(u" Jo+crm@x.com"_s));
        QCOMPARE(d.personId, std::optional<qint64>(3));
        const FakeRequest sent = m_backend.last();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.path, u"/contacts/person"_s);
        // Neither trimmed nor lower-cased, and the "+" is not turned into a space.
        QCOMPARE(sent.queryValue(u"email"_s), u" Jo+crm@x.com"_s);
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    // The status column is what the backend sends, not what the caller sees. The formatError
    // column picks which exception type the test expects.
    void dossierFailures_data() {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("formatError");
        QTest::newRow("a list, not an object: status 0") << json("[1, 2]") << 200 << false;
        QTest::newRow("backend refusal passes through")
            << json(R"({"message": "No such person"})") << 404 << false;
        // The transport succeeds with status 200 and a proper object, so the failure comes from
        // reading the deal and arrives as a ReplyFormatError, not an ApiException.
        QTest::newRow("a broken reading rule: the reader's own failure")
            << json(R"({"deals": [{"dealId": null}]})") << 200 << true;
    }
    void dossierFailures() {
        QFETCH(QJsonValue, reply);
        QFETCH(int, status);
        QFETCH(bool, formatError);
        m_backend.onJson("GET", u"/contacts/person"_s, reply, status);
        if (formatError) {
            const strict::ReplyFormatError e = readFailure(repo().dossier(u"a@b.co"_s));
            QCOMPARE(e.key(), u"deals[0].dealId"_s);
        } else {
            try {
                awaitTask(repo().dossier(u"a@b.co"_s));
                QFAIL("the dossier was read");
            } catch (const ApiException& e) {
                // A 200 reply that is a list reaches the caller as status 0, while a 404 keeps its
                // number and the backend's message.
                QCOMPARE(e.statusCode(), status == 200 ? 0 : status);
                if (status == 200)
                    QVERIFY2(e.message().contains(u"not an object"_s), qPrintable(e.message()));
                else
                    QCOMPARE(e.message(), u"No such person"_s);
            }
        }
        // Every failure is logged once: the client's own, or the reader's.
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
    }

    void addEmail_data() {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<bool>("added");
        QTest::addColumn<std::optional<QString>>("reason");
        QTest::newRow("added") << json(R"({"added": true})") << true << std::optional<QString>();
        // The text "true" does not count as added, yet the reason beside it is still read.
        QTest::newRow("added as a text is not added")
            << json(R"({"added": "true", "reason": "Taken"})") << false << std::optional<QString>(u"Taken"_s);
        QTest::newRow("null reason is no reason")
            << json(R"({"added": false, "reason": null})") << false << std::optional<QString>();
        QTest::newRow("markup kept as text") << json(R"({"added": false, "reason": "<i>taken</i>"})") << false
                                             << std::optional<QString>(u"<i>taken</i>"_s);
    }
    void addEmail() {
        QFETCH(QJsonValue, reply);
        QFETCH(bool, added);
        QFETCH(std::optional<QString>, reason);
        m_backend.onJson("POST", u"/contacts/person/12/emails"_s, reply);
        // The person id 12 ends up in the request path, and the address goes into the body.
        const AddEmailResult result = awaitTask(repo().addEmail(testTicket(), 12, u"jo+crm@x.com"_s));
        QCOMPARE(result.added, added);
        QCOMPARE(result.reason, reason);
        const FakeRequest sent = m_backend.last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, u"/contacts/person/12/emails"_s);
        // The body also carries makePrimary as false. Comparing JSON values and not text makes key
        // order and spacing irrelevant.
        QCOMPARE(sent.json(), json(R"({"email": "jo+crm@x.com", "makePrimary": false})"));
    }

    void addEmailFailurePassesThrough() {
        m_backend.onJson("POST", u"/contacts/person/12/emails"_s, json(R"({"message": "Boom"})"), 500);
        try {
            awaitTask(repo().addEmail(testTicket(), 12, u"a@b.co"_s));
            QFAIL("no failure");
        } catch (const ApiException& e) {
            // The exception's text joins the HTTP status with the message taken from the reply
            // body.
            QCOMPARE(e.toString(), u"ApiException(500): Boom"_s);
        }
    }
};

QTEST_GUILESS_MAIN(TstPersonRepository)
#include "tst_person_repository.moc"

// The contact lists that hold each address of one company, as the backend sends them.
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "fake_backend.h"
#include "features/contacts_lists/data/contact_lists_repository.h"

#include <QJsonArray>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

using ListsByEmail = QMap<QString, QStringList>;
#ifndef KELVANTO_TEST_METATYPE_LISTSBYEMAIL  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_LISTSBYEMAIL
// Lets the map be a column type in the test data. The guard around it keeps the specialisation
// from being defined twice in one translation unit.
Q_DECLARE_METATYPE(ListsByEmail)

#endif
class TstListsForCompany : public QObject {
    Q_OBJECT

private slots:
    // The order of keys plays no part in these rows, so the replies can be built as QJsonObject.
    void readsTheListsOfEachAddress_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<ListsByEmail>("expected");
        QTest::newRow("addresses are lower-cased")
            << QJsonObject{{QStringLiteral("lists"),
                            QJsonObject{{QStringLiteral("Grace.Okafor@Example.com"),
                                         QJsonArray{QStringLiteral("Spring mailshot"),
                                                    QStringLiteral("Directors")}}}}}
            << ListsByEmail{{QStringLiteral("grace.okafor@example.com"),
                             {QStringLiteral("Spring mailshot"), QStringLiteral("Directors")}}};
        // A text where an array of names belongs costs the address its names but not its place in
        // the map.
        QTest::newRow("a value that is not a list gives no names")
            << QJsonObject{{QStringLiteral("lists"),
                            QJsonObject{{QStringLiteral("a@example.com"), QStringLiteral("x")}}}}
            << ListsByEmail{{QStringLiteral("a@example.com"), {}}};
        QTest::newRow("no lists object") << QJsonObject{} << ListsByEmail{};
    }
    // Each row starts its own backend, client and repository, so no route or request carries over.
    // Locals are destroyed in reverse order, which ends the repository first and the server last.
    void readsTheListsOfEachAddress() {
        QFETCH(QJsonObject, reply);
        QFETCH(ListsByEmail, expected);
        ErrorLog::resetForTests();
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", QStringLiteral("/contact-lists/for-company/SC612345"), reply);
        ApiClient api(ApiClientOptions{backend.baseUrl()});
        ContactListsRepository lists(api);
        QCOMPARE(awaitTask(lists.listsForCompany(QStringLiteral("SC612345"))), expected);
        // A plain company number needs no encoding and appears in the path as given.
        QCOMPARE(backend.last().path, QStringLiteral("/contact-lists/for-company/SC612345"));
    }

    // A 404 on this route means no lists, but other failures must not pass for that. With 503 the
    // caller gets the exception and its status, not an empty map that would read as a company on
    // no list.
    void aFailureReachesTheCaller() {
        ErrorLog::resetForTests();
        FakeBackend backend;
        QVERIFY(backend.start());
        // The asterisk stands for the company number, so this one route answers the request below.
        backend.onJson("GET", QStringLiteral("/contact-lists/for-company/*"),
                       QJsonObject{{QStringLiteral("message"), QStringLiteral("Lists are resting")}}, 503);
        ApiClient api(ApiClientOptions{backend.baseUrl()});
        ContactListsRepository lists(api);
        const ApiException e = awaitFailure<ApiException>(lists.listsForCompany(QStringLiteral("SC612345")));
        QCOMPARE(e.statusCode(), 503);
    }
};

QTEST_MAIN(TstListsForCompany)
#include "tst_lists_for_company.moc"

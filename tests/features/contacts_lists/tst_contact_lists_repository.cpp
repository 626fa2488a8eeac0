// The contact-lists service against the fake backend: what each operation sends, how the array
// replies and the for-company reply are read, and how a malformed reply fails.
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/util/strict_json.h"
#include "fake_backend.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "strict_repository_test.h"
#include "write_ticket_for_tests.h"

#include <QJsonArray>
#include <QTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

using Op = RepositoryOp<ContactListsRepository*>;
// The data tables declare their call column as Op, and a row's << stores a value under its own
// type, so a bare lambda would not fit the column. Wrapping it here gives it the declared type.
template <typename F>
Op op(F call) {
    return repositoryOp<ContactListsRepository*>(call);
}

}  // namespace

using ListsByEmail = QMap<QString, QStringList>;
#ifndef KELVANTO_TEST_METATYPE_LISTSBYEMAIL  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_LISTSBYEMAIL
// QTest::addColumn and QFETCH find the map type through its metatype. The macro specialises a
// template for that exact type, so a second use in the same translation unit would not compile,
// which is what the guard prevents.
Q_DECLARE_METATYPE(ListsByEmail)

#endif
class TstContactListsRepository : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    // Declared after the backend and before the repository. Members are destroyed in reverse
    // order, so the repository goes before the client it was built on, and both go before the
    // server they talk to.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ContactListsRepository> m_repo;

private slots:
    // Runs once, before the first test. The backend is started before its base URL is read for the
    // client. If start() fails, QVERIFY returns at once, both pointers stay null, and Qt Test does
    // not run the test functions.
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
        m_repo = std::make_unique<ContactListsRepository>(*m_api);
    }
    // Qt Test calls this before each test function and before each data row. Requests and log
    // entries are counted from zero per row, and a route set by one row cannot answer the next.
    void init() {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        // Answers the routes a test has not set. The listId is there for create(), which fails on
        // a reply without one; the array readers find no key of theirs in it and give empty
        // results.
        m_backend.setFallback(FakeReply::json(json(R"({"listId": 1})")));
        ErrorLog::resetForTests();
    }

    // Each row holds an operation and the one request it must produce. Nothing is sent while the
    // table is built: the lambdas are stored and run later by requests(), against the shared
    // repository.
    void requests_data() {
        QTest::addColumn<Op>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");   // as sent, encoded
        QTest::addColumn<QString>("query");  // decoded
        // An undefined value stands for a request with no body at all. That differs from a defined
        // value such as {}, which has to arrive as JSON.
        QTest::addColumn<QJsonValue>("body");

        using R = ContactListsRepository*;
        QTest::newRow("all") << op([](R r) { return r->all(); }) << QByteArray("GET") << u"/contact-lists"_s
                             << QString() << kNoBody;
        QTest::newRow("create") << op([](R r) { return r->create(testTicket(), u"Spring"_s); })
                                << QByteArray("POST") << u"/contact-lists"_s << QString()
                                << json(R"({"name": "Spring"})");
        // The list id travels in the path and the new name in the body. Since the whole body is
        // compared, an id repeated there would fail the row.
        QTest::newRow("rename") << op([](R r) { return r->rename(testTicket(), 7, u"Autumn"_s); })
                                << QByteArray("PUT") << u"/contact-lists/7"_s << QString()
                                << json(R"({"name": "Autumn"})");
        QTest::newRow("delete") << op([](R r) { return r->deleteList(testTicket(), 7); })
                                << QByteArray("DELETE") << u"/contact-lists/7"_s << QString() << kNoBody;
        QTest::newRow("members") << op([](R r) { return r->members(7); }) << QByteArray("GET")
                                 << u"/contact-lists/7/members"_s << QString() << kNoBody;
        QTest::newRow("add member") << op([](R r) {
            return r->addMember(testTicket(), 7, u"SC1"_s, u"jo+crm@x.com"_s);
        }) << QByteArray("POST") << u"/contact-lists/7/members"_s
                                    << QString()
                                    << json(R"({"companyNumber": "SC1", "email": "jo+crm@x.com"})");
        // In the decoded query the first ampersand belongs to the company number SC 1&2, and the
        // second one separates the two items.
        QTest::newRow("remove member: query values intact, plus included")
            << op([](R r) { return r->removeMember(testTicket(), 7, u"SC 1&2"_s, u"jo+crm@x.com"_s); })
            << QByteArray("DELETE") << u"/contact-lists/7/members"_s
            << u"companyNumber=SC 1&2&email=jo+crm@x.com"_s << kNoBody;
        QTest::newRow("bulk remove with no members still sends refs: []")
            << op([](R r) { return r->bulkRemoveMembers(testTicket(), 7, {}); }) << QByteArray("POST")
            << u"/contact-lists/7/members/bulk-remove"_s << QString() << json(R"({"refs": []})");
        QTest::newRow("bulk remove, in the given order")
            << op([](R r) {
                   // The refs carry just the two identifying fields; an extra key would break the
                   // comparison. Company 2 comes before company 1 on purpose: JSON arrays compare
                   // by position, so a repository that sorted its refs would fail here.
                   ContactListMember a, b;
                   a.companyNumber = u"2"_s;
                   a.email = u"b@x"_s;
                   b.companyNumber = u"1"_s;
                   b.email = u"a@x"_s;
                   return r->bulkRemoveMembers(testTicket(), 7, {a, b});
               })
            << QByteArray("POST") << u"/contact-lists/7/members/bulk-remove"_s << QString()
            << json(
                   R"({"refs": [{"companyNumber": "2", "email": "b@x"}, {"companyNumber": "1", "email": "a@x"}]})");
        QTest::newRow("bind an unsubscribe group")
            << op([](R r) { return r->setListUnsubGroup(testTicket(), 7, 3); }) << QByteArray("PUT")
            << u"/contact-lists/7/unsub-group"_s << QString() << json(R"({"groupId": 3})");
        // Here nullopt becomes an explicit null under groupId. The flags rows below treat nullopt
        // the other way and leave the key out, so the two must not share one way of writing
        // optionals.
        QTest::newRow("unbind sends groupId null")
            << op([](R r) { return r->setListUnsubGroup(testTicket(), 7, std::nullopt); })
            << QByteArray("PUT") << u"/contact-lists/7/unsub-group"_s << QString()
            << json(R"({"groupId": null})");
        // Each slash becomes %2F while the dots stay as they are: 12/../x turns into 12%2F..%2Fx.
        // Unencoded, the number would add path segments, and the .. could be resolved away,
        // reaching another route.
        QTest::newRow("for company: a number with / and .. stays one segment")
            << op([](R r) { return r->listsForCompany(u"12/../x"_s); }) << QByteArray("GET")
            << u"/contact-lists/for-company/12%2F..%2Fx"_s << QString() << kNoBody;
        QTest::newRow("company contacts")
            << op([](R r) { return r->companiesWithContacts(); }) << QByteArray("GET")
            << u"/contact-lists/company-contacts"_s << QString() << kNoBody;
        // The fourth argument is validated and the fifth targetProspect, both optional. False is a
        // value and is sent; an argument left out produces no key, so a caller can change one flag
        // without stating the other.
        QTest::newRow("flags: only validated false, no targetProspect key")
            << op([](R r) { return r->setFlags(testTicket(), u"SC1"_s, u"a@x"_s, false); })
            << QByteArray("PUT") << u"/contact-lists/flags/set"_s << QString()
            << json(R"({"companyNumber": "SC1", "email": "a@x", "validated": false})");
        QTest::newRow("flags: only target prospect")
            << op([](R r) { return r->setFlags(testTicket(), u"SC1"_s, u"a@x"_s, std::nullopt, true); })
            << QByteArray("PUT") << u"/contact-lists/flags/set"_s << QString()
            << json(R"({"companyNumber": "SC1", "email": "a@x", "targetProspect": true})");
        QTest::newRow("import without a list: no listId; empty first name sent, missing one not")
            << op([](R r) {
                   // The entries are filled by position: email, firstName, lastName, position,
                   // organisation. A nullopt drops its key, so the second entry sends just email
                   // and position. The two booleans after the entries are addToWatch and then
                   // chLookup.
                   ImportContactEntry withEmpty{u"a@x"_s, u""_s, u"Lee"_s, std::nullopt, u"Acme"_s};
                   ImportContactEntry bare{u"b@x"_s, std::nullopt, std::nullopt, u"CEO"_s, std::nullopt};
                   return r->importContacts(testTicket(), {withEmpty, bare}, true, false);
               })
            << QByteArray("POST") << u"/contact-lists/import"_s << QString()
            << json(R"({"addToWatch": true, "chLookup": false, "contacts": [
                        {"email": "a@x", "firstName": "", "lastName": "Lee", "organisation": "Acme"},
                        {"email": "b@x", "position": "CEO"}]})");
        // The booleans are the reverse of the previous row's, so swapping the two arguments cannot
        // go unnoticed. The last argument, 4, becomes listId, and an empty set of entries is still
        // sent as an empty array.
        QTest::newRow("import into a list")
            << op([](R r) { return r->importContacts(testTicket(), {}, false, true, 4); })
            << QByteArray("POST") << u"/contact-lists/import"_s << QString()
            << json(R"({"addToWatch": false, "chLookup": true, "listId": 4, "contacts": []})");
        QTest::newRow("unsubscribe groups") << op([](R r) { return r->unsubGroups(); }) << QByteArray("GET")
                                            << u"/contact-lists/unsub-groups"_s << QString() << kNoBody;
        QTest::newRow("wrongly suppressed")
            << op([](R r) { return r->wronglySuppressed(); }) << QByteArray("GET")
            << u"/contact-lists/unsub-groups/wrongly-suppressed"_s << QString() << kNoBody;
        // The expected body is a defined, empty object, so requests() parses what was sent and
        // compares it instead of asking for zero bytes.
        QTest::newRow("sync sends {}, not an empty body")
            << op([](R r) { return r->syncUnsubGroups(testTicket()); }) << QByteArray("POST")
            << u"/contact-lists/unsub-groups/sync"_s << QString() << json("{}");
    }
    // Runs one row's operation and inspects the request it left behind. The operation's own result
    // is dropped here; readsResults() and listsForCompany() check what the replies turn into.
    void requests() {
        QFETCH(Op, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QJsonValue, body);

        // The operation has to finish before the backend is asked what it received. One request is
        // then expected, so a retry or an additional lookup would fail the row.
        awaitTask(call(m_repo.get()));
        QCOMPARE(m_backend.requests().size(), 1);
        const FakeRequest sent = m_backend.last();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        // The path is compared as encoded on the wire, but the query after full decoding, so the
        // table can spell query values the way a caller passes them.
        QCOMPARE(sent.query.toString(QUrl::FullyDecoded), query);
        // A request without a body has nothing to parse as JSON, so its raw bytes are checked, and
        // they are printed if there turn out to be some.
        if (body.isUndefined())
            QVERIFY2(sent.body.isEmpty(), sent.body.constData());
        else
            QCOMPARE(sent.json(), body);  // keys and values; a JSON object has no order
        // A reply of the wrong shape leaves a log entry, as malformedRepliesFail() shows. An empty
        // log therefore means the fallback reply was read without complaint.
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    // A reply's array under its key: missing, null, an object or a text reads as empty.
    void arrayRepliesReadEmpty_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("an object") << QJsonValue(QJsonObject{{u"listId"_s, 1}});
        QTest::newRow("a text") << QJsonValue(u"none"_s);
    }
    void arrayRepliesReadEmpty() {
        QFETCH(QJsonValue, value);
        // Builds the reply for one reader with the row's value under that reader's key. An
        // undefined value leaves the key out, giving {}, whereas a null value gives {"lists":
        // null}.
        auto reply = [&](const QString& key) {
            QJsonObject o;
            if (!value.isUndefined()) o.insert(key, value);
            return o;
        };
        m_backend.onJson("GET", u"/contact-lists"_s, reply(u"lists"_s));
        m_backend.onJson("GET", u"/contact-lists/3/members"_s, reply(u"members"_s));
        m_backend.onJson("GET", u"/contact-lists/company-contacts"_s, reply(u"companies"_s));
        m_backend.onJson("GET", u"/contact-lists/unsub-groups"_s, reply(u"groups"_s));
        // The leniency covers the array as a whole and not what is inside it: a wrong element in a
        // real array fails the read, as malformedRepliesFail() shows.
        QVERIFY(awaitTask(m_repo->all()).isEmpty());
        QVERIFY(awaitTask(m_repo->members(3)).isEmpty());
        QVERIFY(awaitTask(m_repo->companiesWithContacts()).isEmpty());
        QVERIFY(awaitTask(m_repo->unsubGroups()).isEmpty());
    }

    // Reads one good reply per operation. The replies are made slightly irregular, with numbers
    // among texts and absent counts, to fix what the readers accept and what they fill in.
    void readsResults() {
        m_backend.onJson("GET", u"/contact-lists"_s,
                         json(R"({"lists": [{"listId": 2, "name": "B"}, {"listId": 1, "name": "A"}]})"));
        const QList<ContactList> lists = awaitTask(m_repo->all());
        QCOMPARE(lists.size(), 2);
        // List 2, named B, was sent first and has to stay first. Sorting by id or by name would
        // put A here.
        QCOMPARE(lists[0].name, u"B"_s);

        // A number written with a fraction part of zero is still a whole number: 12.0 reads as the
        // id 12.
        m_backend.onJson("POST", u"/contact-lists"_s, json(R"({"listId": 12.0})"));
        QCOMPARE(awaitTask(m_repo->create(testTicket(), u"N"_s)), 12);

        m_backend.onJson("POST", u"/contact-lists/import"_s,
                         json(R"({"matched": [{"email": "a@x", "companyNumber": "1", "watched": true}],
                                  "unmatched": ["b@y", 5]})"));
        const ContactImportResult imported =
            awaitTask(m_repo->importContacts(testTicket(), {}, false, false));
        // The expected values are in parentheses because the preprocessor does not treat braces as
        // grouping; without them QCOMPARE would see the inner commas as extra arguments.
        QCOMPARE(imported.matched, (QList<ImportMatch>{{u"a@x"_s, u"1"_s, true}}));
        // A number among the unmatched addresses is kept as its text, so 5 becomes "5" and the
        // array does not fail.
        QCOMPARE(imported.unmatched, (QStringList{u"b@y"_s, u"5"_s}));

        m_backend.onJson(
            "GET", u"/contact-lists/unsub-groups/wrongly-suppressed"_s,
            json(
                R"({"samples": [{"email": "a@x"}, {"name": "no address"}, {"email": ""}, {"email": "b@x"}]})"));
        const WronglySuppressedReport report = awaitTask(m_repo->wronglySuppressed());
        // The reply has no count, which reads as 0. The figure is not worked out from the samples,
        // two of which survive below.
        QCOMPARE(report.affected, 0);
        // Of the four samples just the two with a usable address remain, in the order sent. The
        // one without an email key is passed over and does not fail the report.
        QCOMPARE(report.samples, (QStringList{u"a@x"_s, u"b@x"_s}));

        m_backend.onJson("POST", u"/contact-lists/unsub-groups/sync"_s, json(R"({"updated": 4})"));
        // The second count is absent from the reply and reads as 0.
        QCOMPARE(awaitTask(m_repo->syncUnsubGroups(testTicket())), (UnsubGroupSync{4, 0}));
    }

    // The replies are raw bytes because the order of the keys matters in the first two rows. A
    // QJsonObject keeps its keys sorted, so building the reply from one would lose the order under
    // test.
    void listsForCompany_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<ListsByEmail>("expected");
        QTest::newRow("two keys differing in case: the later one, lower-cased")
            << QByteArray(R"({"lists": {"b@x": ["Z"], "Ann@X.com": ["First"], "ann@x.com": ["Second"]}})")
            << ListsByEmail{{u"b@x"_s, {u"Z"_s}}, {u"ann@x.com"_s, {u"Second"_s}}};
        QTest::newRow("the same in the other order")
            << QByteArray(R"({"lists": {"ann@x.com": ["Second"], "Ann@X.com": ["First"]}})")
            << ListsByEmail{{u"ann@x.com"_s, {u"First"_s}}};
        // The address stays in the result with an empty list of names, so it can still be told
        // apart from an address the backend did not mention.
        QTest::newRow("a value that is not a list gives no names")
            << QByteArray(R"({"lists": {"a@x": "Spring"}})") << ListsByEmail{{u"a@x"_s, {}}};
        QTest::newRow("names are texts of any value, addresses not trimmed")
            << QByteArray(R"({"lists": {" A@x ": ["One", 2]}})")
            << ListsByEmail{{u" a@x "_s, {u"One"_s, u"2"_s}}};
        QTest::newRow("no lists") << QByteArray("{}") << ListsByEmail{};
        QTest::newRow("lists null") << QByteArray(R"({"lists": null})") << ListsByEmail{};
        // A company on no list is unknown to the lists: no lists, not a failure.
        QTest::newRow("not found") << QByteArray(R"({"message": "Not found"})") << ListsByEmail{};
    }
    void listsForCompany() {
        QFETCH(QByteArray, reply);
        QFETCH(ListsByEmail, expected);
        // The row's tag chooses the status, so its name is part of the test. Renamed, the row
        // would be served with 200, and a reply without lists would still read as empty, leaving
        // the 404 untried.
        const int status = QByteArray(QTest::currentDataTag()) == "not found" ? 404 : 200;
        m_backend.on("GET", u"/contact-lists/for-company/SC1"_s,
                     FakeReply::text(reply, status, "application/json"));
        QCOMPARE(awaitTask(m_repo->listsForCompany(u"SC1"_s)), expected);
    }

    void emptyCompanyNumberIsRefusedBeforeSending() {
        const ApiException e = awaitFailure<ApiException>(m_repo->listsForCompany(QString()));
        // Status 0 means the exception does not come from an HTTP status: the call is turned down
        // before there is a request to answer.
        QCOMPARE(e.statusCode(), 0);
        QVERIFY(!e.message().isEmpty());
        QVERIFY(m_backend.requests().isEmpty());
    }

    // A wrong shape inside a reply fails the whole operation with the reader's error, logged once.
    void malformedRepliesFail_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Op>("call");
        // The key is the path from the top of the reply to the offending value, with indexes
        // counted from zero.
        QTest::addColumn<QString>("key");
        using R = ContactListsRepository*;
        // The first entry is good and the second lacks its id. The call fails as a whole and does
        // not return the one readable list.
        QTest::newRow("a list without listId fails all()")
            << QByteArray("GET") << u"/contact-lists"_s
            << QByteArray(R"({"lists": [{"listId": 1}, {"name": "x"}]})") << op([](R r) { return r->all(); })
            << u"lists[1].listId"_s;
        QTest::newRow("create without an id")
            << QByteArray("POST") << u"/contact-lists"_s << QByteArray("{}")
            << op([](R r) { return r->create(testTicket(), u"x"_s); }) << u"listId"_s;
        // An id sent as the text "3" is not converted. This is stricter than the reading of names
        // and addresses, where a number is accepted and turned into text.
        QTest::newRow("a listIds holding a text fails companiesWithContacts()")
            << QByteArray("GET") << u"/contact-lists/company-contacts"_s
            << QByteArray(
                   R"({"companies": [{"companyNumber": "1", "contacts": [{"email": "a", "listIds": ["3"]}]}]})")
            << op([](R r) { return r->companiesWithContacts(); }) << u"companies[0].contacts[0].listIds[0]"_s;
        QTest::newRow("a sendgridId text fails unsubGroups()")
            << QByteArray("GET") << u"/contact-lists/unsub-groups"_s
            << QByteArray(R"({"groups": [{"groupId": 1, "sendgridId": "9"}]})")
            << op([](R r) { return r->unsubGroups(); }) << u"groups[0].sendgridId"_s;
        // A null or absent lists means no lists, but an array is neither that nor an object, so it
        // fails under the key lists.
        QTest::newRow("for company: lists not an object")
            << QByteArray("GET") << u"/contact-lists/for-company/SC1"_s << QByteArray(R"({"lists": ["a"]})")
            << op([](R r) { return r->listsForCompany(u"SC1"_s); }) << u"lists"_s;
        QTest::newRow("a member that is not an object")
            << QByteArray("GET") << u"/contact-lists/3/members"_s << QByteArray(R"({"members": [1]})")
            << op([](R r) { return r->members(3); }) << u"members[0]"_s;
    }
    void malformedRepliesFail() {
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(QByteArray, reply);
        QFETCH(Op, call);
        QFETCH(QString, key);
        m_backend.on(method, route, FakeReply::text(reply, 200, "application/json"));
        // The reply goes out with status 200, so the failure can come from reading it and not from
        // the HTTP layer.
        const strict::ReplyFormatError e = readFailure(call(m_repo.get()));
        QCOMPARE(e.key(), key);
        // init() emptied the log before this row, so the single entry belongs to this call.
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
    }

    // Covers a reply whose top level is an array, for the plain read and for the for-company read.
    // That is an ApiException and not the ReplyFormatError of the rows above, which names a key
    // inside an object.
    void aReplyThatIsNotAnObjectIsAnApiException_data() {
        QTest::addColumn<Op>("call");
        QTest::addColumn<QString>("route");
        using R = ContactListsRepository*;
        QTest::newRow("all") << op([](R r) { return r->all(); }) << u"/contact-lists"_s;
        QTest::newRow("for company") << op([](R r) { return r->listsForCompany(u"SC1"_s); })
                                     << u"/contact-lists/for-company/SC1"_s;
    }
    void aReplyThatIsNotAnObjectIsAnApiException() {
        QFETCH(Op, call);
        QFETCH(QString, route);
        m_backend.onJson("GET", route, QJsonArray{1, 2});
        const ApiException e = awaitFailure<ApiException>(call(m_repo.get()));
        QCOMPARE(e.statusCode(), 0);
        QVERIFY(!ErrorLog::instance().entries().isEmpty());
    }

    // A list's members can run to hundreds of thousands: read with the collection's room, past the
    // cap of ordinary replies, and refused only past their own.
    void membersHaveTheCollectionsRoom() {
        // A client of its own, with small limits, lets the test cross both caps with 1,500 short
        // entries at most. The shared client keeps its options for the other tests.
        ApiClientOptions o{m_backend.baseUrl()};
        o.maxReplyBytes = 4 * 1024;
        o.maxCollectionReplyBytes = 64 * 1024;
        ApiClient api(o);
        ContactListsRepository repo(api);
        // An entry takes at least 60 bytes of JSON, so 150 of them pass 9,000 bytes: over the
        // ordinary 4 KB and well under the 64 KB for collections.
        QJsonArray members;
        for (int i = 0; i < 150; ++i)
            members.append(QJsonObject{{u"companyNumber"_s, u"%1"_s.arg(i, 8, 10, QLatin1Char('0'))},
                                       {u"email"_s, u"person%1@example.co.uk"_s.arg(i)}});
        m_backend.onJson("GET", u"/contact-lists/3/members"_s, QJsonObject{{u"members"_s, members}});
        QCOMPARE(awaitTask(repo.members(3)).size(), 150);
        // Goes on filling the same array up to 1,500 entries, at least 90,000 bytes of JSON and so
        // past the collection limit. The route is then set again with the longer array.
        for (int i = 150; i < 1500; ++i)
            members.append(QJsonObject{{u"companyNumber"_s, u"%1"_s.arg(i, 8, 10, QLatin1Char('0'))},
                                       {u"email"_s, u"person%1@example.co.uk"_s.arg(i)}});
        m_backend.onJson("GET", u"/contact-lists/3/members"_s, QJsonObject{{u"members"_s, members}});
        // The message has to name the limit that applied: 64 * 1024 bytes is shown as 64 KB, not
        // the 4 KB of ordinary replies.
        QCOMPARE(awaitFailure<ReplyTooLarge>(repo.members(3)).message(),
                 u"The server's reply is larger than 64 KB."_s);
        // A reply that is no object fails as the other reads' do.
        m_backend.onJson("GET", u"/contact-lists/3/members"_s, QJsonArray{1, 2});
        QCOMPARE(awaitFailure<ApiException>(repo.members(3)).statusCode(), 0);
    }

    // addMember() returns nothing read from the reply, so an array where an object is usual does
    // no harm. The HTTP status still counts: the same call answered with 500 fails and passes that
    // status on.
    void aWriteSucceedsWhateverItsReplyHolds() {
        m_backend.onJson("POST", u"/contact-lists/3/members"_s, QJsonArray{u"odd"_s});
        awaitTask(m_repo->addMember(testTicket(), 3, u"1"_s, u"a@x"_s));
        m_backend.onJson("POST", u"/contact-lists/3/members"_s, json(R"({"message": "No"})"), 500);
        const ApiException e =
            awaitFailure<ApiException>(m_repo->addMember(testTicket(), 3, u"1"_s, u"a@x"_s));
        QCOMPARE(e.statusCode(), 500);
    }
};

// Supplies main() and the application object. The class has Q_OBJECT inside a .cpp file, so its
// generated meta-object code must be included after the class.
QTEST_MAIN(TstContactListsRepository)
#include "tst_contact_lists_repository.moc"

// Segment models and their repository against the fake backend: how rules are written and read,
// the member's display name, what each operation sends, and which replies fail a call.
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/util/json_key_order.h"
#include "core/util/strict_json.h"
#include "fake_backend.h"
#include "features/segments/data/segments_repository.h"
#include "strict_repository_test.h"
#include "write_ticket_for_tests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

using Op = RepositoryOp<SegmentsRepository>;

// Unlike forField alone, this always overwrites the value, even with nothing. A boolean rule built
// here without a value therefore loses its default "true", so rows about booleans pass one.
SegmentRule rule(SegmentField field, std::optional<QString> value = std::nullopt,
                 std::optional<QString> from = std::nullopt, std::optional<QString> to = std::nullopt) {
    SegmentRule r = SegmentRule::forField(field);
    r.value = std::move(value);
    r.from = std::move(from);
    r.to = std::move(to);
    return r;
}

QStringList keysInOrder(const QByteArray& body, const QString& member) {
    return kelvanto::json::memberKeysInOrder(body, member).value_or(QStringList{u"<none>"_s});
}

}  // namespace

// These types appear as columns in the data tables below, and test columns need types known to
// Qt's meta-type system. Op is a whole repository call, so a row can carry the operation it tests.
Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(SegmentRule)
Q_DECLARE_METATYPE(SegmentOp)
Q_DECLARE_METATYPE(SegmentField)

class TstSegmentsData : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    // Shared by all tests and built only once the backend runs, because its options need the
    // backend's address.
    std::unique_ptr<ApiClient> m_api;

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
    }
    // Runs before each row, so routes and recorded requests start empty. That is why the tests can
    // take the backend's last request as their own.
    void init() {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        ErrorLog::resetForTests();
    }

    // The rows pin when a key is written. An unset value or bound is left out; an empty bound is
    // left out too, but an empty value is sent.
    void ruleToJson_data() {
        QTest::addColumn<SegmentRule>("rule");
        QTest::addColumn<QJsonObject>("json");
        // Rules hold every value as text. Whether it is written as a JSON boolean depends on the
        // kind of field, not on the text itself, as the "Position" row with the same "false"
        // shows.
        QTest::newRow("boolean false is a JSON false")
            << rule(SegmentField::bounced, u"false"_s)
            << QJsonObject{{u"field"_s, u"bounced"_s}, {u"op"_s, u"is"_s}, {u"value"_s, false}};
        QTest::newRow("boolean true is a JSON true")
            << rule(SegmentField::validated, u"true"_s)
            << QJsonObject{{u"field"_s, u"validated"_s}, {u"op"_s, u"is"_s}, {u"value"_s, true}};
        QTest::newRow("a text rule's false stays text")
            << rule(SegmentField::position, u"false"_s)
            << QJsonObject{{u"field"_s, u"position"_s}, {u"op"_s, u"contains"_s}, {u"value"_s, u"false"_s}};
        // Numeric bounds stay text on the wire: "50" is sent as typed, not as the number 50. The
        // empty "to" means no upper limit and gets no key.
        QTest::newRow("number from 50 and an empty to: from only, as text")
            << rule(SegmentField::leadScore, std::nullopt, u"50"_s, u""_s)
            << QJsonObject{{u"field"_s, u"leadScore"_s}, {u"op"_s, u"between"_s}, {u"from"_s, u"50"_s}};
        QTest::newRow("date bounds as written")
            << rule(SegmentField::lastOpened, std::nullopt, u"2026-03-01T00:00:00.000"_s,
                    u"2026-07-01T00:00:00.000"_s)
            << QJsonObject{{u"field"_s, u"lastOpened"_s},
                           {u"op"_s, u"between"_s},
                           {u"from"_s, u"2026-03-01T00:00:00.000"_s},
                           {u"to"_s, u"2026-07-01T00:00:00.000"_s}};
        QTest::newRow("a never-typed text value is left out")
            << rule(SegmentField::email) << QJsonObject{{u"field"_s, u"email"_s}, {u"op"_s, u"contains"_s}};
        // Compare the row above: a value never typed has no key, while one typed and then cleared
        // is kept as an empty string. The two states must stay distinct in the rule, which is why
        // the value is optional.
        QTest::newRow("typed then cleared is sent empty")
            << rule(SegmentField::email, u""_s)
            << QJsonObject{{u"field"_s, u"email"_s}, {u"op"_s, u"contains"_s}, {u"value"_s, u""_s}};
    }
    // Checks both writers against the same expectation: toJson as an object, and toJsonText first
    // by content and then by the order of its keys.
    void ruleToJson() {
        QFETCH(SegmentRule, rule);
        QFETCH(QJsonObject, json);
        QCOMPARE(rule.toJson(), json);
        // The wire text keeps "field", "op", "value", "from", "to" in that order.
        const QByteArray text = "{\"r\":" + rule.toJsonText() + "}";
        QCOMPARE(QJsonDocument::fromJson(text).object().value(u"r"_s).toObject(), json);
        // The expected order is the full key list cut down to the keys this row has. For the lead
        // score row with only a lower bound that gives "field", "op", "from".
        QStringList expected;
        for (const QString& key : {u"field"_s, u"op"_s, u"value"_s, u"from"_s, u"to"_s})
            if (json.contains(key)) expected.append(key);
        QCOMPARE(keysInOrder(text, u"r"_s), expected);
    }

    // One field stands for each of the four kinds. Only the boolean kind starts with a value,
    // "true"; the others start unset, so nothing is sent for them until the user enters something.
    void freshRulesTakeTheKindsDefaults_data() {
        QTest::addColumn<SegmentField>("field");
        QTest::addColumn<SegmentOp>("op");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::newRow("text") << SegmentField::company << SegmentOp::contains << std::optional<QString>();
        QTest::newRow("boolean") << SegmentField::unsubscribed << SegmentOp::is_
                                 << std::optional<QString>(u"true"_s);
        QTest::newRow("date") << SegmentField::dateAdded << SegmentOp::between << std::optional<QString>();
        QTest::newRow("number") << SegmentField::engagementScore << SegmentOp::between
                                << std::optional<QString>();
    }
    // Both bounds must be unset for every kind, including date and number, whose operator
    // "between" would otherwise use them.
    void freshRulesTakeTheKindsDefaults() {
        QFETCH(SegmentField, field);
        QFETCH(SegmentOp, op);
        QFETCH(std::optional<QString>, value);
        const SegmentRule r = SegmentRule::forField(field);
        QCOMPARE(r.field, field);
        QCOMPARE(r.op, op);
        QCOMPARE(r.value, value);
        QVERIFY(!r.from && !r.to);
    }

    // Pins a few positions in the list along with its size, so inserting or moving a field shows
    // up here even though each field on its own still works.
    void fieldsKeepTheirOrderWiresAndLabels() {
        const QList<SegmentField> all = allSegmentFields();
        QCOMPARE(all.size(), 17);
        QCOMPARE(label(all.first()), u"Email"_s);
        QCOMPARE(label(all[4]), u"Position / role"_s);
        QCOMPARE(wire(all[6]), u"targetProspect"_s);
        QCOMPARE(label(all.last()), u"Lead score"_s);
        // The round trip also proves that no two fields share a wire name: with a duplicate, one
        // of the two would be read back as the other.
        for (SegmentField f : all) QCOMPARE(segmentFieldFromWire(wire(f)), f);
        QCOMPARE(label(SegmentOp::notContains), u"does not contain"_s);
        // The enumerator has a trailing underscore, but the name on the wire is plain "is".
        QCOMPARE(wire(SegmentOp::is_), u"is"_s);
    }

    // Reading a rule is lenient: unknown names fall back to a default instead of failing. The rows
    // show which default applies and that the rest of the rule is kept.
    void ruleFromJson_data() {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<SegmentRule>("rule");
        SegmentRule isRule{SegmentField::bounced, SegmentOp::is_, u"true"_s, {}, {}};
        QTest::newRow("is reads as is_, JSON true as text")
            << test::json(R"({"field":"bounced","op":"is","value":true})") << isRule;
        // Operator names are matched by exact case. "Is" is not "is", so it falls back to
        // "contains".
        QTest::newRow("op in other letter case reads as contains")
            << test::json(R"({"field":"email","op":"Is"})")
            << SegmentRule{SegmentField::email, SegmentOp::contains, {}, {}, {}};
        // The same fallback with a value present: "NOTCONTAINS" does not become "does not contain"
        // but "contains", and the "x" is kept.
        QTest::newRow("CONTAINS reads as contains")
            << test::json(R"({"field":"company","op":"NOTCONTAINS","value":"x"})")
            << SegmentRule{SegmentField::company, SegmentOp::contains, u"x"_s, {}, {}};
        // "LeadScore" differs from the wire name "leadScore" only in its first letter and still
        // counts as unknown, so the field becomes email. The operator and the bound are kept as
        // read, even though "between" is not what a new email rule would start with.
        QTest::newRow("an unknown field reads as email, kept")
            << test::json(R"({"field":"LeadScore","op":"between","from":5})")
            << SegmentRule{SegmentField::email, SegmentOp::between, {}, u"5"_s, {}};
        // Numbers in the JSON are turned into text without padding or rounding: 50 gives "50", not
        // "50.0", and 99.5 stays "99.5".
        QTest::newRow("numbers as their decimal text")
            << test::json(R"({"field":"leadScore","op":"between","from":50,"to":99.5})")
            << SegmentRule{SegmentField::leadScore, SegmentOp::between, {}, u"50"_s, u"99.5"_s};
        QTest::newRow("nothing given") << test::json(R"({})") << SegmentRule{};
    }
    // Compares whole rules, so a field that should have stayed unset fails the row as much as a
    // wrong one.
    void ruleFromJson() {
        QFETCH(QJsonValue, json);
        QFETCH(SegmentRule, rule);
        QCOMPARE(SegmentRule::fromJson(json.toObject()), rule);
    }

    // Only the ids are given in the first reply, and everything else takes its default. A missing
    // match mode reads as "all", and a missing count stays unset rather than becoming 0, so "not
    // counted" and "no members" can be told apart.
    void segmentFromJsonDefaults() {
        const Segment bare = Segment::fromJson(test::json(R"({"segmentId":-2,"baseListId":7})").toObject());
        QCOMPARE(bare.segmentId, -2);
        QVERIFY(bare.isAutomatic());
        QCOMPARE(bare.name, QString());
        QCOMPARE(bare.matchMode, u"all"_s);
        QVERIFY(bare.rules.isEmpty());
        QVERIFY(!bare.count);
        const Segment full =
            Segment::fromJson(test::json(R"({"segmentId":0,"name":"Hot","matchMode":"any","count":12,
                     "rules":[{"field":"leadScore","op":"between","from":"50"},{"field":"bounced","op":"is","value":false}]})")
                                  .toObject());
        // Id 0 sits on the ordinary side: -2 above is automatic, 0 is not.
        QVERIFY(!full.isAutomatic());
        QCOMPARE(full.matchMode, u"any"_s);
        QCOMPARE(full.count, 12);
        QCOMPARE(full.rules.size(), 2);
        // A JSON false is stored as the text "false", the reverse of what ruleToJson checks when
        // writing.
        QCOMPARE(full.rules[1].value, u"false"_s);
    }

    // The name is built from the first and last names that are not blank, then from the part of
    // the address before "@", and finally from the whole address.
    void memberDisplayName_data() {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<QString>("name");
        QTest::newRow("both names") << test::json(R"({"email":"a@x.com","firstName":"Ann","lastName":"Lee"})")
                                    << u"Ann Lee"_s;
        QTest::newRow("blank first, no last: the local part")
            << test::json(R"({"email":"ann.lee@x.com","firstName":"  "})") << u"ann.lee"_s;
        QTest::newRow("last name alone") << test::json(R"({"email":"a@x.com","lastName":"Lee"})") << u"Lee"_s;
        // The part before "@" is empty here, and an empty name would show nothing, so the whole
        // address is used.
        QTest::newRow("address starting with @: the whole address")
            << test::json(R"({"email":"@x.com"})") << u"@x.com"_s;
        QTest::newRow("no @: the whole address") << test::json(R"({"email":"nobody"})") << u"nobody"_s;
    }
    void memberDisplayName() {
        QFETCH(QJsonValue, json);
        QFETCH(QString, name);
        QCOMPARE(SegmentMember::fromJson(json.toObject()).displayName(), name);
    }

    // Each row holds a call and the request it must produce. An empty list of body keys means the
    // body is not examined.
    void requests_data() {
        QTest::addColumn<Op>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("bodyKeys");  // in the order sent
        using R = SegmentsRepository;
        // The lambdas below capture this list by copy, because they run in requests(), after this
        // function has returned. Its single lead score rule is the one compared with the sent body
        // there.
        const QList<SegmentRule> rules{rule(SegmentField::leadScore, std::nullopt, u"50"_s)};
        QTest::newRow("forList") << repositoryOp<R>([](R r) { return r.forList(7); }) << QByteArray("GET")
                                 << u"/segments"_s << u"listId=7"_s << QStringList();
        QTest::newRow("preview") << repositoryOp<R>([rules](R r) { return r.preview(7, u"any"_s, rules); })
                                 << QByteArray("POST") << u"/segments/preview"_s << QString()
                                 << QStringList{u"baseListId"_s, u"match"_s, u"rules"_s};
        // Automatic segments have negative ids, which go into the path as they are. The list id is
        // sent along in the query, under a different key from the one forList uses.
        QTest::newRow("members of an automatic segment")
            << repositoryOp<R>([](R r) { return r.members(-2, 7); }) << QByteArray("GET")
            << u"/segments/-2/members"_s << u"baseListId=7"_s << QStringList();
        // The arguments are given as list, match mode, name, rules, but the body begins with the
        // name. The key list must match exactly, so anything else added to the body would fail the
        // row.
        QTest::newRow("create") << repositoryOp<R>([rules](R r) {
            return r.create(testTicket(), 7, u"all"_s, u"Hot"_s, rules);
        }) << QByteArray("POST") << u"/segments"_s
                                << QString()
                                << QStringList{u"name"_s, u"baseListId"_s, u"match"_s, u"rules"_s};
        // The segment's id 12 appears only in the path; the body has the same four keys as for
        // create.
        QTest::newRow("update") << repositoryOp<R>([rules](R r) {
            return r.update(testTicket(), 12, 7, u"all"_s, u"Hot"_s, rules);
        }) << QByteArray("PUT") << u"/segments/12"_s
                                << QString()
                                << QStringList{u"name"_s, u"baseListId"_s, u"match"_s, u"rules"_s};
        QTest::newRow("remove") << repositoryOp<R>([](R r) { return r.remove(testTicket(), 12); })
                                << QByteArray("DELETE") << u"/segments/12"_s << QString() << QStringList();
    }
    void requests() {
        QFETCH(Op, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QStringList, bodyKeys);
        // One reply serves every operation: create needs an id in its answer, preview reads the
        // count, and forList finds no "segments" and returns an empty list. The returned values
        // are not checked here, only the request.
        m_backend.setFallback(FakeReply::json(QJsonObject{{u"segmentId"_s, 99}, {u"count"_s, 3}}));
        awaitTask(call(SegmentsRepository(*m_api)));
        const FakeRequest sent = m_backend.last();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        QCOMPARE(sent.rawQuery, query);
        if (bodyKeys.isEmpty()) return;
        // memberKeysInOrder looks up a named member, so the body is wrapped in an outer object
        // under "b" to make its own keys readable.
        const QByteArray wrapped = "{\"b\":" + sent.body + "}";
        QCOMPARE(keysInOrder(wrapped, u"b"_s), bodyKeys);
        const QJsonObject body = sent.json().toObject();
        QCOMPARE(body.value(u"baseListId"_s), QJsonValue(7));
        QCOMPARE(body.value(u"rules"_s).toArray().first().toObject(),
                 (QJsonObject{{u"field"_s, u"leadScore"_s}, {u"op"_s, u"between"_s}, {u"from"_s, u"50"_s}}));
        QVERIFY(body.contains(u"match"_s));
        // The mode is called "matchMode" in segments that are read but "match" in requests that
        // are sent; mixing them up would be caught here.
        QVERIFY(!body.contains(u"matchMode"_s));
    }

    // The other side of malformedRepliesFailTheWholeCall: replies with parts left out that must
    // still be accepted.
    void repliesAreRead() {
        m_backend.onJson(
            "GET", u"/segments"_s,
            test::json(R"({"segments":[{"segmentId":-1,"name":"Bounced","count":4,"baseListId":7},
                                               {"segmentId":3,"name":"Hot","matchMode":"any","rules":[]}]})"));
        // Neither entry is complete: the first has no match mode or rules, the second no count or
        // list id. Both are read, so of these only the id is essential.
        const QList<Segment> segments = awaitTask(SegmentsRepository(*m_api).forList(7));
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments[0].name, u"Bounced"_s);
        QCOMPARE(segments[1].matchMode, u"any"_s);
        // Setting the same route again replaces the earlier reply. An object without "segments"
        // means an empty list, not an error.
        m_backend.onJson("GET", u"/segments"_s, QJsonObject());
        QVERIFY(awaitTask(SegmentsRepository(*m_api).forList(7)).isEmpty());
        m_backend.onJson("POST", u"/segments/preview"_s, QJsonObject());
        // A preview reply without a count reads as 0, whereas create, which must return a real id,
        // fails when its answer has none.
        QCOMPARE(awaitTask(SegmentsRepository(*m_api).preview(7, u"all"_s, {})), 0);
        m_backend.onJson(
            "GET", u"/segments/*/members"_s,
            test::json(R"({"members":[{"email":"a@x.com","companyNumber":"01","leadScore":61.7}]})"));
        const QList<SegmentMember> members = awaitTask(SegmentsRepository(*m_api).members(4, 7));
        QCOMPARE(members.size(), 1);
        // The score of 61.7 is cut to 61, not rounded to 62.
        QCOMPARE(members[0].leadScore, 61);
        m_backend.onJson("POST", u"/segments"_s, test::json(R"({"segmentId":41})"));
        QCOMPARE(awaitTask(SegmentsRepository(*m_api).create(testTicket(), 7, u"all"_s, u"x"_s, {})), 41);
    }

    // Missing optional parts are tolerated, but a missing id or a value of the wrong type is not.
    // Each row pairs a call with a reply that must make it fail.
    void malformedRepliesFailTheWholeCall_data() {
        QTest::addColumn<Op>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QJsonValue>("reply");
        using R = SegmentsRepository;
        const Op forList = repositoryOp<R>([](R r) { return r.forList(7); });
        const Op create =
            repositoryOp<R>([](R r) { return r.create(testTicket(), 7, u"all"_s, u"x"_s, {}); });
        // The first entry is valid and only the second lacks an id. The call must fail as a whole
        // instead of returning the one good segment, or the caller would take a shortened list for
        // a complete one.
        QTest::newRow("a segment without an id")
            << forList << QByteArray("GET") << u"/segments"_s
            << test::json(R"({"segments":[{"segmentId":1},{"name":"x"}]})");
        // An id of "1" is not converted to a number, although it could be.
        QTest::newRow("a segment with a text id") << forList << QByteArray("GET") << u"/segments"_s
                                                  << test::json(R"({"segments":[{"segmentId":"1"}]})");
        // A list id may be absent, as repliesAreRead shows, but once present it has to be a
        // number.
        QTest::newRow("a base list id that is no number")
            << forList << QByteArray("GET") << u"/segments"_s
            << test::json(R"({"segments":[{"segmentId":1,"baseListId":"7"}]})");
        QTest::newRow("create answered without an id")
            << create << QByteArray("POST") << u"/segments"_s << test::json(R"({"ok":true})");
        // The segments themselves are fine here, but they come as a bare array instead of under
        // "segments" in an object.
        QTest::newRow("a reply that is no object")
            << forList << QByteArray("GET") << u"/segments"_s << test::json(R"([{"segmentId":1}])");
    }
    void malformedRepliesFailTheWholeCall() {
        QFETCH(Op, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(QJsonValue, reply);
        m_backend.onJson(method, route, reply);
        (void)readFailure(call(SegmentsRepository(*m_api)));
    }

    // The repository adds no wording of its own: the status and message arrive as the backend sent
    // them, so a screen can build its own sentence from them.
    void backendFailuresReachTheCallerUnchanged() {
        m_backend.onJson("DELETE", u"/segments/*"_s, QJsonObject{{u"message"_s, u"Not yours"_s}}, 403);
        try {
            awaitTask(SegmentsRepository(*m_api).remove(testTicket(), 5));
            QFAIL("the refusal was accepted");
        } catch (const ApiException& e) {
            // Only ApiException is caught, so a failure of any other type would escape and fail
            // the test.
            QCOMPARE(e.statusCode(), 403);
            QCOMPARE(e.message(), u"Not yours"_s);
        }
    }
};

QTEST_MAIN(TstSegmentsData)

#include "tst_segments_data.moc"

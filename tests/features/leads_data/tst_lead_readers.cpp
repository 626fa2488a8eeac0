// Reading leads and their neighbours from reply objects: defaults, the strict rules for numbers,
// text and flags, and that one bad element fails the whole reply.
#include "core/util/strict_json.h"
#include "features/leads/data/lead_models.h"
#include "support/json_fixture.h"

#include <QTest>

#include <functional>

using namespace kelvanto;
using kelvanto::test::jsonObject;
using namespace Qt::StringLiterals;

namespace {

using Reader = std::function<void(const QJsonObject&)>;

// Wraps T::fromJson in one common function type, so a single table column can hold readers for
// different models. T is fixed at compile time, so the lambda captures nothing.
template <typename T>
Reader reader() {
    // The value read is thrown away on purpose. Callers of this wrapper care only whether fromJson
    // throws.
    return [](const QJsonObject& o) { (void)T::fromJson(o); };
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name then runs once per row.
class TstLeadReaders : public QObject {
    Q_OBJECT

private slots:
    // Only the two required ids are given. Comparing with a Lead made in code catches a default
    // changed on one side only; the literal checks after it catch both sides changing together.
    void leadDefaults() {
        const Lead l = Lead::fromJson(jsonObject(R"({"leadId": 4, "stageId": 2})"));
        Lead made;
        made.leadId = 4;
        made.stageId = 2;
        QCOMPARE(l, made);  // read defaults equal the defaults of a lead made in code
        QCOMPARE(l.status, u"open"_s);
        QCOMPARE(l.title, QString());
        QVERIFY(!l.score && !l.source && !l.createdAt && !l.dealId);
        QCOMPARE(l.sortOrder, 0);
        QVERIFY(!l.attention);
    }

    // One reply with a value for many keys, some of an unexpected JSON type. Numbers are accepted
    // where text is wanted (123 becomes "123"), and the unknown key "extra" does no harm.
    void leadFields() {
        const Lead l =
            Lead::fromJson(jsonObject(R"({"leadId": 4.9, "stageId": 2, "title": 123, "contactName": "Ann",
            "companyNumber": "SC1", "source": "mailshot-click", "sourceRef": 1500.5, "status": "snoozed",
            "dealId": 70, "sortOrder": -3.9, "createdAt": "2025-01-01T00:00:00Z", "interactionCount": 3,
            "campaignCount": 2, "mergedIntoId": null, "attention": true, "attentionReason": "Replied",
            "score": 0, "extra": {"ignored": true}})"));
        QCOMPARE(l.leadId, 4);  // cut toward zero
        QCOMPARE(l.title, u"123"_s);
        QCOMPARE(l.sourceRef, std::optional<QString>(u"1500.5"_s));
        // Rounding down would give -4 here, so the negative value is what tells truncation from
        // floor.
        QCOMPARE(l.sortOrder, -3);
        QCOMPARE(l.dealId, std::optional<qint64>(70));
        QVERIFY(!l.mergedIntoId);
        QVERIFY(l.attention);
        // A score of 0 is a real score and must stay distinct from an absent one.
        QCOMPARE(l.score, std::optional<qint64>(0));
        QCOMPARE(l.status, u"snoozed"_s);
    }

    // The value column holds raw JSON, so the text case carries its own quotes. Anything but the
    // JSON literal true leaves the flag off, without failing the reply.
    void attentionOnlyForTrue_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("attention");
        QTest::newRow("true") << u"true"_s << true;
        QTest::newRow("text true") << u"\"true\""_s << false;
        QTest::newRow("one") << u"1"_s << false;
        QTest::newRow("null") << u"null"_s << false;
    }
    void attentionOnlyForTrue() {
        QFETCH(QString, value);
        QFETCH(bool, attention);
        const QByteArray text = R"({"leadId": 1, "stageId": 1, "attention": )" + value.toUtf8() + "}";
        QCOMPARE(Lead::fromJson(jsonObject(text.constData())).attention, attention);
    }

    // The flag works the opposite way to attention on a lead: a stage is active unless the reply
    // holds the JSON literal false. Zero and the text "false" therefore leave it active.
    void stageActiveAndOrder_data() {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("active");
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("false") << u", \"active\": false"_s << false;
        QTest::newRow("zero is not false") << u", \"active\": 0"_s << true;
        QTest::newRow("text false is not false") << u", \"active\": \"false\""_s << true;
        QTest::newRow("sortOrder number, not kept") << u", \"sortOrder\": 3"_s << true;
    }
    void stageActiveAndOrder() {
        QFETCH(QString, extra);
        QFETCH(bool, active);
        // Each non-empty extra starts with its own comma, so the absent case still closes into
        // valid JSON: {"stageId": 5, "name": "New"}.
        const QByteArray text = R"({"stageId": 5, "name": "New")" + extra.toUtf8() + "}";
        const LeadStage s = LeadStage::fromJson(jsonObject(text.constData()));
        QCOMPARE(s, (LeadStage{5, u"New"_s, active}));
    }

    void otherModels() {
        const LeadActivity a =
            LeadActivity::fromJson(jsonObject(R"({"activityId": 3, "leadId": 1, "done": true})"));
        // A missing type reads as "note". The leadId of 1 has no place in the expected value,
        // although the failures table shows that the key is required.
        QCOMPARE(a, (LeadActivity{3, u"note"_s, std::nullopt, std::nullopt, std::nullopt}));

        const LeadSignal s =
            LeadSignal::fromJson(jsonObject(R"({"signalId": 8, "openCount": 2, "bounceCount": 1,
            "companyNumber": "", "status": "done"})"));
        QCOMPARE(s.email, QString());
        QCOMPARE(s.openCount, 2);
        QCOMPARE(s.clickCount, 0);
        // An empty company number counts as no company, the same as a missing one would.
        QVERIFY(!s.hasCompany());
        QVERIFY(LeadSignal::fromJson(jsonObject(R"({"signalId": 8, "companyNumber": "SC1"})")).hasCompany());

        // "score" feeds both: absent stays absent on the lead and reads 0 on the row.
        const LeagueEntry noScore =
            LeagueEntry::fromJson(jsonObject(R"({"leadId": 1, "stageId": 1, "clickCount": 3})"));
        QVERIFY(!noScore.lead.score);
        QCOMPARE(noScore.score, 0);
        QCOMPARE(noScore.clickCount, 3);
        const LeagueEntry scored =
            LeagueEntry::fromJson(jsonObject(R"({"leadId": 1, "stageId": 1, "score": 77.5})"));
        // 77.5 is cut to 77 in both places, so the lead and its row agree.
        QCOMPARE(scored.lead.score, std::optional<qint64>(77));
        QCOMPARE(scored.score, 77);

        const MergePreview m = MergePreview::fromJson(jsonObject(R"({"activitiesMoved": 2, "dryRun": true,
            "fieldsFilled": ["contact_name", "contact_email", "contact_phone", "organisation", "company_number",
                             "website", 7]})"));
        QCOMPARE(m.activitiesMoved, 2);
        QCOMPARE(m.companyActivitiesMoved, 0);
        // Known field names get a friendlier label, such as contact_email to "email" and
        // company_number to "company". The number 7 is read as text and comes out as "7".
        QCOMPARE(m.filledLabels(), (QStringList{u"contact name"_s, u"email"_s, u"phone"_s, u"organisation"_s,
                                                u"company"_s, u"website"_s, u"7"_s}));
        QVERIFY(MergePreview::fromJson(jsonObject("{}")).fieldsFilled.isEmpty());
    }

    void boardReadsWhole() {
        const LeadBoard b = LeadBoard::fromJson(jsonObject(R"({"stages": [{"stageId": 2, "name": "B"},
            {"stageId": 1, "name": "A"}], "leads": [{"leadId": 1, "stageId": 1}]})"));
        QCOMPARE(b.stages.size(), 2);
        QCOMPARE(b.stages[0].stageId, 2);  // reply order, not id order
        QCOMPARE(b.leads.size(), 1);
        // A stages or leads value that is not a list reads as empty, giving a default board. A bad
        // element inside a real list fails the reply instead, as the failures table shows.
        QCOMPARE(LeadBoard::fromJson(jsonObject(R"({"stages": {}, "leads": "x"})")), LeadBoard());
    }

    // Each reply fails as a whole, naming the key that is wrong.
    void failures_data() {
        QTest::addColumn<Reader>("read");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        QTest::newRow("lead without leadId") << reader<Lead>() << uR"({"stageId": 1})"_s << u"leadId"_s;
        // For a required key null is as bad as missing, whereas the optional mergedIntoId accepts
        // null as absent.
        QTest::newRow("lead with null stageId")
            << reader<Lead>() << uR"({"leadId": 1, "stageId": null})"_s << u"stageId"_s;
        QTest::newRow("score as text")
            << reader<Lead>() << uR"({"leadId": 1, "stageId": 1, "score": "50"})"_s << u"score"_s;
        QTest::newRow("interactions as flag")
            << reader<Lead>() << uR"({"leadId": 1, "stageId": 1, "interactionCount": true})"_s
            << u"interactionCount"_s;
        // 1e300 is valid JSON and fits a double, but no 64-bit integer can hold it, so it must be
        // refused before conversion.
        QTest::newRow("sortOrder beyond 64 bits")
            << reader<Lead>() << uR"({"leadId": 1, "stageId": 1, "sortOrder": 1e300})"_s << u"sortOrder"_s;
        // The key carries the list name and a zero-based index, so the second lead is leads[1].
        QTest::newRow("board: one lead lacks leadId")
            << reader<LeadBoard>() << uR"({"leads": [{"leadId": 1, "stageId": 1}, {"stageId": 1}]})"_s
            << u"leads[1].leadId"_s;
        // A stage's sortOrder is checked even though it is not kept.
        QTest::newRow("board: stage sortOrder as text")
            << reader<LeadBoard>() << uR"({"stages": [{"stageId": 1, "sortOrder": "1"}]})"_s
            << u"stages[0].sortOrder"_s;
        QTest::newRow("board: lead not an object")
            << reader<LeadBoard>() << uR"({"leads": [3]})"_s << u"leads[0]"_s;
        QTest::newRow("activity without leadId")
            << reader<LeadActivity>() << uR"({"activityId": 1})"_s << u"leadId"_s;
        QTest::newRow("signal eventCount as text")
            << reader<LeadSignal>() << uR"({"signalId": 1, "eventCount": "2"})"_s << u"eventCount"_s;
        // The lead is read from the same object as the row, so the key has no prefix.
        QTest::newRow("league row without stageId")
            << reader<LeagueEntry>() << uR"({"leadId": 1, "score": 4})"_s << u"stageId"_s;
        QTest::newRow("fieldsFilled not a list")
            << reader<MergePreview>() << uR"({"fieldsFilled": "contact_name"})"_s << u"fieldsFilled"_s;
    }
    void failures() {
        QFETCH(Reader, read);
        QFETCH(QString, json);
        QFETCH(QString, key);
        try {
            // The temporary UTF-8 buffer lives until the end of this statement, long enough for
            // the parser to use its pointer.
            read(jsonObject(json.toUtf8().constData()));
            QFAIL("read without failing");
        } catch (const strict::ReplyFormatError& e) {
            // Only ReplyFormatError is caught, so any other exception type also fails the test.
            QCOMPARE(e.key(), key);
        }
    }
};

// No test here needs a GUI application. The moc include below is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstLeadReaders)
#include "tst_lead_readers.moc"

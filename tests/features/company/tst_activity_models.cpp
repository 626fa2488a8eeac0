// The VAT check result and the company activity records.
#include "company_test_env.h"
#include "core/util/clock.h"
#include "features/company/data/activity_models.h"
#include "features/company/data/record_reading.h"

#include <QTest>

using namespace kelvanto;
using kelvanto::test::jsonObject;

// Everything here is parsed from inline JSON, so no backend or box store is started.
class TestActivityModels : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after every data row as well, so the fixed time set by overdue cannot
    // leak into a later test.
    void cleanup() { Clock::setForTests({}); }
    void vatOutcome_data();
    void vatOutcome();
    void activityReads();
    void activityNeedsNumericId_data();
    void activityNeedsNumericId();
    void displayTitle_data();
    void displayTitle();
    void overdue_data();
    void overdue();
    void pageAndCounts();
};

// Matching is case-sensitive, and an unknown or missing outcome becomes error instead of throwing.
void TestActivityModels::vatOutcome_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<VatOutcome>("outcome");
    QTest::newRow("approved") << QByteArray(R"({"outcome": "approved"})") << VatOutcome::approved;
    QTest::newRow("notFound") << QByteArray(R"({"outcome": "notFound"})") << VatOutcome::notFound;
    QTest::newRow("invalidFormat") << QByteArray(R"({"outcome": "invalidFormat"})")
                                   << VatOutcome::invalidFormat;
    QTest::newRow("capitals are an error") << QByteArray(R"({"outcome": "APPROVED"})") << VatOutcome::error;
    QTest::newRow("missing is an error") << QByteArray("{}") << VatOutcome::error;
}

void TestActivityModels::vatOutcome() {
    QFETCH(QByteArray, json);
    QFETCH(VatOutcome, outcome);
    QCOMPARE(VatCheckResult::fromJson(QJsonDocument::fromJson(json).object()).outcome, outcome);
}

// Shows how loosely or strictly each kind of field is read. A fractional id is truncated, so
// 4711.6 gives 4711 where rounding would give 4712. A missing type becomes "note", a missing
// leadId stays empty, and the text "true" in a boolean field reads as false without throwing.
void TestActivityModels::activityReads() {
    const CompanyActivity a =
        CompanyActivity::fromJson(jsonObject(R"({"activityId": 4711.6, "companyNumber": "01234567",
        "subject": "Intro call", "activityAt": "2024-05-02T10:00:00Z", "done": true, "durationMin": 30,
        "dealId": 12, "imported": "true"})"));
    QCOMPARE(a.activityId, 4711);
    QCOMPARE(a.activityType, QStringLiteral("note"));
    QCOMPARE(a.durationMin, std::optional<qint64>(30));
    QCOMPARE(a.dealId, std::optional<qint64>(12));
    QVERIFY(!a.leadId);
    QVERIFY(a.done);
    QVERIFY(!a.imported);
    // The round trip holds only if toJson writes every field that the equality compares, in a form
    // fromJson accepts.
    QCOMPARE(CompanyActivity::fromJson(a.toJson()), a);
}

// Numeric text is not converted: "7" is rejected as an id. The last row has a valid id but still
// throws, because an optional number may be absent but not of the wrong type.
void TestActivityModels::activityNeedsNumericId_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no id") << QByteArray(R"({"subject": "x"})");
    QTest::newRow("text id") << QByteArray(R"({"activityId": "7"})");
    QTest::newRow("number field as text") << QByteArray(R"({"activityId": 7, "leadId": "3"})");
}

void TestActivityModels::activityNeedsNumericId() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(RecordTypeError,
                             CompanyActivity::fromJson(QJsonDocument::fromJson(json).object()));
}

// The title falls back in order: trimmed subject, then body, then activity type. A subject of only
// spaces counts as empty, and line breaks and runs of spaces in the body shrink to single spaces.
void TestActivityModels::displayTitle_data() {
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("title");
    const QString longBody = QString(150, QLatin1Char('a'));
    QTest::newRow("subject trimmed") << jsonObject(
                                            R"({"activityId": 1, "subject": "  Call back  ", "body": "x"})")
                                     << QStringLiteral("Call back");
    QTest::newRow("body on one line")
        << jsonObject(R"({"activityId": 1, "subject": " ", "body": "Spoke to   Ann\n about  renewal"})")
        << QStringLiteral("Spoke to Ann about renewal");
    QTest::newRow("neither gives the type")
        << jsonObject(R"({"activityId": 1, "activityType": "call"})") << QStringLiteral("call");
    // The 150-character body keeps its first 100 characters and gains one ellipsis character, so
    // the title is 101 long.
    QTest::newRow("long body cut at 100")
        << QJsonObject{{QStringLiteral("activityId"), 1}, {QStringLiteral("body"), longBody}}
        << QString(100, QLatin1Char('a')) + QChar(0x2026);
}

void TestActivityModels::displayTitle() {
    QFETCH(QJsonObject, json);
    QFETCH(QString, title);
    QCOMPARE(CompanyActivity::fromJson(json).displayTitle(), title);
}

// Against the fixed time of 09:30 on 3 June, 09:29 that day is overdue and 10:00 is not. Being
// done wins over a date two days past, and a missing or unreadable date is not overdue rather than
// an error.
void TestActivityModels::overdue_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("overdue");
    QTest::newRow("due a minute ago")
        << QByteArray(R"({"activityId": 1, "dueAt": "2024-06-03T09:29:00"})") << true;
    QTest::newRow("done is never overdue")
        << QByteArray(R"({"activityId": 1, "dueAt": "2024-06-01T09:00:00", "done": true})") << false;
    QTest::newRow("unparsable due") << QByteArray(R"({"activityId": 1, "dueAt": "tomorrow"})") << false;
    QTest::newRow("no due") << QByteArray(R"({"activityId": 1})") << false;
    QTest::newRow("due later") << QByteArray(R"({"activityId": 1, "dueAt": "2024-06-03T10:00:00"})") << false;
}

void TestActivityModels::overdue() {
    QFETCH(QByteArray, json);
    QFETCH(bool, overdue);
    // Has to be set before overdue() is called, since the expected results depend on this time and
    // not on the day the test runs.
    Clock::setForTests([] { return QDateTime(QDate(2024, 6, 3), QTime(9, 30)); });
    QCOMPARE(CompanyActivity::fromJson(QJsonDocument::fromJson(json).object()).overdue(), overdue);
}

// The total is read from its own field, not from the list: two activities arrive with a total of
// 40. A list entry that is not an object throws instead of being skipped.
void TestActivityModels::pageAndCounts() {
    const CompanyActivityPage page = CompanyActivityPage::fromJson(
        jsonObject(R"({"activities": [{"activityId": 1}, {"activityId": 2}], "total": 40})"));
    QCOMPARE(page.activities.size(), 2);
    QCOMPARE(page.total, 40);
    QVERIFY_THROWS_EXCEPTION(RecordTypeError,
                             CompanyActivityPage::fromJson(jsonObject(R"({"activities": [1]})")));
    const CompanyActivityCounts counts = CompanyActivityCounts::fromJson(
        jsonObject(R"({"byType": {"call": 3, "note": null}, "total": 3, "open": 1})"));
    QCOMPARE(counts.count(QStringLiteral("call")), 3);
    QCOMPARE(counts.count(QStringLiteral("note")), 0);
    // The null count for "note" reads as 0 but its key is kept, so the map has two entries, not
    // one.
    QCOMPARE(counts.byType.size(), 2);
    QCOMPARE(counts.open, 1);
    // An empty object is valid input and gives no types.
    QCOMPARE(CompanyActivityCounts::fromJson(QJsonObject()).byType.size(), 0);
}

// The guiless main creates no GUI application, so widgets cannot be used in this test.
QTEST_GUILESS_MAIN(TestActivityModels)
#include "tst_activity_models.moc"

// The stored (local) map forms of the company import's job and rows, their lenient reading,
// the status wire names and the backend bodies built from them.
#include "features/import/data/import_records.h"
#include "time_zone_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace kelvanto;

// Each type used as a column below needs a metatype. The guard around ImportedCompany lets another
// test in the same translation unit declare it first without a clash.
Q_DECLARE_METATYPE(kelvanto::ImportStatus)
#ifndef KELVANTO_TEST_METATYPE_KELVANTO_IMPORTEDCOMPANY  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_KELVANTO_IMPORTEDCOMPANY
Q_DECLARE_METATYPE(kelvanto::ImportedCompany)
#endif
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// QJsonDocument::fromJson gives a null document for malformed text, and its object() is then
// empty. A slip in a literal therefore shows up as missing values, not as a parse error.
QJsonObject parse(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Stamps are moments in time, so the tests build them in UTC and they do not shift with the
// machine's zone.
QDateTime utcImportRecordMaps(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc());
}

// A register date: a calendar day, held as its local midnight.
QDateTime day(int y, int m, int d) {
    // Without a zone argument QDateTime uses the local zone in force at the call, so a test that
    // switches zones has to call this inside the zone it means.
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

// A row with every top-level field filled, so a key lost or misread on the way to the map and back
// makes the comparison fail. The register dates are local midnights from day(), while the two
// stamps are UTC moments, because the two kinds are stored in different forms.
ImportedCompany fullRowImportRecordMaps() {
    ImportedCompany r(12, QStringLiteral("Acme Widgets"), QStringLiteral("CNC"), QStringLiteral("North West"),
                      ImportStatus::needsReview);
    r.companyNumber = QStringLiteral("01234567");
    r.companyName = QStringLiteral("ACME WIDGETS LIMITED");
    r.companyStatus = QStringLiteral("active");
    r.dateOfCreation = day(1999, 4, 1);
    r.sicCodes = {QStringLiteral("25620"), QStringLiteral("28410")};
    r.registeredOfficeAddress = QStringLiteral("1 High Street, Bolton, BL1 1AA");
    r.accountsNextDue = day(2025, 1, 31);
    r.accountsLastMadeUpTo = day(2024, 3, 31);
    r.accountsOverdue = true;
    // Only some of the officer's fields are set, and likewise the contact's below. The rest stay
    // unset, so the nested maps can be checked for keys written without a value.
    Officer o;
    o.name = QStringLiteral("SMITH, Jane");
    o.role = QStringLiteral("director");
    o.appointedOn = QDate(2010, 6, 1);
    r.officers = {o};
    r.matchConfidence = 0.755;
    r.error = QStringLiteral("Low confidence");
    r.processedAt = utcImportRecordMaps(2024, 5, 6, 10, 30);
    r.hunterDomain = QStringLiteral("acme.co.uk");
    CompanyContact c;
    c.email = QStringLiteral("jane@acme.co.uk");
    c.firstName = QStringLiteral("Jane");
    c.confidence = 91;
    r.hunterContacts = {c};
    r.hunterCreditsUsed = 2;
    r.hunterError = QStringLiteral("rate limited");
    r.hunterLookedUpAt = utcImportRecordMaps(2024, 5, 6, 11, 0);
    return r;
}

}  // namespace

// The tests go from the written map to the readers, then to the status names, the job, the backend
// bodies and the time zones. Most lean on fullRowImportRecordMaps or on small JSON literals, and
// each builds its own records, so they can run in any order.
class TestImportRecordMaps : public QObject {
    Q_OBJECT
private slots:
    void rowMapHasEveryKeyInTableOrder();
    void newRowWritesNullsAndEmptyLists();
    void rowWritesDatesStatusAndNestedForms();
    void rowReadsBackEqual_data();
    void rowReadsBackEqual();
    void rowReadsLeniently_data();
    void rowReadsLeniently();
    void unparsableDatesReadAsNoneRestReads();
    void nestedListsKeepOnlyMaps();
    void statusFromWire_data();
    void statusFromWire();
    void statusFromText_data();
    void statusFromText();
    void processedStatuses_data();
    void processedStatuses();
    void jobMapAndReadBack();
    void jobReadsLeniently_data();
    void jobReadsLeniently();
    void jobBackendBody();
    void rowBackendBody();
    void registerDatesKeepTheirDayInAnyZone_data();
    void registerDatesKeepTheirDayInAnyZone();
    void stampsGoOutInUtc();
};

void TestImportRecordMaps::rowMapHasEveryKeyInTableOrder() {
    const QStringList expected{
        QStringLiteral("source_row"),
        QStringLiteral("source_name"),
        QStringLiteral("source_technology"),
        QStringLiteral("source_region"),
        QStringLiteral("status"),
        QStringLiteral("company_number"),
        QStringLiteral("company_name"),
        QStringLiteral("company_status"),
        QStringLiteral("date_of_creation"),
        QStringLiteral("sic_codes"),
        QStringLiteral("registered_office_address"),
        QStringLiteral("accounts_next_due"),
        QStringLiteral("accounts_last_made_up_to"),
        QStringLiteral("accounts_overdue"),
        QStringLiteral("officers"),
        QStringLiteral("match_confidence"),
        QStringLiteral("error"),
        QStringLiteral("processed_at"),
        QStringLiteral("hunter_domain"),
        QStringLiteral("hunter_contacts"),
        QStringLiteral("hunter_credits_used"),
        QStringLiteral("hunter_error"),
        QStringLiteral("hunter_looked_up_at"),
    };
    // The table order can only be checked on mapKeys(), because a QVariantMap sorts its keys and
    // loses it.
    QCOMPARE(ImportedCompany::mapKeys(), expected);
    // A map keeps its keys sorted; the set of keys is exactly the table's.
    QStringList written = ImportedCompany().toMap().keys();
    // QStringList::sort and QVariantMap both order strings by plain case-sensitive comparison, so
    // the sorted list can be compared with keys() directly.
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    QCOMPARE(written, sortedExpected);
    // The count is a second guard: a new key must be added to the list above and to this number.
    QCOMPARE(written.size(), 23);
}

void TestImportRecordMaps::newRowWritesNullsAndEmptyLists() {
    const QVariantMap m =
        ImportedCompany(3, QStringLiteral("Acme"), QString(), QString(), ImportStatus::pending).toMap();
    // These are the optional fields of a row that has not been looked up yet. Each must be written
    // as a null and not left out.
    for (const char* key :
         {"company_number", "company_name", "company_status", "date_of_creation", "registered_office_address",
          "accounts_next_due", "accounts_last_made_up_to", "error", "processed_at", "hunter_domain",
          "hunter_error", "hunter_looked_up_at"}) {
        const QVariant v = m.value(QLatin1String(key));
        // QVariantMap::value returns an invalid QVariant for a missing key, and that is null as
        // well. Testing contains too is what tells a written null from an absent key; the key's
        // name is the message on failure.
        QVERIFY2(m.contains(QLatin1String(key)) && v.isNull(), key);
    }
    QCOMPARE(m.value(QStringLiteral("source_row")).toLongLong(), 3);
    QCOMPARE(m.value(QStringLiteral("source_technology")).toString(), QString());
    QCOMPARE(m.value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    // An absent key would also give an empty list, false or zero in these checks. That the keys
    // are there at all is shown by rowMapHasEveryKeyInTableOrder, which also uses a new row.
    QCOMPARE(m.value(QStringLiteral("sic_codes")).toList().size(), 0);
    QCOMPARE(m.value(QStringLiteral("officers")).toList().size(), 0);
    QCOMPARE(m.value(QStringLiteral("hunter_contacts")).toList().size(), 0);
    QCOMPARE(m.value(QStringLiteral("accounts_overdue")).toBool(), false);
    QCOMPARE(m.value(QStringLiteral("match_confidence")).toDouble(), 0.0);
    QCOMPARE(m.value(QStringLiteral("hunter_credits_used")).toLongLong(), 0);
}

void TestImportRecordMaps::rowWritesDatesStatusAndNestedForms() {
    const QVariantMap m = fullRowImportRecordMaps().toMap();
    QCOMPARE(m.value(QStringLiteral("status")).toString(), QStringLiteral("needsReview"));
    // A register date is written as local midnight without a zone suffix, unlike the stamps, which
    // end in Z. That is what lets the day survive a change of zone.
    QCOMPARE(m.value(QStringLiteral("date_of_creation")).toString(),
             QStringLiteral("1999-04-01T00:00:00.000"));
    QCOMPARE(m.value(QStringLiteral("match_confidence")).toDouble(), 0.755);  // a fraction, not a percentage
    // The same form must come out when the date arrives through copyWith: 5 March 2024 at local
    // midnight is written as 2024-03-05 with no shift.
    const QVariantMap local = ImportedCompany(0, QString(), QString(), QString(), ImportStatus::done)
                                  .copyWith({.dateOfCreation = QDateTime(QDate(2024, 3, 5), QTime(0, 0))})
                                  .toMap();
    QCOMPARE(local.value(QStringLiteral("date_of_creation")).toString(),
             QStringLiteral("2024-03-05T00:00:00.000"));

    // QList::value and toMap fall back to empty results, so a missing officer fails the key
    // comparison below and does not crash the test.
    const QVariantMap officer = m.value(QStringLiteral("officers")).toList().value(0).toMap();
    // Only name, role and appointment were set, yet all six keys appear, so unset fields are
    // written too. The role is stored under "officer_role", not "role".
    QCOMPARE(officer.keys(), (QStringList{QStringLiteral("appointed_on"), QStringLiteral("name"),
                                          QStringLiteral("nationality"), QStringLiteral("occupation"),
                                          QStringLiteral("officer_role"), QStringLiteral("resigned_on")}));
    QCOMPARE(officer.value(QStringLiteral("officer_role")).toString(), QStringLiteral("director"));
    const QVariantMap contact = m.value(QStringLiteral("hunter_contacts")).toList().value(0).toMap();
    // The contact had three fields set but writes 14 keys, so a reader can count on each key being
    // present even when it has no value.
    QCOMPARE(contact.size(), 14);
    QCOMPARE(contact.value(QStringLiteral("first_name")).toString(), QStringLiteral("Jane"));
    QCOMPARE(contact.value(QStringLiteral("confidence")).toLongLong(), 91);
    QVERIFY(contact.contains(QStringLiteral("verification_status")));
    QVERIFY(contact.contains(QStringLiteral("is_manual")));
}

void TestImportRecordMaps::rowReadsBackEqual_data() {
    QTest::addColumn<ImportedCompany>("row");
    QTest::newRow("every field set") << fullRowImportRecordMaps();
    QTest::newRow("new row: nones and empty lists")
        << ImportedCompany(0, QStringLiteral("Acme"), QString(), QString(), ImportStatus::pending);
    // Starting from the full row means only the emptied fields differ, so this row shows that
    // empty values are kept beside filled ones.
    ImportedCompany empties = fullRowImportRecordMaps();
    empties.sourceName.clear();
    empties.companyName = QString();  // an empty text stays an empty text, not none
    empties.sicCodes.clear();
    empties.officers.clear();
    QTest::newRow("empty texts and lists") << empties;
}

void TestImportRecordMaps::rowReadsBackEqual() {
    QFETCH(ImportedCompany, row);
    // Writing and reading must undo each other exactly, including the difference between none and
    // an empty text.
    QCOMPARE(ImportedCompany::fromMap(row.toMap()), row);
    // The same through the JSON the backend keeps under "raw".
    QCOMPARE(ImportedCompany::fromJson(QJsonObject::fromVariantMap(row.toMap())), row);
}

// The columns cover one field of each kind: number, required text, optional text, list, switch,
// fraction and count. A row names only the keys it is about, and the others must fall back to
// their defaults.
void TestImportRecordMaps::rowReadsLeniently_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("sourceRow");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<std::optional<QString>>("companyNumber");
    QTest::addColumn<QStringList>("sicCodes");
    QTest::addColumn<bool>("overdue");
    QTest::addColumn<double>("confidence");
    QTest::addColumn<qint64>("credits");

    const std::optional<QString> none;
    QTest::newRow("empty map") << QByteArray("{}") << qint64(0) << QString() << none << QStringList() << false
                               << 0.0 << qint64(0);
    // A null has to read the same as an absent key, so the expected values match those of the
    // empty map.
    QTest::newRow("nulls everywhere")
        << QByteArray(R"({"source_row": null, "source_name": null, "company_number": null, "sic_codes": null,
                          "accounts_overdue": null, "match_confidence": null, "hunter_credits_used": null})")
        << qint64(0) << QString() << none << QStringList() << false << 0.0 << qint64(0);
    // Whole-number fields drop the fraction and do not round: 41.9 gives 41 and 2.7 gives 2. The
    // confidence is a real number and keeps its 0.5.
    QTest::newRow("fractional numbers are truncated")
        << QByteArray(R"({"source_row": 41.9, "hunter_credits_used": 2.7, "match_confidence": 0.5})")
        << qint64(41) << QString() << none << QStringList() << false << 0.5 << qint64(2);
    // A number in a text field becomes its digits. 1234567 reads as a seven-digit company number,
    // with no leading zero put back, and a list may mix numbers and texts.
    QTest::newRow("numbers read as text")
        << QByteArray(R"({"source_name": 1234, "company_number": 1234567, "sic_codes": [62012, "70229"]})")
        << qint64(0) << QStringLiteral("1234") << std::optional<QString>(QStringLiteral("1234567"))
        << QStringList{QStringLiteral("62012"), QStringLiteral("70229")} << false << 0.0 << qint64(0);
    // Only a JSON boolean switches the flag on; the text "true" leaves it off.
    QTest::newRow("overdue only when the boolean true")
        << QByteArray(R"({"accounts_overdue": "true"})") << qint64(0) << QString() << none << QStringList()
        << false << 0.0 << qint64(0);
    QTest::newRow("overdue true") << QByteArray(R"({"accounts_overdue": true})") << qint64(0) << QString()
                                  << none << QStringList() << true << 0.0 << qint64(0);
    // A lone text is not wrapped into a list of one; anything but a list reads as no codes.
    QTest::newRow("sic codes not a list") << QByteArray(R"({"sic_codes": "62012"})") << qint64(0) << QString()
                                          << none << QStringList() << false << 0.0 << qint64(0);
    // The empty text is present, so the optional holds an empty string. This differs from the none
    // expected where the key is null or absent.
    QTest::newRow("empty company number stays empty")
        << QByteArray(R"({"company_number": ""})") << qint64(0) << QString()
        << std::optional<QString>(QString()) << QStringList() << false << 0.0 << qint64(0);
}

void TestImportRecordMaps::rowReadsLeniently() {
    QFETCH(QByteArray, json);
    // The JSON goes through toVariantMap first, so fromMap meets the same kinds of variant that
    // parsed JSON yields, including doubles for fractions.
    const ImportedCompany r = ImportedCompany::fromMap(QJsonDocument::fromJson(json).object().toVariantMap());
    QTEST(r.sourceRow, "sourceRow");
    QTEST(r.sourceName, "sourceName");
    QTEST(r.companyNumber, "companyNumber");
    QTEST(r.sicCodes, "sicCodes");
    QTEST(r.accountsOverdue, "overdue");
    QTEST(r.matchConfidence, "confidence");
    QTEST(r.hunterCreditsUsed, "credits");
    // No row of the table gives a status, officers or contacts, so these checks hold for all of
    // them.
    QCOMPARE(r.status, ImportStatus::pending);
    QVERIFY(r.officers.isEmpty() && r.hunterContacts.isEmpty());
}

void TestImportRecordMaps::unparsableDatesReadAsNoneRestReads() {
    // Four ways a date can fail: words, day-first order, a bare number and an empty text. Each
    // gives none for its own field only, and the valid stamp and the other fields in the same map
    // are still read.
    const ImportedCompany r = ImportedCompany::fromMap(
        parse(R"({"source_row": 7, "source_name": "Acme", "status": "done", "date_of_creation": "not a date",
                  "accounts_next_due": "31/01/2025", "accounts_last_made_up_to": 20240331,
                  "processed_at": "2024-05-06T10:30:00Z", "hunter_looked_up_at": ""})")
            .toVariantMap());
    QVERIFY(!r.dateOfCreation && !r.accountsNextDue && !r.accountsLastMadeUpTo && !r.hunterLookedUpAt);
    QCOMPARE(r.processedAt, std::optional<QDateTime>(utcImportRecordMaps(2024, 5, 6, 10, 30)));
    QCOMPARE(r.sourceRow, 7);
    QCOMPARE(r.sourceName, QStringLiteral("Acme"));
    QCOMPARE(r.status, ImportStatus::done);
}

void TestImportRecordMaps::nestedListsKeepOnlyMaps() {
    // The lists mix maps with a text, a null and a number, which are dropped without stopping the
    // read. The second officer and contact use other key spellings, "role", "appointedOn" and
    // "firstName", which the readers take as well as the stored ones.
    const ImportedCompany r = ImportedCompany::fromMap(parse(R"({
        "officers": [{"name": "A", "officer_role": "director"}, "B", null, {"name": "C", "role": "secretary",
                      "appointedOn": "2020-01-02"}],
        "hunter_contacts": [{"email": "a@x.com", "first_name": "A"}, 5, {"email": "b@x.com", "firstName": "B",
                            "confidence": 80}, {"email": "bad@x.com", "confidence": "high"}]})")
                                                           .toVariantMap());
    // "B" and the null are gone, so officer C moves from place 3 in the JSON to index 1 here.
    QCOMPARE(r.officers.size(), 2);
    QCOMPARE(r.officers[1].role, std::optional<QString>(QStringLiteral("secretary")));
    QCOMPARE(r.officers[1].appointedOn, std::optional<QDate>(QDate(2020, 1, 2)));
    // A contact whose confidence is a word cannot be read; it is left out, the rest stay.
    QCOMPARE(r.hunterContacts.size(), 2);
    QCOMPARE(r.hunterContacts[1].firstName, std::optional<QString>(QStringLiteral("B")));
    QCOMPARE(r.hunterContacts[1].confidence, std::optional<qint64>(80));
}

// Stored names match exactly, letter case included. Whatever does not match reads as pending, so a
// row with an unknown status is treated as still to be processed.
void TestImportRecordMaps::statusFromWire_data() {
    QTest::addColumn<QString>("wire");
    QTest::addColumn<ImportStatus>("status");
    QTest::newRow("pending") << QStringLiteral("pending") << ImportStatus::pending;
    QTest::newRow("needsReview") << QStringLiteral("needsReview") << ImportStatus::needsReview;
    QTest::newRow("done") << QStringLiteral("done") << ImportStatus::done;
    QTest::newRow("failed") << QStringLiteral("failed") << ImportStatus::failed;
    QTest::newRow("retriable") << QStringLiteral("retriable") << ImportStatus::retriable;
    QTest::newRow("skipped") << QStringLiteral("skipped") << ImportStatus::skipped;
    QTest::newRow("duplicate") << QStringLiteral("duplicate") << ImportStatus::duplicate;
    QTest::newRow("other letter case") << QStringLiteral("needsreview") << ImportStatus::pending;
    QTest::newRow("capitalised") << QStringLiteral("Done") << ImportStatus::pending;
    QTest::newRow("another word") << QStringLiteral("matched") << ImportStatus::pending;
    QTest::newRow("empty") << QString() << ImportStatus::pending;
}

// An exported sheet names a status as the results' chips do; reading it back takes that label or
// the stored name.
void TestImportRecordMaps::statusFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<ImportStatus>("status");
    // Looping over allImportStatuses brings in every status that list returns, by label and by
    // stored name. If two statuses shared a label, one of their rows would fail, because a label
    // has to lead back to a single status.
    for (ImportStatus s : allImportStatuses()) {
        QTest::addRow("label of %s", qPrintable(importStatusWire(s))) << importStatusLabel(s) << s;
        QTest::addRow("name %s", qPrintable(importStatusWire(s))) << importStatusWire(s) << s;
    }
    QTest::newRow("needs review label") << QStringLiteral("Needs review") << ImportStatus::needsReview;
    QTest::newRow("duplicate label") << QStringLiteral("Already added") << ImportStatus::duplicate;
    // Text from a sheet may be typed by hand, so blanks round it and letter case are ignored.
    // importStatusFromWire is stricter: there "needsreview" reads as pending.
    QTest::newRow("label in other case, blanks round") << QStringLiteral(" needs REVIEW ") << ImportStatus::needsReview;
    QTest::newRow("another word") << QStringLiteral("matched") << ImportStatus::pending;
    QTest::newRow("empty") << QString() << ImportStatus::pending;
}

void TestImportRecordMaps::statusFromText() {
    QFETCH(QString, text);
    QFETCH(ImportStatus, status);
    QCOMPARE(importStatusFromText(text), status);
    // A label is meant for people, so it must not contain an underscore.
    QVERIFY(!importStatusLabel(status).contains(QLatin1Char('_')));
}

void TestImportRecordMaps::statusFromWire() {
    QFETCH(QString, wire);
    QFETCH(ImportStatus, status);
    QCOMPARE(importStatusFromWire(wire), status);
    QVariantMap m;
    m.insert(QStringLiteral("status"), wire);
    // The same text is read through a whole row, so fromMap must treat known and unknown statuses
    // as the function itself does.
    QCOMPARE(ImportedCompany::fromMap(m).status, status);
    // Writing back is compared only when the text was a real stored name. "Done" reads as pending
    // and would be written as "pending", so the reverse check cannot hold for unknown words.
    if (status != ImportStatus::pending || wire == QLatin1String("pending"))
        QCOMPARE(importStatusWire(status), wire);
}

// Only pending and retriable count as unprocessed. Failed, skipped and needsReview are outcomes
// too, even though no company was settled on.
void TestImportRecordMaps::processedStatuses_data() {
    QTest::addColumn<ImportStatus>("status");
    QTest::addColumn<bool>("processed");
    QTest::newRow("pending") << ImportStatus::pending << false;
    QTest::newRow("retriable") << ImportStatus::retriable << false;
    QTest::newRow("done") << ImportStatus::done << true;
    QTest::newRow("needsReview") << ImportStatus::needsReview << true;
    QTest::newRow("failed") << ImportStatus::failed << true;
    QTest::newRow("skipped") << ImportStatus::skipped << true;
    QTest::newRow("duplicate") << ImportStatus::duplicate << true;
}

void TestImportRecordMaps::processedStatuses() {
    QFETCH(ImportStatus, status);
    QFETCH(bool, processed);
    QCOMPARE(ImportedCompany(0, QString(), QString(), QString(), status).isProcessed(), processed);
}

void TestImportRecordMaps::jobMapAndReadBack() {
    // updatedAt is left unset, so the map has to show one stamp with a value and one as null.
    ImportJob job;
    job.sourceFileName = QStringLiteral("leads.xlsx (+20)");
    job.total = 120;
    job.cursor = 45;
    job.startedAt = utcImportRecordMaps(2024, 5, 1, 9, 0);
    job.hunterEnabled = true;
    job.hunterCreditBudget = 500;
    job.hunterCreditsUsed = 17;
    // As with rows, mapKeys() holds the table order, while the map itself can only be compared
    // against the sorted keys.
    QCOMPARE(ImportJob::mapKeys(),
             (QStringList{QStringLiteral("source_file_name"), QStringLiteral("total"),
                          QStringLiteral("cursor"), QStringLiteral("started_at"),
                          QStringLiteral("updated_at"), QStringLiteral("hunter_enabled"),
                          QStringLiteral("hunter_credit_budget"), QStringLiteral("hunter_credits_used")}));
    const QVariantMap m = job.toMap();
    QStringList keys = ImportJob::mapKeys();
    keys.sort();
    QCOMPARE(m.keys(), keys);
    // Job times are stamps, so they carry milliseconds and the Z of UTC.
    QCOMPARE(m.value(QStringLiteral("started_at")).toString(), QStringLiteral("2024-05-01T09:00:00.000Z"));
    QVERIFY(m.value(QStringLiteral("updated_at")).isNull());
    QCOMPARE(ImportJob::fromMap(m), job);
    // The cursor is at 45 of 120, so work remains. Once it reaches 120, equal to the total, the
    // job counts as finished.
    QVERIFY(job.isUnfinished());
    QVERIFY(!job.copyWith({.cursor = 120}).isUnfinished());
    QVERIFY(ImportJob().isUnfinished());  // a total below 1 counts as still running
}

void TestImportRecordMaps::jobReadsLeniently_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("cursor");
    QTest::addColumn<bool>("hunter");
    QTest::addColumn<bool>("hasStarted");
    QTest::newRow("empty") << QByteArray("{}") << QString() << qint64(0) << qint64(0) << false << false;
    // Job numbers are cut like row numbers: 10.9 gives 10 and 3.2 gives 3.
    QTest::newRow("truncated numbers")
        << QByteArray(R"({"total": 10.9, "cursor": 3.2, "source_file_name": "a.xlsx"})")
        << QStringLiteral("a.xlsx") << qint64(10) << qint64(3) << false << false;
    // The switch takes only the boolean true, so the number 1 leaves it off. "yesterday" is no
    // date and reads as no start.
    QTest::newRow("switch only when the boolean true")
        << QByteArray(R"({"hunter_enabled": 1, "started_at": "yesterday"})") << QString() << qint64(0)
        << qint64(0) << false << false;
    // A date with no time is enough for a start stamp; the table checks only that a start exists,
    // not which moment it is.
    QTest::newRow("date-only start") << QByteArray(R"({"hunter_enabled": true, "started_at": "2024-05-01"})")
                                     << QString() << qint64(0) << qint64(0) << true << true;
}

void TestImportRecordMaps::jobReadsLeniently() {
    QFETCH(QByteArray, json);
    const ImportJob job = ImportJob::fromMap(QJsonDocument::fromJson(json).object().toVariantMap());
    QTEST(job.sourceFileName, "name");
    QTEST(job.total, "total");
    QTEST(job.cursor, "cursor");
    QTEST(job.hunterEnabled, "hunter");
    QTEST(job.startedAt.has_value(), "hasStarted");
    // None of the rows names a budget or an update time, so both must keep their defaults
    // throughout.
    QCOMPARE(job.hunterCreditBudget, 0);
    QVERIFY(!job.updatedAt);
}

void TestImportRecordMaps::jobBackendBody() {
    ImportJob job;
    job.sourceFileName = QStringLiteral("leads.xlsx");
    job.total = 3;
    job.updatedAt = utcImportRecordMaps(2024, 5, 2, 8, 15);
    const QJsonObject body = job.toBackendJson();
    // QJsonObject comparison ignores key order but not missing keys: the unset start must be sent
    // as an explicit null. The body uses camel-case keys, while toMap uses underscores.
    QCOMPARE(body, parse(R"({"sourceFileName": "leads.xlsx", "total": 3, "cursor": 0, "startedAt": null,
                             "updatedAt": "2024-05-02T08:15:00.000Z", "hunterEnabled": false,
                             "hunterCreditBudget": 0, "hunterCreditsUsed": 0})"));
    // The backend's copy, as another computer takes it, reads back as the job written.
    job.cursor = 2;
    job.startedAt = utcImportRecordMaps(2024, 5, 2, 8, 0);
    job.hunterEnabled = true;
    job.hunterCreditBudget = 50;
    job.hunterCreditsUsed = 7;
    // Both readers must take the camel-case keys of the backend as well as the stored spelling, so
    // one job can come from either source.
    QCOMPARE(ImportJob::fromJson(job.toBackendJson()), job);
    QCOMPARE(ImportJob::fromMap(job.toBackendJson().toVariantMap()), job);
}

void TestImportRecordMaps::rowBackendBody() {
    const ImportedCompany r = fullRowImportRecordMaps();
    const QJsonObject body = r.toBackendRow();
    // The body has just two keys. The row number stands outside for the backend, and the whole
    // stored map goes under "raw", which repeats that number as "source_row".
    QCOMPARE(body.keys(), (QStringList{QStringLiteral("raw"), QStringLiteral("sourceRow")}));
    QCOMPARE(body.value(QStringLiteral("sourceRow")).toInteger(), 12);
    QCOMPARE(body.value(QStringLiteral("raw")).toObject(), QJsonObject::fromVariantMap(r.toMap()));
    // "raw" alone must be enough to rebuild the row, with nothing needed from the outer body.
    QCOMPARE(ImportedCompany::fromJson(body.value(QStringLiteral("raw")).toObject()), r);
}

// The pairs go both west and east. Midnight on 1 July in London is 16:00 on 30 June in Los
// Angeles, and midnight in Auckland is 13:00 on 30 June in London, so storing a moment instead of
// a day would lose a day in the first two rows.
void TestImportRecordMaps::registerDatesKeepTheirDayInAnyZone_data() {
    QTest::addColumn<QByteArray>("writer");
    QTest::addColumn<QByteArray>("reader");
    QTest::newRow("London to Los Angeles") << QByteArray("Europe/London") << QByteArray("America/Los_Angeles");
    QTest::newRow("Auckland to London") << QByteArray("Pacific/Auckland") << QByteArray("Europe/London");
    QTest::newRow("Los Angeles to Auckland") << QByteArray("America/Los_Angeles") << QByteArray("Pacific/Auckland");
}

void TestImportRecordMaps::registerDatesKeepTheirDayInAnyZone() {
    QFETCH(QByteArray, writer);
    QFETCH(QByteArray, reader);
    QVariantMap stored;
    {
        // The inner block ends the writer's zone before the reader's begins. The dates are built
        // inside it, because day() takes its midnight from the zone in force.
        kelvanto::test::TimeZoneScope zone(writer.constData());
        ImportedCompany r(0, QStringLiteral("Acme"), QString(), QString(), ImportStatus::done);
        r.dateOfCreation = day(2024, 7, 1);
        r.accountsNextDue = day(2024, 7, 1);
        stored = r.toMap();
    }
    QCOMPARE(stored.value(QStringLiteral("date_of_creation")).toString(), QStringLiteral("2024-07-01T00:00:00.000"));
    kelvanto::test::TimeZoneScope zone(reader.constData());
    const ImportedCompany back = ImportedCompany::fromMap(stored);
    // Only the calendar day is compared. The moment itself differs between the two zones, since
    // each takes its own local midnight.
    QCOMPARE(back.dateOfCreation->date(), QDate(2024, 7, 1));
    QCOMPARE(back.accountsNextDue->date(), QDate(2024, 7, 1));
    // A date written with a zone by another writer keeps the day it names.
    QVariantMap zoned = stored;
    // Turned into Los Angeles time, midnight UTC on 1 July would be 17:00 on 30 June. The reader
    // must take the day as written and not convert it.
    zoned.insert(QStringLiteral("date_of_creation"), QStringLiteral("2024-07-01T00:00:00.000Z"));
    QCOMPARE(ImportedCompany::fromMap(zoned).dateOfCreation->date(), QDate(2024, 7, 1));
}

void TestImportRecordMaps::stampsGoOutInUtc() {
    // The zone is fixed so that the summer offset is known: London is one hour ahead of UTC on 1
    // July, so 10:30 is written as 09:30Z.
    kelvanto::test::TimeZoneScope zone("Europe/London");
    ImportedCompany r(0, QStringLiteral("Acme"), QString(), QString(), ImportStatus::done);
    r.processedAt = QDateTime(QDate(2024, 7, 1), QTime(10, 30));  // local summer time
    QVariantMap m = r.toMap();
    QCOMPARE(m.value(QStringLiteral("processed_at")).toString(), QStringLiteral("2024-07-01T09:30:00.000Z"));
    // The value read back may be held in another zone. QDateTime compares moments, so 09:30 UTC
    // equals 10:30 in London.
    QCOMPARE(ImportedCompany::fromMap(m).processedAt, r.processedAt);
    // A stamp without a zone is local time.
    m.insert(QStringLiteral("processed_at"), QStringLiteral("2024-07-01T10:30:00.000"));
    // The text without a zone is taken as 10:30 in London and is therefore 09:30 in UTC. Read as
    // UTC, it would stay at 10:30 and fail here.
    QCOMPARE(ImportedCompany::fromMap(m).processedAt->toUTC().time(), QTime(9, 30));
    ImportJob job;
    job.updatedAt = r.processedAt;
    // The job's backend body has to turn a local stamp into UTC just as the row's map does.
    QCOMPARE(job.toBackendJson().value(QStringLiteral("updatedAt")).toString(), QStringLiteral("2024-07-01T09:30:00.000Z"));
}

// The records need no windows, so the test runs with a QCoreApplication and works without a
// display.
QTEST_GUILESS_MAIN(TestImportRecordMaps)
#include "tst_import_record_maps.moc"

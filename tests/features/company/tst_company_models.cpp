// Readers, stored forms and the year-by-year merge of the register records.
#include "company_test_env.h"
#include "features/company/data/company_models.h"
#include "features/company/data/record_reading.h"
#include "support/time_zone_scope.h"

#include <QTest>

using namespace kelvanto;
using kelvanto::test::jsonObject;
using kelvanto::test::TimeZoneScope;

// Feeds small JSON texts to the fromJson readers of the company records and checks the typed
// results, then does the same for the maps written by toMap and for merging two accounts
// summaries. Most cases come in pairs: a _data slot fills a table of rows, and Qt Test runs the
// slot of the same name once per row, where QFETCH takes the columns by name and type. The class
// has no fields, so the slots share no state and can run alone or in another order. The later
// tests build on the earlier ones: merging relies on the readers' rules for dates, figures and
// absent values.
class TestCompanyModels : public QObject {
    Q_OBJECT
private slots:
    void registeredOffice_data();
    void registeredOffice();
    void sicCodes_data();
    void sicCodes();
    void profileReadsBothKeyStyles();
    void profileWithMissingKeys();
    void accountsDates();
    void wrongShapesFailTheRead_data();
    void wrongShapesFailTheRead();
    void figures_data();
    void figures();
    void averageEmployeesAreTruncated_data();
    void averageEmployeesAreTruncated();
    void filingDocumentId_data();
    void filingDocumentId();
    void searchResult();
    void officerStoredFormReadsBack();
    void summaryStoredFormReadsBackWithoutNote();
    void derivedPeriodValues();
    void mergeFillsYearByYear();
    void oneDayIsOneYearInEveryZone_data();
    void oneDayIsOneYearInEveryZone();
    void mergeSourceRules_data();
    void mergeSourceRules();
    void mergeAvailability_data();
    void mergeAvailability();
};

// The reader tries a flat text first, then joins the parts of the address object with a comma and
// a space, and otherwise gives no value. The expected column is an optional because a present but
// empty address and no address are different results.
void TestCompanyModels::registeredOffice_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QString>>("expected");
    // Being text is what counts, not having content: the empty flat text is returned although the
    // object holds a usable line.
    QTest::newRow("flat text wins, even empty")
        << QByteArray(
               R"({"registered_office_address_flat": "", "registered_office_address": {"address_line_1": "1 High St"}})")
        << std::optional<QString>(QString());
    QTest::newRow("flat text as it is")
        << QByteArray(R"({"registered_office_address_flat": " 2 Mill Lane, Leeds "})")
        << std::optional<QString>(QStringLiteral(" 2 Mill Lane, Leeds "));
    // The part of two spaces and the null region go together with their separators, so four of the
    // six parts remain and no double comma appears.
    QTest::newRow("blank and null parts left out")
        << QByteArray(R"({"registered_office_address": {"address_line_1": "Unit 4", "address_line_2": "  ",
             "locality": "Bristol", "region": null, "postal_code": "BS1 6QH", "country": "England"}})")
        << std::optional<QString>(QStringLiteral("Unit 4, Bristol, BS1 6QH, England"));
    // The country stands first in the JSON but last in the result, so the order comes from the
    // reader. Spaces are looked at to find blank parts but not removed from a kept one, and the
    // numeric postal code 12345 is written as its digits.
    QTest::newRow("parts in fixed order, untrimmed")
        << QByteArray(R"({"registered_office_address": {"country": "Wales", "address_line_1": " 9 Quay St",
             "postal_code": 12345}})")
        << std::optional<QString>(QStringLiteral(" 9 Quay St, 12345, Wales"));
    // A numeric part of the address is turned into text, but a numeric flat address is not: 7 is
    // passed over and the object is used.
    QTest::newRow("flat not text falls to the object")
        << QByteArray(
               R"({"registered_office_address_flat": 7, "registered_office_address": {"locality": "York"}})")
        << std::optional<QString>(QStringLiteral("York"));
    // When no part is left the result is no value, not an empty string.
    QTest::newRow("all parts blank gives none")
        << QByteArray(R"({"registered_office_address": {"address_line_1": " ", "region": null}})")
        << std::optional<QString>();
    QTest::newRow("address not an object gives none")
        << QByteArray(R"({"registered_office_address": "1 High St"})") << std::optional<QString>();
    QTest::newRow("nothing gives none") << QByteArray("{}") << std::optional<QString>();
}

// Comparing optionals checks presence as well as text. A null QString equals an empty one, so the
// "even empty" row can expect QString() for a JSON text of no characters.
void TestCompanyModels::registeredOffice() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(CompanyProfile::fromJson(QJsonDocument::fromJson(json).object()).registeredOffice, expected);
}

// Numbers and texts in the list both become text, in the order sent. A missing list or one of the
// wrong shape reads as empty and does not fail the read.
void TestCompanyModels::sicCodes_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("number and text, in order")
        << QByteArray(R"({"sic_codes": [62020, "70229"]})")
        << QStringList{QStringLiteral("62020"), QStringLiteral("70229")};
    // A lone text is not wrapped into a list of one; the code 62020 is dropped.
    QTest::newRow("single text is no list") << QByteArray(R"({"sic_codes": "62020"})") << QStringList{};
    QTest::newRow("camelCase key") << QByteArray(R"({"sicCodes": ["47110"]})")
                                   << QStringList{QStringLiteral("47110")};
    QTest::newRow("snake wins over camel")
        << QByteArray(R"({"sic_codes": ["1"], "sicCodes": ["2"]})") << QStringList{QStringLiteral("1")};
    // A null under the snake_case key counts as absent, so the camelCase key is tried next. In the
    // row above, a real value there ends the search.
    QTest::newRow("null snake falls to camel")
        << QByteArray(R"({"sic_codes": null, "sicCodes": ["2"]})") << QStringList{QStringLiteral("2")};
    QTest::newRow("missing") << QByteArray("{}") << QStringList{};
}

void TestCompanyModels::sicCodes() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    QCOMPARE(CompanyProfile::fromJson(QJsonDocument::fromJson(json).object()).sicCodes, expected);
}

// Both objects carry the same six values. Most keys differ in letter style alone, but the status
// is company_status in one and plain status in the other.
void TestCompanyModels::profileReadsBothKeyStyles() {
    const CompanyProfile snake = CompanyProfile::fromJson(jsonObject(R"({
        "company_number": "09876543", "company_name": "Harbour Lane Analytics Ltd", "company_status": "active",
        "type": "ltd", "date_of_creation": "2015-03-02", "date_of_cessation": "2023-11-30T10:15:00Z"})"));
    const CompanyProfile camel = CompanyProfile::fromJson(jsonObject(R"({
        "companyNumber": "09876543", "companyName": "Harbour Lane Analytics Ltd", "status": "active",
        "type": "ltd", "dateOfCreation": "2015-03-02", "dateOfCessation": "2023-11-30T10:15:00Z"})"));
    // Equality alone would also hold if both reads had found nothing, so the values are checked
    // one by one below.
    QCOMPARE(snake, camel);
    QCOMPARE(snake.companyNumber, QStringLiteral("09876543"));
    QCOMPARE(snake.status, std::optional<QString>(QStringLiteral("active")));
    QVERIFY(snake.dateOfCreation);
    QCOMPARE(snake.dateOfCreation, std::optional<QDate>(QDate(2015, 3, 2)));
    // The time stamp 2023-11-30T10:15:00Z is cut down to its day; the hour is lost on purpose,
    // since the field is a QDate.
    QCOMPARE(snake.dateOfCessation, std::optional<QDate>(QDate(2023, 11, 30)));
    // Numbers sent as numbers read as their digits.
    QCOMPARE(CompanyProfile::fromJson(jsonObject(R"({"company_number": 1234567})")).companyNumber,
             QStringLiteral("1234567"));
    // The register's own form reads back to an equal profile.
    QCOMPARE(CompanyProfile::fromJson(snake.toJson()), snake);
}

// Missing keys never fail this read. Number and name become empty strings, the optional fields
// stay unset, the codes are an empty list, and a date that cannot be parsed is treated like a
// missing one.
void TestCompanyModels::profileWithMissingKeys() {
    const CompanyProfile p = CompanyProfile::fromJson(jsonObject(R"({"date_of_creation": "not a date"})"));
    QCOMPARE(p.companyNumber, QString());
    QCOMPARE(p.companyName, QString());
    QVERIFY(!p.status && !p.type && !p.dateOfCreation && !p.dateOfCessation && !p.registeredOffice);
    QVERIFY(p.sicCodes.isEmpty());
    // Without an accounts object the profile still holds a default one, so its fields can be read
    // without a check for presence.
    QCOMPARE(p.accounts, CompanyAccountsDates());
    QVERIFY(!p.accounts.overdue);
}

void TestCompanyModels::accountsDates() {
    // The nested form keeps two dates apart: period_end_on inside next_accounts becomes
    // nextMadeUpTo (2024-03-31), while next_due beside it becomes nextDue (2024-12-31).
    const CompanyAccountsDates nested = CompanyProfile::fromJson(jsonObject(R"({"accounts": {
        "last_accounts": {"made_up_to": "2023-03-31"}, "next_due": "2024-12-31",
        "next_accounts": {"period_end_on": "2024-03-31"}, "overdue": true}})"))
                                            .accounts;
    QCOMPARE(nested.lastMadeUpTo, std::optional<QDate>(QDate(2023, 3, 31)));
    QCOMPARE(nested.nextDue, std::optional<QDate>(QDate(2024, 12, 31)));
    QCOMPARE(nested.nextMadeUpTo, std::optional<QDate>(QDate(2024, 3, 31)));
    QVERIFY(nested.overdue);

    // The nested made_up_to is null, so the reader goes on to the flat last_made_up_to. This is
    // the same rule as for null SIC codes: null never blocks the next key.
    const CompanyAccountsDates flat = CompanyAccountsDates::fromJson(jsonObject(R"({
        "last_accounts": {"made_up_to": null}, "last_made_up_to": "2022-06-30",
        "next_made_up_to": "2023-06-30", "overdue": "true"})"));
    QCOMPARE(flat.lastMadeUpTo, std::optional<QDate>(QDate(2022, 6, 30)));
    QCOMPARE(flat.nextMadeUpTo, std::optional<QDate>(QDate(2023, 6, 30)));
    QVERIFY(!flat.nextDue);
    QVERIFY2(!flat.overdue, "the text true is not the boolean true");
}

// These containers are strict: a wrong shape throws RecordTypeError. That differs from sic_codes
// and registered_office_address, where a wrong shape just reads as empty or as no value. The
// isProfile column picks the reader to call.
void TestCompanyModels::wrongShapesFailTheRead_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("isProfile");
    QTest::newRow("accounts not an object") << QByteArray(R"({"accounts": "yes"})") << true;
    QTest::newRow("last_accounts not an object")
        << QByteArray(R"({"accounts": {"last_accounts": []}})") << true;
    QTest::newRow("next_accounts not an object")
        << QByteArray(R"({"accounts": {"next_accounts": 3}})") << true;
    // An empty object is not accepted as an empty list, even though it holds nothing that could be
    // lost.
    QTest::newRow("periods not a list") << QByteArray(R"({"available": true, "periods": {}})") << false;
}

void TestCompanyModels::wrongShapesFailTheRead() {
    QFETCH(QByteArray, json);
    QFETCH(bool, isProfile);
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    // The macro expands to a single statement, which is why the branches can stand without braces.
    if (isProfile)
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, CompanyProfile::fromJson(o));
    else
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, AccountsSummary::fromJson(o));
}

// The value column holds raw JSON, quotes included, because figures() splices it into an object.
// So R"("12.5")" is a JSON text and "1500.75" a JSON number.
void TestCompanyModels::figures_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<double>>("expected");
    QTest::newRow("text with thousands commas")
        << QByteArray(R"("1,234,567")") << std::optional<double>(1234567);
    QTest::newRow("decimal text") << QByteArray(R"("12.5")") << std::optional<double>(12.5);
    // Outer spaces and thousands commas are ignored and the sign is kept: " -3,000 " gives -3000.
    QTest::newRow("negative text") << QByteArray(R"(" -3,000 ")") << std::optional<double>(-3000);
    QTest::newRow("JSON number unchanged") << QByteArray("1500.75") << std::optional<double>(1500.75);
    // Brackets are not read as a minus sign: the result is no value, neither -1000 nor 1000. The x
    // in the raw string delimiter is needed because the text itself contains a bracket followed by
    // a quote, which would end a plain raw string.
    QTest::newRow("figure in brackets") << QByteArray(R"x("(1,000)")x") << std::optional<double>();
    QTest::newRow("a word") << QByteArray(R"("twelve")") << std::optional<double>();
    QTest::newRow("currency sign") << QByteArray(R"("£100")") << std::optional<double>();
    QTest::newRow("empty text") << QByteArray(R"("")") << std::optional<double>();
    QTest::newRow("null") << QByteArray("null") << std::optional<double>();
}

// One value goes under two keys, turnover and net_assets, to show that both fields follow the same
// number rules.
void TestCompanyModels::figures() {
    QFETCH(QByteArray, value);
    QFETCH(std::optional<double>, expected);
    // Rows must be valid JSON. A text that fails to parse gives an empty object, whose figures
    // read as no value, and a row expecting none would then pass without testing its value.
    const QJsonObject snake =
        QJsonDocument::fromJson("{\"turnover\": " + value + ", \"net_assets\": " + value + "}").object();
    // The camelCase object needs net assets alone, since turnover is one word and is spelt the
    // same in both styles.
    const QJsonObject camel = QJsonDocument::fromJson("{\"netAssets\": " + value + "}").object();
    const AccountsPeriod p = AccountsPeriod::fromJson(snake);
    QCOMPARE(p.turnover, expected);
    QCOMPARE(p.netAssets, expected);
    QCOMPARE(AccountsPeriod::fromJson(camel).netAssets, expected);
}

// The count is read by the same rules as a figure, text included, and then its fraction is cut
// off: "12.7" becomes 12.7 and then 12, where rounding would give 13.
void TestCompanyModels::averageEmployeesAreTruncated_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::newRow("12.7 gives 12") << QByteArray(R"({"average_employees": 12.7})")
                                   << std::optional<qint64>(12);
    QTest::newRow("text 12.7 gives 12")
        << QByteArray(R"({"averageEmployees": "12.7"})") << std::optional<qint64>(12);
    // Cutting toward zero turns -0.5 into 0; rounding down would give -1.
    QTest::newRow("toward zero") << QByteArray(R"({"average_employees": -0.5})") << std::optional<qint64>(0);
    QTest::newRow("word gives none") << QByteArray(R"({"average_employees": "some"})")
                                     << std::optional<qint64>();
}

void TestCompanyModels::averageEmployeesAreTruncated() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(AccountsPeriod::fromJson(QJsonDocument::fromJson(json).object()).averageEmployees, expected);
}

// The id comes from its own key in either style, or else from the last path segment of
// links.document_metadata. The hasDocument column is separate because a present id may still be
// empty.
void TestCompanyModels::filingDocumentId_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<QString>>("documentId");
    QTest::addColumn<bool>("hasDocument");
    QTest::newRow("snake id") << QByteArray(R"({"document_id": "MzM0NTY3OGFkaXF6a2N4"})")
                              << std::optional<QString>(QStringLiteral("MzM0NTY3OGFkaXF6a2N4")) << true;
    QTest::newRow("camel id") << QByteArray(R"({"documentId": "abc"})")
                              << std::optional<QString>(QStringLiteral("abc")) << true;
    // The slash at the end must not yield an empty last segment; the id is the segment before it,
    // XyZ123.
    QTest::newRow("from links with trailing slash")
        << QByteArray(R"({"links": {"document_metadata": "https://document-api.example/document/XyZ123/"}})")
        << std::optional<QString>(QStringLiteral("XyZ123")) << true;
    // With the slash gone no segment is left, so there is no id at all rather than an empty one.
    QTest::newRow("links of a single slash")
        << QByteArray(R"({"links": {"document_metadata": "/"}})") << std::optional<QString>() << false;
    // An empty id still blocks the link, so "b" is not taken from /a/b. The optional is then set
    // while hasDocument() is false, which is why callers should ask hasDocument() and not test the
    // optional.
    QTest::newRow("empty id stays empty")
        << QByteArray(R"({"document_id": "", "links": {"document_metadata": "/a/b"}})")
        << std::optional<QString>(QString()) << false;
    QTest::newRow("nothing") << QByteArray("{}") << std::optional<QString>() << false;
}

void TestCompanyModels::filingDocumentId() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<QString>, documentId);
    QFETCH(bool, hasDocument);
    const FilingItem f = FilingItem::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(f.documentId, documentId);
    QCOMPARE(f.hasDocument(), hasDocument);
    // No row sends a description, and it reads as empty text, not as an unset optional.
    QCOMPARE(f.description, QString());
}

// The title is filled from title or, as the second object shows, from company_name. A missing
// address snippet stays unset.
void TestCompanyModels::searchResult() {
    const CompanySearchResult a = CompanySearchResult::fromJson(jsonObject(
        R"({"company_number": "SC123456", "title": "THISTLE FORGE LIMITED", "company_status": "dissolved",
            "address_snippet": "4 Canal St, Glasgow", "date_of_creation": "2001-07-19"})"));
    QCOMPARE(a.companyNumber, QStringLiteral("SC123456"));
    QCOMPARE(a.title, QStringLiteral("THISTLE FORGE LIMITED"));
    QCOMPARE(a.status, std::optional<QString>(QStringLiteral("dissolved")));
    QCOMPARE(a.dateOfCreation, std::optional<QDate>(QDate(2001, 7, 19)));
    const CompanySearchResult b =
        CompanySearchResult::fromJson(jsonObject(R"({"companyNumber": "1", "company_name": "N"})"));
    QCOMPARE(b.companyNumber, QStringLiteral("1"));
    QCOMPARE(b.title, QStringLiteral("N"));
    QVERIFY(!b.addressSnippet);
}

// Stored form of an officer: toMap writes snake_case keys, and fromMap must give back an equal
// record.
void TestCompanyModels::officerStoredFormReadsBack() {
    const Officer o = Officer::fromJson(jsonObject(R"({"name": "PATEL, Anita", "officer_role": "director",
        "appointed_on": "2019-04-01", "nationality": "British"})"));
    const QVariantMap m = o.toMap();
    // The complete key list is compared, so absent fields have to be written too: occupation and
    // resigned_on are there although the JSON had neither. A QVariantMap sorts its keys, hence the
    // alphabetical order.
    QCOMPARE(m.keys(), (QStringList{QStringLiteral("appointed_on"), QStringLiteral("name"),
                                    QStringLiteral("nationality"), QStringLiteral("occupation"),
                                    QStringLiteral("officer_role"), QStringLiteral("resigned_on")}));
    QVERIFY(m.value(QStringLiteral("resigned_on")).isNull());
    // A day is stored as text with a midnight time. The check uses startsWith, so it does not
    // depend on what follows the seconds.
    QVERIFY(
        m.value(QStringLiteral("appointed_on")).toString().startsWith(QStringLiteral("2019-04-01T00:00:00")));
    QCOMPARE(Officer::fromMap(m), o);
    // camelCase keys read alike.
    const Officer camel = Officer::fromJson(jsonObject(R"({"name": "PATEL, Anita", "role": "director",
        "appointedOn": "2019-04-01", "nationality": "British"})"));
    QCOMPARE(camel, o);
}

// The note is left out of the stored form on purpose, so a summary that has one does not come back
// equal until the note is cleared.
void TestCompanyModels::summaryStoredFormReadsBackWithoutNote() {
    // Of the three list elements the text is skipped, which leaves two periods. Here a stray
    // element is tolerated, whereas periods that are not a list at all make the read fail. The two
    // kept periods also mix the key styles.
    const AccountsSummary s = AccountsSummary::fromJson(jsonObject(R"({"available": true, "currency": "GBP",
        "note": "Figures from the 2023 filing.", "periods": [
          {"made_up_to": "2023-03-31", "turnover": "2,450,000", "profit_or_loss": -12500.5, "average_employees": 17,
           "source": "ixbrl"},
          "not an object",
          {"madeUpTo": "2022-03-31", "cashAtBank": 88000, "source": "pdf"}]})"));
    QCOMPARE(s.periods.size(), 2);
    QCOMPARE(s.note, std::optional<QString>(QStringLiteral("Figures from the 2023 filing.")));
    QCOMPARE(s.latest()->turnover, std::optional<double>(2450000));
    const QVariantMap m = s.toMap();
    QVERIFY(!m.contains(QStringLiteral("note")));
    const QVariantMap period = m.value(QStringLiteral("periods")).toList().first().toMap();
    // The JSON gave this period five keys but the map has eight: absent values are written as
    // null, as net_assets shows next, and not left out.
    QCOMPARE(period.size(), 8);
    QVERIFY(period.value(QStringLiteral("net_assets")).isNull());
    QCOMPARE(period.value(QStringLiteral("profit_or_loss")).toDouble(), -12500.5);
    // The copy differs from s in the note alone, so the comparison covers the availability, the
    // currency and both periods.
    AccountsSummary expected = s;
    expected.note = std::nullopt;
    QCOMPARE(AccountsSummary::fromMap(m), expected);
    // Without periods latest() has nothing to give, so its result must be tested before it is used
    // with an arrow.
    QVERIFY(!AccountsSummary().latest());
}

// Two flags are derived from the source text. The sources pdf, pdf-ocr and mixed count as
// estimated, and pdf-pending counts as waiting for OCR and not as estimated.
void TestCompanyModels::derivedPeriodValues() {
    AccountsPeriod p;
    for (const char* source : {"pdf", "pdf-ocr", "mixed"}) {
        p.source = QString::fromLatin1(source);
        // The source is passed as the message so that a failure inside the loop names the value it
        // stopped at.
        QVERIFY2(p.isEstimated(), source);
        QVERIFY(!p.isOcrPending());
    }
    // This rules out a test for the prefix "pdf": it would wrongly count pdf-pending as estimated.
    p.source = QStringLiteral("pdf-pending");
    QVERIFY(p.isOcrPending());
    QVERIFY(!p.isEstimated());
    p.source = QStringLiteral("ixbrl");
    QVERIFY(!p.isEstimated());
}

// Merging joins two summaries by their made-up day. The receiver's values win, the argument fills
// its blanks, and years known to one side alone are carried over.
void TestCompanyModels::mergeFillsYearByYear() {
    // The last period has no date, so it cannot be matched to a year and is missing from the
    // merged result.
    const AccountsSummary tagged =
        AccountsSummary::fromJson(jsonObject(R"({"available": true, "currency": "GBP",
        "note": "kept?", "periods": [
          {"made_up_to": "2021-12-31", "turnover": 100, "source": "ixbrl"},
          {"made_up_to": "2022-12-31", "turnover": 200, "source": "ixbrl"},
          {"turnover": 1, "source": "ixbrl"}]})"));
    // Two readings of 2022-12-31 bring different figures, cash 50 and net assets 7. Both must
    // reach the same merged year, while turnover 999 loses to the receiver's 200.
    const AccountsSummary read =
        AccountsSummary::fromJson(jsonObject(R"({"available": true, "currency": "EUR",
        "periods": [
          {"made_up_to": "2022-12-31", "turnover": 999, "cash_at_bank": 50, "source": "pdf"},
          {"made_up_to": "2023-12-31", "turnover": 300, "source": "pdf-ocr"},
          {"made_up_to": "2022-12-31", "net_assets": 7, "source": "pdf"}]})"));
    const AccountsSummary merged = tagged.mergeWith(read);
    // Six periods go in. The undated one drops out and the three of 2022-12-31 become one, which
    // leaves 2021, 2022 and 2023.
    QCOMPARE(merged.periods.size(), 3);
    // The result is ordered newest first, although neither input was: they ran 2021, 2022 and
    // 2022, 2023, 2022.
    QCOMPARE(merged.periods[0].madeUpTo, std::optional<QDate>(QDate(2023, 12, 31)));
    QCOMPARE(merged.periods[1].madeUpTo, std::optional<QDate>(QDate(2022, 12, 31)));
    QCOMPARE(merged.periods[2].madeUpTo, std::optional<QDate>(QDate(2021, 12, 31)));
    const AccountsPeriod y2022 = merged.periods[1];
    QCOMPARE(y2022.turnover, std::optional<double>(200));   // the receiver's figure wins
    QCOMPARE(y2022.cashAtBank, std::optional<double>(50));  // its blank filled
    QCOMPARE(y2022.netAssets, std::optional<double>(7));    // two readings of one day are one year
    // The year began as ixbrl and took figures from a pdf reading, so its source no longer
    // describes all of them and becomes mixed.
    QCOMPARE(y2022.source, std::optional<QString>(QStringLiteral("mixed")));
    // 2023 exists in the argument alone, so nothing was combined and its own source stays.
    QCOMPARE(merged.periods[0].source, std::optional<QString>(QStringLiteral("pdf-ocr")));
    QCOMPARE(merged.currency, std::optional<QString>(QStringLiteral("GBP")));
    // Even the receiver's own note is dropped by the merge.
    QVERIFY(!merged.note);
    QVERIFY(merged.available);
    // Neither input changed.
    QCOMPARE(tagged.periods.size(), 3);
    QVERIFY(!tagged.periods[1].cashAtBank);
}

// Made-up dates are days: the register's plain date and the same day written as a time stamp
// are one year, wherever the merge runs, and the stored form gives that day back.
void TestCompanyModels::oneDayIsOneYearInEveryZone_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("mine");
    QTest::addColumn<QString>("theirs");
    // In June London is one hour ahead of UTC, so local midnight on the 30th is 23:00 UTC on the
    // 29th. Comparing instants would make two years out of one day.
    QTest::newRow("London summer: plain date and UTC midnight") << QByteArray("Europe/London") << "2023-06-30"
                                                                << "2023-06-30T00:00:00Z";
    // Tokyo is nine hours ahead, so its midnight on the 30th is 15:00 UTC on the 29th. The stored
    // form has no offset, and its day must be taken as written.
    QTest::newRow("Tokyo: plain date and the stored form") << QByteArray("Asia/Tokyo") << "2023-06-30"
                                                           << "2023-06-30T00:00:00.000";
    // Seen from New York in June these stamps are 20:00 and 19:00 on the 29th. Both must still
    // give the 30th, the day written in the text.
    QTest::newRow("New York: UTC midnight and an offset")
        << QByteArray("America/New_York") << "2023-06-30T00:00:00Z"
        << "2023-06-30T00:00:00+01:00";
}

void TestCompanyModels::oneDayIsOneYearInEveryZone() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, mine);
    QFETCH(QString, theirs);
    // The zone has to be set before the first date is read, so that reading, merging and storing
    // all run under it.
    TimeZoneScope scope(zone.constData());
    // Builds a summary of one period with the value 9 under the named figure. The two sides use
    // different figures, so the merged year shows what came from where.
    auto summary = [](const QString& madeUpTo, const char* figure, const char* source) {
        QJsonObject period{{QStringLiteral("made_up_to"), madeUpTo},
                           {QLatin1String(figure), 9},
                           {QStringLiteral("source"), QLatin1String(source)}};
        return AccountsSummary::fromJson(QJsonObject{{QStringLiteral("periods"), QJsonArray{period}}});
    };
    const AccountsSummary merged =
        summary(mine, "turnover", "ixbrl").mergeWith(summary(theirs, "cash_at_bank", "pdf"));
    QCOMPARE(merged.periods.size(), 1);
    QCOMPARE(merged.periods[0].madeUpTo, std::optional<QDate>(QDate(2023, 6, 30)));
    // The cash came from the second summary, so this proves that the two periods were joined and
    // not that one was simply lost.
    QCOMPARE(merged.periods[0].cashAtBank, std::optional<double>(9));
    QCOMPARE(AccountsSummary::fromMap(merged.toMap()).periods, merged.periods);
    // The exact stored text is midnight with milliseconds and no offset, the same in every row.
    // Using value(0) gives an empty variant for an empty list, so a missing period fails the
    // comparison instead of crashing.
    QCOMPARE(merged.toMap()
                 .value(QStringLiteral("periods"))
                 .toList()
                 .value(0)
                 .toMap()
                 .value(QStringLiteral("made_up_to")),
             QVariant(QStringLiteral("2023-06-30T00:00:00.000")));
}

// The source changes in one case: an ixbrl period that takes a money figure from the other side
// becomes mixed. Other sources stay as they were.
void TestCompanyModels::mergeSourceRules_data() {
    QTest::addColumn<QByteArray>("mine");
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<std::optional<QString>>("source");
    QTest::newRow("ixbrl given cash becomes mixed")
        << QByteArray(R"({"made_up_to": "2022-03-31", "turnover": 5, "source": "ixbrl"})")
        << QByteArray(R"({"made_up_to": "2022-03-31", "cash_at_bank": 9, "source": "pdf"})")
        << std::optional<QString>(QStringLiteral("mixed"));
    // The employee count is filled in too, but it does not count as a figure that changes the
    // source.
    QTest::newRow("only employees filled stays ixbrl")
        << QByteArray(R"({"made_up_to": "2022-03-31", "turnover": 5, "source": "ixbrl"})")
        << QByteArray(R"({"made_up_to": "2022-03-31", "average_employees": 4, "source": "pdf"})")
        << std::optional<QString>(QStringLiteral("ixbrl"));
    // The rule looks at the receiver's source alone. A pdf period stays pdf even when the net
    // assets it gains come from ixbrl.
    QTest::newRow("pdf filled keeps pdf")
        << QByteArray(R"({"made_up_to": "2022-03-31", "turnover": 5, "source": "pdf"})")
        << QByteArray(R"({"made_up_to": "2022-03-31", "net_assets": 9, "source": "ixbrl"})")
        << std::optional<QString>(QStringLiteral("pdf"));
    // The source is not filled like the figures: it stays unset although the turnover 9 is taken
    // from a pdf period.
    QTest::newRow("absent source stays absent")
        << QByteArray(R"({"made_up_to": "2022-03-31"})")
        << QByteArray(R"({"made_up_to": "2022-03-31", "turnover": 9, "source": "pdf"})")
        << std::optional<QString>();
    // The receiver already has turnover 5, so the other's 8 is ignored, nothing is taken over and
    // the source has no reason to change.
    QTest::newRow("nothing to fill stays ixbrl")
        << QByteArray(R"({"made_up_to": "2022-03-31", "turnover": 5, "source": "ixbrl"})")
        << QByteArray(R"({"made_up_to": "2022-03-31", "turnover": 8, "source": "pdf"})")
        << std::optional<QString>(QStringLiteral("ixbrl"));
}

// Calls fillNullsFrom directly on two periods of the same day, which tests the source rule without
// the matching and sorting of mergeWith.
void TestCompanyModels::mergeSourceRules() {
    QFETCH(QByteArray, mine);
    QFETCH(QByteArray, theirs);
    QFETCH(std::optional<QString>, source);
    const AccountsPeriod a = AccountsPeriod::fromJson(QJsonDocument::fromJson(mine).object());
    const AccountsPeriod b = AccountsPeriod::fromJson(QJsonDocument::fromJson(theirs).object());
    QCOMPARE(a.fillNullsFrom(b).source, source);
}

// In these rows the merged summary is available if either side says so or if a dated period is
// left after the merge.
void TestCompanyModels::mergeAvailability_data() {
    QTest::addColumn<QByteArray>("mine");
    QTest::addColumn<QByteArray>("theirs");
    QTest::addColumn<bool>("available");
    QTest::addColumn<int>("periods");
    QTest::newRow("two empty: the other's flag (true)")
        << QByteArray(R"({"available": false})") << QByteArray(R"({"available": true})") << true << 0;
    QTest::newRow("two empty: the other's flag (false)")
        << QByteArray(R"({"available": false})") << QByteArray(R"({"available": false})") << false << 0;
    QTest::newRow("empty receiver available")
        << QByteArray(R"({"available": true})") << QByteArray(R"({"available": false})") << true << 0;
    // Both flags are false, yet the single dated period makes the result available: the flag
    // follows the data.
    QTest::newRow("a period makes it available")
        << QByteArray(R"({"available": false})")
        << QByteArray(R"({"available": false, "periods": [{"made_up_to": "2020-01-31"}]})") << true << 1;
    // The counterpart of the row above: the undated period is dropped, and what has been dropped
    // does not make the result available.
    QTest::newRow("a period without a date disappears")
        << QByteArray(R"({"available": false, "periods": [{"turnover": 5}]})")
        << QByteArray(R"({"available": false})") << false << 0;
}

void TestCompanyModels::mergeAvailability() {
    QFETCH(QByteArray, mine);
    QFETCH(QByteArray, theirs);
    QFETCH(bool, available);
    QFETCH(int, periods);
    const AccountsSummary merged =
        AccountsSummary::fromJson(QJsonDocument::fromJson(mine).object())
            .mergeWith(AccountsSummary::fromJson(QJsonDocument::fromJson(theirs).object()));
    QCOMPARE(merged.available, available);
    QCOMPARE(merged.periods.size(), periods);
}

// Runs on a QCoreApplication, so no display is needed. The .moc include after it must stay,
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCompanyModels)
#include "tst_company_models.moc"

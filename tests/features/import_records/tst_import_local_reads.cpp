// The import store's local reads of the box "import_results": the job under its own key, the rows
// under their numbers, in row order, also after the box is opened again from disk; rows read
// straight from their stored bytes equal rows decoded the long way.
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "core/util/json_read.h"
#include "support/fake_backend.h"
#include "support/time_zone_scope.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <limits>
#include <memory>

using namespace kelvanto;
using kelvanto::test::FakeBackend;

namespace {

// The smallest row the tests need: a number, a name and the pending state, with empty technology
// and region.
ImportedCompany row(qint64 n, const char* name) {
    return ImportedCompany(n, QString::fromLatin1(name), QString(), QString(), ImportStatus::pending);
}

QList<qint64> numbersOf(const QList<ImportedCompany>& rows) {
    QList<qint64> out;
    for (const ImportedCompany& r : rows) out.append(r.sourceRow);
    return out;
}

// A row with every kind of field filled, as a finished look-up leaves it.
ImportedCompany fullRow(qint64 n) {
    // The content is the same for each n apart from the row number, so a test can call this again
    // to get the expected value instead of keeping a copy.
    ImportedCompany r(n, QStringLiteral("Acme Wind Ltd"), QStringLiteral("Onshore Wind"),
                      QStringLiteral("Scotland"), ImportStatus::done);
    r.companyNumber = QStringLiteral("SC123456");
    r.companyName = QStringLiteral("ACME WIND LIMITED");
    r.companyStatus = QStringLiteral("active");
    // Register dates are days held as local midnight, while the two look-up stamps below are
    // instants in UTC. The readers must keep this difference, so both kinds are filled.
    r.dateOfCreation = QDateTime(QDate(2011, 2, 3), QTime(0, 0));
    r.sicCodes = {QStringLiteral("35110"), QStringLiteral("71129")};
    r.registeredOfficeAddress = QStringLiteral("1 Quay St, Leith, EH6 6AA");
    r.accountsNextDue = QDateTime(QDate(2025, 9, 30), QTime(0, 0));
    r.accountsOverdue = true;
    Officer o;
    o.name = QStringLiteral("SMITH, Jane");
    o.role = QStringLiteral("director");
    o.appointedOn = QDate(2015, 1, 2);
    o.nationality = QStringLiteral("British");
    r.officers = {o, o};
    r.matchConfidence = 0.875;
    r.processedAt = QDateTime(QDate(2025, 3, 3), QTime(9, 0, 1, 250), QTimeZone::utc());
    r.hunterDomain = QStringLiteral("acmewind.co.uk");
    CompanyContact c;
    c.email = QStringLiteral("jane@acmewind.co.uk");
    c.firstName = QStringLiteral("Jane");
    c.confidence = 93;
    ContactSource src;
    src.uri = QStringLiteral("https://acmewind.co.uk/team");
    src.stillOnPage = true;
    c.sources = {src};
    r.hunterContacts = {c};
    r.hunterCreditsUsed = 1;
    r.hunterLookedUpAt = QDateTime(QDate(2025, 3, 3), QTime(9, 1), QTimeZone::utc());
    return r;
}

// Gives the record as a CBOR map, so that a test can change single fields before turning it into
// bytes.
QCborMap storedMap(const ImportedCompany& r) {
    return QCborValue::fromVariant(r.toMap()).toMap();
}
// The map is taken by value, so the caller's base map stays as it was and calls can be nested. An
// existing key gets the new value.
QCborMap with(QCborMap m, const char* key, const QCborValue& value) {
    m.insert(QLatin1String(key), value);
    return m;
}
// Bytes written item by item, for shapes QCborValue never writes (repeated keys, chunked texts).
QByteArray written(const std::function<void(QCborStreamWriter&)>& write) {
    // The writer appends straight to out. The callback has to close each map or list it opens,
    // otherwise the bytes end in the middle of a record.
    QByteArray out;
    QCborStreamWriter w(&out);
    write(w);
    return out;
}
// The long way: the box's decoding into a map, then the JSON reader.
std::optional<ImportedCompany> decodedTheLongWay(const QByteArray& cbor) {
    // This is the reference for the direct reader. An entry that yields an empty map counts as no
    // record, which is why an empty stored map gives nullopt here too.
    const QVariantMap map = asStringKeyedMap(decodeBoxValue(cbor));
    if (map.isEmpty()) return std::nullopt;
    return ImportedCompany::fromMap(map);
}

}  // namespace

// The tests work at two levels. Some put entries into the box and read them through the
// repository, often after reopening the store; others pass bytes straight to
// ImportedCompany::fromStoredCbor. Both compare with the full decoder followed by fromMap, so most
// expected values aren't written out but taken from that longer way. init and cleanup give each
// test its own directory, store, client and repository.
class TestImportLocalReads : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Held by pointer so that closeStore can destroy it in the middle of a test and openStore can
    // build a new one over the same directory.
    std::unique_ptr<BoxStore> m_store;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<BackendOracleImportRepository> m_repo;

    // Asked for anew at each use, since a reference kept across closeStore and openStore would
    // belong to the old store.
    Box& box() { return HiveBoxes::importResultsBox(); }
    void openStore() {
        // The path is that of the test's own directory, so a second call finds what the first
        // store wrote there.
        m_store = std::make_unique<BoxStore>(m_dir->path());
        HiveBoxes::openAll(*m_store);
    }
    void closeStore() {
        // HiveBoxes was opened on *m_store, so it has to let go before the store is destroyed.
        HiveBoxes::reset();
        m_store.reset();
    }
    // Every record entry of the box decoded the long way, in key order.
    QList<ImportedCompany> entriesDecodedOneByOne() {
        // The job key isn't left out here: a stored job is a map as well and would be decoded as a
        // row. The tests that call this therefore store no job.
        QList<ImportedCompany> out;
        for (const BoxKey& key : box().keys()) {
            const QVariantMap map = asStringKeyedMap(box().get(key));
            if (!map.isEmpty()) out.append(ImportedCompany::fromMap(map));
        }
        return out;
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        openStore();
        // Local reads never reach the backend: an address where nothing listens proves it.
        m_api = std::make_unique<ApiClient>(ApiClientOptions{FakeBackend::refusedUrl()});
        // The repository is given the client by reference, so cleanup destroys the repository
        // first and the client after it.
        m_repo = std::make_unique<BackendOracleImportRepository>(*m_api);
    }
    void cleanup() {
        m_repo.reset();
        m_api.reset();
        closeStore();
        m_dir.reset();
    }

    void emptyBoxHasNoJobAndNoRows() {
        QVERIFY(!m_repo->loadJob());
        QVERIFY(m_repo->allRows().isEmpty());
        QVERIFY(!m_repo->row(0));
    }

    void jobLivesUnderItsOwnKey() {
        // The key is part of the stored data. With another number, a job already on disk would no
        // longer be found under it.
        QCOMPARE(BackendOracleImportRepository::kJobKey, qint64(4294967280LL));
        ImportJob job;
        job.sourceFileName = QStringLiteral("leads.xlsx");
        job.total = 3;
        job.cursor = 1;
        // Written to the box directly, so this checks the key and map form that loadJob expects,
        // without depending on a saving method.
        box().put(BackendOracleImportRepository::kJobKey, job.toMap());
        QCOMPARE(m_repo->loadJob(), std::optional<ImportJob>(job));
        QVERIFY(m_repo->allRows().isEmpty());  // the job is never a row
        // Asking for the job's key as if it were a row number must give nothing either, although a
        // map is stored there.
        QVERIFY(!m_repo->row(BackendOracleImportRepository::kJobKey));
    }

    void rowsComeInRowOrderWhateverTheWriteOrder() {
        ImportJob job;
        job.total = 4;
        box().put(BackendOracleImportRepository::kJobKey, job.toMap());
        // Written as 3, 0, 12, 2 and expected as 0, 2, 3, 12. Neither write order nor an order by
        // text, which puts 12 before 2, would pass.
        for (qint64 n : {3, 0, 12, 2}) box().put(n, row(n, "Acme").toMap());
        QCOMPARE(numbersOf(m_repo->allRows()), (QList<qint64>{0, 2, 3, 12}));
        QCOMPARE(m_repo->row(12)->sourceName, QStringLiteral("Acme"));
        QVERIFY(!m_repo->row(5));
    }

    void entriesThatAreNoMapsAreSkipped() {
        box().put(1, row(1, "Acme").toMap());
        box().put(2, QStringLiteral("not a record"));
        // A number under the job's key must read as "no job" and not as a job with default values.
        box().put(BackendOracleImportRepository::kJobKey, 42);
        QCOMPARE(numbersOf(m_repo->allRows()), (QList<qint64>{1}));
        QVERIFY(!m_repo->row(2));
        QVERIFY(!m_repo->loadJob());
    }

    void rowsReadBackAfterReopening() {
        ImportedCompany r = row(7, "Acme Widgets");
        r.status = ImportStatus::needsReview;
        r.companyNumber = QStringLiteral("01234567");
        r.matchConfidence = 0.755;
        r.sicCodes = {QStringLiteral("25620")};
        r.processedAt = QDateTime(QDate(2024, 5, 6), QTime(10, 30), QTimeZone::utc());
        CompanyContact c;
        c.email = QStringLiteral("jane@acme.co.uk");
        c.confidence = 91;
        r.hunterContacts = {c};
        box().put(r.sourceRow, r.toMap());
        ImportJob job;
        job.sourceFileName = QStringLiteral("leads.xlsx");
        job.total = 8;
        box().put(BackendOracleImportRepository::kJobKey, job.toMap());

        // Reopening means the values have to come from the files. m_repo is not rebuilt, so it
        // must also find the newly opened box by itself.
        closeStore();
        openStore();
        QCOMPARE(m_repo->row(7), std::optional<ImportedCompany>(r));
        QCOMPARE(m_repo->loadJob(), std::optional<ImportJob>(job));
    }

    // `direct`: whether the bytes are read straight; otherwise they are left to the full decoder.
    void storedBytesReadAsTheFullDecoderReadsThem_data() {
        QTest::addColumn<QByteArray>("cbor");
        QTest::addColumn<bool>("direct");
        // Base records for the rows below: full has the fields of a finished look-up, bare has
        // two. Most cases change one of them at a few keys, so a failing row points to the field
        // it names.
        const QCborMap full = storedMap(fullRow(4));
        const QCborMap bare{{QStringLiteral("source_row"), 9},
                            {QStringLiteral("source_name"), QStringLiteral("Bare")}};
        QTest::newRow("every field") << QCborValue(full).toCbor() << true;
        QTest::newRow("only two fields") << QCborValue(bare).toCbor() << true;
        QTest::newRow("unknown keys, texts beyond ASCII")
            << QCborValue(with(with(bare, "ünknown", QStringLiteral("x")), "source_name",
                               QStringLiteral("Caf\u00e9 \u6771\u4eac \U0001F600 Ltd")))
                   .toCbor()
            << true;
        // Fields of the wrong kind don't make the direct reader give up. It has to convert or drop
        // them just as fromMap does, such as a row number given as " 12 " or a single map where a
        // list of officers belongs.
        QCborMap wrong = bare;
        wrong.insert(QStringLiteral("source_row"), QStringLiteral(" 12 "));
        wrong.insert(QStringLiteral("status"), 5);
        wrong.insert(QStringLiteral("company_number"), 1234567);
        wrong.insert(QStringLiteral("match_confidence"), QStringLiteral("0.5"));
        wrong.insert(QStringLiteral("accounts_overdue"), 1);
        wrong.insert(QStringLiteral("sic_codes"), QStringLiteral("35110"));
        wrong.insert(QStringLiteral("officers"), QCborMap{{QStringLiteral("name"), QStringLiteral("A")}});
        wrong.insert(QStringLiteral("hunter_contacts"),
                     QCborArray{7, QCborMap{{QStringLiteral("email"), QStringLiteral("a@b.c")},
                                            {QStringLiteral("confidence"), QStringLiteral("high")}}});
        wrong.insert(QStringLiteral("processed_at"), 1700000000);
        wrong.insert(QStringLiteral("date_of_creation"), QStringLiteral("not a date"));
        QTest::newRow("wrongly kinded fields") << QCborValue(wrong).toCbor() << true;
        // A key that is present with null is another case than a missing key, so mapKeys() is used
        // to set each known field to null.
        QCborMap nulls = full;
        for (const QString& key : ImportedCompany::mapKeys()) nulls.insert(key, QCborValue(nullptr));
        QTest::newRow("every field null") << QCborValue(nulls).toCbor() << true;
        // 9007199254740993 is 2^53 + 1, which a double can't hold: a detour through double would
        // turn it into 9007199254740992. The other values sit at or near the ends of the 64-bit
        // range.
        QCborMap big = bare;
        big.insert(QStringLiteral("source_row"), qint64(9007199254740993LL));
        big.insert(QStringLiteral("hunter_credits_used"), std::numeric_limits<qint64>::max());
        big.insert(QStringLiteral("match_confidence"), 1e300);
        big.insert(QStringLiteral("sic_codes"), QCborArray{std::numeric_limits<qint64>::min() + 1, -1, 2.5});
        QTest::newRow("big numbers") << QCborValue(big).toCbor() << true;
        // The map announces three pairs although it has two different keys, because CBOR counts
        // the repeated pair too.
        QTest::newRow("a key written twice keeps its later value") << written([](QCborStreamWriter& w) {
            w.startMap(3);
            w.append(QLatin1String("source_row"));
            w.append(1);
            w.append(QLatin1String("source_name"));
            w.append(QLatin1String("First"));
            w.append(QLatin1String("source_name"));
            w.append(QLatin1String("Second"));
            w.endMap();
        }) << true;
        // startMap() and startArray() without a size write no length; a break mark ends them. The
        // reader can't rely on a count here and has to look for that mark.
        QTest::newRow("a map and a list of unknown length") << written([](QCborStreamWriter& w) {
            w.startMap();
            w.append(QLatin1String("source_name"));
            w.appendTextString("Ac", 2);
            w.append(QLatin1String("sic_codes"));
            w.startArray();
            w.append(QLatin1String("35110"));
            w.endArray();
            w.endMap();
        }) << true;
        // "source_name" in two pieces, "Ac" after it.
        QTest::newRow("a key in chunks")
            << QByteArray("\xa1\x7f\x67source_\x64name\xff\x62" "Ac", 19) << true;
        // Besides entries that are no maps, these officers mix both spellings of a key, such as
        // resigned_on and resignedOn with different days, or a null officer_role beside a filled
        // role. Which one wins is not stated here: the direct reader must simply choose as fromMap
        // does. The dates include a day that doesn't exist and months and days of one digit.
        QCborMap oddOfficers = bare;
        oddOfficers.insert(
            QStringLiteral("officers"),
            QCborArray{7, QStringLiteral("not an officer"),
                       QCborMap{{QStringLiteral("name"), 12},
                                {QStringLiteral("officer_role"), QCborValue(nullptr)},
                                {QStringLiteral("role"), QStringLiteral("secretary")},
                                {QStringLiteral("appointedOn"), QStringLiteral("2015-01-02")},
                                {QStringLiteral("resigned_on"), QStringLiteral("2020-03-04T23:30:00+05:00")},
                                {QStringLiteral("resignedOn"), QStringLiteral("1999-01-01")},
                                {QStringLiteral("nationality"), QString()},
                                {QStringLiteral("extra"), QCborMap{{QStringLiteral("deep"), QCborArray{1}}}}},
                       QCborMap{{QStringLiteral("appointed_on"), QStringLiteral("2015-1-2")},
                                {QStringLiteral("resigned_on"), QStringLiteral("2015-02-30")},
                                {QStringLiteral("occupation"), true}},
                       QCborMap{{QStringLiteral("appointed_on"), QStringLiteral("2024-07-01T00:00:00.000")},
                                {QStringLiteral("resigned_on"), 20240701}}});
        QTest::newRow("officers of every shape") << QCborValue(oddOfficers).toCbor() << true;
        // These contacts test the limits of each conversion: a confidence with a fraction, one far
        // beyond any integer at 1e300, a flag given as 1, and sources that are a text, null or a
        // list with a stray number. The last entry is a list and not a contact.
        QCborMap oddContacts = bare;
        oddContacts.insert(
            QStringLiteral("hunter_contacts"),
            QCborArray{QCborMap{{QStringLiteral("email"), QStringLiteral("a@b.c")},
                                {QStringLiteral("firstName"), QStringLiteral("Ann")},
                                {QStringLiteral("last_name"), QCborValue(nullptr)},
                                {QStringLiteral("lastName"), QStringLiteral("Lee")},
                                {QStringLiteral("confidence"), 80.7},
                                {QStringLiteral("phoneNumber"), 123},
                                {QStringLiteral("verificationStatus"), QStringLiteral("valid")},
                                {QStringLiteral("sources"),
                                 QCborArray{5, QCborMap{{QStringLiteral("uri"), QStringLiteral("u")}}}},
                                {QStringLiteral("isManual"), true}},
                       QCborMap{{QStringLiteral("email"), QStringLiteral("no@sources.list")},
                                {QStringLiteral("sources"), QStringLiteral("web")}},
                       QCborMap{{QStringLiteral("email"), QStringLiteral("big@confidence")},
                                {QStringLiteral("confidence"), 1e300}},
                       QCborMap{{QStringLiteral("email"), QStringLiteral("manual@in.words")},
                                {QStringLiteral("is_manual"), 1},
                                {QStringLiteral("sources"), QCborValue(nullptr)}},
                       QCborArray{}});
        oddContacts.insert(QStringLiteral("sic_codes"),
                           QCborArray{QCborValue(nullptr), QStringLiteral("35110"), 7, true, QCborArray{1}});
        QTest::newRow("contacts and codes of every shape") << QCborValue(oddContacts).toCbor() << true;
        // Time stamps as written here are read by hand, anything else by the general parser.
        for (const char* stamp :
             {"2025-03-03T09:00:01.250Z", "2025-03-03T24:00:00.000Z", "2025-02-30T09:00:00.000Z",
              "2025-03-03T09:00:60.000Z", "2025-03-03T09:00:01.250+01:00", "2025-03-03T09:00:01Z",
              "2025-03-03 09:00:01.250Z", "0000-03-03T09:00:01.250Z"})
            QTest::addRow("stamp %s", stamp)
                << QCborValue(with(with(bare, "processed_at", QString::fromLatin1(stamp)),
                                   "hunter_looked_up_at", QString::fromLatin1(stamp)))
                       .toCbor()
                << true;
        // A list and a text under one key: the later one holds, either way round.
        for (const char* field : {"officers", "hunter_contacts", "sic_codes"}) {
            // Taken from a full row so that the list has entries. If what was read from it leaked
            // into the result after the later text, the comparison would show it.
            const QCborValue list = QCborValue(storedMap(fullRow(4))).toMap().value(QLatin1String(field));
            QTest::addRow("%s as a list, then as text", field) << written([&](QCborStreamWriter& w) {
                w.startMap(2);
                w.append(QLatin1String(field));
                list.toCbor(w);
                w.append(QLatin1String(field));
                w.append(QLatin1String("x"));
                w.endMap();
            }) << true;
            // The reverse order: a text that was met first must not keep the later list from being
            // taken.
            QTest::addRow("%s as text, then as a list", field) << written([&](QCborStreamWriter& w) {
                w.startMap(2);
                w.append(QLatin1String(field));
                w.append(QLatin1String("x"));
                w.append(QLatin1String(field));
                list.toCbor(w);
                w.endMap();
            }) << true;
        }
        // The literal is split because a hex escape takes in all hex digits that follow: "\x62Ab"
        // would be one escape, not a length byte and two letters. The size is passed for the same
        // exact count, here 24 bytes.
        QTest::newRow("an officer's text in chunks")
            << QByteArray("\xa1\x68officers\x81\xa1\x64name\x7f\x62" "Ab\x61" "c\xff", 24) << true;
        // The byte 0xff can't occur in UTF-8. One such text inside an officer makes the direct
        // reader leave the whole record, not just that officer.
        QTest::newRow("an officer's text that is not UTF-8")
            << QByteArray("\xa1\x68officers\x81\xa1\x64name\x61\xff", 19) << false;
        // Left to the full decoder, which keeps its own reading of them.
        QTest::newRow("a key that is not UTF-8")
            << QByteArray("\xa2\x6asource_row\x01\x61\xff\x01", 16) << false;
        // 2^64 - 1 fits CBOR's unsigned numbers but not qint64, which ends at 2^63 - 1. That
        // largest signed value is still read directly in the "big numbers" row.
        QTest::newRow("a whole number beyond 64 bits signed") << written([](QCborStreamWriter& w) {
            w.startMap(1);
            w.append(QLatin1String("hunter_credits_used"));
            w.append(std::numeric_limits<quint64>::max());
            w.endMap();
        }) << false;
        // A default QCborValue is "undefined", which CBOR keeps apart from null. Null fields are
        // read directly, undefined ones are not.
        QTest::newRow("undefined") << QCborValue(with(bare, "error", QCborValue())).toCbor() << false;
        // A QCborValue made from a QDateTime is written as a text with a date tag in front, unlike
        // the plain text that toMap leads to. The tag is what makes the direct reader stop.
        QTest::newRow("a tagged value")
            << QCborValue(with(bare, "processed_at",
                               QCborValue(QDateTime(QDate(2025, 1, 2), QTime(3, 4), QTimeZone::utc()))))
                   .toCbor()
            << false;
        QTest::newRow("a byte string")
            << QCborValue(with(bare, "error", QByteArray("\x01\x02"))).toCbor() << false;
        QTest::newRow("not a number")
            << QCborValue(with(bare, "match_confidence", qQNaN())).toCbor() << false;
        QTest::newRow("a whole-number key")
            << QCborValue(QCborMap{{1, QStringLiteral("x")}}).toCbor() << false;
        // Refusing the empty map agrees with decodedTheLongWay, which doesn't take it for a record
        // either.
        QTest::newRow("an empty map") << QCborValue(QCborMap()).toCbor() << false;
        QTest::newRow("a list") << QCborValue(QCborArray{1, 2}).toCbor() << false;
        // Without its last 5 bytes the map ends before all announced content has come. The row
        // after it adds one byte instead: a record has to end exactly where its bytes end.
        const QByteArray whole = QCborValue(full).toCbor();
        QTest::newRow("cut short") << whole.left(whole.size() - 5) << false;
        QTest::newRow("bytes after the record") << whole + QByteArray(1, '\0') << false;
    }
    void storedBytesReadAsTheFullDecoderReadsThem() {
        QFETCH(QByteArray, cbor);
        QFETCH(bool, direct);
        const std::optional<ImportedCompany> read = ImportedCompany::fromStoredCbor(cbor);
        // Checked before anything is dereferenced. An empty result isn't an error: it tells the
        // caller to use the full decoder, so there is nothing more to compare in that case.
        QCOMPARE(read.has_value(), direct);
        if (!direct) return;
        const std::optional<ImportedCompany> longWay = decodedTheLongWay(cbor);
        QCOMPARE(read, longWay);
        // Equal instants are not enough: a stamp keeps the zone the general parser gives it.
        for (const auto stamp : {&ImportedCompany::processedAt, &ImportedCompany::hunterLookedUpAt}) {
            // Presence is compared first, since both optionals are dereferenced in the next line.
            QCOMPARE(((*read).*stamp).has_value(), ((*longWay).*stamp).has_value());
            if (((*read).*stamp)) QCOMPARE(((*read).*stamp)->timeSpec(), ((*longWay).*stamp)->timeSpec());
        }
    }

    // The first read after start-up takes rows from their stored bytes, odd ones the long way.
    void reopenedFileReadsAsDecodedOneByOne() {
        // Kept for the last check. That the two ways of reading agree doesn't prove that they are
        // right, so this row is also compared with what was put in.
        ImportedCompany first = fullRow(1);
        box().put(1, first.toMap());
        box().put(2, row(2, "Plain").toMap());
        // A tagged date: only the full decoder reads it.
        box().put(3, QVariant::fromValue(
                         with(storedMap(fullRow(3)), "processed_at",
                              QCborValue(QDateTime(QDate(2025, 1, 2), QTime(3, 4), QTimeZone::utc())))));
        box().put(4, QStringLiteral("not a record"));
        // An ordinary row with an explicit null in it, which must still count as a record and
        // appear in the result.
        box().put(5, with(storedMap(row(5, "Nulls")), "error", QCborValue(nullptr)).toVariantMap());
        closeStore();
        openStore();
        const QList<ImportedCompany> read = m_repo->allRows();
        const QList<ImportedCompany> decoded = entriesDecodedOneByOne();
        // Entry 4 is a text and drops out; entry 3, with its tagged date, must still come through
        // in its place.
        QCOMPARE(numbersOf(read), (QList<qint64>{1, 2, 3, 5}));
        QCOMPARE(read, decoded);
        QCOMPARE(read.first(), first);
    }

    // A store large enough to be read on several threads: the same rows, in the same order, as
    // reading each entry the long way, with odd entries among them (read the long way, not a
    // record, stored under another number than their own).
    void aLargeStoreReadsAsDecodedOneByOne() {
        std::map<BoxKey, QVariant> entries;
        for (qint64 n = 1; n <= 5000; ++n) {
            // Rows with a number divisible by 3 are plain, the others full, so the entries differ
            // in length and in the fields they carry.
            ImportedCompany r = n % 3 ? fullRow(n) : row(n, "Plain");
            // Names and days differ from row to row. A row that was lost, doubled or given a
            // neighbour's content therefore shows in the comparison.
            r.sourceName += QString::number(n);
            r.dateOfCreation = QDateTime(QDate(1990, 1, 1).addDays(n), QTime(0, 0));
            entries[BoxKey(n)] = r.toMap();
        }
        entries[BoxKey(1200)] = QVariant::fromValue(
            with(storedMap(fullRow(1200)), "processed_at",
                 QCborValue(QDateTime(QDate(2025, 1, 2), QTime(3, 4), QTimeZone::utc()))));
        entries[BoxKey(2500)] = QStringLiteral("not a record");
        // Keys 3000 and 4500 hold each other's row. Key order and row order now differ at two
        // places far apart, while each row number still occurs once.
        entries[BoxKey(3000)] = fullRow(4500).toMap();  // ahead of its place
        entries[BoxKey(4500)] = fullRow(3000).toMap();
        box().putAll(entries);
        closeStore();
        openStore();
        const QList<ImportedCompany> read = m_repo->allRows();
        QList<ImportedCompany> decoded = entriesDecodedOneByOne();
        // entriesDecodedOneByOne follows the keys, but allRows follows the rows' own numbers. The
        // reference has to be sorted the same way, or the swapped pair would make the lists
        // differ.
        std::stable_sort(
            decoded.begin(), decoded.end(),
            [](const ImportedCompany& x, const ImportedCompany& y) { return x.sourceRow < y.sourceRow; });
        // 5000 keys less the text under 2500. The tagged entry under 1200 and the swapped pair
        // still count.
        QCOMPARE(read.size(), 4999);
        QCOMPARE(read, decoded);
        QCOMPARE(m_repo->row(3000), fullRow(4500));  // found under the key it is stored under
    }

    // Register dates as this store writes them are read by hand; every text still reads as the
    // general parser's day at local midnight, also where that midnight falls in a clock change.
    void registerDatesReadAsTheGeneralParserReadsThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("zone");
        const QByteArray london("Europe/London");
        const QByteArray saoPaulo("America/Sao_Paulo");  // clocks went from 00:00 to 01:00 on 2018-11-04
        QTest::newRow("day only") << QStringLiteral("2024-07-01") << london;
        QTest::newRow("as written here") << QStringLiteral("2024-07-01T00:00:00.000") << london;
        QTest::newRow("no fraction") << QStringLiteral("2024-07-01T00:00:00") << london;
        QTest::newRow("two fraction digits") << QStringLiteral("2024-07-01T00:00:00.00") << london;
        QTest::newRow("not midnight") << QStringLiteral("2024-07-01T00:00:00.001") << london;
        // Midnight UTC is still the evening of 30 June in São Paulo. Turning the text into local
        // time would move the day, so this row tells whether the direct reader settles on the
        // general parser's day.
        QTest::newRow("in UTC") << QStringLiteral("2024-07-01T00:00:00.000Z") << saoPaulo;
        QTest::newRow("late with an offset") << QStringLiteral("2024-07-01T23:30:00+05:00") << london;
        QTest::newRow("spaces around") << QStringLiteral(" 2024-07-01 ") << london;
        QTest::newRow("no such day") << QStringLiteral("2023-02-29") << london;
        QTest::newRow("leap day") << QStringLiteral("2024-02-29") << london;
        QTest::newRow("one-digit month") << QStringLiteral("2024-7-01") << london;
        // QDate has no year 0, so a reader that checks just the digits and the ranges of month and
        // day would accept too much.
        QTest::newRow("year zero") << QStringLiteral("0000-01-01") << london;
        // The first character is the full-width digit two, U+FF12. Unicode counts it as a digit,
        // but it isn't the ASCII "2", so a test for digits in general could let it through.
        QTest::newRow("wide digits") << QStringLiteral("\uFF12024-07-01") << london;
        QTest::newRow("midnight skipped, day only") << QStringLiteral("2018-11-04") << saoPaulo;
        QTest::newRow("midnight skipped, as written") << QStringLiteral("2018-11-04T00:00:00.000") << saoPaulo;
        QTest::newRow("day after the skip") << QStringLiteral("2018-11-05") << saoPaulo;
    }
    void registerDatesReadAsTheGeneralParserReadsThem() {
        QFETCH(QString, text);
        QFETCH(QByteArray, zone);
        // The zone has to be set before the expected value is built and before the bytes are read,
        // since both make local midnights.
        kelvanto::test::TimeZoneScope inZone(zone.constData());
        std::optional<QDateTime> expected;
        // Just the day of the parsed time is kept. A text the general parser rejects leaves
        // expected empty, and the direct read must then have no date either.
        if (const std::optional<QDateTime> t = json::parseDateTime(text)) expected = QDateTime(t->date(), QTime(0, 0));
        // Both date fields get the same text, so within one read the second field can already meet
        // a day that the first one has looked up.
        const QByteArray cbor = QCborValue(with(with(storedMap(row(1, "Dated")), "date_of_creation", text),
                                                "accounts_next_due", text))
                                    .toCbor();
        LocalMidnights midnights;
        for (int pass = 0; pass < 2; ++pass) {  // the second read takes its midnight from the first
            const std::optional<ImportedCompany> read = ImportedCompany::fromStoredCbor(cbor, &midnights);
            QVERIFY(read);
            QCOMPARE(read->dateOfCreation, expected);
            QCOMPARE(read->accountsNextDue, expected);
        }
        // Without a LocalMidnights the result must be the same; sharing them may save work but
        // must not change a date.
        QCOMPARE(ImportedCompany::fromStoredCbor(cbor)->dateOfCreation, expected);
        QCOMPARE(decodedTheLongWay(cbor)->dateOfCreation, expected);
    }

    // Midnights are shared within one read of the store only: rows read again after the zone
    // changed carry the new zone's midnights.
    void rowsReadAgainInAnotherZoneHaveItsMidnights() {
        // Which zone this midnight is made in doesn't matter: the store writes such dates without
        // an offset, as in "2024-07-01T00:00:00.000", so the reader gives them the zone of the
        // moment.
        ImportedCompany r = row(1, "Dated");
        r.dateOfCreation = QDateTime(QDate(2024, 7, 1), QTime(0, 0));
        box().put(1, r.toMap());
        {
            // London is one hour ahead of UTC in July, so local midnight on 1 July is 23:00 UTC on
            // 30 June. The comparison is made in UTC because the local date and time would look
            // the same in both zones.
            kelvanto::test::TimeZoneScope inZone("Europe/London");
            QCOMPARE(m_repo->allRows().first().dateOfCreation->toUTC(),
                     QDateTime(QDate(2024, 6, 30), QTime(23, 0), QTimeZone::utc()));
        }
        // Auckland is twelve hours ahead in July, which moves the same stored day to 12:00 UTC. A
        // midnight left over from the first read would still give 23:00.
        kelvanto::test::TimeZoneScope inZone("Pacific/Auckland");
        box().put(2, row(2, "Plain").toMap());  // a new read, not the last one's rows
        QCOMPARE(m_repo->allRows().first().dateOfCreation->toUTC(),
                 QDateTime(QDate(2024, 6, 30), QTime(12, 0), QTimeZone::utc()));
    }
};

QTEST_GUILESS_MAIN(TestImportLocalReads)
#include "tst_import_local_reads.moc"

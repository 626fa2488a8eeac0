// The staging list's records read from realistic replies: the strict rules (camelCase only, counts
// only from numbers, flags only from true, required ids) and every derived value.
#include "core/util/strict_json.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/person_import/data/staged_person.h"
#include "strict_repository_test.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// The status column travels through QTest's data table as a QVariant, so the enum has to be known
// to Qt's metatype system before status_data() adds it.
Q_DECLARE_METATYPE(PersonImportStatus)

namespace {

// toObject() turns anything that is not an object into an empty one, so a literal of the wrong
// shape is read as a person without an id.
StagedPerson person(const char* text) {
    return StagedPerson::fromJson(json(text).toObject());
}

// Gives true only when the read throws ReplyFormatError. A read that succeeds gives false, and an
// exception of another type passes straight through and fails the test, so a wrong kind of failure
// is not mistaken for strictness.
bool readFails(const std::function<void()>& read) {
    try {
        read();
    } catch (const strict::ReplyFormatError&) {
        return true;
    }
    return false;
}

}  // namespace

class TstPersonImportRecords : public QObject {
    Q_OBJECT

private slots:
    void status_data() {
        QTest::addColumn<QJsonValue>("wire");
        QTest::addColumn<PersonImportStatus>("status");
        QTest::newRow("processed") << QJsonValue(u"processed"_s) << PersonImportStatus::processed;
        QTest::newRow("notfound") << QJsonValue(u"notfound"_s) << PersonImportStatus::notfound;
        QTest::newRow("suppressed") << QJsonValue(u"suppressed"_s) << PersonImportStatus::suppressed;
        // The wire name is matched by exact case. "Processed" is as unknown as an empty or missing
        // status, and each of these falls back to staged instead of failing the read.
        QTest::newRow("capital first letter") << QJsonValue(u"Processed"_s) << PersonImportStatus::staged;
        QTest::newRow("capitals") << QJsonValue(u"PROCESSED"_s) << PersonImportStatus::staged;
        QTest::newRow("empty") << QJsonValue(u""_s) << PersonImportStatus::staged;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << PersonImportStatus::staged;
    }
    void status() {
        QFETCH(QJsonValue, wire);
        QFETCH(PersonImportStatus, status);
        QJsonObject o{{u"id"_s, 1}};
        // Undefined marks the row whose key must be absent, so that row reads an object holding
        // the id alone. The id stays because a person without one is refused.
        if (!wire.isUndefined()) o.insert(u"status"_s, wire);
        QCOMPARE(StagedPerson::fromJson(o).status, status);
    }

    void strictReading() {
        // Each value here has the wrong shape in a different way, yet none of them stops the read:
        // 17.0 becomes 17, 3.9 loses its fraction and becomes 3, the text "true" leaves the flag
        // unset, and the number 5 becomes text.
        const StagedPerson p = person(R"({"id": 17.0, "listId": 3.9, "bounced": "true", "emailKey": 5,
                                          "email_work": "snake@x.com"})");
        QCOMPARE(p.id, 17);
        QCOMPARE(p.listId, std::optional<qint64>(3));
        QVERIFY(!p.bounced);                  // a flag sent as text
        QCOMPARE(p.emailKey, u"5"_s);         // any value as its text form
        QCOMPARE(p.emailWork, std::nullopt);  // snake_case is not read

        // One bad row fails the whole listing: the first row is fine, but the second has no id.
        // The bad row is not dropped quietly.
        QVERIFY(readFails([] {
            PersonImportListing::fromJson(json(R"({"rows": [{"id": 1}, {"emailKey": "x"}]})").toObject());
        }));
        QVERIFY(
            readFails([] { PersonImportListing::fromJson(json(R"({"rows": [{"id": 1}, 7]})").toObject()); }));
        // A count sent as text is refused, not converted to 12. The premap job and the quick
        // import result below hold to the same rule, for a boolean and for "3".
        QVERIFY(readFails([] { PersonImportCounts::fromJson(json(R"({"staged": "12"})").toObject()); }));
        QVERIFY(readFails([] { PremapJob::fromJson(json(R"({"done": true})").toObject()); }));
        QVERIFY(readFails([] { QuickImportResult::fromJson(json(R"({"matchedRows": "3"})").toObject()); }));
        QVERIFY(readFails([] { QuickMatchRow::fromJson(json(R"({"email": "a@x"})").toObject()); }));
    }

    // The work address comes first, then the other address, then the key; one that is blank after
    // trimming counts as missing. The domain is the lower-cased text after the first @, and is
    // empty when there is no @.
    void email_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("domain");
        QTest::newRow("blank work, padded other")
            << uR"({"id":1,"emailKey":"k@k.com","emailWork":"   ","emailOther":" a@x.com "})"_s
            << u"a@x.com"_s << u"x.com"_s;
        QTest::newRow("both missing: the key")
            << uR"({"id":1,"emailKey":"key@y.com"})"_s << u"key@y.com"_s << u"y.com"_s;
        // QCOMPARE treats a null and an empty QString as equal, so QString() here means "no text"
        // in either form.
        QTest::newRow("both missing, empty key") << uR"({"id":1})"_s << QString() << QString();
        QTest::newRow("domain in capitals")
            << uR"({"id":1,"emailWork":"Ann@ACME.Example"})"_s << u"Ann@ACME.Example"_s << u"acme.example"_s;
        QTest::newRow("no @") << uR"({"id":1,"emailWork":"nobody"})"_s << u"nobody"_s << QString();
        QTest::newRow("two @: after the first")
            << uR"({"id":1,"emailWork":"a@b@C.com"})"_s << u"a@b@C.com"_s << u"b@c.com"_s;
    }
    void email() {
        QFETCH(QString, reply);
        QFETCH(QString, email);
        QFETCH(QString, domain);
        // The temporary from toUtf8() lives until the end of this full expression, so the pointer
        // stays valid while person() parses it.
        const StagedPerson p = person(reply.toUtf8().constData());
        QCOMPARE(p.email(), email);
        QCOMPARE(p.emailDomain(), domain);
    }

    void displays_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("display");
        QTest::addColumn<std::optional<QString>>("company");
        QTest::addColumn<std::optional<QString>>("premap");
        // "(unknown)" counts as no name, so the trimmed number is shown: " 0123 " gives "No.
        // 0123". The raw string needs the delimiter j because the text itself holds a bracket
        // followed by a quote, which would end a plain one.
        QTest::newRow("(unknown) with padded number")
            << uR"j({"id":1,"fullName":"  Ann  ","companyName":"(unknown)","companyNumber":" 0123 "})j"_s
            << u"Ann"_s << std::optional<QString>(u"No. 0123"_s) << std::optional<QString>();
        // With no full name the e-mail is shown. A blank company name without a number gives no
        // company text at all, and the trimmed premapName wins over the premapCompany "9".
        QTest::newRow("blank name, no number")
            << uR"({"id":1,"emailWork":"a@x","companyName":"   ","premapName":" Acme ","premapCompany":"9"})"_s
            << u"a@x"_s << std::optional<QString>() << std::optional<QString>(u"Acme"_s);
    }
    void displays() {
        QFETCH(QString, reply);
        QFETCH(QString, display);
        QFETCH(std::optional<QString>, company);
        QFETCH(std::optional<QString>, premap);
        const StagedPerson p = person(reply.toUtf8().constData());
        QCOMPARE(p.displayName(), display);
        QCOMPARE(p.companyDisplay(), company);
        QCOMPARE(p.premapDisplay(), premap);
    }

    void premapKinds() {
        const StagedPerson linked = person(R"({"id":1,"premapCompany":"  ","premapKind":"committed"})");
        // Two spaces are enough to count as premapped, while the empty string below is not.
        QVERIFY(linked.isPremapped());  // not trimmed
        QVERIFY(linked.isAutoLinked());
        QVERIFY(!linked.isSuggested());
        QVERIFY(!person(R"({"id":1,"premapCompany":""})").isPremapped());
        // The kind alone decides this; no premapCompany is needed.
        QVERIFY(person(R"({"id":1,"premapKind":"suggested"})").isSuggested());
    }

    // Unlike StagedPerson, these two types return a plain text even with neither name nor number,
    // so the bare prefix with its trailing space remains.
    void noNameShowsNumberAlone() {
        QCOMPARE(DomainMatch::fromJson(QJsonObject()).companyDisplay(), u"No. "_s);
        QCOMPARE(
            QuickMatchRow::fromJson(json(R"({"id": 2, "companyName": " "})").toObject()).companyDisplay(),
            u"No. "_s);
        const QuickMatchRow named =
            QuickMatchRow::fromJson(json(R"({"id": 2, "companyName": " Acme "})").toObject());
        QCOMPARE(named.companyDisplay(), u" Acme "_s);  // untrimmed
        // The reply left matchedBy out, and "domain" is what it falls back to.
        QCOMPARE(named.matchedBy, u"domain"_s);
    }

    void premapProgress_data() {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<double>("progress");
        // A total of 0 must give 0.0 and not a division by zero, even with 3 done. Further down,
        // 12 of 10 would be 1.2 and is held at 1.0.
        QTest::newRow("total 0") << 3 << 0 << 0.0;
        QTest::newRow("12 of 10 clamps") << 12 << 10 << 1.0;
        QTest::newRow("5 of 20") << 5 << 20 << 0.25;
    }
    void premapProgress() {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(double, progress);
        PremapJob job;
        job.done = done;
        job.total = total;
        QCOMPARE(job.progress(), progress);
    }

    void rowWritesOnlyPresentFields() {
        PersonImportRow row;
        row.emailWork = u"a@x.com"_s;
        QCOMPARE(row.toJson(), (QJsonObject{{u"emailWork"_s, u"a@x.com"_s}}));
        row.fullName = u""_s;  // present though empty: written
        // keys() returns the names sorted, so the expected list is in alphabetical order whatever
        // order the fields were set in.
        QCOMPARE(row.toJson().keys(), (QStringList{u"emailWork"_s, u"fullName"_s}));
    }

    void hintsKeepTheLater() {
        const AutoResolveResult r = AutoResolveResult::fromJson(json(R"({
            "hints": [{"domain": "a.com", "searchHint": "first"}, {"domain": "b.com", "searchHint": "b"},
                      {"domain": "a.com", "searchHint": "second"}],
            "resolved": [{"domain": "c.com", "companyNumber": 12, "watchAdded": true}]})")
                                                                    .toObject());
        // Hints are keyed by domain: three entries for two domains leave two, and the second
        // "a.com" replaces the first.
        QCOMPARE(r.hints.value(u"a.com"_s), u"second"_s);
        QCOMPARE(r.hints.size(), 2);
        QCOMPARE(r.resolved.size(), 1);
        QCOMPARE(r.resolved[0].companyNumber, u"12"_s);
        QVERIFY(r.resolved[0].watchAdded);
    }
};

QTEST_MAIN(TstPersonImportRecords)
#include "tst_person_import_records.moc"

// The dossier reader: what a realistic reply gives, the defaults of missing parts, and the values
// of the wrong kind that must fail the whole dossier rather than leave half of one.
#include "core/util/strict_json.h"
#include "features/contacts/contact_page_parts.h"
#include "features/contacts/data/person_dossier.h"
#include "strict_repository_test.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Parses the literal and reads its top-level object. A ReplyFormatError from fromJson is not
// caught here, so it reaches the calling test, and wrongKindFailsWhole depends on that.
PersonDossier read(const char* text) {
    return PersonDossier::fromJson(json(text).toObject());
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot named without that ending, which then runs once per row and takes its values with QFETCH,
// so the column names must match in both.
class TstPersonDossier : public QObject {
    Q_OBJECT

private slots:
    void fullReply() {
        // The reply mixes good values with near misses that still have to be read: fractional
        // counts, flags given as text, a padded name, and a second deal with no status. Changing a
        // value here usually means changing a check below.
        const PersonDossier d = read(R"({
            "email": "ann@acme.co.uk", "personId": 12, "emails": ["ann@acme.co.uk", "ann@new.co.uk"],
            "displayName": "  Ann Lee ",
            "companies": [{"companyNumber": "01234567", "companyName": "ACME LTD", "position": "CTO",
                           "phoneNumber": "0191 1", "confidence": 91.7, "isManual": true, "validated": true,
                           "targetProspect": "true", "leadScore": 40, "openCount": 3.9, "clickCount": 2,
                           "firstName": "Ann", "engagementScore": 7, "bounced": "yes"}],
            "events": [{"eventType": "click", "eventAt": "2025-03-07T09:05:00Z", "url": "https:\/\/x",
                        "isMachine": true, "companyNumber": 7}],
            "leads": [{"leadId": 4, "status": "snoozed", "attention": "true"}],
            "deals": [{"dealId": 7, "status": "won", "dealValue": 1500.5}, {"dealId": 8, "dealValue": 1500}],
            "history": [{"activityId": 1, "activityType": "call"}],
            "lists": [{"listId": 3, "name": "Spring"}],
            "unsubGroups": [{"groupId": 2, "source": "link"}],
            "signal": {"openCount": 2, "clickCount": 1, "bounceCount": 0, "lastSeen": "2025-01-01T00:00:00Z"},
            "staged": {"personImportId": 5, "phoneWork": "0191 1", "suppressReason": "bounced"},
            "totals": {"opens": 5, "clicks": 1, "bounced": true, "openLeads": 1, "openDeals": 2}})");
        QCOMPARE(d.name(), u"Ann Lee"_s);
        QCOMPARE(d.personId, std::optional<qint64>(12));
        QVERIFY(d.hasMultipleAddresses());
        QCOMPARE(d.companies.size(), 1);
        const PersonCompanyContext& c = d.companies.first();
        // Fractions are cut off, not rounded: 3.9 gives 3, and the confidence of 91.7 gives 91.
        QCOMPARE(c.openCount, 3);
        QCOMPARE(c.confidence, std::optional<qint64>(91));
        QVERIFY(c.isManual && c.validated);
        QVERIFY(!c.targetProspect);  // only JSON true is true
        QCOMPARE(d.events.first().isMachine, true);
        // A snoozed lead still counts as live.
        QVERIFY(d.leads.first().isLive());
        // The lead's attention was sent as the text "true", which reads as false without failing
        // the dossier.
        QVERIFY(!d.leads.first().attention);
        QVERIFY(!d.deals.at(0).isOpen());
        // Both deals carry a dealValue, so the optionals can be dereferenced. The text has no
        // pound sign of its own and no padded decimals: 1500.5 stays "1500.5" and 1500 stays
        // "1500".
        QCOMPARE(u"£"_s + poundsText(*d.deals.at(0).dealValue), u"£1500.5"_s);
        QCOMPARE(u"£"_s + poundsText(*d.deals.at(1).dealValue), u"£1500"_s);
        // QVERIFY leaves the test when it fails, so staged is known to be present before the next
        // line dereferences it.
        QVERIFY(d.signal && d.staged);
        QCOMPARE(d.staged->suppressReason, std::optional<QString>(u"bounced"_s));
        QCOMPARE(d.totals.opens, 5);
        // The totals have no unsubscribed key, and that flag falls back to false.
        QVERIFY(d.totals.bounced && !d.totals.unsubscribed);
    }

    void sparseReply() {
        // An explicit null for totals and signal has to read like a missing key. A value of
        // another kind, such as a list for totals, fails the dossier instead, as
        // wrongKindFailsWhole shows.
        const PersonDossier d = read(R"({"email": "x@y.co", "totals": null, "signal": null})");
        QCOMPARE(d.totals.opens + d.totals.clicks + d.totals.openLeads + d.totals.openDeals, 0);
        QVERIFY(!d.totals.bounced && !d.totals.unsubscribed);
        QVERIFY(d.emails.isEmpty() && d.companies.isEmpty() && d.events.isEmpty() && d.leads.isEmpty());
        QVERIFY(d.deals.isEmpty() && d.history.isEmpty() && d.lists.isEmpty() && d.unsubGroups.isEmpty());
        QVERIFY(!d.signal && !d.staged && !d.personId);
        // The main email is not counted by itself: with no emails list there are not multiple
        // addresses.
        QVERIFY(!d.hasMultipleAddresses());
    }

    void derived_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("multiple");
        QTest::newRow("no display name: the address")
            << QString::fromUtf8(R"({"email": "x@y.co"})") << u"x@y.co"_s << false;
        // The name is judged blank after trimming, so three spaces lead to the address and not to
        // an empty name.
        QTest::newRow("spaces only: the address")
            << QString::fromUtf8(R"({"email": "x@y.co", "displayName": "   "})") << u"x@y.co"_s << false;
        QTest::newRow("padded name trimmed, one address")
            << QString::fromUtf8(R"({"email": "x@y.co", "displayName": " Jo ", "emails": ["x@y.co"]})")
            << u"Jo"_s << false;
        QTest::newRow("two addresses")
            << QString::fromUtf8(R"({"email": "x@y.co", "emails": ["x@y.co", "z@y.co"]})") << u"x@y.co"_s
            << true;
        // A number is accepted for email and turned into text, while the same kind of value for
        // displayName fails the read in wrongKindFailsWhole.
        QTest::newRow("email given as a number reads as its text")
            << QString::fromUtf8(R"({"email": 42})") << u"42"_s << false;
    }
    void derived() {
        QFETCH(QString, reply);
        QFETCH(QString, name);
        QFETCH(bool, multiple);
        // The temporary byte array lives until the end of this statement, so the pointer stays
        // valid for the whole read. Storing the pointer in a variable first would leave it
        // dangling.
        const PersonDossier d = read(reply.toUtf8().constData());
        QCOMPARE(d.name(), name);
        QCOMPARE(d.hasMultipleAddresses(), multiple);
    }

    // The key column holds the path that the error must report: object names joined by dots, with
    // list positions in brackets counted from 0.
    void wrongKindFailsWhole_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("key");
        QTest::newRow("deal without id")
            << QString::fromUtf8(R"({"deals": [{"title": "T"}]})") << u"deals[0].dealId"_s;
        QTest::newRow("deal id null")
            << QString::fromUtf8(R"({"deals": [{"dealId": null}]})") << u"deals[0].dealId"_s;
        // The first event has no subject and is accepted, so the failure must name index 1 and not
        // 0.
        QTest::newRow("event subject a number, though never shown")
            << QString::fromUtf8(R"({"events": [{"eventType": "open"}, {"subject": 42}]})")
            << u"events[1].subject"_s;
        QTest::newRow("display name a number")
            << QString::fromUtf8(R"({"displayName": 7})") << u"displayName"_s;
        // Text is not converted to a count, although a fractional number such as 3.9 is accepted
        // and cut to 3.
        QTest::newRow("open count a text")
            << QString::fromUtf8(R"({"companies": [{"openCount": "3"}]})") << u"companies[0].openCount"_s;
        QTest::newRow("a list given as an object")
            << QString::fromUtf8(R"({"leads": {"leadId": 1}})") << u"leads"_s;
        QTest::newRow("a list element not an object")
            << QString::fromUtf8(R"({"lists": [3]})") << u"lists[0]"_s;
        // The staged part may be missing altogether, but once it is there it needs its
        // personImportId.
        QTest::newRow("staged without its id")
            << QString::fromUtf8(R"({"staged": {"fullName": "A"}})") << u"staged.personImportId"_s;
        QTest::newRow("totals a list") << QString::fromUtf8(R"({"totals": []})") << u"totals"_s;
        QTest::newRow("unused key of the wrong kind")
            << QString::fromUtf8(R"({"companies": [{"lastEngagedAt": false}]})")
            << u"companies[0].lastEngagedAt"_s;
    }
    void wrongKindFailsWhole() {
        QFETCH(QString, reply);
        QFETCH(QString, key);
        try {
            // The result is dropped because the read has to throw. If it returns, QFAIL ends the
            // row as failed.
            read(reply.toUtf8().constData());
            QFAIL("the dossier was read");
        } catch (const strict::ReplyFormatError& e) {
            QCOMPARE(e.key(), key);
        }
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc include below it
// is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstPersonDossier)
#include "tst_person_dossier.moc"

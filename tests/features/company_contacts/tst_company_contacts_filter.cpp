// The Company Contacts filter over a small fixture: which companies and which of their people show.
#include "features/contacts_lists/company_contacts/company_contacts_filter.h"

#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

// Lets a QVariant carry the filter, which the "filter" column and QFETCH in apply() depend on.
Q_DECLARE_METATYPE(CompanyContactsFilter)

namespace {

// The two flags are both bool and passed by position, validated first. Swapping them still
// compiles but changes which people the flag rows below expect.
CompanyContactRow person(const QString& email, const QString& first, const QString& position, bool validated,
                         bool target, QList<qint64> lists) {
    CompanyContactRow r;
    r.email = email;
    r.firstName = first;
    // An empty position is stored as missing, so Cy and Eve have no job title at all rather than a
    // blank one.
    r.position = position.isEmpty() ? std::optional<QString>() : position;
    r.validated = validated;
    r.targetProspect = target;
    r.listIds = lists;
    return r;
}

// Acme (active): Ann (validated, list 1), Bob (target prospect, plumber), Cy (no flags, no list).
// Bolt (" Dissolved "): Dee (validated and target, list 2).
// Crane (no status yet): no contacts.  Dune (status "" and unnamed): Eve (list 9, a deleted one).
QList<CompanyWithContacts> fixture() {
    // The list is built anew on each call, so apply() can compare its input with a second,
    // untouched fixture.
    return {
        {u"SC100"_s,
         u"Acme Ltd"_s,
         u"  Active "_s,
         {person(u"ann@acme.co"_s, u"Ann"_s, u"Director"_s, true, false, {1}),
          person(u"bob@acme.co"_s, u"Bob"_s, u"Plumber"_s, false, true, {}),
          person(u"cy@acme.co"_s, u"Cy"_s, QString(), false, false, {})}},
        {u"SC200"_s,
         u"Bolt plc"_s,
         u" Dissolved "_s,
         {person(u"dee@bolt.co"_s, u"Dee"_s, u"Buyer"_s, true, true, {2})}},
        {u"SC300"_s, u"Crane"_s, std::nullopt, {}},
        {u"SC400"_s, u"  "_s, u""_s, {person(u"eve@dune.co"_s, QString(), QString(), false, false, {9})}},
    };
}

// "Acme: ann, bob | Bolt: dee" — companies in order with their shown people by first name or address.
QString shown(const QList<CompanyWithContacts>& companies) {
    // A company without people still gives "Crane: ", while an empty list of companies gives an
    // empty string, so the two results cannot be confused. Order is part of the text and is
    // therefore checked as well.
    QStringList parts;
    for (const CompanyWithContacts& c : companies) {
        QStringList people;
        for (const CompanyContactRow& r : c.contacts) people.append(r.email.section(u'@', 0, 0));
        parts.append(c.displayName().trimmed() + u": "_s + people.join(u", "_s));
    }
    return parts.join(u" | "_s);
}

// Being const, it can serve as the start of each row: the with… methods return a changed copy and
// leave it as it is.
const CompanyContactsFilter none;

}  // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data has added.
class TstCompanyContactsFilter : public QObject {
    Q_OBJECT

private slots:
    void apply_data() {
        // Column names and types must match the QFETCH lines in apply(), or the fetch fails at run
        // time.
        QTest::addColumn<CompanyContactsFilter>("filter");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("active");

        // Two spaces follow "Crane:" because its people part is empty: one comes from ": " and one
        // from the " | " separator.
        const QString all = u"Acme Ltd: ann, bob, cy | Bolt plc: dee | Crane:  | No. SC400: eve"_s;
        QTest::newRow("initial: everything, the company without contacts too")
            << CompanyContactsFilter() << all << false;
        QTest::newRow("spaces only filter nothing and are not active")
            << none.withQuery(u"   "_s) << all << false;
        QTest::newRow("a company-number match shows all its people")
            << none.withQuery(u"sc10"_s) << u"Acme Ltd: ann, bob, cy"_s << true;
        // The query is trimmed and compared without case, so " PLUMB " finds "Plumber". Nothing of
        // Acme's own matches, hence Ann and Cy drop out.
        QTest::newRow("a job-title match shows only that person")
            << none.withQuery(u" PLUMB "_s) << u"Acme Ltd: bob"_s << true;
        // SC400's name is only spaces, so the text searched is the built display name. The number
        // alone does not contain "no. sc4".
        QTest::newRow("an unnamed company matches as \"No. \" and its number")
            << none.withQuery(u"no. sc4"_s) << u"No. SC400: eve"_s << true;
        QTest::newRow("validated yes drops the company without contacts")
            << none.withValidated(FlagFilter::yes) << u"Acme Ltd: ann | Bolt plc: dee"_s << true;
        QTest::newRow("validated no keeps the others")
            << none.withValidated(FlagFilter::no) << u"Acme Ltd: bob, cy | No. SC400: eve"_s << true;
        // Both flags must hold for the same person. Acme has a validated Ann and a target prospect
        // Bob, yet neither has both, so the whole company goes.
        QTest::newRow("target prospect and validated together")
            << none.withValidated(FlagFilter::yes).withTargetProspect(FlagFilter::yes) << u"Bolt plc: dee"_s
            << true;
        // Eve is left out although her list 9 is deleted: an id in listIds is enough to count as
        // being in a list.
        QTest::newRow("in no mail group") << none.withNoList(true) << u"Acme Ltd: bob, cy"_s << true;
        QTest::newRow("one list") << none.withList(9) << u"No. SC400: eve"_s << true;
        QTest::newRow("status active: padded and any case")
            << none.withStatus(CompanyStatusFilter::active) << u"Acme Ltd: ann, bob, cy"_s << true;
        // The two status choices are not opposites. Crane (no status) and SC400 (empty status)
        // show under neither.
        QTest::newRow("status not active: neither missing nor empty status")
            << none.withStatus(CompanyStatusFilter::notActive) << u"Bolt plc: dee"_s << true;
        // Crane would be dropped by a contact filter such as validated, but a search alone does
        // not ask for people.
        QTest::newRow("a search that finds a company without contacts keeps it while no contact filter")
            << none.withQuery(u"crane"_s) << u"Crane: "_s << true;
        QTest::newRow("nothing matches") << none.withQuery(u"zzz"_s) << QString() << true;
    }
    void apply() {
        QFETCH(CompanyContactsFilter, filter);
        QFETCH(QString, expected);
        QFETCH(bool, active);
        const QList<CompanyWithContacts> input = fixture();
        QCOMPARE(shown(filter.apply(input)), expected);
        QCOMPARE(filter.isActive(), active);
        QCOMPARE(input, fixture());  // the input is left as it was
    }

    void narrowedCopiesKeepTheCompany() {
        // Only Bob matches, so Acme comes back narrowed. The company's own fields must survive
        // that, the padding around the status included.
        const QList<CompanyWithContacts> out = none.withQuery(u"bob"_s).apply(fixture());
        QCOMPARE(out.size(), 1);
        QCOMPARE(out[0].companyNumber, u"SC100"_s);
        QCOMPARE(out[0].companyName, std::optional<QString>(u"Acme Ltd"_s));
        QCOMPARE(out[0].companyStatus, std::optional<QString>(u"  Active "_s));
    }

    void countsAndCopies() {
        CompanyContactsFilter f;
        QCOMPARE(f.activeCount(), 0);
        // Changes names only the fields to replace. A field left unset keeps its old value, which
        // is why the list id 3 is still there after the second copy.
        CompanyContactsFilter::Changes c;
        c.validated = FlagFilter::no;
        c.status = CompanyStatusFilter::active;
        c.listId = 3;
        f = f.copyWith(c);
        QCOMPARE(f.activeCount(), 3);
        CompanyContactsFilter::Changes more;
        more.query = u"x"_s;
        more.noList = true;
        f = f.copyWith(more);
        // The four are validated, status, list and noList. copyWith does not apply the exclusion
        // that withNoList does, so the list and noList stand side by side here.
        QCOMPARE(f.activeCount(), 4);                  // the query does not count
        QCOMPARE(f.listId, std::optional<qint64>(3));  // copyWith changes only what it is given
        CompanyContactsFilter::Changes clear;
        clear.listId = 5;
        // An unset listId means "keep", so removing the list needs a flag of its own. The flag
        // wins over the 5 given with it.
        clear.clearListId = true;
        f = f.copyWith(clear);
        QCOMPARE(f.listId, std::nullopt);
        QCOMPARE(f.query, u"x"_s);
        QCOMPARE(f.validated, FlagFilter::no);
    }

    // The chips' own rules: a list turns "in no mail group" off, and that on clears the list.
    void listAndNoListExcludeEachOther() {
        // The later call wins: withList(2) turns off the noList set just before it.
        CompanyContactsFilter f = CompanyContactsFilter().withNoList(true).withList(2);
        QVERIFY(!f.noList);
        QCOMPARE(f.listId, std::optional<qint64>(2));
        f = f.withNoList(true);
        QVERIFY(f.noList);
        QCOMPARE(f.listId, std::nullopt);
        f = f.withList(std::nullopt);
        QVERIFY(f.noList);  // deselecting a list leaves "in no mail group" as it is
    }

    void chipsCycle() {
        FlagFilter v = FlagFilter::any;
        v = nextFlagFilter(v);
        QCOMPARE(v, FlagFilter::yes);
        v = nextFlagFilter(v);
        QCOMPARE(v, FlagFilter::no);
        QCOMPARE(nextFlagFilter(v), FlagFilter::any);
        QCOMPARE(nextStatusFilter(CompanyStatusFilter::any), CompanyStatusFilter::active);
        QCOMPARE(nextStatusFilter(CompanyStatusFilter::active), CompanyStatusFilter::notActive);
        QCOMPARE(nextStatusFilter(CompanyStatusFilter::notActive), CompanyStatusFilter::any);
    }

    void statusMatches_data() {
        QTest::addColumn<QString>("status");  // "-" for none
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("notActive");
        QTest::newRow("none") << u"-"_s << false << false;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("spaces") << u"  "_s << false << false;
        QTest::newRow("padded Active") << u"  Active "_s << true << false;
        QTest::newRow("liquidation") << u"liquidation"_s << false << true;
    }
    void statusMatches() {
        QFETCH(QString, status);
        QFETCH(bool, active);
        QFETCH(bool, notActive);
        // The "-" row becomes a missing status, while the "empty" row becomes a present but empty
        // one, so both kinds of input reach matches().
        const std::optional<QString> s = status == u"-"_s ? std::nullopt : std::optional<QString>(status);
        // The any choice accepts each row's status, a missing one included.
        QVERIFY(matches(CompanyStatusFilter::any, s));
        QCOMPARE(matches(CompanyStatusFilter::active, s), active);
        QCOMPARE(matches(CompanyStatusFilter::notActive, s), notActive);
    }
};

QTEST_MAIN(TstCompanyContactsFilter)
#include "tst_company_contacts_filter.moc"

// The Global Contact List's filtering and grouping from loaded rows: domain keys, order, best
// organisation, letters, tints, search fields and the short time.
#include "features/person_import/data/staged_grouping.h"
#include "time_zone_scope.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::staged;
using namespace Qt::StringLiterals;

namespace {

StagedPerson row(qint64 id, const QString& email, const QString& org = {},
                 PersonImportStatus status = PersonImportStatus::staged) {
    StagedPerson p;
    p.id = id;
    p.emailKey = email.toLower();
    p.emailWork = email;
    if (!org.isNull()) p.organisation = org;
    p.status = status;
    return p;
}

QList<int> all(const QList<StagedPerson>& rows) {
    return filtered(rows, Filter{});
}

QStringList keys(const QList<Group>& groups) {
    QStringList out;
    for (const Group& g : groups) out.append(g.key);
    return out;
}

}  // namespace

class TstStagedGrouping : public QObject {
    Q_OBJECT

private slots:
    void groupsAndOrder() {
        QList<StagedPerson> rows;
        for (int i = 0; i < 3; ++i) rows.append(row(i, u"p%1@zed.com"_s.arg(i)));
        rows.append(row(10, u"Ann@ACME.com"_s));
        rows.append(row(11, u"bob@acme.com"_s));
        rows.append(row(12, u"cy@Acme.Com"_s));
        for (int i = 0; i < 5; ++i) rows.append(row(20 + i, u"x%1@big.com"_s.arg(i)));
        rows.append(row(30, u"nobody"_s, u" 9 Lives "_s));
        rows.append(row(31, u"also-nobody"_s));
        const QList<Group> groups = groupedByDomain(rows, all(rows));
        // Five rows first; the two groups of three by key; the capitals fold into acme.com.
        QCOMPARE(keys(groups), (QStringList{u"big.com"_s, u"acme.com"_s, u"zed.com"_s, kNoDomain}));
        QCOMPARE(groups[1].rows, (QList<int>{3, 4, 5}));
        QCOMPARE(groups[3].bestOrg, std::optional<QString>(u"9 Lives"_s));
        QCOMPARE(groups[3].letter, u"#"_s);
        QCOMPARE(groups[0].letter, u"B"_s);  // no organisation: from the key

        const QList<Group> underZ = groupedByDomain(rows, all(rows), u"Z"_s);
        QCOMPARE(keys(underZ), (QStringList{u"zed.com"_s}));
    }

    void bestOrganisation_data() {
        QTest::addColumn<QStringList>("orgs");
        QTest::addColumn<QString>("best");
        QTest::addColumn<QString>("letter");
        QTest::newRow("tie: the first reached")
            << QStringList{u"Acme"_s, u" Acme "_s, u"Beta"_s, u"Beta"_s} << u"Acme"_s << u"A"_s;
        QTest::newRow("digit first") << QStringList{u"3M"_s} << u"3M"_s << u"#"_s;
        QTest::newRow("accented first letter") << QStringList{u"Évian"_s} << u"Évian"_s << u"#"_s;
        QTest::newRow("blanks only: none, letter from the key")
            << QStringList{u"  "_s, QString()} << QString() << u"D"_s;
    }
    void bestOrganisation() {
        QFETCH(QStringList, orgs);
        QFETCH(QString, best);
        QFETCH(QString, letter);
        QList<StagedPerson> rows;
        for (int i = 0; i < orgs.size(); ++i) rows.append(row(i, u"p%1@domain.com"_s.arg(i), orgs[i]));
        const QList<Group> groups = groupedByDomain(rows, all(rows));
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].bestOrg.value_or(QString()), best);
        QCOMPARE(groups[0].letter, letter);
    }

    void tints() {
        QList<StagedPerson> rows{row(1, u"a@x.com"_s), row(2, u"b@x.com"_s),
                                 row(3, u"c@y.com"_s, {}, PersonImportStatus::processed)};
        const QList<Group> groups = groupedByDomain(rows, all(rows));
        QCOMPARE(unprocessedTint(groups[0]), std::optional<double>(0.30));
        QCOMPARE(unprocessedTint(groups[1]), std::nullopt);  // all processed: green
    }

    void search() {
        StagedPerson p = row(1, u"Work@Other.com"_s);
        p.emailKey = u"key@acme.com"_s;
        p.position = u"Head of Sales"_s;
        const QList<StagedPerson> rows{p};
        QCOMPARE(filtered(rows, Filter{{}, {}, u" SALES "_s}).size(), 1);
        QCOMPARE(filtered(rows, Filter{{}, {}, u"key@acme"_s}).size(), 1);
        QCOMPARE(filtered(rows, Filter{{}, {}, u"work@other"_s}).size(), 0);  // not by emailWork
        QCOMPARE(filtered(rows, Filter{PersonImportStatus::processed, {}, {}}).size(), 0);
        QCOMPARE(filtered(rows, Filter{{}, PremapFilter::toReview, {}}).size(), 0);
    }

    // The search runs once through every row's folded fields: each row is found once, a match
    // never runs from one field into the next, and the status filter still applies.
    void searchThroughAllRows_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("status");  // -1 for any
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("in two fields of one row: once") << u"acme"_s << -1 << QList<qint64>{1};
        QTest::newRow("not across organisation and name") << u"ltdann"_s << -1 << QList<qint64>{};
        QTest::newRow("not across name and position") << u"leedirector"_s << -1 << QList<qint64>{};
        QTest::newRow("capitals") << u"BETA"_s << -1 << QList<qint64>{2, 3};
        QTest::newRow("accented capitals") << u"élan"_s << -1 << QList<qint64>{4};
        QTest::newRow("in every row") << u"@"_s << -1 << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("the last row's last field") << u".io"_s << -1 << QList<qint64>{4};
        QTest::newRow("with a status") << u"@"_s << int(PersonImportStatus::processed) << QList<qint64>{2};
    }
    void searchThroughAllRows() {
        QFETCH(QString, needle);
        QFETCH(int, status);
        QFETCH(QList<qint64>, ids);
        StagedPerson ann = row(1, u"ann@acme.com"_s, u"Acme Ltd"_s);
        ann.fullName = u"Ann Lee"_s;
        ann.position = u"Director"_s;
        StagedPerson bob = row(2, u"bob@beta.com"_s, {}, PersonImportStatus::processed);
        bob.fullName = u"Bob"_s;
        const QList<StagedPerson> rows{ann, bob, row(3, u"cy@beta.com"_s, u"Beta"_s),
                                       row(4, u"zed@zenith.io"_s, u"ZED ÉLAN"_s)};
        Filter filter;
        filter.search = needle;
        if (status >= 0) filter.status = PersonImportStatus(status);
        QList<qint64> found;
        for (int i : filtered(rows, filter)) found.append(rows[i].id);
        QCOMPARE(found, ids);
    }

    void shortWhenInLocalTime() {
        const kelvanto::test::TimeZoneScope utc("UTC");
        QCOMPARE(shortWhen(u"2025-03-07T09:05:00Z"_s), u"7 Mar 09:05"_s);
        QCOMPARE(shortWhen(u"junk"_s), QString());
    }
};

QTEST_MAIN(TstStagedGrouping)
#include "tst_staged_grouping.moc"

// Register matching: how a typed name is tied to a register company, how sure the pick is, and
// which rows are duplicates.
#include "features/import/data/register_matching.h"

#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

#ifndef KELVANTO_TEST_METATYPE_KELVANTO_IMPORTSTATUS  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_KELVANTO_IMPORTSTATUS
// Lets ImportStatus serve as the type of a data column in finalStatus_data, where addColumn and
// QFETCH pass values through the meta-type system.
Q_DECLARE_METATYPE(kelvanto::ImportStatus)

#endif
namespace {

// "number|title|status|address" per candidate.
QList<CompanySearchResult> candidatesOf(const QStringList& specs) {
    QList<CompanySearchResult> out;
    for (const QString& spec : specs) {
        // A spec may have fewer than four parts, since value() gives empty text past the end. A
        // title containing '|' can't be written this way.
        const QStringList p = spec.split(QLatin1Char('|'));
        CompanySearchResult c;
        c.companyNumber = p.value(0);
        c.title = p.value(1);
        // An empty status or address leaves the field at its default, so a spec ending in '|'
        // stands for a candidate without an address, not one with a blank address.
        if (!p.value(2).isEmpty()) c.status = p.value(2);
        if (!p.value(3).isEmpty()) c.addressSnippet = p.value(3);
        out.append(c);
    }
    return out;
}

}  // namespace

// Table-driven checks come in pairs: the _data slot fills the rows, and Qt Test runs the slot of
// the same name once per row. The slots take the steps of RegisterMatching one at a time, from the
// pick and its confidence to the status, and hand each step its input directly. They share no
// state, so one failing step doesn't disturb the others.
class TestRegisterMatching : public QObject {
    Q_OBJECT

private slots:
    void pickAndConfidence_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<double>("confidence");
        QTest::newRow("company forms and case do not count")
            << u"Acme Ltd"_s << QStringList{u"1|ACME LIMITED|active|"_s} << u""_s << u"1"_s << 1.0;
        QTest::newRow("one word set inside the other")
            << u"Acme Wind"_s << QStringList{u"1|Acme Wind Farm|active|"_s} << u""_s << u"1"_s << 0.9;
        // The names share "acme" and "energy" out of four different words, which is the half. The
        // address has no effect while the region is empty; the next row repeats the pair with a
        // region to single out the bonus, 0.7 + 0.1 = 0.8.
        QTest::newRow("half the words shared")
            << u"Acme Solar Energy"_s << QStringList{u"1|Acme Wind Energy|active|1 High St, Leeds"_s} << u""_s
            << u"1"_s << 0.7;
        QTest::newRow("a matching region lifts 0.70 to exactly 0.80")
            << u"Acme Solar Energy"_s << QStringList{u"1|Acme Wind Energy|active|1 High St, Leeds"_s}
            << u"Leeds"_s << u"1"_s << 0.8;
        // An equal rival costs confidence: a sole active exact name scores 1.0, as in the first
        // row, but two of them give 0.8. The pick falls on the one listed first.
        QTest::newRow("two active candidates with the exact name")
            << u"Acme Wind"_s << QStringList{u"1|ACME WIND LTD|active|"_s, u"2|Acme Wind Limited|active|"_s}
            << u""_s << u"1"_s << 0.8;
        // The name outweighs the status in the pick, even for a candidate listed second. The
        // dissolved state still shows in the score: 0.9, where an active exact name gets 1.0.
        QTest::newRow("a dissolved exact name beats an active superset")
            << u"Acme Wind"_s << QStringList{u"1|Acme Wind Farm|active|"_s, u"2|Acme Wind|dissolved|"_s}
            << u""_s << u"2"_s << 0.9;
        // The winner stands second, so list order alone would pick wrongly. The 0.9 fits the 0.8
        // for two equal names plus 0.1 for the region.
        QTest::newRow("the region bonus breaks a tie of names")
            << u"Acme Wind"_s
            << QStringList{u"1|Acme Wind|active|Leeds"_s, u"2|Acme Wind|active|Harrogate, North Yorkshire"_s}
            << u"Yorkshire North"_s << u"2"_s << 0.9;
        QTest::newRow("UK never matches a region")
            << u"Acme Wind"_s << QStringList{u"1|Acme Wind|active|London, UK"_s} << u"UK"_s << u"1"_s << 1.0;
        // A candidate is picked even when nothing fits. The low 0.2 carries the doubt, and
        // finalStatus shows that such a score leads to review.
        QTest::newRow("no shared word")
            << u"Acme"_s << QStringList{u"1|Zenith Power|active|"_s} << u""_s << u"1"_s << 0.2;
    }
    void pickAndConfidence() {
        QFETCH(QString, name);
        QFETCH(QStringList, candidates);
        QFETCH(QString, region);
        QFETCH(QString, pick);
        QFETCH(double, confidence);
        const QList<CompanySearchResult> list = candidatesOf(candidates);
        // The list and region go on to _confidence together with the pick, because the score
        // depends on the rivals and not just on the two names.
        const CompanySearchResult best = RegisterMatching::_bestMatch(name, list, region);
        QCOMPARE(best.companyNumber, pick);
        // Exact: the four-decimal keeping makes the limits hold.
        QCOMPARE(RegisterMatching::_confidence(name, best, list, region), confidence);
    }

    void regionMatches_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("region");
        QTest::addColumn<bool>("matches");
        QTest::newRow("words in any order")
            << u"Harrogate, North Yorkshire"_s << u" yorkshire NORTH "_s << true;
        // Region words are sought as parts of the address text, so "Kent" is found in "Kentish"
        // and this London address counts as a match.
        QTest::newRow("a word inside another") << u"1 Kentish Town Rd, London"_s << u"Kent"_s << true;
        QTest::newRow("one word missing") << u"Harrogate, Yorkshire"_s << u"North Yorkshire"_s << false;
        // Short words are left out, and a region with nothing else in it matches no address. If an
        // empty remainder counted as "all words found", "UK" would match everywhere.
        QTest::newRow("only short words") << u"London, UK"_s << u"UK"_s << false;
        QTest::newRow("no address") << u""_s << u"Kent"_s << false;
    }
    void regionMatches() {
        QFETCH(QString, address);
        QFETCH(QString, region);
        QFETCH(bool, matches);
        CompanySearchResult c;
        if (!address.isEmpty()) c.addressSnippet = address;
        QCOMPARE(RegisterMatching::_regionMatches(c, region), matches);
    }

    void sicSignal_data() {
        QTest::addColumn<QString>("technology");
        QTest::addColumn<QStringList>("sic");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::newRow("expected code adds 0.1") << u"Onshore Wind"_s << QStringList{u"35110"_s} << 0.7 << 0.8;
        // 0.9 - 0.15 = 0.75 lands right on the limit used in finalStatus, so this penalty alone
        // doesn't send a 0.9 match to review.
        QTest::newRow("only other codes lose 0.15")
            << u"Onshore Wind"_s << QStringList{u"70100"_s} << 0.9 << 0.75;
        QTest::newRow("no codes keep it") << u"Onshore Wind"_s << QStringList{} << 0.7 << 0.7;
        QTest::newRow("an unknown technology keeps it")
            << u"Consultancy"_s << QStringList{u"70100"_s} << 0.7 << 0.7;
        QTest::newRow("keywords inside words")
            << u"Biogas plant"_s << QStringList{u" 35220 "_s} << 0.6 << 0.7;
        // 0.95 + 0.1 would be 1.05; the result is cut to 1.0.
        QTest::newRow("never above 1") << u"solar"_s << QStringList{u"35110"_s} << 0.95 << 1.0;
    }
    void sicSignal() {
        QFETCH(QString, technology);
        QFETCH(QStringList, sic);
        QFETCH(double, before);
        QFETCH(double, after);
        QCOMPARE(RegisterMatching::_applySicSignal(sic, technology, before), after);
    }

    void finalStatus_data() {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<bool>("known");
        QTest::addColumn<ImportStatus>("status");
        // The limit is inclusive: 0.75 gives done, while 0.7499 in the next row gives review.
        // keep4 keeps four decimals, so a tiny error from the subtraction can't push the value
        // under the limit.
        QTest::newRow("0.85 - 0.1 reaches the limit")
            << RegisterMatching::keep4(0.85 - 0.1) << false << ImportStatus::done;
        QTest::newRow("below the limit") << 0.7499 << false << ImportStatus::needsReview;
        QTest::newRow("a known number") << 1.0 << true << ImportStatus::duplicate;
        QTest::newRow("a known number at the limit") << 0.75 << true << ImportStatus::duplicate;
        // An unsure match to a known company is most likely another company: it is reviewed.
        QTest::newRow("a known number at 20%") << 0.2 << true << ImportStatus::needsReview;
        QTest::newRow("a known number just below the limit") << 0.7499 << true << ImportStatus::needsReview;
    }
    void finalStatus() {
        QFETCH(double, confidence);
        QFETCH(bool, known);
        QFETCH(ImportStatus, status);
        KnownCompanies k;
        if (known) k.numbers.insert(QStringLiteral("01234567"));
        QCOMPARE(RegisterMatching::statusFor(QStringLiteral("01234567"), confidence, k), status);
    }

    void normalForms_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("form");
        QTest::newRow("brackets and full stop") << u"Acme Wind (UK) Ltd."_s << u"acme wind uk"_s;
        QTest::newRow("capitals and limited") << u"ACME WIND UK LIMITED"_s << u"acme wind uk"_s;
        // Form words are dropped as whole words: the final "Co" goes, but the "co" that begins
        // "Coal" and "Cooperative" stays.
        QTest::newRow("form words inside words stay") << u"Coal & Cooperative Co"_s << u"coal cooperative"_s;
        QTest::newRow("slash and comma") << u"A/B, plc llp company"_s << u"a b"_s;
    }
    void normalForms() {
        QFETCH(QString, name);
        QFETCH(QString, form);
        QCOMPARE(RegisterMatching::_norm(name), form);
    }

    void initialRowsOfABatch() {
        KnownCompanies known;
        // Known names are held in the form _normName gives, which must make the double space and
        // capital here equal to "watched co" in the last row.
        known.names.insert(RegisterMatching::_normName(QStringLiteral("Watched  Co")));
        QSet<QString> batch;
        const QList<SourceRow> sheet{{u" Acme Ltd "_s, u" Wind "_s, u" Kent "_s},
                                     {u"  acme   ltd "_s, u""_s, u""_s},
                                     {u"Acme Ltd."_s, u""_s, u""_s},
                                     {u"   "_s, u""_s, u""_s},
                                     {u"watched co"_s, u""_s, u""_s}};
        QList<ImportedCompany> rows;
        // The rows share one batch set and must go through in sheet order. The first "Acme Ltd"
        // stays pending, and the second, equal apart from spaces and case, becomes the duplicate.
        for (qsizetype i = 0; i < sheet.size(); ++i)
            rows.append(RegisterMatching::_initialRow(sheet[i], i, batch, known));
        QCOMPARE(rows[0].status, ImportStatus::pending);
        QCOMPARE(rows[0].sourceName, QStringLiteral("Acme Ltd"));
        QCOMPARE(rows[0].sourceTechnology, QStringLiteral("Wind"));
        QCOMPARE(rows[0].sourceRegion, QStringLiteral("Kent"));
        QCOMPARE(rows[1].status, ImportStatus::duplicate);
        QCOMPARE(rows[1].error,
                 std::optional<QString>(QStringLiteral("Duplicate of another row in this import")));
        QCOMPARE(rows[2].status, ImportStatus::pending);  // the full stop makes it another name
        QCOMPARE(rows[3].status, ImportStatus::skipped);
        QCOMPARE(rows[4].status, ImportStatus::duplicate);
        QCOMPARE(rows[4].error,
                 std::optional<QString>(QStringLiteral("Already on your watch list or in a group")));
        // The row number is the index in the sheet, counted from 0; skipped and duplicate rows
        // before it don't shift it.
        QCOMPARE(rows[4].sourceRow, 4);
    }
};

QTEST_GUILESS_MAIN(TestRegisterMatching)
#include "tst_register_matching.moc"

// The rules of the import's results list and its dialogs, as tables: bands, states, initials,
// search, SIC filter, the credit estimate, typed company numbers, the "in region" hint and the
// export names.
#include "core/sic_codes.h"
#include "features/import/import_results_logic.h"
#include "features/import/widgets/import_dialogs.h"
#include "features/import/widgets/import_progress_card.h"

#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {
// Checks the import's pure rules and card texts by calling static functions directly, with no
// screen, store or backend in play. Each table slot ending in _data declares columns and rows, and
// the slot of the same name runs once per row, fetching those columns by name, so a column and its
// fetch must agree in name and type. The helper here builds one row from the few fields the rules
// read. The SIC descriptions are process-wide state, loaded before the first test and reset after
// the last, and the SIC tests depend on them.
ImportedCompany row(const QString& name, std::optional<QString> number = {}, double confidence = 0,
                    std::optional<QString> status = {}, QStringList sic = {}) {
    ImportedCompany r(1, name, QString(), QString(), ImportStatus::done);
    r.companyNumber = number;
    // A row without a number gets no matched name either, so it looks like a company that was not
    // found. With a number, the matched and the source name are the same text, so a search hit
    // here does not tell which of the two was read.
    if (number) r.companyName = name;
    r.matchConfidence = confidence;
    r.companyStatus = status;
    r.sicCodes = sic;
    return r;
}
}  // namespace

class TestImportResultsLogic : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. Three codes are enough: they differ in digits and in
    // description, and a code left out, such as 99999, shows what a label does without a
    // description.
    void initTestCase() {
        SicCodes::loadFromJson(R"({"35110":"Production of electricity","70100":"Activities of head offices",
                                  "62012":"Business and domestic software development"})");
    }
    // The table outlives this object, so it is put back once the last test has run.
    void cleanupTestCase() { SicCodes::resetForTests(); }

    void matchBands_data() {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<QString>("band");
        // The band edge lies just above 0.80, not at 0.81: 0.805 already belongs to the upper
        // middle band, while the next row shows 0.80 itself staying in the lower one. Rounding to
        // whole percents first would blur this edge.
        QTest::newRow("0.805 is 81-89") << 0.805 << true << u"mid_high"_s;
        QTest::newRow("0.80 is 60-80") << 0.80 << true << u"mid_low"_s;
        QTest::newRow("0.90 is 90 and up") << 0.90 << true << u"high"_s;
        // Just under the edge stays low; 0.5999 must not be rounded up to 0.60, which the next row
        // puts in mid_low.
        QTest::newRow("0.5999 is below 60") << 0.5999 << true << u"low"_s;
        QTest::newRow("0.60 is 60-80") << 0.60 << true << u"mid_low"_s;
        // A high confidence counts for nothing without a company number: 0.95 gets an empty band,
        // adds to no band count and fails the "high" filter.
        QTest::newRow("unmatched is never counted") << 0.95 << false << QString();
    }
    void matchBands() {
        QFETCH(double, confidence);
        QFETCH(bool, matched);
        QFETCH(QString, band);
        const ImportedCompany r =
            row(u"Acme"_s, matched ? std::optional<QString>(u"01234567"_s) : std::nullopt, confidence);
        QCOMPARE(import_results::bandOf(r), band);
        const ImportCounts c = import_results::countsOf({r});
        // The sum proves that a matched row lands in exactly one band. A row counted in two bands
        // would give 2, and one that fell between two edges would give 0.
        QCOMPARE(c.high + c.midHigh + c.midLow + c.low, matched ? 1 : 0);
        ImportFilter f;
        f.band = u"high"_s;
        // The filter has to agree with bandOf at the edges too: 0.90 passes "high" and 0.805 does
        // not.
        QCOMPARE(import_results::passes(r, f), band == u"high");
    }

    void stateFilter_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("dissolved");
        QTest::newRow("Active in any case") << u"ACTIVE"_s << true << false;
        // The two states do not cover every status. A company in a voluntary arrangement passes
        // neither filter, so it shows up only when no state is chosen.
        QTest::newRow("voluntary-arrangement is neither") << u"voluntary-arrangement"_s << false << false;
        QTest::newRow("converted-closed") << u"converted-closed"_s << false << true;
        // "dissolved" is wider than the status of that name: liquidation and converted-closed pass
        // it as well.
        QTest::newRow("liquidation") << u"liquidation"_s << false << true;
        QTest::newRow("dissolved") << u"dissolved"_s << false << true;
        QTest::newRow("no status") << QString() << false << false;
    }
    void stateFilter() {
        QFETCH(QString, status);
        QFETCH(bool, active);
        QFETCH(bool, dissolved);
        // An empty table cell becomes an absent status rather than an empty string, which is how a
        // row without register data looks.
        const ImportedCompany r = row(u"Acme"_s, u"01234567"_s, 0.9,
                                      status.isEmpty() ? std::nullopt : std::optional<QString>(status));
        ImportFilter f;
        f.state = u"active"_s;
        QCOMPARE(import_results::passes(r, f), active);
        f.state = u"dissolved"_s;
        QCOMPARE(import_results::passes(r, f), dissolved);
    }

    void initials_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("matched");
        QTest::addColumn<QString>("initial");
        QTest::newRow("matched name first") << u"zeta"_s << u"acme ltd"_s << u"A"_s;
        // The matched name decides even when it has no letter: "3M UK" gives #, and the source
        // name "Beta" is not tried instead.
        QTest::newRow("a digit goes under #") << u"Beta"_s << u"3M UK"_s << u"#"_s;
        QTest::newRow("no name at all") << QString() << QString() << u"#"_s;
        // A matched name of blanks counts as missing, so the source name is used, with its leading
        // blanks skipped and its first letter raised: "  kite" gives K.
        QTest::newRow("blank matched name falls back") << u"  kite"_s << u"  "_s << u"K"_s;
        // Accents are not folded to their base letter. É is a letter but lies outside A-Z, so it
        // shares # with digits and missing names.
        QTest::newRow("a letter outside A-Z") << u"Élan"_s << QString() << u"#"_s;
    }
    void initials() {
        QFETCH(QString, source);
        QFETCH(QString, matched);
        QFETCH(QString, initial);
        ImportedCompany r(1, source, QString(), QString(), ImportStatus::done);
        // The test is for null, not for empty, so that the two blanks of the fallback case do
        // reach the row as a matched name.
        if (!matched.isNull()) r.companyName = matched;
        QCOMPARE(import_results::initialOf(r), initial);
    }

    void searchAndSicFilters_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("sic");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("lower case finds an SC number") << u"sc12"_s << QString() << QStringList{u"Scot"_s};
        QTest::newRow("by matched or source name") << u"WIND"_s << QString() << QStringList{u"Acme Wind"_s};
        QTest::newRow("SIC by description") << QString() << u"electricity"_s << QStringList{u"Acme Wind"_s};
        // Typed digits are looked for inside the codes: "701" is found in 70100, which both
        // companies hold, but not in 35110.
        QTest::newRow("SIC by digits") << QString() << u"701"_s << QStringList{u"Acme Wind"_s, u"Scot"_s};
        // The two filters narrow each other. 70100 alone would keep both companies, and the name
        // search leaves one of them.
        QTest::newRow("both together") << u"scot"_s << u"70100"_s << QStringList{u"Scot"_s};
    }
    void searchAndSicFilters() {
        QFETCH(QString, search);
        QFETCH(QString, sic);
        QFETCH(QStringList, kept);
        // The third row has neither number nor SIC codes, so each case also shows that missing
        // values are passed over without a match.
        const QList<ImportedCompany> rows{row(u"Acme Wind"_s, u"01234567"_s, 0.9, u"active"_s, {u"35110"_s, u"70100"_s}),
                                          row(u"Scot"_s, u"SC123456"_s, 0.9, u"active"_s, {u"70100"_s}),
                                          row(u"Plain"_s)};
        ImportFilter f;
        f.search = search;
        f.sic = sic;
        QStringList names;
        // Names are gathered in the order apply returns them, so the comparison also fails if
        // filtering reorders the rows.
        for (const ImportedCompany& r : import_results::apply(rows, f)) names.append(r.sourceName);
        QCOMPARE(names, kept);
    }

    void sicSuggestionsAndLabels() {
        const QStringList codes{u"35110"_s, u"62012"_s, u"70100"_s};
        // The typed text is trimmed and compared without regard to case, against the description
        // as well as the code.
        QCOMPARE(import_results::sicSuggestions(codes, u" Software "_s), QStringList{u"62012"_s});
        // Digits match anywhere in a code, not just at its start: "01" is in 62012 and 70100, but
        // not in 35110.
        QCOMPARE(import_results::sicSuggestions(codes, u"01"_s), (QStringList{u"62012"_s, u"70100"_s}));
        // Blank input suggests nothing, although an empty text is contained in every code.
        QCOMPARE(import_results::sicSuggestions(codes, u"  "_s), QStringList());
        QCOMPARE(import_results::sicLabel(u"62012"_s), u"62012 — Business and domestic software development"_s);
        QCOMPARE(import_results::sicLabel(u"99999"_s), u"99999"_s);
        QStringList many;
        // Gives 70000 to 70079, eighty codes that all contain a 7, so the 50 expected below can
        // come only from the limit on suggestions.
        for (int i = 0; i < 80; ++i) many.append(u"7%1"_s.arg(i, 4, 10, QLatin1Char('0')));
        QCOMPARE(import_results::sicSuggestions(many, u"7"_s).size(), 50);
    }

    void creditEstimate_data() {
        QTest::addColumn<QString>("capText");
        QTest::addColumn<qint64>("estimate");
        QTest::newRow("cap 50 of 200") << u"50"_s << qint64(50);
        QTest::newRow("cap 500 of 200") << u"500"_s << qint64(200);
        // Text that is no number means no cap, just as 0 does, so the estimate is the full 200
        // companies. Otherwise it is the smaller of cap and companies: 50 for a cap of 50, 200 for
        // a cap of 500.
        QTest::newRow("not a number") << u"abc"_s << qint64(200);
        QTest::newRow("no cap") << u" 0 "_s << qint64(200);
    }
    void creditEstimate() {
        QFETCH(QString, capText);
        QFETCH(qint64, estimate);
        QCOMPARE(import_results::creditEstimate(import_results::capFromText(capText), 200), estimate);
    }

    void companyNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("number");  // empty: refused
        // Blanks inside the number go as well as those around it, and letters are raised, before
        // the length is judged: " sc 123456 " becomes the eight characters SC123456.
        QTest::newRow("lower case with spaces") << u" sc 123456 "_s << u"SC123456"_s;
        QTest::newRow("eight digits") << u"01234567"_s << u"01234567"_s;
        QTest::newRow("five characters") << u"12345"_s << QString();
        // A hyphen is not dropped the way a blank is; it makes the whole number refused.
        QTest::newRow("a hyphen") << u"SC-12345"_s << QString();
        QTest::newRow("eleven characters") << u"12345678901"_s << QString();
    }
    void companyNumbers() {
        QFETCH(QString, typed);
        QFETCH(QString, number);
        // A refusal is an empty optional, mapped here to the empty string that the table uses for
        // it.
        QCOMPARE(import_results::normalisedCompanyNumber(typed).value_or(QString()), number);
    }

    void inRegionHint_data() {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("shown");
        // Each long word of the region has to occur in the address, in any order: "North Yorks" is
        // found in "YORKS, NORTH".
        QTest::newRow("both long words, any case") << u"North Yorks"_s << u"1 Road, YORKS, NORTH"_s << true;
        QTest::newRow("one word missing") << u"North Yorks"_s << u"1 Road, North Wales"_s << false;
        // Two-letter words are ignored. Once they are gone no word is left to look for, and that
        // gives no hint, even though the address repeats the region exactly.
        QTest::newRow("only short words") << u"UK NE"_s << u"UK NE"_s << false;
        QTest::newRow("no address") << u"Kent"_s << QString() << false;
    }
    void inRegionHint() {
        QFETCH(QString, region);
        QFETCH(QString, address);
        QFETCH(bool, shown);
        QCOMPARE(import_results::inRegion(region, address.isNull() ? std::nullopt : std::optional<QString>(address)),
                 shown);
    }

    void exportNames_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("workbook");
        QTest::addColumn<QString>("name");
        QTest::newRow("upper-case extension") << u"list.XLSX"_s << true << u"list-results.xlsx"_s;
        QTest::newRow("as CSV") << u"list.XLSX"_s << false << u"list-results.csv"_s;
        QTest::newRow("no name") << QString() << false << u"company-import-results.csv"_s;
        // The .xls is not at the end of this name, so it is not an extension to take off. The
        // whole text stays and the new ending follows it.
        QTest::newRow("an appended name keeps its suffix") << u"a.xls (+3)"_s << true << u"a.xls (+3)-results.xlsx"_s;
    }
    void exportNames() {
        QFETCH(QString, source);
        QFETCH(bool, workbook);
        QFETCH(QString, name);
        QCOMPARE(import_results::exportFileName(source, workbook), name);
    }

    void columnLabels_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("label");
        QTest::newRow("first column") << 0 << u"Company"_s << u"A — Company"_s;
        QTest::newRow("blank header") << 2 << u"  "_s << u"Column C"_s;
        QTest::newRow("26th is Z") << 25 << u"Town"_s << u"Z — Town"_s;
        // Column letters have no zero digit, so Z is followed by AA. For index 26 the last letter
        // is 26 % 26 = 0, A, and the one before it is 26 / 26 - 1 = 0, A again.
        QTest::newRow("27th is AA") << 26 << u"Region"_s << u"AA — Region"_s;
        QTest::newRow("28th is AB, blank") << 27 << QString() << u"Column AB"_s;
        QTest::newRow("52nd is AZ") << 51 << u"x"_s << u"AZ — x"_s;
        QTest::newRow("53rd is BA") << 52 << u"x"_s << u"BA — x"_s;
        QTest::newRow("702nd is ZZ") << 701 << u"x"_s << u"ZZ — x"_s;
        // The carry runs through two places: 702 % 26 = 0 gives the last A, and 702 / 26 - 1 = 26
        // is itself AA, so the label is AAA.
        QTest::newRow("703rd is AAA") << 702 << u"x"_s << u"AAA — x"_s;
    }
    void columnLabels() {
        QFETCH(int, column);
        QFETCH(QString, header);
        QFETCH(QString, label);
        QCOMPARE(import_results::columnLabel(column, header), label);
    }

    void progressTitles_data() {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("processed");
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<QString>("title");
        QTest::newRow("complete") << qint64(5) << qint64(5) << false << false << u"Import complete"_s;
        // The flag for waiting wins over the one for running; both are set during a rate-limit
        // pause.
        QTest::newRow("waiting") << qint64(5) << qint64(2) << true << true
                                 << u"Waiting out the Companies House rate limit — resumes automatically (or Pause to stop)"_s;
        QTest::newRow("looking up") << qint64(5) << qint64(2) << true << false << u"Looking up companies…"_s;
        // With 4 of 5 processed and no run under way the title is "Paused", since a row still to
        // be retried keeps the import from being complete.
        QTest::newRow("paused with will-retry rows") << qint64(5) << qint64(4) << false << false << u"Paused"_s;
        // Processed equals total here too, but an empty import must not be called complete.
        QTest::newRow("nothing yet") << qint64(0) << qint64(0) << false << false << u"Paused"_s;
    }
    void progressTitles() {
        QFETCH(qint64, total);
        QFETCH(qint64, processed);
        QFETCH(bool, running);
        QFETCH(bool, waiting);
        QFETCH(QString, title);
        ImportProgress p;
        p.total = total;
        p.processed = processed;
        p.running = running;
        p.waiting = waiting;
        QCOMPARE(ImportProgressCard::titleFor(p), title);
    }

    void progressSummaryAndBanners() {
        ImportProgress p;
        p.done = 3;
        p.needsReview = 1;
        p.failed = 2;
        QCOMPARE(ImportProgressCard::summaryFor(p), u"3 done · 1 to review · 2 failed"_s);
        p.duplicate = 4;
        p.retriable = 1;
        p.creditsUsed = 9;
        // The name is set while the import stands still, and the next summary leaves it out; it
        // appears at the end once running is set.
        p.currentName = u"Acme"_s;
        QCOMPARE(ImportProgressCard::summaryFor(p),
                 u"3 done · 1 to review · 2 failed · 4 already added · 1 will retry · 9 credits used"_s);
        p.running = true;
        QVERIFY(ImportProgressCard::summaryFor(p).endsWith(u" · Acme"_s));
        QCOMPARE(ImportProgressCard::bannerFor(p), QString());
        p.stalled = true;
        QCOMPARE(ImportProgressCard::bannerFor(p),
                 u"No progress for a few minutes. The import keeps trying — check "
                 u"your internet connection. Your progress is saved."_s);
        // The stalled flag is still set at this point, so the case also shows that a stop with an
        // error takes the banner over from a stall.
        p.stoppedError = u"ApiException(500): boom"_s;
        QCOMPARE(ImportProgressCard::bannerFor(p),
                 u"Import stopped: ApiException(500): boom. Your progress is saved — press Resume to continue."_s);
        QCOMPARE(ImportProgressCard::domainBannerText(3, 10, 1), u"Fetching domains  3/10  ·  1 found"_s);
        QCOMPARE(ImportProgressCard::domainBannerText(2500, 100020, 1200),
                 u"Fetching domains  2,500/100,020  ·  1,200 found"_s);
        // Counts on both sides of a thousand: 999 stays as it is, while 1,000 and 1,001 get a
        // separator.
        ImportProgress large;
        large.done = 100020;
        large.needsReview = 1000;
        large.failed = 999;
        large.duplicate = 12345;
        large.skipped = 4000;
        large.retriable = 1001;
        QCOMPARE(ImportProgressCard::summaryFor(large),
                 u"100,020 done · 1,000 to review · 999 failed · 12,345 already "
                 u"added · 4,000 skipped · 1,001 will retry"_s);
        // With nothing found yet, the "found" part is left out instead of showing a zero.
        QCOMPARE(ImportProgressCard::domainBannerText(3, 10, 0), u"Fetching domains  3/10"_s);
    }

    void filingShares() {
        QCOMPARE(import_results::roundedShare(10, 0.4), 4);
        QCOMPARE(import_results::roundedShare(10, 0.8), 8);
        // 5 × 0.5 is 2.5, which goes up to 3; rounding halves to the even number would give 2.
        QCOMPARE(import_results::roundedShare(5, 0.5), 3);  // halves up
        QCOMPARE(ImportWaitDialog::progressText(u"Filing into “A”…"_s, 4, 10), u"Filing into “A”…  4/10"_s);
        // A total of 0 means the amount of work is not known, so the text stands without a count.
        QCOMPARE(ImportWaitDialog::progressText(u"Filing"_s, 0, 0), u"Filing"_s);
        QCOMPARE(ImportWaitDialog::progressText(u"Filing"_s, 1500, 100000), u"Filing  1,500/100,000"_s);
    }
};

QTEST_MAIN(TestImportResultsLogic)
#include "tst_import_results_logic.moc"

// The accounts summary card: when it explains instead of showing figures, one and more years,
// estimated and pending years, and how amounts read.
#include "features/company/widgets/accounts_summary_card.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kelvanto;

namespace {

// Compared character for character, typographic quotes included. The adjacent literals join into
// one string, so the spaces at their ends matter.
const QString kUnavailable = QStringLiteral(
    "These accounts aren’t machine-readable — normal for older or scanned filings. Open the accounts "
    "documents "
    "and tap “Parse figures” on a filing to read its numbers from the PDF.");
// Expected for one and for two periods; from the three-period row on, the test expects the longer
// text that names the number of years.
const QString kShortNote = QStringLiteral(
    "Figures parsed from the company’s accounts. Some fields may be blank where the filing did not report "
    "them.");

// A filled-in year ending 31 March. Cash at bank and shareholders' funds are left unset on
// purpose, so their cells show how a missing figure reads, and the loss is negative to show the
// bracketed form.
AccountsPeriod period(int year, std::optional<QString> source = std::nullopt) {
    AccountsPeriod p;
    p.madeUpTo = QDate(year, 3, 31);
    p.turnover = 1234567;
    p.profitOrLoss = -1234;
    p.netAssets = 50000;
    p.averageEmployees = 12;
    p.source = std::move(source);
    return p;
}

// Availability and periods are set independently, so a test can build the odd pairing of "not
// available" with periods present.
AccountsSummary summary(bool available, QList<AccountsPeriod> periods, std::optional<QString> currency = {}) {
    AccountsSummary s;
    s.available = available;
    s.periods = std::move(periods);
    s.currency = std::move(currency);
    return s;
}

// Null when the card has no such label. Tests that dereference the result directly count on the
// label being there.
QLabel* label(const QWidget& root, const QString& name) {
    return root.findChild<QLabel*>(name);
}

// Asks isHidden() rather than isVisible(): most cards here are never shown, and isVisible() would
// then be false for their children whatever the card decided.
bool shown(const QWidget& root, const QString& name) {
    const QWidget* w = root.findChild<QWidget*>(name);
    return w && !w->isHidden();
}

// A year column's cells, top to bottom.
QStringList column(const QWidget& card, int index) {
    // An index without a column gives an empty list. The first entry is the year heading, followed
    // by the figures in the order the labels were added to the column.
    QStringList out;
    const QWidget* col = card.findChild<QWidget*>(QStringLiteral("accountsYear%1").arg(index));
    if (!col) return out;
    for (const QLabel* l : col->findChildren<QLabel*>()) out.append(l->text());
    return out;
}

}  // namespace

// Drives the card alone, with hand-made summaries and a callback in place of the page, so no
// backend, boxes or window are needed.
class TstAccountsSummaryCard : public QObject {
    Q_OBJECT
private slots:
    // Figures need both the flag and at least one period: each row breaks one or both conditions
    // and must end in the same explanation.
    void unavailableExplainsAndOffersToParse_data() {
        QTest::addColumn<AccountsSummary>("s");
        QTest::newRow("not available, no periods") << summary(false, {});
        QTest::newRow("available, no periods") << summary(true, {});
        QTest::newRow("not available, with periods") << summary(false, {period(2024)});
    }
    void unavailableExplainsAndOffersToParse() {
        QFETCH(AccountsSummary, s);
        int parses = 0;
        // The callback is the card's only way out to the page; counting its calls shows that one
        // click asks exactly once.
        AccountsSummaryCard card(s, [&] { ++parses; });
        QCOMPARE(card.objectName(), QStringLiteral("accountsSummaryCard"));
        QCOMPARE(label(card, QStringLiteral("accountsUnavailable"))->text(), kUnavailable);
        // The table must not exist at all here, which is stricter than being hidden.
        QVERIFY(!card.findChild<QWidget*>(QStringLiteral("accountsTable")));
        QVERIFY(!shown(card, QStringLiteral("accountsYears")));
        QCOMPARE(card.parseButton()->text(), QStringLiteral("Parse accounts figures"));
        card.parseButton()->click();
        QCOMPARE(parses, 1);
    }

    // Two thresholds are covered: the count appears from two years on, and the note changes at
    // three.
    void yearsCountAndNote_data() {
        QTest::addColumn<int>("years");
        QTest::addColumn<QString>("count");  // empty: not shown
        QTest::addColumn<QString>("note");
        QTest::newRow("one period") << 1 << QString() << kShortNote;
        QTest::newRow("two periods") << 2 << "2 years" << kShortNote;
        QTest::newRow("three periods") << 3 << "3 years"
                                       << "Figures parsed from the company’s accounts across 3 years (scroll "
                                          "sideways). Blank cells were not "
                                          "reported in that year’s filing.";
    }
    void yearsCountAndNote() {
        QFETCH(int, years);
        QFETCH(QString, count);
        QFETCH(QString, note);
        QList<AccountsPeriod> periods;
        // Newest first: three years give 2024, 2023 and 2022.
        for (int i = 0; i < years; ++i) periods.append(period(2024 - i));
        int parses = 0;
        AccountsSummaryCard card(summary(true, periods), [&] { ++parses; });
        QCOMPARE(shown(card, QStringLiteral("accountsYears")), !count.isEmpty());
        if (!count.isEmpty()) QCOMPARE(label(card, QStringLiteral("accountsYears"))->text(), count);
        QCOMPARE(label(card, QStringLiteral("accountsNote"))->text(), note);
        // Periods without a source are neither estimated nor pending, so neither of those notes
        // may appear.
        QVERIFY(!card.findChild<QWidget*>(QStringLiteral("accountsUnavailable")));
        QVERIFY(!card.findChild<QWidget*>(QStringLiteral("accountsEstimateNote")));
        QVERIFY(!card.findChild<QWidget*>(QStringLiteral("accountsPendingNote")));
        // Columns in the summary's order.
        QCOMPARE(column(card, 0).first(), QStringLiteral("31 Mar 2024"));
        // For three years this reads column 2 and expects 2024 - 3 + 1 = 2022; for one year it is
        // column 0 and 2024 again.
        QCOMPARE(column(card, years - 1).first(), QStringLiteral("31 Mar %1").arg(2024 - years + 1));
        // With figures present the same button offers more years instead of a first parse.
        QCOMPARE(card.parseButton()->text(), QStringLiteral("Read more years from PDFs"));
        card.parseButton()->click();
        QCOMPARE(parses, 1);
    }

    void valuesInPounds() {
        AccountsPeriod p = period(2024);
        // Without a closing date the heading must fall back to a dash while the figures still
        // show.
        p.madeUpTo.reset();
        AccountsSummaryCard card(summary(true, {p}), {});
        // Without a currency, pounds are expected: -1234 reads (£1,234), the minus turned into
        // brackets. The two unset figures give dashes, and the head count carries no currency
        // sign.
        QCOMPARE(column(card, 0),
                 (QStringList{QStringLiteral("—"), QStringLiteral("£1,234,567"), QStringLiteral("(£1,234)"),
                              QStringLiteral("£50,000"), QStringLiteral("—"), QStringLiteral("—"),
                              QStringLiteral("12")}));
        // The label column, in the table's order.
        QStringList labels;
        // The cells checked above have no captions of their own, so this order is what ties each
        // value to its meaning.
        for (const auto& m : AccountsSummaryCard::metrics()) labels.append(m.label);
        QCOMPARE(labels,
                 (QStringList{QStringLiteral("Turnover"), QStringLiteral("Profit / (loss)"),
                              QStringLiteral("Net assets"), QStringLiteral("Cash at bank"),
                              QStringLiteral("Shareholders’ funds"), QStringLiteral("Avg. employees")}));
    }

    // A currency given by code is written before the amount with a space, and inside the brackets
    // for a loss.
    void anotherCurrency() {
        AccountsSummaryCard card(summary(true, {period(2024)}, QStringLiteral("EUR")), {});
        QCOMPARE(column(card, 0),
                 (QStringList{QStringLiteral("31 Mar 2024"), QStringLiteral("EUR 1,234,567"),
                              QStringLiteral("(EUR 1,234)"), QStringLiteral("EUR 50,000"),
                              QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("12")}));
    }

    // The source decides the marking: "mixed", "pdf" and "pdf-ocr" count as estimates,
    // "pdf-pending" as still being read, and "ixbrl" gets no mark.
    void estimatedAndPendingYears_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("mark");  // empty: none
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("estimateNote");
        QTest::addColumn<bool>("pendingNote");
        QTest::newRow("ixbrl") << "ixbrl" << QString() << false << false << false;
        QTest::newRow("mixed") << "mixed"
                               << "~ est." << true << true << false;
        QTest::newRow("pdf") << "pdf"
                             << "~ est." << true << true << false;
        QTest::newRow("pdf-ocr") << "pdf-ocr"
                                 << "~ est." << true << true << false;
        QTest::newRow("pdf-pending") << "pdf-pending"
                                     << "reading…" << false << false << true;
    }
    void estimatedAndPendingYears() {
        QFETCH(QString, source);
        QFETCH(QString, mark);
        QFETCH(bool, italic);
        QFETCH(bool, estimateNote);
        QFETCH(bool, pendingNote);
        // Only the first year has a source. The second shows that the mark belongs to a year,
        // while the notes below belong to the whole card.
        AccountsSummaryCard card(summary(true, {period(2024, source), period(2023)}), {});
        card.show();
        const QWidget* year = card.findChild<QWidget*>(QStringLiteral("accountsYear0"));
        const QLabel* m = year->findChild<QLabel*>(QStringLiteral("accountsYearMark"));
        // A missing mark label is turned into empty text, which equals the empty string in the
        // unmarked row.
        QCOMPARE(m ? m->text() : QString(), mark);
        QVERIFY(!card.findChild<QWidget*>(QStringLiteral("accountsYear1"))
                     ->findChild<QLabel*>(QStringLiteral("accountsYearMark")));
        // The slant applies to the figure cells; a pending year stays upright, since it has no
        // estimate to warn about.
        for (const QLabel* cell : year->findChildren<QLabel*>(QStringLiteral("accountsCell")))
            QCOMPARE(cell->font().italic(), italic);
        QCOMPARE(card.findChild<QWidget*>(QStringLiteral("accountsEstimateNote")) != nullptr, estimateNote);
        if (estimateNote)
            QCOMPARE(label(card, QStringLiteral("accountsEstimateNote"))->text(),
                     QStringLiteral(
                         "~ est. — read automatically from a scanned/PDF filing (no machine-readable "
                         "data); treat these figures as approximate and check against the source PDF."));
        QCOMPARE(card.findChild<QWidget*>(QStringLiteral("accountsPendingNote")) != nullptr, pendingNote);
        // The progress ring comes and goes together with the pending note.
        QCOMPARE(card.findChild<QWidget*>(QStringLiteral("accountsPendingRing")) != nullptr, pendingNote);
        if (pendingNote)
            QCOMPARE(label(card, QStringLiteral("accountsPendingNote"))->text(),
                     QStringLiteral("reading… — a scanned filing for one or more years is being read in the "
                                    "background. Press Refresh in a moment to see the figures."));
    }

    // Checks both directions on one card, from explanation to table and back.
    void newSummaryReplacesTheShownOne() {
        AccountsSummaryCard card(summary(false, {}), {});
        card.setSummary(summary(true, {period(2024), period(2023)}));
        // Looked up without returning to the event loop, so setSummary() has to take the old
        // widgets out of the card at once; leaving them to a deferred delete would fail here.
        QVERIFY(!card.findChild<QWidget*>(QStringLiteral("accountsUnavailable")));
        QCOMPARE(label(card, QStringLiteral("accountsYears"))->text(), QStringLiteral("2 years"));
        card.setSummary(summary(false, {}));
        QVERIFY(card.findChild<QWidget*>(QStringLiteral("accountsUnavailable")));
        QVERIFY(!card.findChild<QWidget*>(QStringLiteral("accountsTable")));
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TstAccountsSummaryCard)
#include "tst_accounts_summary_card.moc"

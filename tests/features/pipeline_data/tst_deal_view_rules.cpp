// The board's view rules: value labels, filters, the seven sorts with missing keys last, source
// pipelines and the closed-deal line.
#include "features/pipeline/data/pipeline_models.h"

#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

// Small Deal values are built in memory, passed to the view functions, and the result is compared
// by id or text with a literal expectation. Qt Test runs each _data slot first and then the slot
// of the same name once per row, fetching the columns by name and type, so a column renamed on one
// side must be renamed on the other. In the filter and sort tests the rows name deals by ids 1 to
// 4 while the fields of those deals are set in the slot body, so the two have to be changed
// together.
Deal deal(qint64 id, const QString& title = QString()) {
    Deal d;
    d.dealId = id;
    d.stageId = 1;
    d.title = title;
    return d;
}

// Keeps list order, so one comparison checks both which deals came back and how they were sorted.
QList<qint64> idsOf(const QList<Deal>& deals) {
    QList<qint64> out;
    for (const Deal& d : deals) out.append(d.dealId);
    return out;
}

using IdsDealViewRules = QList<qint64>;
using OptText = std::optional<QString>;

}  // namespace

class TstDealViewRules : public QObject {
    Q_OBJECT

private slots:
    void valueLabel_data() {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<OptText>("label");
        QTest::newRow("millions, half rounds up")
            << std::optional<double>(1234567.5) << OptText(u"£1,234,568"_s);
        // Rounding comes before the thousands are grouped: 999.5 becomes 1000 and then gains its
        // comma.
        QTest::newRow("half to the next thousand") << std::optional<double>(999.5) << OptText(u"£1,000"_s);
        QTest::newRow("under a thousand") << std::optional<double>(999) << OptText(u"£999"_s);
        QTest::newRow("negative in parentheses") << std::optional<double>(-1234.4) << OptText(u"(£1,234)"_s);
        QTest::newRow("negative half away from zero") << std::optional<double>(-2.5) << OptText(u"(£3)"_s);
        // The sign is taken from the value before rounding, so -0.4 keeps its parentheses although
        // the digits are 0.
        QTest::newRow("small negative rounds to (£0)") << std::optional<double>(-0.4) << OptText(u"(£0)"_s);
        QTest::newRow("zero") << std::optional<double>(0) << OptText(u"£0"_s);
        // 1e21 is past the 64-bit integer limit of about 9.2e18, so the digits cannot come from a
        // cast to qint64.
        QTest::newRow("beyond 64 bits")
            << std::optional<double>(1e21) << OptText(u"£1,000,000,000,000,000,000,000"_s);
        // A missing value gives no label at all, unlike a value of 0, which gives £0.
        QTest::newRow("no value") << std::optional<double>() << OptText();
    }
    void valueLabel() {
        QFETCH(std::optional<double>, value);
        QFETCH(OptText, label);
        Deal d = deal(1);
        d.value = value;
        QCOMPARE(d.valueLabel(), label);
    }

    // The four flags are matched by position with allDealStatusFilters(), so they must follow the
    // order that function returns.
    void statusFilter_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QList<bool>>("passes");  // open, won, lost, all
        QTest::newRow("open") << u"open"_s << QList<bool>{true, false, false, true};
        QTest::newRow("won") << u"won"_s << QList<bool>{false, true, false, true};
        // A merged deal is hidden even under the all filter, so that filter is not the same as no
        // filtering. The next row shows that status text is case-sensitive: "Open" is not open,
        // yet it still passes all.
        QTest::newRow("merged passes none") << u"merged"_s << QList<bool>{false, false, false, false};
        QTest::newRow("unknown status only under all") << u"Open"_s << QList<bool>{false, false, false, true};
    }
    void statusFilter() {
        QFETCH(QString, status);
        QFETCH(QList<bool>, passes);
        Deal d = deal(1);
        d.status = status;
        const QList<DealStatusFilter> filters = allDealStatusFilters();
        for (qsizetype i = 0; i < filters.size(); ++i) {
            QCOMPARE(matches(filters[i], d), passes[i]);
            DealViewOptions options;
            options.status = filters[i];
            // The single test and the list function must agree. With the other options at their
            // defaults, the status alone decides whether the one-deal list keeps its deal.
            QCOMPARE(applyDealViewOptions({d}, options).size(), passes[i] ? 1 : 0);
        }
    }

    void filters_data() {
        QTest::addColumn<DealViewOptions>("options");
        QTest::addColumn<IdsDealViewRules>("kept");
        // The rows below copy these options and narrow one thing each. Without the all status, the
        // default of open deals would hide deals 3 and 4 before the filter under test could act.
        DealViewOptions all;
        all.status = DealStatusFilter::all;

        DealViewOptions attention = all;
        attention.attentionOnly = true;
        QTest::newRow("attention only") << attention << IdsDealViewRules{2};

        // Deal 2 has a next activity, and deals 3 and 4 are closed. They are dropped by this
        // option itself, since the status filter lets them through.
        DealViewOptions noNext = all;
        noNext.noNextStepOnly = true;
        QTest::newRow("no next step drops won, lost and planned deals") << noNext << IdsDealViewRules{1};

        DealViewOptions mine = all;
        mine.ownerUid = u"u1"_s;
        QTest::newRow("owner") << mine << IdsDealViewRules{1, 3};

        // Deal 1 has no pipeline and deal 4 has two blanks; both count as having none.
        DealViewOptions noPipeline = all;
        noPipeline.pipeline = kNoPipeline;
        QTest::newRow("created here: none or blank pipeline") << noPipeline << IdsDealViewRules{1, 4};

        // Deal 3 holds " Sales " with blanks around it and is left out, because this filter
        // compares the stored text as it is. The pipeline search further down finds both deals.
        DealViewOptions sales = all;
        sales.pipeline = u"Sales"_s;
        QTest::newRow("named pipeline, exact") << sales << IdsDealViewRules{2};

        DealViewOptions byNumber = all;
        byNumber.search = u"  sc0099 "_s;
        QTest::newRow("search company number, case and blanks ignored") << byNumber << IdsDealViewRules{3};

        DealViewOptions byEmail = all;
        byEmail.search = u"ANN@"_s;
        QTest::newRow("search primary email") << byEmail << IdsDealViewRules{2};

        DealViewOptions byPipeline = all;
        byPipeline.search = u"sales"_s;
        QTest::newRow("search pipeline") << byPipeline << IdsDealViewRules{2, 3};

        DealViewOptions blank = all;
        blank.search = u" "_s;
        QTest::newRow("blank search keeps all") << blank << IdsDealViewRules{1, 2, 3, 4};

        // Each word sits in a different field, so the search has to look at title and company
        // together.
        DealViewOptions across = all;
        across.search = u"widget acme"_s;
        QTest::newRow("search spans title and company") << across << IdsDealViewRules{1};

        // The one row that does not start from the all status: deals 1 and 2 keep the default
        // status, open.
        DealViewOptions openOnly;
        QTest::newRow("default shows open deals") << openOnly << IdsDealViewRules{1, 2};
    }
    void filters() {
        QFETCH(DealViewOptions, options);
        QFETCH(IdsDealViewRules, kept);
        Deal a = deal(1, u"Widget"_s);
        a.companyName = u"Acme"_s;
        a.ownerUid = u"u1"_s;
        a.sortOrder = 10;
        Deal b = deal(2, u"Gadget"_s);
        b.attention = true;
        b.nextActivityAt = u"2025-01-01"_s;
        b.primaryEmail = u"ann@b.co"_s;
        b.pipedrivePipeline = u"Sales"_s;
        b.sortOrder = 20;
        Deal c = deal(3, u"Other"_s);
        c.status = u"won"_s;
        c.ownerUid = u"u1"_s;
        c.companyNumber = u"SC0099"_s;
        c.pipedrivePipeline = u" Sales "_s;
        c.sortOrder = 30;
        Deal d = deal(4, u"Lost one"_s);
        d.status = u"lost"_s;
        d.pipedrivePipeline = u"  "_s;
        d.sortOrder = 40;
        // Passed in backwards, with sortOrder running 40 to 10, so the ascending ids expected in
        // the table also prove the default sort.
        const QList<Deal> input{d, c, b, a};
        QCOMPARE(idsOf(applyDealViewOptions(input, options)), kept);
        QCOMPARE(idsOf(input), (IdsDealViewRules{4, 3, 2, 1}));  // untouched
        // The board's way, with each deal's search text worked out beforehand: the same deals.
        QStringList texts;
        // One text per deal in input order, so text i belongs to input[i]; a different order would
        // pair deals with the wrong text.
        for (const Deal& x : input) texts << dealSearchText(x);
        QCOMPARE(idsOf(applyDealViewOptions(input, options, texts)), kept);
    }

    // Deals lacking the key go last whichever the direction, keeping their order among themselves.
    void sorts_data() {
        QTest::addColumn<DealSort>("sort");
        QTest::addColumn<IdsDealViewRules>("order");
        QTest::newRow("manual order") << DealSort::stageOrder << IdsDealViewRules{3, 1, 2, 4};
        // Deal 3 has an unreadable creation date and deal 4 has none. Both count as lacking the
        // key, so they stay 3, 4 here and in the oldest-first row.
        QTest::newRow("newest added") << DealSort::newestFirst << IdsDealViewRules{2, 1, 3, 4};
        QTest::newRow("oldest added") << DealSort::oldestFirst << IdsDealViewRules{1, 2, 3, 4};
        // Instants are compared, not text: deal 1 was updated at 23:00 UTC on 31 January and deal
        // 2 at 23:30, so 2 goes first although the text of deal 1 names a later day.
        QTest::newRow("recently updated") << DealSort::recentlyUpdated << IdsDealViewRules{4, 2, 1, 3};
        // The order is 1000, 10, -5, then no value. Reading the missing value as 0 would put deal
        // 4 ahead of deal 2.
        QTest::newRow("value high to low") << DealSort::valueHighLow << IdsDealViewRules{3, 1, 2, 4};
        QTest::newRow("closing soonest") << DealSort::closeSoonest << IdsDealViewRules{2, 4, 1, 3};
        // Case is ignored, since beta comes before Zeta although a capital Z has the lower code. É
        // lies beyond z in Unicode, so it goes last instead of beside E as a dictionary would have
        // it.
        QTest::newRow("name by code unit") << DealSort::nameAZ << IdsDealViewRules{2, 1, 4, 3};
    }
    void sorts() {
        QFETCH(DealSort, sort);
        QFETCH(IdsDealViewRules, order);
        Deal a = deal(1, u"beta"_s);
        a.sortOrder = 20;
        a.createdAt = u"2024-01-01T10:00:00Z"_s;
        a.updatedAt = u"2024-02-01T00:00:00+01:00"_s;  // 23:00 UTC the day before
        a.value = 10;
        a.expectedClose = u"2025-06-01"_s;
        Deal b = deal(2, u"Alpha"_s);
        b.sortOrder = 30;
        b.createdAt = u"2024-03-01T00:00:00Z"_s;
        b.updatedAt = u"2024-01-31T23:30:00Z"_s;
        b.value = -5;
        b.expectedClose = u"2025-01-01"_s;
        Deal c = deal(3, u"Émile"_s);
        c.sortOrder = 10;
        c.createdAt = u"garbage"_s;
        c.value = 1000;
        c.expectedClose = u"soon"_s;
        Deal d = deal(4, u"Zeta"_s);
        d.sortOrder = 40;
        d.updatedAt = u"2025-01-01T00:00:00Z"_s;
        d.expectedClose = u"2025-03-01"_s;
        // The status stays at its default, open, which all four deals have, so nothing is filtered
        // out and the sort alone is tested.
        DealViewOptions options;
        options.sort = sort;
        QCOMPARE(idsOf(applyDealViewOptions({a, b, c, d}, options)), order);
    }

    void sortLabels() {
        QStringList labels;
        // Labels are gathered in the order of allDealSorts(), so this pins the sequence of the
        // sorts as well as their wording.
        for (DealSort s : allDealSorts()) labels.append(label(s));
        QCOMPARE(labels,
                 (QStringList{u"Manual order"_s, u"Newest added"_s, u"Oldest added"_s, u"Recently updated"_s,
                              u"Value (high–low)"_s, u"Closing soonest"_s, u"Name A–Z"_s}));
        QCOMPARE(label(DealStatusFilter::all), u"All (incl. won & lost)"_s);
    }

    void pipelines_data() {
        QTest::addColumn<QList<OptText>>("pipelines");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("trimmed, sorted, none last")
            << QList<OptText>{u"B"_s, u" A "_s, OptText()} << QStringList{u"A"_s, u"B"_s, u"(none)"_s};
        QTest::newRow("blank counts as none")
            << QList<OptText>{u"B"_s, u"  "_s} << QStringList{u"B"_s, u"(none)"_s};
        // Trimming turns "b " into a second b, which is merged with the first. B stays separate
        // and sorts first by code unit.
        QTest::newRow("duplicates once, case kept")
            << QList<OptText>{u"b"_s, u"B"_s, u"b "_s} << QStringList{u"B"_s, u"b"_s};
        // The (none) entry appears beside at least one named pipeline; with blank ones alone there
        // is nothing to choose between and the list is empty.
        QTest::newRow("only blank ones") << QList<OptText>{u""_s, OptText()} << QStringList{};
        QTest::newRow("no deals") << QList<OptText>{} << QStringList{};
    }
    void pipelines() {
        QFETCH(QList<OptText>, pipelines);
        QFETCH(QStringList, listed);
        QList<Deal> deals;
        for (const OptText& p : pipelines) {
            Deal d = deal(deals.size() + 1);
            d.pipedrivePipeline = p;
            deals.append(d);
        }
        QCOMPARE(pipelinesIn(deals), listed);
    }

    void closedSummary_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<OptText>("closedAt");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<OptText>("reason");
        QTest::addColumn<OptText>("summary");
        // The line is built from the outcome, the day and, after a dash, the trimmed reason.
        QTest::newRow("won, exact, reason")
            << u"won"_s << OptText(u"2025-03-03T10:00:00Z"_s) << true << OptText(u" Signed for two years "_s)
            << OptText(u"Won 3 Mar 2025 — Signed for two years"_s);
        QTest::newRow("lost, approximate") << u"lost"_s << OptText(u"2023-11-14"_s) << false << OptText()
                                           << OptText(u"Lost about 14 Nov 2023"_s);
        // 23:30 UTC on 30 June is already 1 July in British summer time, so converting to local
        // time would show the wrong day.
        QTest::newRow("day as written, not local") << u"won"_s << OptText(u"2025-06-30T23:30:00Z"_s) << true
                                                   << OptText() << OptText(u"Won 30 Jun 2025"_s);
        // An unreadable date and a blank reason are both left out, along with the dash that would
        // join them.
        QTest::newRow("unreadable date, blank reason")
            << u"won"_s << OptText(u"someday"_s) << true << OptText(u"  "_s) << OptText(u"Won"_s);
        // Status decides first: an open deal gets no line even when it carries a close date and a
        // reason.
        QTest::newRow("open deal") << u"open"_s << OptText(u"2025-03-03"_s) << true << OptText(u"x"_s)
                                   << OptText();
        QTest::newRow("merged deal") << u"merged"_s << OptText() << false << OptText() << OptText();
    }
    void closedSummary() {
        QFETCH(QString, status);
        QFETCH(OptText, closedAt);
        QFETCH(bool, exact);
        QFETCH(OptText, reason);
        QFETCH(OptText, summary);
        Deal d = deal(1);
        d.status = status;
        d.closedAt = closedAt;
        d.closeDateExact = exact;
        d.closeReason = reason;
        // The namespace is needed because inside this class the bare name means the test slot,
        // which takes no argument and hides the free function.
        QCOMPARE(kelvanto::closedSummary(d), summary);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstDealViewRules)
#include "tst_deal_view_rules.moc"

// The lead-score explainer: its verdicts, its fact lines and its two helpers, read off the dialog
// as a user sees it.
#include "features/engagement/widgets/lead_score_explainer.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

using Facts = QList<std::pair<QString, QString>>;

// Score and bounce type are optional because an absent value and a present one are different
// cases: info(0) is a contact scored 0, while info(std::nullopt) has no score at all. Fields not
// listed here keep their defaults, so a row that needs them sets them afterwards.
LeadScoreInfo info(std::optional<qint64> score, qint64 opens = 0, qint64 clicks = 0, bool bounced = false,
                   std::optional<QString> bounceType = std::nullopt) {
    LeadScoreInfo i;
    i.leadScore = score;
    i.opens = opens;
    i.clicks = clicks;
    i.bounced = bounced;
    i.bounceType = bounceType;
    return i;
}

// Label → value of every fact line of "This contact".
Facts facts(const LeadScoreExplainerDialog& d) {
    Facts out;
    // The search goes through the whole widget tree and the rows keep the order found, so
    // comparing the result also checks the order of the lines. Each row must hold both named
    // labels, as the lookups are dereferenced directly.
    for (QWidget* row : d.findChildren<QWidget*>(u"explainerFact"_s))
        out.append({row->findChild<QLabel*>(u"factLabel"_s)->text(),
                    row->findChild<QLabel*>(u"factValue"_s)->text()});
    return out;
}

QString verdictShown(const LeadScoreExplainerDialog& d) {
    auto* v = d.findChild<QLabel*>(u"explainerVerdict"_s);
    // A dialog without a verdict label yields an empty string, so the row fails on the comparison
    // instead of crashing the run.
    return v ? v->text() : QString();
}

}  // namespace

// The data tables store LeadScoreInfo as a column and QFETCH reads it back by type, which goes
// through Qt's meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(LeadScoreInfo)

class TstLeadScoreExplainer : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with verdicts() by the _data suffix and runs the test once per row.
    void verdicts_data() {
        QTest::addColumn<LeadScoreInfo>("given");
        QTest::addColumn<QString>("verdict");
        // A hard bounce outranks the score: 95 alone would be well inside the hot range.
        QTest::newRow("hard bounce at 95")
            << info(95, 3, 1, true, u"hard"_s)
            << u"Undeliverable — kept low so it doesn’t crowd out reachable leads."_s;
        // The next rows sit on both sides of each threshold, 70/69 and 40/39, so a shift by one or
        // a swapped >= and > shows up.
        QTest::newRow("70 is hot") << info(70) << u"Hot — strong recent engagement. Worth a call."_s;
        QTest::newRow("69 is warm") << info(69) << u"Warm — some engagement or a good fit."_s;
        QTest::newRow("40 is warm") << info(40) << u"Warm — some engagement or a good fit."_s;
        // Below 40 the score no longer decides alone: the same 39 reads as cool with one open and
        // as fit only with none.
        QTest::newRow("39 with an open is cool") << info(39, 1) << u"Cool — light or ageing engagement."_s;
        QTest::newRow("39 without opens is fit only")
            << info(39) << u"Fit only — hasn’t engaged with an email yet."_s;
        QTest::newRow("a present 0") << info(0) << u"Fit only — hasn’t engaged with an email yet."_s;
        // Only a hard bounce overrides the verdict; a soft one leaves 75 as hot.
        QTest::newRow("soft bounce: by score")
            << info(75, 0, 0, true, u"soft"_s) << u"Hot — strong recent engagement. Worth a call."_s;
        // The type counts only when the bounced flag is set, so a leftover "hard" is ignored.
        QTest::newRow("not bounced though typed hard")
            << info(50, 0, 0, false, u"hard"_s) << u"Warm — some engagement or a good fit."_s;
    }
    void verdicts() {
        QFETCH(LeadScoreInfo, given);
        QFETCH(QString, verdict);
        LeadScoreExplainerDialog d(given);
        QCOMPARE(verdictShown(d), verdict);
    }

    void factLines_data() {
        QTest::addColumn<LeadScoreInfo>("given");
        QTest::addColumn<Facts>("expected");
        using F = Facts;
        // Without a score there is no "Lead score" line, yet a single open is enough for the
        // contact's facts to appear. Opens and clicks are listed even at zero.
        QTest::newRow("one open only")
            << info(std::nullopt, 1) << F{{u"Opens"_s, u"1  (+6)"_s}, {u"Clicks"_s, u"0  (+0)"_s}};
        QTest::newRow("a present 0 score is shown")
            << info(0)
            << F{{u"Lead score"_s, u"0"_s}, {u"Opens"_s, u"0  (+0)"_s}, {u"Clicks"_s, u"0  (+0)"_s}};
        // Fills every optional field so that each possible line appears once. The points follow
        // from the counts: 3 opens at 6 give +18, 2 clicks at 20 give +40.
        LeadScoreInfo full = info(55, 3, 2, true, u"hard"_s);
        full.engagementScore = 40;
        full.lastEngagedAt = u"2026-02-03T10:00:00Z"_s;
        full.position = u"Managing Director"_s;
        QTest::newRow("everything, hard bounce") << full
                                                 << F{{u"Lead score"_s, u"55"_s},
                                                      {u"of which engagement"_s, u"40"_s},
                                                      {u"Opens"_s, u"3  (+18)"_s},
                                                      {u"Clicks"_s, u"2  (+40)"_s},
                                                      {u"Last engaged"_s, u"2026-02-03"_s},
                                                      {u"Senior role"_s, u"+15"_s},
                                                      {u"Bounced"_s, u"hard — score capped at 10"_s}};
        // The minus in the expected text is the typographic sign U+2212, not an ASCII hyphen, and
        // the comparison is exact.
        QTest::newRow("bounce without type is soft") << info(20, 0, 0, true)
                                                     << F{{u"Lead score"_s, u"20"_s},
                                                          {u"Opens"_s, u"0  (+0)"_s},
                                                          {u"Clicks"_s, u"0  (+0)"_s},
                                                          {u"Bounced"_s, u"soft — −25"_s}};
        QTest::newRow("not bounced with type hard: no bounce line")
            << info(20, 0, 0, false, u"hard"_s)
            << F{{u"Lead score"_s, u"20"_s}, {u"Opens"_s, u"0  (+0)"_s}, {u"Clicks"_s, u"0  (+0)"_s}};
    }
    void factLines() {
        QFETCH(LeadScoreInfo, given);
        QFETCH(Facts, expected);
        LeadScoreExplainerDialog d(given);
        QCOMPARE(facts(d), expected);
    }

    void noContactShowsOnlyTheRules() {
        // The second case has a bounce type but no bounce, score, opens or clicks; the type alone
        // must not bring up the contact section.
        for (const LeadScoreInfo& i : {LeadScoreInfo{}, info(std::nullopt, 0, 0, false, u"hard"_s)}) {
            LeadScoreExplainerDialog d(i);
            QStringList texts;
            for (QLabel* l : d.findChildren<QLabel*>()) texts << l->text();
            QVERIFY(!texts.contains(u"This contact"_s));
            QVERIFY(texts.contains(u"Fit bonuses (added on top)"_s));
            QVERIFY(facts(d).isEmpty());
        }
    }

    // The bounce rule and the note under the rules say the same about a hard bounce: the score
    // is held at 10, not reset to 0.
    void theBounceWordingAgrees() {
        LeadScoreExplainerDialog d(info(80, 9, 9));
        QStringList texts;
        for (QLabel* l : d.findChildren<QLabel*>()) texts << l->text();
        QVERIFY(texts.contains(u"soft −25, hard caps the score at 10"_s));
        // Looks through every label, so the old wording can't survive in one place while the other
        // is right.
        for (const QString& t : texts) QVERIFY2(!t.contains(u"resets to 0"_s), qPrintable(t));
    }

    void theDialogScrollsAtMost460WideAndCloses() {
        LeadScoreExplainerDialog d(info(80, 9, 9));
        // show() returns at once, unlike exec(), so the test can go on to press the button. It
        // also gives the last check its meaning, since a dialog never shown is already invisible.
        d.show();
        QVERIFY(d.width() <= 460);
        QVERIFY(d.findChild<QScrollArea*>(u"explainerScroll"_s));
        QPushButton* gotIt = d.findChild<QPushButton*>(u"explainerGotIt"_s);
        QCOMPARE(gotIt->text(), u"Got it"_s);
        // click() emits its signal synchronously, so the dialog is expected to be hidden by the
        // next line without spinning the event loop.
        gotIt->click();
        QVERIFY(!d.isVisible());
    }

    void seniority_data() {
        QTest::addColumn<std::optional<QString>>("position");
        QTest::addColumn<bool>("senior");
        QTest::newRow("Managing Director") << std::optional<QString>(u"Managing Director"_s) << true;
        QTest::newRow("Head of Sales") << std::optional<QString>(u"Head of Sales"_s) << true;
        QTest::newRow("VP Marketing") << std::optional<QString>(u"VP Marketing"_s) << true;
        // Matching is by substring and ignores case, so the first three letters of "Coordinator"
        // are enough to count as senior.
        QTest::newRow("Coordinator holds coo") << std::optional<QString>(u"Coordinator"_s) << true;
        QTest::newRow("Head-of-sales needs the space") << std::optional<QString>(u"Head-of-sales"_s) << false;
        QTest::newRow("blank") << std::optional<QString>(u""_s) << false;
        QTest::newRow("absent") << std::optional<QString>() << false;
    }
    void seniority() {
        QFETCH(std::optional<QString>, position);
        QFETCH(bool, senior);
        QCOMPARE(lead_score::isSenior(position), senior);
    }

    void dates_data() {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ISO stamp") << std::optional<QString>(u"2026-02-03T10:00:00Z"_s) << u"2026-02-03"_s;
        QTest::newRow("empty") << std::optional<QString>(u""_s) << u"—"_s;
        QTest::newRow("absent") << std::optional<QString>() << u"—"_s;
        // The text is cut at the "T" only when something precedes it. Here the "T" is at index 0,
        // and cutting there would leave nothing to show.
        QTest::newRow("T first: whole text") << std::optional<QString>(u"Tuesday"_s) << u"Tuesday"_s;
        QTest::newRow("no T") << std::optional<QString>(u"2026-02-03"_s) << u"2026-02-03"_s;
    }
    void dates() {
        QFETCH(std::optional<QString>, text);
        QFETCH(QString, shown);
        QCOMPARE(lead_score::fmtDate(text), shown);
    }
};

QTEST_MAIN(TstLeadScoreExplainer)
#include "tst_lead_score_explainer.moc"

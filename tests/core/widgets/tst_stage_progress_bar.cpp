#include "core/widgets/stage_progress_bar.h"

#include <QLabel>
#include <QTest>

using namespace kelvanto;

static QStringList marksOf(const char* m) {
    return QString::fromLatin1(m).split(QLatin1Char(' '));
}

// The stage bar: which steps show, which are reached, current and clickable.
class TstStageProgressBar : public QObject {
    Q_OBJECT

private slots:
    void noStepsShowsNothing() {
        StageProgressBar bar({}, 1, [](const StageStep&) {});
        QCOMPARE(bar.visibleCount(), 0);
        QCOMPARE(bar.size(), QSize(0, 0));
    }

    // Steps: 1 New, 2 Hidden (hidden), 3 Qualified, 4 Proposal. Marks: C current, R reached, T tappable.
    void marks_data() {
        QTest::addColumn<int>("currentId");
        QTest::addColumn<bool>("withSelect");
        QTest::addColumn<bool>("withBanner");
        QTest::addColumn<QStringList>("marks");  // per visible step
        QTest::newRow("in the middle") << 3 << true << false << marksOf("-RT CR- --T");
        QTest::newRow("first stage") << 1 << true << false << marksOf("CR- --T --T");
        QTest::newRow("current hidden: nothing marked, all tappable")
            << 2 << true << false << marksOf("--T --T --T");
        QTest::newRow("unknown stage") << 99 << true << false << marksOf("--T --T --T");
        QTest::newRow("banner marks nothing, own stage not tappable")
            << 3 << true << true << marksOf("--T --- --T");
        QTest::newRow("without onSelect nothing is tappable")
            << 3 << false << false << marksOf("-R- CR- ---");
    }
    void marks() {
        QFETCH(int, currentId);
        QFETCH(bool, withSelect);
        QFETCH(bool, withBanner);
        QFETCH(QStringList, marks);
        QList<StageStep> steps{{1, QStringLiteral("New"), false},
                               {2, QStringLiteral("Hidden"), true},
                               {3, QStringLiteral("Qualified"), false},
                               {4, QStringLiteral("Proposal"), false}};
        QList<int> selected;
        std::function<void(const StageStep&)> onSelect;
        if (withSelect) onSelect = [&selected](const StageStep& s) { selected.append(s.id); };
        StageProgressBar bar(steps, currentId, onSelect,
                             withBanner ? new QLabel(QStringLiteral("Closed: won")) : nullptr);
        QCOMPARE(bar.visibleCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const QString m = marks[i];
            QCOMPARE(bar.isCurrent(i), m[0] == QLatin1Char('C'));
            QCOMPARE(bar.isReached(i), m[1] == QLatin1Char('R'));
            QCOMPARE(bar.isTappable(i), m[2] == QLatin1Char('T'));
        }
        // Clicking every step calls onSelect only for the tappable ones.
        bar.show();
        QList<int> expected;
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(bar.stepButton(i), Qt::LeftButton);
            if (bar.isTappable(i)) expected.append(bar.stepButton(i)->step().id);
        }
        QCOMPARE(selected, expected);
        if (withBanner) QVERIFY(bar.findChild<QLabel*>());
    }

    void toolTips() {
        StageProgressBar bar({{1, QStringLiteral("New"), false}, {2, QStringLiteral("Won"), false}}, 1,
                             [](const StageStep&) {});
        QCOMPARE(bar.stepButton(0)->toolTipText(), QStringLiteral("New — it is here"));
        QCOMPARE(bar.stepButton(1)->toolTipText(), QStringLiteral("Move to Won"));
        // Without a move to make, no stage offers one.
        StageProgressBar fixed({{1, QStringLiteral("New"), false}, {2, QStringLiteral("Won"), false}}, 1, {});
        QCOMPARE(fixed.stepButton(1)->toolTipText(), QStringLiteral("Won"));
    }
};

QTEST_MAIN(TstStageProgressBar)
#include "tst_stage_progress_bar.moc"

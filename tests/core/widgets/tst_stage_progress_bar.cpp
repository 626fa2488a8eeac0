#include "core/widgets/stage_progress_bar.h"

#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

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
    void cleanup() { velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode::light); }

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
            // A bar that moves nothing has its steps disabled.
            QCOMPARE(bar.stepButton(i)->isEnabled(), withSelect);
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

    // A bar that moves nothing draws no step in the filled primary of a stage that takes a click,
    // yet the reached stages stay apart from the others and the current one keeps its outline.
    void aBarThatMovesNothingIsGreyed_data() {
        QTest::addColumn<int>("theme");
        for (const velmora::VelmoraThemeMode mode :
             {velmora::VelmoraThemeMode::light, velmora::VelmoraThemeMode::dark,
              velmora::VelmoraThemeMode::classic, velmora::VelmoraThemeMode::highContrast})
            QTest::addRow("theme %d", int(mode)) << int(mode);
    }
    void aBarThatMovesNothingIsGreyed() {
        QFETCH(int, theme);
        velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode(theme));
        const velmora::VelmoraTheme& t = velmora::VelmoraThemes::current();
        const QList<StageStep> steps{{1, QStringLiteral("New"), false},
                                     {2, QStringLiteral("Qualified"), false},
                                     {3, QStringLiteral("Proposal"), false}};
        StageProgressBar live(steps, 2, [](const StageStep&) {});
        StageProgressBar fixed(steps, 2, {});
        // The fill a little inside a step's left edge, clear of its outline and text.
        const auto fillOf = [](StageStepButton* b) {
            b->resize(b->sizeHint());
            return b->grab().toImage().pixelColor(5, b->height() / 2).rgb();
        };
        QCOMPARE(fillOf(live.stepButton(0)), t.scheme.primary.rgb());
        const QRgb reached = fillOf(fixed.stepButton(0));
        const QRgb ahead = fillOf(fixed.stepButton(2));
        QVERIFY(reached != t.scheme.primary.rgb());
        QVERIFY(reached != ahead);
        QVERIFY(fixed.isCurrent(1));
        // The current step's outline is still drawn in the primary colour.
        StageStepButton* current = fixed.stepButton(1);
        current->resize(current->sizeHint());
        QCOMPARE(current->grab().toImage().pixelColor(current->width() / 2, 0).rgb(), t.scheme.primary.rgb());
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

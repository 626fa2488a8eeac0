/*
 * Checks the outcome chip as a table from status to label, icon, colour role, visibility and shown
 * detail. Each row builds one chip with the same detail text and reads the results from the chip
 * and from static lookups that take the status alone. Separate tests cover the success colour in
 * four themes, a missing detail and the label lookup. No window is shown, because the answers come
 * from accessors and the size hint.
 */
#include "core/widgets/outcome_chip.h"
#include "velmora_design/velmora_themes.h"

#include <QTest>

using namespace kelvanto;
using velmora::ColorRole;

// Lets QTest store the enum in a data column and fetch it again. The macro has to stand outside
// every namespace and before the first use as a column type.
Q_DECLARE_METATYPE(ColorRole)

// The outcome chip table: label, icon, colour, when it shows and when its detail shows.
class TstOutcomeChip : public QObject {
    Q_OBJECT

private slots:
    // Won and lost show without showOpen and are the rows that keep the detail. The other statuses
    // appear only when showOpen is set, and drop it.
    void table_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("showOpen");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<ColorRole>("role");
        QTest::addColumn<QString>("detail");  // the detail shown, given "Price too high"
        const QString why = QStringLiteral("Price too high");
        QTest::newRow("won") << "won" << false << false << true << "Won"
                             << "emoji_events" << ColorRole::success << why;
        // Compact changes the label to capitals and nothing else; the icon, role and detail match
        // the row above.
        QTest::newRow("won compact") << "won" << true << false << true << "WON"
                                     << "emoji_events" << ColorRole::success << why;
        QTest::newRow("lost") << "lost" << false << false << true << "Lost"
                              << "highlight_off" << ColorRole::error << why;
        QTest::newRow("merged shown") << "merged" << false << true << true << "Merged"
                                      << "merge_type" << ColorRole::onSurfaceVariant << QString();
        QTest::newRow("archived shown") << "archived" << false << true << true << "Archived"
                                        << "archive" << ColorRole::onSurfaceVariant << QString();
        QTest::newRow("snoozed shown") << "snoozed" << false << true << true << "Snoozed"
                                       << "snooze" << ColorRole::primary << QString();
        QTest::newRow("promoted no icon") << "promoted" << false << true << true << "Promoted"
                                          << "" << ColorRole::primary << QString();
        // A hidden chip still reports its label and role, so these columns are filled even where
        // nothing is shown.
        QTest::newRow("open hidden") << "open" << false << false << false << "Open"
                                     << "" << ColorRole::primary << QString();
        QTest::newRow("open shown, no detail") << "open" << false << true << true << "Open"
                                               << "" << ColorRole::primary << QString();
        QTest::newRow("open compact in capitals") << "open" << true << true << true << "OPEN"
                                                  << "" << ColorRole::primary << QString();
        // Matching is case-sensitive: "Won" is not "won", so it falls back to open and stays
        // hidden.
        QTest::newRow("capital Won is open") << "Won" << false << false << false << "Open"
                                             << "" << ColorRole::primary << QString();
        QTest::newRow("merged hidden without showOpen")
            << "merged" << false << false << false << "Merged"
            << "merge_type" << ColorRole::onSurfaceVariant << QString();
    }
    void table() {
        QFETCH(QString, status);
        QFETCH(bool, compact);
        QFETCH(bool, showOpen);
        QFETCH(bool, shown);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(ColorRole, role);
        QFETCH(QString, detail);
        OutcomeChip chip(status, QStringLiteral("Price too high"), compact, showOpen);
        QCOMPARE(chip.isShown(), shown);
        QCOMPARE(chip.labelText(), label);
        QCOMPARE(OutcomeChip::iconFor(status), icon);
        QCOMPARE(OutcomeChip::colorRoleFor(status), role);
        QCOMPARE(chip.shownDetail(), detail);
        // A hidden chip asks for no space, so a layout that follows the hint leaves no gap for it.
        if (!shown) QCOMPARE(chip.sizeHint(), QSize(0, 0));
    }

    // Green in every theme: green 700 where it reads, a darker green on light surfaces.
    void wonIsGreen() {
        // Each scheme is looked up by mode without switching the current theme, so nothing has to
        // be restored afterwards.
        for (auto m : {velmora::VelmoraThemeMode::light, velmora::VelmoraThemeMode::dark,
                       velmora::VelmoraThemeMode::classic, velmora::VelmoraThemeMode::highContrast}) {
            const QColor won = velmora::VelmoraThemes::forMode(m).scheme.success;
            // Pure green has hue 120, and 20 degrees either side are allowed. The light theme's
            // 1B5E20 has channels 27, 94 and 32, which gives 120 + 60 * (32 - 27) / (94 - 27),
            // about 124.
            QVERIFY(won.hslHue() >= 100 && won.hslHue() <= 140);
        }
        QCOMPARE(velmora::VelmoraThemes::forMode(velmora::VelmoraThemeMode::light).scheme.success,
                 QColor(0x1B, 0x5E, 0x20));
    }

    // An empty detail and an omitted one behave alike. QString treats null and empty as equal in
    // comparisons, so either result passes.
    void emptyDetailIsNotShown() {
        OutcomeChip chip(QStringLiteral("lost"), QString());
        QCOMPARE(chip.shownDetail(), QString());
        OutcomeChip none(QStringLiteral("lost"));
        QCOMPARE(none.shownDetail(), QString());
    }

    // A status outside the table is labelled "Open" and is not reported as an error.
    void labelForIsPublic() {
        QCOMPARE(OutcomeChip::labelFor(QStringLiteral("snoozed")), QStringLiteral("Snoozed"));
        QCOMPARE(OutcomeChip::labelFor(QStringLiteral("anything")), QStringLiteral("Open"));
    }
};

QTEST_MAIN(TstOutcomeChip)
#include "tst_outcome_chip.moc"

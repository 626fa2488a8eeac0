/*
 * Checks how a company's status text turns into a verdict: whether it is flagged, its label, how
 * severe it is, and the tint and icon that follow. Known spellings are matched after trimming and
 * ignoring case. Any other non-blank text is flagged as a warning under a title-cased label, so an
 * unfamiliar status is still shown.
 */
#include "core/company_status_info.h"

#include <QtTest>

using namespace kelvanto;

namespace {
// Stands for a missing status as well as a missing label. It has the column's exact type, which Qt
// Test demands of each value streamed into a row.
const std::optional<QString> kNone;
// Wraps the text in an optional so the row value matches its column; a bare literal would be
// stored as a plain QString and rejected.
std::optional<QString> some(const char* s) {
    return QString::fromUtf8(s);
}
}  // namespace

class TestCompanyStatusInfo : public QObject {
    Q_OBJECT

private slots:
    // Every row of the status table, and the spellings lists actually carry.
    void verdicts_data() {
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<std::optional<QString>>("label");
        QTest::addColumn<bool>("severe");
        QTest::newRow("none") << kNone << false << kNone << false;
        // Empty and blank text must behave like no status at all, not like an unknown one, which
        // would be flagged.
        QTest::newRow("empty") << some("") << false << kNone << false;
        QTest::newRow("blanks") << some("   ") << false << kNone << false;
        QTest::newRow("active") << some("active") << false << kNone << false;
        // Blanks around the text and its case are ignored, so "  Active " is as healthy as
        // "active".
        QTest::newRow("Active with blanks") << some("  Active ") << false << kNone << false;
        QTest::newRow("ACTIVE") << some("ACTIVE") << false << kNone << false;
        QTest::newRow("registered") << some("registered") << false << kNone << false;
        QTest::newRow("open") << some("open") << false << kNone << false;
        QTest::newRow("dissolved") << some("dissolved") << true << some("Dissolved") << true;
        QTest::newRow("removed") << some("removed") << true << some("Removed") << true;
        QTest::newRow("closed") << some("closed") << true << some("Closed") << true;
        // Has its own row in the table and shares the label "Closed". The title-casing fallback
        // would have given "Converted Closed" and a mere warning.
        QTest::newRow("converted-closed") << some("converted-closed") << true << some("Closed") << true;
        // Flagged but not severe: from here on the proceedings are warnings, while dissolved,
        // removed and closed above are severe.
        QTest::newRow("administration")
            << some("administration") << true << some("In administration") << false;
        QTest::newRow("liquidation") << some("liquidation") << true << some("In liquidation") << false;
        QTest::newRow("Liquidation in capitals")
            << some(" LIQUIDATION") << true << some("In liquidation") << false;
        QTest::newRow("receivership") << some("receivership") << true << some("In receivership") << false;
        QTest::newRow("voluntary-arrangement")
            << some("voluntary-arrangement") << true << some("Voluntary arrangement") << false;
        QTest::newRow("insolvency-proceedings")
            << some("insolvency-proceedings") << true << some("Insolvency proceedings") << false;
        // No row matches an underscore spelling: the title-cased text is shown as a warning.
        QTest::newRow("voluntary_arrangement")
            << some("voluntary_arrangement") << true << some("Voluntary Arrangement") << false;
        // Hyphens and underscores both separate words, and each word gets a capital: "in",
        // "administration" and "pending" become "In Administration Pending".
        QTest::newRow("mixed separators")
            << some("in-administration_pending") << true << some("In Administration Pending") << false;
        // Runs of separators count as one and those at the ends vanish, so the label has no double
        // or outer blanks.
        QTest::newRow("doubled separators")
            << some("--status  under__review-") << true << some("Status Under Review") << false;
    }
    void verdicts() {
        QFETCH(std::optional<QString>, status);
        QFETCH(bool, flagged);
        QFETCH(std::optional<QString>, label);
        QFETCH(bool, severe);
        const CompanyStatusInfo info = CompanyStatusInfo::of(status);
        QCOMPARE(info.flagged(), flagged);
        QCOMPARE(info.label(), label);
        QCOMPARE(info.severe(), severe);
        // The chip has no column of its own because it must appear exactly when the status is
        // flagged.
        QCOMPARE(info.hasChip(), flagged);
    }

    // Severe states tint more strongly than warnings; healthy companies get no tint.
    void tint_data() {
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<double>("alpha");
        // Healthy rows expect no tint at all; their alpha of 0.0 only fills the column and isn't
        // compared.
        QTest::newRow("active") << some("active") << false << 0.0;
        QTest::newRow("none") << kNone << false << 0.0;
        QTest::newRow("dissolved") << some("dissolved") << true << 0.16;
        QTest::newRow("liquidation") << some("liquidation") << true << 0.10;
    }
    void tint() {
        QFETCH(std::optional<QString>, status);
        QFETCH(bool, tinted);
        QFETCH(double, alpha);
        const QColor error(0xB3, 0x26, 0x1E);
        const auto t = CompanyStatusInfo::of(status).tint(error);
        QCOMPARE(t.has_value(), tinted);
        // The line above has already checked that a missing tint was expected, and there is no
        // colour left to compare.
        if (!t) return;
        // QColor::rgb() leaves out the real alpha, so this compares only red, green and blue: the
        // tint must keep the hue it was given.
        QCOMPARE(t->rgb(), error.rgb());
        // Alpha is stored with limited precision, so an exact comparison could fail. The tolerance
        // of 0.005 is far below the gap between 0.16 and 0.10, so the two strengths can't be
        // confused.
        QVERIFY(qAbs(t->alphaF() - alpha) < 0.005);
    }

    // One severe and one warning status are enough to show that the icon follows the severity.
    void chipIcon() {
        QCOMPARE(CompanyStatusInfo::of(QStringLiteral("converted-closed")).chipIconName(),
                 QStringLiteral("gpp_bad"));
        QCOMPARE(CompanyStatusInfo::of(QStringLiteral("liquidation")).chipIconName(),
                 QStringLiteral("warning_amber"));
    }
};

QTEST_GUILESS_MAIN(TestCompanyStatusInfo)
#include "tst_company_status_info.moc"

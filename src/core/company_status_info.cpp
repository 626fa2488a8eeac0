/*
 * Turns a register status text into a flag, a label and a severity, from which the row tint and
 * the chip icon follow. of() normalises the text, tries the healthy words, then the ended ones,
 * then the troubled ones. A word it does not know is flagged as a warning rather than passed over.
 */
#include "core/company_status_info.h"

#include <QRegularExpression>
#include <QStringList>

namespace kelvanto {

namespace {

// Each piece capitalised: "in-administration_pending" → "In Administration Pending".
QString titleCase(const QString& lower) {
    static const QRegularExpression separators(QStringLiteral("[-_ ]"));
    // Skipping empty parts guarantees that each piece has a first character for p[0], even with
    // doubled separators.
    QStringList pieces = lower.split(separators, Qt::SkipEmptyParts);
    for (QString& p : pieces) p[0] = p[0].toUpper();
    return pieces.join(QLatin1Char(' '));
}

CompanyStatusInfo severeVerdict(const char* label) {
    return {true, QString::fromUtf8(label), true};
}
CompanyStatusInfo warningVerdict(const char* label) {
    return {true, QString::fromUtf8(label), false};
}

}  // namespace

CompanyStatusInfo CompanyStatusInfo::of(const std::optional<QString>& status) {
    // An absent status becomes the empty text and so counts as healthy; " Dissolved " becomes
    // "dissolved" and matches below.
    const QString s = status.value_or(QString()).trimmed().toLower();
    if (s.isEmpty() || s == QLatin1String("active") || s == QLatin1String("registered") ||
        s == QLatin1String("open"))
        return {};
    if (s == QLatin1String("dissolved")) return severeVerdict("Dissolved");
    if (s == QLatin1String("removed")) return severeVerdict("Removed");
    if (s == QLatin1String("closed") || s == QLatin1String("converted-closed"))
        return severeVerdict("Closed");
    if (s == QLatin1String("administration")) return warningVerdict("In administration");
    if (s == QLatin1String("liquidation")) return warningVerdict("In liquidation");
    if (s == QLatin1String("receivership")) return warningVerdict("In receivership");
    if (s == QLatin1String("voluntary-arrangement")) return warningVerdict("Voluntary arrangement");
    if (s == QLatin1String("insolvency-proceedings")) return warningVerdict("Insolvency proceedings");
    // The fallback label is built from the lowered text: "PETITION_pending" reads "Petition
    // Pending".
    return {true, titleCase(s), false};
}

std::optional<QColor> CompanyStatusInfo::tint(const QColor& errorColor) const {
    // The severity is looked at only once the flag is set, so a healthy row gets no colour at all.
    if (!m_flagged) return std::nullopt;
    QColor c = errorColor;
    c.setAlphaF(m_severe ? 0.16f : 0.10f);
    return c;
}

QString CompanyStatusInfo::chipIconName() const {
    return m_severe ? QStringLiteral("gpp_bad") : QStringLiteral("warning_amber");
}

}  // namespace kelvanto

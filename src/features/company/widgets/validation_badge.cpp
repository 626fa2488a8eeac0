/*
 * Builds a small tinted capsule, an icon and a short text, that tells how far a company's
 * validation goes. of() decides whether there is a badge at all and makes it. Trust and text stay
 * as they were at construction; the colours and the corner radius can change later, and both go
 * through restyle(), which runs at construction, when the theme's mode changes and when a resize
 * changes the radius.
 */
#include "features/company/widgets/validation_badge.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace kelvanto {

using namespace velmora;

QWidget* ValidationBadge::of(const WatchedCompany& company, QWidget* parent) {
    const ValidationTrust trust = company.validationTrust();
    // Callers must expect null here: a company without any trust level gets no badge, not an empty
    // one.
    if (trust == ValidationTrust::none) return nullptr;
    return new ValidationBadge(trust, company.validationSource, parent);
}

ValidationBadge::ValidationBadge(ValidationTrust trust, std::optional<QString> source, QWidget* parent)
    : QFrame(parent), m_trust(trust) {
    setObjectName(QStringLiteral("validationBadge"));
    setAttribute(Qt::WA_StyledBackground);
    // Maximum lets the badge shrink but not grow past its content, so it stays a capsule in a wide
    // row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    m_icon = new IconLabel(iconName(trust), 14, ColorRole::onSurfaceVariant, this);
    m_icon->setObjectName(QStringLiteral("validationBadgeIcon"));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    // The text's colour comes from the style sheet that restyle() sets.
    m_label = makeLabel(label(trust, source), TextStyle::labelSmall, nullptr, this);
    m_label->setObjectName(QStringLiteral("validationBadgeLabel"));
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    restyle();
    connect(&VelmoraThemeService::instance(), &VelmoraThemeService::modeChanged, this, [this] { restyle(); });
}

QString ValidationBadge::label(ValidationTrust trust, const std::optional<QString>& source) {
    const QString s = source.value_or(QString());
    switch (trust) {
        case ValidationTrust::valid:
            if (s == QLatin1String("manual")) return QStringLiteral("Validated · confirmed manually");
            if (s == QLatin1String("processed"))
                return QStringLiteral("Validated · confirmed from processing");
            // A missing source, or one not named above, still counts as confirmed, only without
            // saying how.
            return QStringLiteral("Validated · confirmed");
        case ValidationTrust::needsCheck: {
            QString what;
            if (s == QLatin1String("automapped"))
                what = QStringLiteral("Auto-mapped");
            else if (s == QLatin1String("suggested"))
                what = QStringLiteral("Suggested");
            else if (s == QLatin1String("hunter"))
                what = QStringLiteral("Hunter-found");
            // With the source "hunter" this gives "Hunter-found · verify".
            return what + QStringLiteral(" · verify");
        }
        case ValidationTrust::none:
            break;
    }
    return QStringLiteral("Not validated");
}

QString ValidationBadge::iconName(ValidationTrust trust) {
    switch (trust) {
        case ValidationTrust::valid:
            return QStringLiteral("verified");
        case ValidationTrust::needsCheck:
            return QStringLiteral("error_outline");
        case ValidationTrust::none:
            break;
    }
    return QStringLiteral("help_outline");
}

QColor ValidationBadge::colour(ValidationTrust trust) {
    // Looked up at each call, so that restyle() gets the new theme's colours after a mode change.
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    switch (trust) {
        case ValidationTrust::valid:
            return s.success;
        case ValidationTrust::needsCheck:
            return s.soft();
        case ValidationTrust::none:
            break;
    }
    return s.onSurfaceVariant;
}

QString ValidationBadge::text() const {
    return m_label->text();
}

// A capsule: rounded by 20, or by half its height when it is lower than 40 (style sheets draw
// nothing sensible past that).
int ValidationBadge::radius() const {
    // A height of 22 gives 11 and a height of 60 gives 20; the lower bound of 1 covers a badge
    // with no height yet.
    return qMax(1, qMin(20, height() / 2));
}

void ValidationBadge::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // Setting a style sheet can bring on another layout and resize, so it is done only when the
    // radius differs from the one applied. A change of width alone does nothing here.
    if (radius() != m_appliedRadius) restyle();
}

void ValidationBadge::restyle() {
    const QColor c = colour(m_trust);
    m_appliedRadius = radius();
    // The first rule finds the frame by the object name set in the constructor, so the two must
    // match; without the name the background would not apply. The two colours fill %1 and %2
    // together, which leaves %3 for the radius.
    setStyleSheet(
        QStringLiteral("QFrame#validationBadge { background: %1; border: none; border-radius: %3px; }"
                       " QLabel { color: %2; font-weight: 600; }")
            .arg(cssColor(c, 0.12), cssColor(c))
            .arg(m_appliedRadius));
    m_icon->setColor(c);
}

}  // namespace kelvanto

#include "moc_validation_badge.cpp"

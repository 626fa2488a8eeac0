#include "features/pipeline/widgets/company_deal_row.h"

#include "core/widgets/outcome_chip.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

CompanyDealRow::CompanyDealRow(const Deal& deal, QWidget* parent) : RowButton(parent) {
    setObjectName(QStringLiteral("deal_%1").arg(deal.dealId));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(deal.title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(8, 6, 4, 6);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new ElidedLabel(deal.title, this);
    m_title->setObjectName(QStringLiteral("dealTitle"));
    texts->addWidget(m_title);

    auto* under = new QHBoxLayout();
    under->setSpacing(8);
    // Open deals show their status too; a won or lost one follows it with the stage it closed in.
    const QString stage = deal.stageName.value_or(QString()).trimmed();
    const std::optional<QString> detail = stage.isEmpty() ? std::nullopt : std::optional<QString>(stage);
    m_chip = new OutcomeChip(deal.status, detail, true, true, this);
    m_chip->setObjectName(QStringLiteral("dealStatus"));
    under->addWidget(m_chip);
    const QString email = deal.primaryEmail.value_or(QString()).trimmed();
    if (!email.isEmpty()) {
        auto* shown = new ElidedLabel(email, this);
        shown->setObjectName(QStringLiteral("dealEmail"));
        setTextStyle(shown, TextStyle::bodySmall);
        setTone(shown, "onSurfaceVariant");
        m_email = shown;
        under->addWidget(m_email, 1);
    } else {
        under->addStretch(1);
    }
    texts->addLayout(under);
    line->addLayout(texts, 1);

    if (const std::optional<QString> value = deal.valueLabel()) {
        m_value = makeLabel(*value, TextStyle::bodyMedium, "primary", this);
        m_value->setObjectName(QStringLiteral("dealValue"));
        // The theme's style sheet gives text styles their weight: only a sheet of its own overrides it.
        m_value->setStyleSheet(QStringLiteral("font-weight: 700;"));
        line->addWidget(m_value, 0, Qt::AlignVCenter);
    }
    auto* chevron = new IconLabel(QStringLiteral("chevron_right"), 20, ColorRole::onSurfaceVariant, this);
    chevron->setObjectName(QStringLiteral("dealChevron"));
    line->addWidget(chevron, 0, Qt::AlignVCenter);

    // The row takes the clicks, not the texts on it.
    for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize CompanyDealRow::sizeHint() const {
    return layout()->sizeHint();
}

void CompanyDealRow::paintEvent(QPaintEvent*) {
    // A list row: no frame; a faint wash while hovered, pressed or focused from the keyboard.
    const bool focused = keyboardFocused();
    if (!hovered() && !isDown() && !focused) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor wash = VelmoraThemes::color(focused ? ColorRole::primary : ColorRole::onSurface);
    wash.setAlphaF(focused ? 0.08f : (isDown() ? 0.10f : 0.05f));
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace kelvanto

#include "moc_company_deal_row.cpp"

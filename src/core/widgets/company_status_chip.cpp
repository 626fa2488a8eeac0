#include "core/widgets/company_status_chip.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QEvent>
#include <QPainter>

namespace kelvanto {

namespace {
constexpr int kRadius = 6;
constexpr int kPadH = 8;
constexpr int kPadV = 2;
constexpr int kIcon = 13;
constexpr int kGap = 4;
constexpr int kLabelPx = 11;  // the small label style
}  // namespace

CompanyStatusChip* CompanyStatusChip::create(const CompanyStatusInfo& info, QWidget* parent) {
    if (!info.hasChip()) return nullptr;
    return new CompanyStatusChip(info, parent);
}

CompanyStatusChip::CompanyStatusChip(CompanyStatusInfo info, QWidget* parent)
    : QWidget(parent), m_info(std::move(info)) {
    setObjectName(QStringLiteral("companyStatusChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label());
}

QColor CompanyStatusChip::fillColor() const {
    const velmora::VelmoraColorScheme& s = velmora::VelmoraThemes::current().scheme;
    return s.errorContainer.isValid() ? s.errorContainer : s.error;
}

QColor CompanyStatusChip::foregroundColor() const {
    const velmora::VelmoraColorScheme& s = velmora::VelmoraThemes::current().scheme;
    return s.onErrorContainer.isValid() ? s.onErrorContainer : s.onError;
}

QFont CompanyStatusChip::labelFont() const {
    QFont f = font();
    f.setPixelSize(kLabelPx);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize CompanyStatusChip::sizeHint() const {
    const QFontMetrics fm(labelFont());
    return {kPadH + kIcon + kGap + fm.horizontalAdvance(label()) + kPadH,
            kPadV + qMax(kIcon, fm.height()) + kPadV};
}

void CompanyStatusChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF(0, 0), QSizeF(sizeHint()).boundedTo(size()));
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(box, kRadius, kRadius);
    const QColor ink = foregroundColor();
    velmora::paintIcon(p, QRectF(kPadH, box.center().y() - kIcon / 2.0, kIcon, kIcon), m_info.chipIconName(),
                       ink);
    p.setFont(labelFont());
    p.setPen(ink);
    const qreal x = kPadH + kIcon + kGap;
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               label());
}

void CompanyStatusChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
    QWidget::changeEvent(event);
}

}  // namespace kelvanto

#include "moc_company_status_chip.cpp"

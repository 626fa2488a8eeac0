/*
 * Draws a company's status warning as an icon and label in a filled box, either as a widget or
 * straight onto another widget's painter. Both ways go through the static sizeFor and paint, so a
 * painted row and a real chip look the same. The widget keeps only its info; colours are read from
 * the current theme at each paint.
 */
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
    // The constructor is private, so a chip widget comes into being only past the check above.
    return new CompanyStatusChip(info, parent);
}

CompanyStatusChip::CompanyStatusChip(CompanyStatusInfo info, QWidget* parent)
    : QWidget(parent), m_info(std::move(info)) {
    setObjectName(QStringLiteral("companyStatusChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The label is painted, not held in a child widget, so assistive tools need it as a name.
    // label() reads m_info, since the parameter has already been moved from.
    setAccessibleName(label());
}

QColor CompanyStatusChip::fillColor() {
    const velmora::VelmoraColorScheme& s = velmora::VelmoraThemes::current().scheme;
    return s.errorContainer.isValid() ? s.errorContainer : s.error;
}

QColor CompanyStatusChip::foregroundColor() {
    const velmora::VelmoraColorScheme& s = velmora::VelmoraThemes::current().scheme;
    return s.onErrorContainer.isValid() ? s.onErrorContainer : s.onError;
}

namespace {
// Measuring and painting both take their font from here; a change made in only one of them would
// let the label outgrow its box.
QFont companyStatusChipFont(QFont f) {
    f.setPixelSize(kLabelPx);
    f.setWeight(QFont::DemiBold);
    return f;
}
}  // namespace

// A label 60 wide in a font 14 high gives 8 + 13 + 4 + 60 + 8 = 93 by 2 + 14 + 2 = 18. A font
// lower than the icon leaves the height to the icon. The hasChip check must come before the label
// is dereferenced.
QSize CompanyStatusChip::sizeFor(const CompanyStatusInfo& info, const QFont& font) {
    if (!info.hasChip()) return {};
    const QFontMetrics fm(companyStatusChipFont(font));
    return {kPadH + kIcon + kGap + fm.horizontalAdvance(*info.label()) + kPadH,
            kPadV + qMax(kIcon, fm.height()) + kPadV};
}

void CompanyStatusChip::paint(QPainter& p, const QPointF& at, const CompanyStatusInfo& info,
                              const QFont& font) {
    if (!info.hasChip()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(at, QSizeF(sizeFor(info, font)));
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(box, kRadius, kRadius);
    const QColor ink = foregroundColor();
    velmora::paintIcon(p, QRectF(box.left() + kPadH, box.center().y() - kIcon / 2.0, kIcon, kIcon),
                       info.chipIconName(), ink);
    p.setFont(companyStatusChipFont(font));
    p.setPen(ink);
    const qreal x = box.left() + kPadH + kIcon + kGap;
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               *info.label());
    p.restore();
}

QSize CompanyStatusChip::sizeHint() const {
    return sizeFor(m_info, font());
}

void CompanyStatusChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Centred in the height when the layout gives more room than the chip needs.
    const int spare = qMax(0, height() - sizeHint().height());
    // Whole-number division keeps the box on a whole pixel: 5 spare pixels put it 2 down.
    paint(p, QPointF(0, spare / 2), m_info, font());
}

void CompanyStatusChip::changeEvent(QEvent* event) {
    // A new font changes the size hint, so the parent layout must ask again; a palette or style
    // change only needs a repaint.
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
    QWidget::changeEvent(event);
}

}  // namespace kelvanto

#include "moc_company_status_chip.cpp"

/*
 * Paints a row of numbered circles with labels and dividers, without child widgets. setStep()
 * stores the current step and asks for a repaint; paintEvent() works out all positions from the
 * width and font at that moment, so no layout is kept between paints.
 */
#include "features/person_import/widgets/batch_step_header.h"

#include "velmora_design/velmora_themes.h"

#include <QEvent>
#include <QPainter>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

constexpr int kCircle = 26;
constexpr int kGap = 6;

}  // namespace

BatchStepHeader::BatchStepHeader(QWidget* parent)
    : QWidget(parent), m_labels{u"Companies"_s, u"Validate"_s, u"List"_s, u"Done"_s} {
    setObjectName(u"stepHeader"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_labels.first());
}

// Steps count from 0, while the circles show 1 to 4. The accessible name follows the step, so a
// screen reader gets the current label; a step outside the list gives an empty name.
void BatchStepHeader::setStep(int step) {
    if (step == m_step) return;
    m_step = step;
    setAccessibleName(m_labels.value(step));
    update();
}

QSize BatchStepHeader::sizeHint() const {
    return {480, kCircle + 24};
}

QSize BatchStepHeader::minimumSizeHint() const {
    return {240, kCircle + 24};
}

// The painting depends on theme colours and the font, so a new palette or style needs a repaint.
void BatchStepHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
}

void BatchStepHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& theme = velmora::VelmoraThemes::current();
    const auto& scheme = theme.scheme;
    const int n = int(m_labels.size());
    const QFontMetrics fm(font());
    // Each step takes the circle and its label; the dividers share what is left.
    QList<int> widths;
    int used = 0;
    for (const QString& label : m_labels) {
        widths.append(kCircle + kGap + fm.horizontalAdvance(label) + 4);
        used += widths.last();
    }
    const int margin = 12;
    // Example: labels 180 pixels wide in all make used 180 + 4 * 36 = 324. At width 480 that
    // leaves 480 - 24 - 324 = 132, or 44 for each of three dividers, and 32 once the gaps on both
    // sides are taken off. The inner max avoids a division by zero with a single label.
    const int divider = std::max(8, (width() - 2 * margin - used) / std::max(1, n - 1) - 2 * kGap);
    const int y = (height() - kCircle) / 2;
    int x = margin;
    QFont bold = font();
    bold.setBold(true);
    for (int i = 0; i < n; ++i) {
        const bool reached = i <= m_step;
        const QRectF circle(x, y, kCircle, kCircle);
        p.setPen(Qt::NoPen);
        p.setBrush(reached ? scheme.primary : scheme.surfaceContainerHighest);
        p.drawEllipse(circle);
        p.setPen(reached ? scheme.onPrimary : scheme.onSurfaceVariant);
        p.setFont(font());
        p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        p.setFont(i == m_step ? bold : font());
        p.setPen(i == m_step ? scheme.onSurface : scheme.onSurfaceVariant);
        const QRect text(x + kCircle + kGap, 0, widths[i] - kCircle - kGap, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_labels[i]);
        x += widths[i];
        // The last step has no divider after it. Here x already stands at the end of the label,
        // and the step forward includes both gaps.
        if (i + 1 < n) {
            p.setPen(QPen(theme.divider, theme.dividerThickness));
            p.drawLine(QPointF(x + kGap, height() / 2.0), QPointF(x + kGap + divider, height() / 2.0));
            x += divider + 2 * kGap;
        }
    }
}

}  // namespace kelvanto

#include "moc_batch_step_header.cpp"

/*
 * Draws stages as a scrolling row of self-painted buttons and passes a click on one to the caller.
 * The bar's constructor decides everything: it leaves out hidden steps, finds the current one
 * among the rest, and gives each button its current, reached and tappable flags. Nothing changes
 * these flags afterwards, so another position needs a new bar. Each button derives its size and
 * colours from them, together with its enabled, hover and focus state.
 */
#include "core/widgets/stage_progress_bar.h"

#include "velmora_design/disabled_colors.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace {
// sizeHint() reserves room with these values and paintEvent() places the marker and name by them,
// so both must use them in the same way.
constexpr int kStageProgressBarPadH = 12, kStageProgressBarPadV = 7, kBorder = 2, kMarker = 13, kMarkerGap = 5;
}

StageProgressBar::StageProgressBar(const QList<StageStep>& steps, int currentId,
                                   std::function<void(const StageStep&)> onSelect, QWidget* banner,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("stageProgressBar"));
    if (steps.isEmpty()) {
        setFixedSize(0, 0);
        // The bar takes the banner over in either case, so with no steps to show it has to dispose
        // of it here.
        if (banner) banner->deleteLater();
        return;
    }
    QList<StageStep> visible;
    for (const StageStep& s : steps)
        if (!s.hidden) visible.append(s);
    // The position counts visible steps only: with ids 1, 2 (hidden) and 3, current id 3 gives
    // position 1. If the current stage is hidden or unknown, m_position stays empty and no step is
    // marked.
    for (int i = 0; i < visible.size(); ++i)
        if (visible[i].id == currentId) m_position = i;

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (banner) {
        banner->setParent(this);
        auto* bannerBox = new QVBoxLayout();
        bannerBox->setContentsMargins(12, 8, 12, 4);
        bannerBox->addWidget(banner);
        col->addLayout(bannerBox);
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* rowWidget = new QWidget();
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(10, 8, 10, 10);
    row->setSpacing(3);
    for (int i = 0; i < visible.size(); ++i) {
        // With four visible steps and position 2, steps 0 to 2 are reached, step 2 is also
        // current, and step 3 is neither.
        const bool current = !banner && m_position && i == *m_position;
        const bool reached = !banner && m_position && i <= *m_position;
        // Compared by id and not by position, so the item's own stage takes no click even under a
        // banner, where it is not marked.
        const bool tappable = onSelect && visible[i].id != currentId;
        auto* b = new StageStepButton(visible[i], current, reached, tappable, rowWidget);
        // A bar that moves nothing is drawn greyed, so no stage looks like it takes a click.
        b->setEnabled(static_cast<bool>(onSelect));
        if (tappable) {
            // The click comes long after this constructor has returned, so the handler holds its
            // own copy of the step.
            const StageStep step = visible[i];
            connect(b, &QAbstractButton::clicked, this, [onSelect, step] { onSelect(step); });
        }
        row->addWidget(b);
        m_buttons.append(b);
    }
    row->addStretch();
    scroll->setWidget(rowWidget);
    // Read only once the row is filled, since the height follows from the buttons in it.
    scroll->setFixedHeight(rowWidget->sizeHint().height() + 2);
    col->addWidget(scroll);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// value() gives a null pointer for an index out of range, so such an index answers false here and
// in the two methods below.
bool StageProgressBar::isCurrent(int i) const {
    return m_buttons.value(i) && m_buttons[i]->isCurrent();
}
bool StageProgressBar::isReached(int i) const {
    return m_buttons.value(i) && m_buttons[i]->isReached();
}
bool StageProgressBar::isTappable(int i) const {
    return m_buttons.value(i) && m_buttons[i]->isTappable();
}

void StageProgressBar::paintEvent(QPaintEvent*) {
    if (m_buttons.isEmpty() && width() == 0) return;
    QPainter p(this);
    p.fillRect(rect(), VelmoraThemes::color(ColorRole::surfaceContainerLow));
}

StageStepButton::StageStepButton(const StageStep& step, bool current, bool reached, bool tappable,
                                 QWidget* parent)
    : QAbstractButton(parent), m_step(step), m_current(current), m_reached(reached), m_tappable(tappable) {
    setObjectName(QStringLiteral("stageStep_%1").arg(step.id));
    setText(step.name);
    // A stage that cannot be tapped offers no move in its tooltip either.
    m_toolTipText = current     ? step.name + QStringLiteral(" — it is here")
                    : tappable ? QStringLiteral("Move to ") + step.name
                               : step.name;
    setToolTip(velmora::plainToolTip(m_toolTipText));
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Used for measuring and for drawing alike; the bold current name is wider and would be cut off if
// measured in the medium weight.
QFont StageStepButton::nameFont() const {
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(m_current ? QFont::Bold : QFont::Medium);
    return f;
}

QSize StageStepButton::sizeHint() const {
    const QFontMetrics fm(nameFont());
    // A name 60 px wide gives 2 * (12 + 2) + 60 = 88 px, and 106 px for the current step, whose
    // marker and gap add 18. The height takes the taller of text and marker, so steps with and
    // without a marker line up.
    int w = 2 * (kStageProgressBarPadH + kBorder) + fm.horizontalAdvance(m_step.name);
    if (m_current) w += kMarker + kMarkerGap;
    return {w, 2 * (kStageProgressBarPadV + kBorder) + qMax(fm.height(), kMarker)};
}

void StageStepButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StageStepButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StageStepButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const velmora::VelmoraTheme& theme = VelmoraThemes::current();
    const auto& s = theme.scheme;
    QColor fill = m_reached ? s.primary : s.surfaceContainerHighest;
    QColor ink = m_reached ? s.onPrimary : s.onSurfaceVariant;
    if (!isEnabled()) {
        // Greyed, yet where the item stands still shows: the stages reached keep a faint tint of
        // the primary colour in readable text, the current one its outline and marker.
        const velmora::DisabledColors& greyed = velmora::disabledColors(theme);
        fill = m_reached ? velmora::blendOver(s.primary, 0.22, s.surfaceContainerLow) : greyed.container;
        ink = m_reached ? s.onSurface : greyed.content;
    }
    // Hover and press change the fill only where a click does something. Reached steps get
    // lighter; the others get lighter in a dark scheme and darker in a light one, to stand out
    // from their surroundings.
    if (m_tappable && isEnabled() && (m_hover || isDown()))
        fill = m_reached ? fill.lighter(115) : (s.dark ? fill.lighter(130) : fill.darker(108));
    // A pen is centred on its path, so half its width is taken off each side to keep the whole 2
    // px outline inside the widget.
    const QRectF r = QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0);
    p.setPen(m_current ? QPen(s.primary, kBorder) : QPen(Qt::transparent, kBorder));
    p.setBrush(fill);
    p.drawRoundedRect(r, 4, 4);
    // The name starts at x = 14, or at 32 behind the marker: 14 + 13 + 5.
    qreal x = kBorder + kStageProgressBarPadH;
    if (m_current) {
        velmora::paintIcon(p, QRectF(x, (height() - kMarker) / 2.0, kMarker, kMarker),
                           QStringLiteral("place"), ink);
        x += kMarker + kMarkerGap;
    }
    p.setFont(nameFont());
    p.setPen(ink);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_step.name);
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
    }
}

}  // namespace kelvanto

#include "moc_stage_progress_bar.cpp"

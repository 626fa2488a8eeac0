#include "velmora_design/busy_indicator.h"

#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

namespace {
// The unfilled part of a progress bar: a container tone, or a faint outline where the theme's
// containers are as white as its surface (high contrast).
QColor trackColor() {
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    if (s.surfaceContainerHighest != s.surface) return s.surfaceContainerHighest;
    QColor c = s.outlineVariant;
    c.setAlphaF(0.35f);
    return c;
}

bool busyIndicatorOnAppBar(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property("velmoraAppBar").toBool()) return true;
    return false;
}
}  // namespace

BusyIndicator::BusyIndicator(QWidget* parent, int diameter) : QWidget(parent), m_diameter(diameter) {
    setObjectName(QStringLiteral("velmoraBusyIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent* event) {
    m_timer.start();
    QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, m_diameter / 10.0);
    const qreal d = qMin(width(), height()) - stroke;
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    // On a top bar the spinner takes the bar's foreground: the primary colour is the bar's own
    // colour in the navy and black themes.
    const bool onBar = busyIndicatorOnAppBar(this);
    QColor barTrack = VelmoraThemes::color(ColorRole::onAppBar);
    barTrack.setAlphaF(0.3f);
    QPen track(onBar ? barTrack : trackColor(), stroke);
    p.setPen(track);
    p.drawEllipse(r);
    QPen pen(VelmoraThemes::color(onBar ? ColorRole::onAppBar : ColorRole::primary), stroke, Qt::SolidLine,
             Qt::RoundCap);
    p.setPen(pen);
    // The arc grows and shrinks as it turns.
    const int span = 60 + qAbs(180 - (m_angle * 2) % 360) * 200 / 180;
    p.drawArc(r, -m_angle * 16 * 2, span * 16);
}

LinearProgress::LinearProgress(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("velmoraLinearProgress"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(4);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % 120;
        update();
    });
}

void LinearProgress::setRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = maximum;
    if (isVisible() && isIndeterminate()) m_timer.start();
    if (!isIndeterminate()) m_timer.stop();
    update();
}

void LinearProgress::setValue(int value) {
    m_value = value;
    update();
}

void LinearProgress::showEvent(QShowEvent* event) {
    if (isIndeterminate()) m_timer.start();
    QWidget::showEvent(event);
}

void LinearProgress::hideEvent(QHideEvent* event) {
    m_timer.stop();
    QWidget::hideEvent(event);
}

void LinearProgress::setColorRole(ColorRole role) {
    if (role == m_role) return;
    m_role = role;
    update();
}

void LinearProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const qreal radius = r.height() / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor());
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(VelmoraThemes::color(m_role));
    if (isIndeterminate()) {
        const qreal w = r.width() * 0.35;
        const qreal x = (r.width() + w) * m_phase / 120.0 - w;
        p.setClipRect(r);
        p.drawRoundedRect(QRectF(x, 0, w, r.height()), radius, radius);
    } else {
        const qreal span = qMax(1, m_max - m_min);
        const qreal f = qBound(0.0, (m_value - m_min) / span, 1.0);
        p.drawRoundedRect(QRectF(0, 0, r.width() * f, r.height()), radius, radius);
    }
}

BusyOverlay::BusyOverlay(QWidget* target) : QWidget(target), m_target(target) {
    setObjectName(QStringLiteral("velmoraBusyOverlay"));
    setAttribute(Qt::WA_NoMousePropagation);
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto* card = new QFrame(this);
    card->setProperty("velmoraCard", true);
    card->setFixedWidth(320);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(12);
    m_spinner = new BusyIndicator(card);
    col->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_bar = new LinearProgress(card);
    m_bar->hide();
    col->addWidget(m_bar);
    m_label = makeLabel(QString(), TextStyle::bodyMedium, nullptr, card);
    m_label->setObjectName(QStringLiteral("velmoraBusyText"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    col->addWidget(m_label);
    outer->addWidget(card);
    target->installEventFilter(this);
    hide();
}

void BusyOverlay::start(const QString& text) {
    setText(text);
    m_bar->hide();
    m_spinner->show();
    setGeometry(m_target->rect());
    show();
    raise();
    setFocus();
}

void BusyOverlay::setProgress(int done, int total) {
    m_spinner->hide();
    m_bar->show();
    m_bar->setRange(0, qMax(1, total));
    m_bar->setValue(done);
}

void BusyOverlay::setText(const QString& text) {
    m_label->setText(text);
}

QString BusyOverlay::text() const {
    return m_label->text();
}

void BusyOverlay::stop() {
    hide();
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target && event->type() == QEvent::Resize) setGeometry(m_target->rect());
    return QWidget::eventFilter(watched, event);
}

void BusyOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor scrim = VelmoraThemes::color(ColorRole::scaffold);
    scrim.setAlphaF(0.72f);
    p.fillRect(rect(), scrim);
}

}  // namespace velmora

#include "moc_busy_indicator.cpp"

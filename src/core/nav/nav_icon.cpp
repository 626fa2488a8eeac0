#include "core/nav/nav_icon.h"

#include "core/diagnostics/spawn.h"
#include "core/nav/destination_screens.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>
#include <QPointer>

namespace kelvanto {

void scaleFont(QFont& font, double factor) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() * factor));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(8, int(font.pixelSize() * factor + 0.5)));
}

NavIcon::NavIcon(AppDestination destination, int size, QWidget* parent)
    : QWidget(parent), m_destination(destination), m_size(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFixedSize(sizeHint());
}

QSize NavIcon::sizeHint() const { return {m_size + 12, m_size + 4}; }

void NavIcon::setColor(const QColor& color) {
    m_color = color;
    update();
}

void NavIcon::setBadgeCount(int count) {
    m_count = count;
    update();
}

QString NavIcon::badgeText() const {
    // The count itself, however large.
    return m_count > 0 ? QString::number(m_count) : QString();
}

void NavIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_asked) return;
    refreshBadge();
}

void NavIcon::adoptBadge(int count) {
    m_asked = true;
    m_answered = true;
    setBadgeCount(count);
}

void NavIcon::refreshBadge() {
    m_asked = true;
    if (auto counter = DestinationScreens::badgeCounter(m_destination)) {
        spawn([](QPointer<NavIcon> self, DestinationScreens::BadgeCounter count) -> QCoro::Task<void> {
            int n = 0;
            try {
                n = co_await count();
            } catch (...) {
                co_return;  // the count shown stays
            }
            if (!self) co_return;
            self->m_answered = true;
            self->setBadgeCount(n);
        }(QPointer<NavIcon>(this), counter),
              QStringLiteral("Navigation"));
    }
}

void NavIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : velmora::VelmoraThemes::color(velmora::ColorRole::onSurfaceVariant);
    const QRectF iconRect((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
    velmora::paintIcon(p, iconRect, destinationIconName(m_destination), color);
    const QString text = badgeText();
    if (text.isEmpty()) return;
    // Large enough to read at a glance: an 11-pixel figure on a 17-pixel pill (9 on 14 read as a dot).
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    const QFontMetrics fm(f);
    constexpr qreal kBadgeHeight = 17;
    const qreal w = std::max<qreal>(kBadgeHeight, fm.horizontalAdvance(text) + 8);
    // A long count grows to the left, so that it stays whole inside the icon's box.
    const qreal left = std::max<qreal>(0, std::min<qreal>(iconRect.right() - w / 2, width() - w));
    const QRectF badge(left, std::max<qreal>(0, iconRect.top() - 5), w, kBadgeHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(velmora::VelmoraThemes::color(velmora::ColorRole::error));
    p.drawRoundedRect(badge, kBadgeHeight / 2, kBadgeHeight / 2);
    p.setPen(velmora::VelmoraThemes::color(velmora::ColorRole::onError));
    p.setFont(f);
    p.drawText(badge, Qt::AlignCenter, text);
}

}  // namespace kelvanto

#include "moc_nav_icon.cpp"

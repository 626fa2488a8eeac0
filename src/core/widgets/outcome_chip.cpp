#include "core/widgets/outcome_chip.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QEvent>
#include <QPainter>

namespace kelvanto {

using velmora::ColorRole;

namespace {
struct Metrics {
    int radius, padH, padV, icon, fontPx;
};
Metrics metricsFor(bool compact) {
    return compact ? Metrics{10, 7, 2, 12, 11} : Metrics{20, 10, 3, 14, 12};
}
}  // namespace

OutcomeChip::OutcomeChip(const QString& status, const std::optional<QString>& detail, bool compact,
                         bool showOpen, QWidget* parent)
    : QWidget(parent), m_status(status), m_detail(detail), m_compact(compact) {
    setObjectName(QStringLiteral("outcomeChip"));
    m_shown = isClosed() || showOpen;
    if (!m_shown) {
        setFixedSize(0, 0);
        return;
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(labelFor(status));
    if (!shownDetail().isEmpty()) setToolTip(velmora::plainToolTip(shownDetail()));
}

QString OutcomeChip::labelFor(const QString& status) {
    if (status == QLatin1String("won")) return QStringLiteral("Won");
    if (status == QLatin1String("lost")) return QStringLiteral("Lost");
    if (status == QLatin1String("merged")) return QStringLiteral("Merged");
    if (status == QLatin1String("archived")) return QStringLiteral("Archived");
    if (status == QLatin1String("snoozed")) return QStringLiteral("Snoozed");
    if (status == QLatin1String("promoted")) return QStringLiteral("Promoted");
    return QStringLiteral("Open");
}

QString OutcomeChip::iconFor(const QString& status) {
    if (status == QLatin1String("won")) return QStringLiteral("emoji_events");
    if (status == QLatin1String("lost")) return QStringLiteral("highlight_off");
    if (status == QLatin1String("merged")) return QStringLiteral("merge_type");
    if (status == QLatin1String("archived")) return QStringLiteral("archive");
    if (status == QLatin1String("snoozed")) return QStringLiteral("snooze");
    return {};
}

ColorRole OutcomeChip::colorRoleFor(const QString& status) {
    if (status == QLatin1String("won")) return ColorRole::success;
    if (status == QLatin1String("lost")) return ColorRole::error;
    if (status == QLatin1String("merged") || status == QLatin1String("archived"))
        return ColorRole::onSurfaceVariant;
    return ColorRole::primary;
}

bool OutcomeChip::isClosed() const {
    return m_status == QLatin1String("won") || m_status == QLatin1String("lost");
}

QString OutcomeChip::labelText() const {
    const QString label = labelFor(m_status);
    return m_compact ? label.toUpper() : label;
}

QString OutcomeChip::shownDetail() const {
    if (!isClosed() || !m_detail || m_detail->isEmpty()) return {};
    return *m_detail;
}

QColor OutcomeChip::color() const {
    return velmora::VelmoraThemes::color(colorRoleFor(m_status));
}

QFont OutcomeChip::labelFont() const {
    QFont f = font();
    f.setPixelSize(metricsFor(m_compact).fontPx);
    f.setWeight(QFont::ExtraBold);
    return f;
}

QFont OutcomeChip::detailFont() const {
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    return f;
}

QSize OutcomeChip::chipSize() const {
    const Metrics m = metricsFor(m_compact);
    const QFontMetrics fm(labelFont());
    int w = m.padH * 2 + fm.horizontalAdvance(labelText());
    if (!iconFor(m_status).isEmpty()) w += m.icon + 4;
    const int h = m.padV * 2 + qMax(fm.height(), m.icon);
    return {w, h};
}

QSize OutcomeChip::sizeHint() const {
    if (!m_shown) return {0, 0};
    QSize s = chipSize();
    const QString detail = shownDetail();
    if (!detail.isEmpty()) s.rwidth() += 6 + QFontMetrics(detailFont()).horizontalAdvance(detail);
    return s;
}

QSize OutcomeChip::minimumSizeHint() const {
    return m_shown ? chipSize() : QSize(0, 0);
}

void OutcomeChip::paintEvent(QPaintEvent*) {
    if (!m_shown) return;
    const Metrics m = metricsFor(m_compact);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    const QSize cs = chipSize();
    const QRectF box(0, (height() - cs.height()) / 2.0, cs.width(), cs.height());
    QColor fill = c;
    fill.setAlphaF(0.16f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const qreal radius = qMin<qreal>(m.radius, box.height() / 2.0);
    p.drawRoundedRect(box, radius, radius);
    qreal x = box.left() + m.padH;
    const QString iconName = iconFor(m_status);
    if (!iconName.isEmpty()) {
        velmora::paintIcon(p, QRectF(x, box.center().y() - m.icon / 2.0, m.icon, m.icon), iconName, c);
        x += m.icon + 4;
    }
    p.setFont(labelFont());
    p.setPen(c);
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               labelText());
    const QString detail = shownDetail();
    if (!detail.isEmpty()) {
        const qreal dx = box.right() + 6;
        p.setFont(detailFont());
        p.setPen(velmora::VelmoraThemes::color(ColorRole::onSurfaceVariant));
        const QString elided =
            QFontMetrics(detailFont()).elidedText(detail, Qt::ElideRight, qMax(0, width() - int(dx)));
        p.drawText(QRectF(dx, 0, width() - dx, height()), Qt::AlignVCenter | Qt::AlignLeft, elided);
    }
}

void OutcomeChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace kelvanto

#include "moc_outcome_chip.cpp"

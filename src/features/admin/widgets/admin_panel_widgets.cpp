#include "features/admin/widgets/admin_panel_widgets.h"

#include "velmora_design/busy_indicator.h"
#include "velmora_design/toggle_switch.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::ColorRole;
using velmora::TextStyle;

AdminEntry::AdminEntry(const QString& icon, const QString& title, const QString& subtitle, bool isSwitch,
                       QWidget* parent)
    : QFrame(parent), m_title(title) {
    setObjectName(QStringLiteral("adminEntry"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(16);
    row->addWidget(
        new velmora::IconLabel(icon, 24, isSwitch ? ColorRole::onSurfaceVariant : ColorRole::primary, this),
        0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = velmora::makeLabel(title, TextStyle::bodyLarge, nullptr, this);
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    m_subtitle = velmora::makeLabel(subtitle, TextStyle::bodySmall, "onSurfaceVariant", this);
    m_subtitle->setObjectName(QStringLiteral("entrySubtitle"));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    if (isSwitch) {
        m_switch = new velmora::ToggleSwitch(this);
        m_switch->setObjectName(QStringLiteral("entrySwitch"));
        m_switch->setAccessibleName(title);
        row->addWidget(m_switch, 0, Qt::AlignVCenter);
        connect(m_switch, &QAbstractButton::clicked, this, [this] { emit clicked(); });
    } else {
        m_chevron =
            new velmora::IconLabel(QStringLiteral("chevron_right"), 20, ColorRole::onSurfaceVariant, this);
        m_ring = new velmora::BusyIndicator(this, 18);
        m_ring->hide();
        row->addWidget(m_chevron, 0, Qt::AlignVCenter);
        row->addWidget(m_ring, 0, Qt::AlignVCenter);
    }
}

QString AdminEntry::subtitle() const {
    return m_subtitle->text();
}

void AdminEntry::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
}

void AdminEntry::setBusy(bool busy) {
    m_busy = busy;
    if (m_chevron) m_chevron->setVisible(!busy);
    if (m_ring) m_ring->setVisible(busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void AdminEntry::activate() {
    if (m_busy || !isEnabled()) return;
    if (m_switch) {
        m_switch->click();
        return;
    }
    emit clicked();
}

void AdminEntry::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void AdminEntry::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        activate();
        return;
    }
    QFrame::keyPressEvent(event);
}

AdminSection::AdminSection(const QString& key, const QString& title, const QString& icon, QWidget* parent)
    : velmora::Card(parent, velmora::CardKind::outlined), m_key(key) {
    setObjectName(QStringLiteral("adminSection"));
    QVBoxLayout* col = body();
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_heading = new QWidget(this);
    m_heading->setObjectName(QStringLiteral("admin_group_") + key);
    m_heading->setCursor(Qt::PointingHandCursor);
    m_heading->installEventFilter(this);
    auto* row = new QHBoxLayout(m_heading);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(16);
    row->addWidget(new velmora::IconLabel(icon, 26, ColorRole::primary, m_heading), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(velmora::makeLabel(title, TextStyle::titleMedium, nullptr, m_heading));
    m_summary = velmora::makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", m_heading);
    m_summary->setObjectName(QStringLiteral("sectionSummary"));
    m_summary->setWordWrap(true);
    texts->addWidget(m_summary);
    row->addLayout(texts, 1);
    m_marker = new velmora::IconLabel(QStringLiteral("circle"), 10, ColorRole::error, m_heading);
    m_marker->setObjectName(QStringLiteral("errorMarker"));
    m_marker->hide();
    row->addWidget(m_marker, 0, Qt::AlignVCenter);
    m_arrow =
        new velmora::IconLabel(QStringLiteral("expand_more"), 24, ColorRole::onSurfaceVariant, m_heading);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    col->addWidget(m_heading);

    m_body = new QWidget(this);
    m_entries = new QVBoxLayout(m_body);
    m_entries->setContentsMargins(0, 0, 0, 8);
    m_entries->setSpacing(0);
    m_body->hide();
    col->addWidget(m_body);
}

QString AdminSection::summary() const {
    return m_summary->text();
}

void AdminSection::setSummary(const QString& summary) {
    m_summary->setText(summary);
}

void AdminSection::setMarker(bool shown) {
    m_marker->setVisible(shown);
}

bool AdminSection::hasMarker() const {
    return !m_marker->isHidden();
}

void AdminSection::setExpanded(bool open) {
    m_open = open;
    m_body->setVisible(open);
    m_arrow->setIconName(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
}

void AdminSection::addEntry(AdminEntry* entry) {
    entry->setParent(m_body);
    m_entries->addWidget(entry);
}

void AdminSection::toggle() {
    setExpanded(!m_open);
    emit toggled(m_open);
}

bool AdminSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_heading && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_heading->rect().contains(mouse->position().toPoint()))
            toggle();
        return true;
    }
    return velmora::Card::eventFilter(watched, event);
}

}  // namespace kelvanto

#include "moc_admin_panel_widgets.cpp"

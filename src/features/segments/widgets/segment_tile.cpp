#include "features/segments/widgets/segment_tile.h"

#include "core/util/plural.h"
#include "velmora_design/chip.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::VelmoraThemes;

namespace {

QLabel* segmentBadge(const QString& iconName, const QColor& background, const QColor& foreground) {
    constexpr int size = 40;
    auto* badge = new QLabel;
    badge->setObjectName(u"segmentBadge"_s);
    badge->setProperty("iconName", iconName);
    badge->setFixedSize(size, size);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(u"QLabel { background: %1; border-radius: %2px; }"_s.arg(
        velmora::cssColor(background), QString::number(size / 2)));
    badge->setPixmap(velmora::icon(iconName, foreground).pixmap(size / 2, size / 2));
    return badge;
}

}  // namespace

QString SegmentTile::subtitleFor(const Segment& segment) {
    if (segment.isAutomatic()) return u"Automatic · always up to date"_s;
    const qsizetype n = segment.rules.size();
    return countOf(n, u"rule", u"rules") + u" · match "_s +
           (segment.matchMode == u"any"_s ? u"any"_s : u"all"_s);
}

SegmentTile::SegmentTile(const Segment& segment, std::function<void()> onOpen, std::function<void()> onEdit,
                         std::function<void()> onDelete, QWidget* parent)
    : velmora::Card(parent, velmora::CardKind::outlined), m_segment(segment), m_onOpen(std::move(onOpen)) {
    setObjectName(u"segmentTile"_s);
    setProperty("segmentId", segment.segmentId);
    setCursor(Qt::PointingHandCursor);
    const velmora::VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    body()->setContentsMargins(12, 8, 8, 8);
    body()->addLayout(row);
    m_badge = segment.isAutomatic() ? segmentBadge(u"block"_s, s.errorContainer, s.onErrorContainer)
                                    : segmentBadge(u"filter_alt"_s, s.primaryContainer, s.onPrimaryContainer);
    row->addWidget(m_badge);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = new velmora::ElidedLabel(segment.name);
    title->setObjectName(u"segmentTitle"_s);
    velmora::setTextStyle(title, velmora::TextStyle::titleSmall);
    text->addWidget(title);
    auto* sub = new velmora::ElidedLabel(subtitleFor(segment));
    sub->setObjectName(u"segmentSubtitle"_s);
    velmora::setTone(sub, "onSurfaceVariant");
    velmora::setTextStyle(sub, velmora::TextStyle::bodySmall);
    m_subtitle = sub;
    text->addWidget(sub);
    row->addLayout(text, 1);
    m_count = new velmora::CountChip(int(segment.count.value_or(0)));
    m_count->setObjectName(u"segmentCount"_s);
    row->addWidget(m_count);
    if (segment.isAutomatic()) return;
    m_menu = velmora::makeIconButton(u"more_vert"_s, u"More"_s, 20, this);
    m_menu->setObjectName(u"segmentMenu"_s);
    auto* menu = new QMenu(m_menu);
    QAction* edit = menu->addAction(u"Edit"_s);
    connect(edit, &QAction::triggered, this, [onEdit] {
        if (onEdit) onEdit();
    });
    QAction* remove = menu->addAction(u"Delete"_s);
    connect(remove, &QAction::triggered, this, [onDelete] {
        if (onDelete) onDelete();
    });
    m_menu->setMenu(menu);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(m_menu);
}

void SegmentTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        open();
        return;
    }
    velmora::Card::mouseReleaseEvent(event);
}

}  // namespace kelvanto

#include "moc_segment_tile.cpp"

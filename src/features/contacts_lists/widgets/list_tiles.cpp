#include "features/contacts_lists/widgets/list_tiles.h"

#include "velmora_design/chip.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::VelmoraThemes;

TapCard::TapCard(std::function<void()> onTap, QWidget* parent, velmora::CardKind kind)
    : velmora::Card(parent, kind), m_onTap(std::move(onTap)) {
    if (m_onTap) setCursor(Qt::PointingHandCursor);
}

void TapCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        event->accept();
        m_onTap();
        return;
    }
    velmora::Card::mouseReleaseEvent(event);
}

QLabel* makeRoundBadge(const QString& iconName, const QString& letter, const QColor& background,
                       const QColor& foreground, int size, QWidget* parent) {
    auto* badge = new QLabel(parent);
    badge->setObjectName(u"roundBadge"_s);
    badge->setFixedSize(size, size);
    badge->setAlignment(Qt::AlignCenter);
    badge->setTextFormat(Qt::PlainText);
    badge->setStyleSheet(
        u"QLabel { background: %1; color: %2; border-radius: %3px; font-weight: 600; }"_s.arg(
            velmora::cssColor(background), velmora::cssColor(foreground), QString::number(size / 2)));
    if (!iconName.isEmpty())
        badge->setPixmap(velmora::icon(iconName, foreground).pixmap(size / 2, size / 2));
    else
        badge->setText(letter);
    return badge;
}

ContactListTile::ContactListTile(const ContactList& list, std::function<void()> onOpen,
                                 std::function<void(ListTileAction)> onAction, QWidget* parent)
    : TapCard(std::move(onOpen), parent), m_list(list) {
    setObjectName(u"listTile"_s);
    setProperty("listId", list.listId);
    const velmora::VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    body()->setContentsMargins(12, 8, 8, 8);
    body()->addLayout(row);
    row->addWidget(list.system ? makeRoundBadge(u"groups"_s, {}, s.tertiaryContainer, s.onTertiaryContainer)
                               : makeRoundBadge(u"list"_s, {}, s.primaryContainer, s.onPrimaryContainer));
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = new velmora::ElidedLabel(list.name);
    title->setObjectName(u"listTileTitle"_s);
    text->addWidget(title);
    if (list.description && !list.description->isEmpty()) {
        auto* sub = new velmora::ElidedLabel(*list.description);
        sub->setObjectName(u"listTileSubtitle"_s);
        velmora::setTone(sub, "onSurfaceVariant");
        velmora::setTextStyle(sub, velmora::TextStyle::bodySmall);
        text->addWidget(sub);
    }
    row->addLayout(text, 1);
    auto* count = new velmora::CountChip(int(list.count));
    count->setObjectName(u"listTileCount"_s);
    row->addWidget(count);
    if (list.system) {
        // No menu here, but its room is kept: the count stays in line with the other tiles' counts.
        QToolButton* room = velmora::makeIconButton(u"more_vert"_s, QString(), 20, this);
        QSizePolicy keep = room->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        room->setSizePolicy(keep);
        room->hide();
        row->addWidget(room);
        return;
    }
    m_menu = velmora::makeIconButton(u"more_vert"_s, u"More"_s, 20, this);
    m_menu->setObjectName(u"listTileMenu"_s);
    auto* menu = new QMenu(m_menu);
    const auto add = [menu, onAction](const QString& label, const char* value, ListTileAction a) {
        QAction* action = menu->addAction(label);
        action->setData(QString::fromLatin1(value));
        QObject::connect(action, &QAction::triggered, menu, [onAction, a] { onAction(a); });
    };
    add(u"Import contacts…"_s, "import", ListTileAction::import);
    add(u"Rename"_s, "rename", ListTileAction::rename);
    add(u"Delete"_s, "delete", ListTileAction::remove);
    m_menu->setMenu(menu);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    row->addWidget(m_menu);
}

}  // namespace kelvanto

#include "moc_list_tiles.cpp"

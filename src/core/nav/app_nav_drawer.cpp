#include "core/nav/app_nav_drawer.h"

#include "core/nav/nav_icon.h"
#include "core/nav/sectioned_rail.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

AppNavDrawer::AppNavDrawer(AppDestination current, QList<NavSection> sections, QWidget* overlayParent)
    : QWidget(overlayParent) {
    setObjectName(QStringLiteral("navDrawer"));
    setFocusPolicy(Qt::StrongFocus);
    hide();
    overlayParent->installEventFilter(this);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("navDrawerPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground, true);
    m_panel->setStyleSheet(QStringLiteral("#navDrawerPanel, #navDrawerContent { background: %1; }")
                               .arg(velmora::cssColor(VelmoraThemes::color(ColorRole::surfaceContainerLow))));
    auto* outer = new QVBoxLayout(m_panel);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(m_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("navDrawerContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 20, 12, 12);
    column->setSpacing(2);
    scroll->setWidget(content);

    auto* name = velmora::makeLabel(QStringLiteral("Kelvanto"), velmora::TextStyle::titleLarge, nullptr, content);
    QFont nf = name->font();
    nf.setBold(true);
    name->setFont(nf);
    name->setContentsMargins(12, 0, 0, 12);
    column->addWidget(name);

    // The selected entry is found by its place among every visible destination.
    for (const NavSection& s : sections)
        if (s.destinations.contains(current)) m_selected = current;

    const QColor primary = VelmoraThemes::color(ColorRole::primary);
    for (const NavSection& s : sections) {
        auto* title = new QLabel(s.title.toUpper(), content);
        title->setTextFormat(Qt::PlainText);
        QFont tf = title->font();
        scaleFont(tf, 0.8);
        tf.setBold(true);
        tf.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        title->setFont(tf);
        title->setStyleSheet(QStringLiteral("color: %1;").arg(velmora::cssColor(primary)));
        title->setContentsMargins(12, 12, 0, 4);
        column->addWidget(title);
        for (AppDestination d : s.destinations) {
            const bool selected = m_selected && *m_selected == d;
            auto* entry = new QPushButton(content);
            entry->setObjectName(QStringLiteral("drawerEntry_") + destinationName(d));
            entry->setProperty("selected", selected);
            entry->setCheckable(true);
            entry->setChecked(selected);
            entry->setFlat(true);
            entry->setCursor(Qt::PointingHandCursor);
            entry->setMinimumHeight(44);
            // No new-leads highlight here, unlike the rail: the entries read in the theme's
            // colours, the chosen one in its selection colours.
            const QColor fg = VelmoraThemes::color(selected ? ColorRole::onSecondaryContainer
                                                            : ColorRole::onSurfaceVariant);
            entry->setStyleSheet(
                QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 22px; "
                               "padding-left: 52px; color: %1; background: %2; font-weight: %4; }"
                               "QPushButton:hover { background: %3; }")
                    .arg(velmora::cssColor(fg),
                         selected ? velmora::cssColor(VelmoraThemes::color(ColorRole::secondaryContainer))
                                  : QStringLiteral("transparent"),
                         velmora::cssColor(VelmoraThemes::color(ColorRole::onSurface), 0.06),
                         selected ? QStringLiteral("bold") : QStringLiteral("normal")));
            entry->setText(destinationLabel(d));
            auto* icon = new NavIcon(d, 22, entry);
            icon->setColor(fg);
            icon->move(14, (44 - icon->height()) / 2);
            connect(entry, &QPushButton::clicked, this, [this, d] {
                close();
                if (!m_selected || *m_selected != d) emit destinationChosen(d);
            });
            column->addWidget(entry);
        }
    }
    column->addStretch(1);
    place();
}

void AppNavDrawer::place() {
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    m_panel->setGeometry(0, 0, std::min(kWidth, width() - 56), height());
}

void AppNavDrawer::open() {
    // Each opening shows fresh badge counts (the first one asks as its icons appear).
    if (m_openedBefore)
        for (NavIcon* icon : findChildren<NavIcon*>()) icon->refreshBadge();
    m_openedBefore = true;
    place();
    show();
    raise();
    setFocus();
}

void AppNavDrawer::close() { hide(); }

bool AppNavDrawer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void AppNavDrawer::paintEvent(QPaintEvent*) {
    // The scrim over the screen beside the panel: dark enough to read as "behind" on a light
    // theme, darker still on a dark one, where a light scrim would vanish.
    const bool darkTheme = VelmoraThemes::color(ColorRole::surface).lightness() < 128;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, darkTheme ? 170 : 115));
    // An edge line parts the panel from the dimmed screen where both are dark.
    p.fillRect(QRect(m_panel->geometry().right() + 1, 0, 1, height()), VelmoraThemes::current().divider);
}

void AppNavDrawer::mousePressEvent(QMouseEvent* event) {
    if (!m_panel->geometry().contains(event->position().toPoint())) close();
}

void AppNavDrawer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kelvanto

#include "moc_app_nav_drawer.cpp"

#include "features/admin/widgets/admin_page.h"

#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QPointer>
#include <QToolButton>

namespace kelvanto {

TopBar* makeAdminTopBar(QWidget* screen, const QString& title, const HelpContent& help) {
    auto* bar = new TopBar(title, screen);
    auto* back = velmora::makeIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), 24);
    back->setObjectName(QStringLiteral("backButton"));
    const QPointer<QWidget> target(screen);
    QObject::connect(back, &QToolButton::clicked, screen, [target] {
        if (!target) return;
        if (Navigator* nav = Navigator::of(target); nav && nav->current() == target) nav->pop();
    });
    bar->setLeading(back);
    if (!help.title.isEmpty()) bar->addAction(new HelpButton(help, bar));
    return bar;
}

}  // namespace kelvanto

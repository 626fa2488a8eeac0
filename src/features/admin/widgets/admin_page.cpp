#include "features/admin/widgets/admin_page.h"

#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "velmora_design/velmora_kit.h"
#include "core/nav/back_button.h"

#include <QPointer>
#include <QToolButton>

namespace kelvanto {

TopBar* makeAdminTopBar(QWidget* screen, const QString& title, const HelpContent& help) {
    auto* bar = new TopBar(title, screen);
    QToolButton* back = makeBackButton(screen);
    bar->setLeading(back);
    if (!help.title.isEmpty()) bar->addAction(new HelpButton(help, bar));
    return bar;
}

}  // namespace kelvanto

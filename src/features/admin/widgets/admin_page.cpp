#include "features/admin/widgets/admin_page.h"

#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "velmora_design/velmora_kit.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

TopBar* makeAdminTopBar(QWidget* screen, const QString& title, const HelpContent& help) {
    auto* bar = new TopBar(title, screen);
    QToolButton* back = makeBackButton(screen);
    bar->setLeading(back);
    if (!help.title.isEmpty()) bar->addAction(new HelpButton(help, bar));
    return bar;
}

AdminLoadFrame makeAdminLoadFrame(QWidget* screen, const QString& title, const HelpContent& help,
                                  std::function<void()> reload) {
    AdminLoadFrame frame;
    frame.column = new QVBoxLayout(screen);
    frame.column->setContentsMargins(0, 0, 0, 0);
    frame.column->setSpacing(0);
    TopBar* bar = makeAdminTopBar(screen, title);
    frame.refresh = velmora::makeIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 22, bar);
    frame.refresh->setObjectName(QStringLiteral("refreshButton"));
    QObject::connect(frame.refresh, &QToolButton::clicked, screen, std::move(reload));
    bar->addAction(frame.refresh);
    bar->addAction(new HelpButton(help, bar));
    frame.column->addWidget(bar);
    frame.view = new StateView(screen);
    frame.column->addWidget(frame.view, 1);
    return frame;
}

}  // namespace kelvanto

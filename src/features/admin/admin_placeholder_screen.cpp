/*
 * Shows a fixed page for an admin tool that can't be used yet: the admin top bar with the caller's
 * title, then an icon and a short note. The constructor does all the work, and the widgets get
 * this page as parent, so they are destroyed with it.
 */
#include "features/admin/admin_placeholder_screen.h"

#include "core/nav/top_bar.h"
#include "features/admin/widgets/admin_page.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QVBoxLayout>

namespace kelvanto {

AdminPlaceholderScreen::AdminPlaceholderScreen(const QString& screenName, const QString& title,
                                               QWidget* parent)
    : QWidget(parent) {
    // The object name is what findChild() and style sheet selectors match on; the user sees the
    // title instead.
    setObjectName(screenName);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeAdminTopBar(this, title));
    // Shares the spare height 1:2 with the stretch at the end, so of 300 spare pixels 100 go above
    // the icon and 200 below the note.
    col->addStretch(1);
    col->addWidget(
        new velmora::IconLabel(QStringLiteral("construction"), 48, velmora::ColorRole::primary, this), 0,
        Qt::AlignHCenter);
    auto* note = velmora::makeLabel(QStringLiteral("This tool arrives in a later release."),
                                    velmora::TextStyle::bodyLarge, "onSurfaceVariant", this);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    col->addWidget(note);
    col->addStretch(2);
}

}  // namespace kelvanto

#include "moc_admin_placeholder_screen.cpp"

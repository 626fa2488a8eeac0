/*
 * Builds a static page: a top bar with a back button over a centred icon and note. The constructor
 * does all the work and reads nothing from the backend; the AuthService is only held as a
 * reference for auth(), so it must outlive the screen.
 */
#include "features/admin/admin_screen.h"

#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

AdminScreen::AdminScreen(AuthService& auth, QWidget* parent) : QWidget(parent), m_auth(auth) {
    setObjectName(QStringLiteral("adminScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new TopBar(title(), this);
    m_back = velmora::makeIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), 24);
    m_back->setObjectName(QStringLiteral("backButton"));
    bar->setLeading(m_back);
    column->addWidget(bar);
    column->addWidget(velmora::makeDivider(this));

    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("adminBody"));
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(24, 24, 24, 24);
    content->setSpacing(12);
    content->addStretch(1);
    auto* icon =
        new velmora::IconLabel(QStringLiteral("admin_panel_settings"), 48, velmora::ColorRole::primary, body);
    content->addWidget(icon, 0, Qt::AlignHCenter);
    auto* note = velmora::makeLabel(QStringLiteral("Administration tools arrive in a later release."),
                                    velmora::TextStyle::bodyLarge, "onSurfaceVariant", body);
    note->setObjectName(QStringLiteral("adminNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    content->addWidget(note);
    // Spare height is shared 1 to 2 with the stretch above the icon: of 300 spare pixels, 100 go
    // above and 200 below, so the note sits over the middle.
    content->addStretch(2);
    column->addWidget(body, 1);

    // The Navigator is looked up at the click, so on a screen shown without one the button does
    // nothing.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->pop();
    });
}

}  // namespace kelvanto

#include "moc_admin_screen.cpp"

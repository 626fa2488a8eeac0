#include "core/nav/back_button.h"

#include "core/nav/navigator.h"
#include "velmora_design/velmora_kit.h"

#include <QPointer>
#include <QToolButton>

namespace kelvanto {

QToolButton* makeBackButton(QWidget* screen, QWidget* parent) {
    QToolButton* back =
        velmora::makeIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), 24, parent);
    back->setObjectName(QStringLiteral("backButton"));
    const QPointer<QWidget> target(screen);
    QObject::connect(back, &QToolButton::clicked, screen, [target] {
        if (!target) return;
        if (Navigator* nav = Navigator::of(target); nav && nav->current() == target) nav->pop();
    });
    return back;
}

}  // namespace kelvanto

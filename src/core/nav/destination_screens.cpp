#include "core/nav/destination_screens.h"

#include "core/nav/app_scaffold.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QHash>
#include <QVBoxLayout>

namespace kelvanto {

namespace {
QHash<int, DestinationScreens::Factory>& factories() {
    static QHash<int, DestinationScreens::Factory> f;
    return f;
}
QHash<int, DestinationScreens::BadgeCounter>& counters() {
    static QHash<int, DestinationScreens::BadgeCounter> c;
    return c;
}

// A destination whose screen is not built yet: its shell and title, and a short note.
QWidget* placeholder(AppDestination d, AuthService& auth) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addStretch(1);
    auto* title = velmora::makeLabel(destinationLabel(d), velmora::TextStyle::titleMedium, nullptr, body);
    title->setAlignment(Qt::AlignCenter);
    auto* note = velmora::makeLabel(QStringLiteral("This screen is not available in this version yet."),
                                    velmora::TextStyle::bodyMedium, "onSurfaceVariant", body);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(note);
    column->addStretch(2);
    auto* screen = new AppScaffold(d, auth, new TopBar(destinationLabel(d)), body);
    screen->setObjectName(QStringLiteral("placeholder_") + destinationName(d));
    return screen;
}
}  // namespace

void DestinationScreens::setFactory(AppDestination d, Factory factory) { factories().insert(int(d), std::move(factory)); }

void DestinationScreens::clear() {
    factories().clear();
    counters().clear();
}

QWidget* DestinationScreens::make(AppDestination d, AuthService& auth) {
    const auto it = factories().constFind(int(d));
    QWidget* screen = it != factories().constEnd() && *it ? (*it)(auth) : nullptr;
    return screen ? screen : placeholder(d, auth);
}

void DestinationScreens::setBadgeCounter(AppDestination d, BadgeCounter counter) {
    counters().insert(int(d), std::move(counter));
}

DestinationScreens::BadgeCounter DestinationScreens::badgeCounter(AppDestination d) {
    return counters().value(int(d));
}

void goToDestination(QWidget* from, AppDestination current, AppDestination target, AuthService& auth) {
    if (current == target) return;
    Navigator* nav = Navigator::of(from);
    if (!nav) return;
    // Chosen from a page pushed above others (an importer in the shell), the destination takes the
    // whole stack: the pages beneath would otherwise pile up unseen.
    if (nav->depth() > 1)
        nav->resetTo(DestinationScreens::make(target, auth));
    else
        nav->replace(DestinationScreens::make(target, auth));
}

}  // namespace kelvanto

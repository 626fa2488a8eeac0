/*
 * Connects a registered opener callback to the suggestions board: a call spawns a coroutine that
 * finds the navigator around the given widget, pushes a new screen and waits for it to close. The
 * administrator check travels along as a callable for the screen to run when it loads.
 */
#include "features/suggestions/open_suggestions.h"

#include "core/auth/auth_service.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"

#include <QPointer>

namespace kelvanto {

namespace {

QCoro::Task<bool> askAdministrator(QPointer<AuthService> auth) {
    if (!auth) co_return false;
    co_return co_await auth->isAdmin();
}

}  // namespace

QCoro::Task<void> openSuggestions(QWidget* context, ApiClient* api, std::optional<QString> area,
                                  MayMoveCheck mayMove) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav || !api) co_return;
    co_await nav->pushAndWait(new SuggestionsScreen(*api, std::move(area), std::move(mayMove)));
}

MayMoveCheck administratorCheck(AuthService* auth) {
    // Captures a QPointer, not the bare pointer, so a check run after the service is destroyed
    // answers false.
    return [guarded = QPointer<AuthService>(auth)] { return askAdministrator(guarded); };
}

void installSuggestionsOpener(ApiClient* api, MayMoveCheck mayMove) {
    if (!api) {
        setSuggestionsOpener({});
        return;
    }
    setSuggestionsOpener([api, mayMove](QWidget* context, const QString& area) {
        spawn(openSuggestions(context, api, area.isEmpty() ? std::nullopt : std::optional<QString>(area),
                              mayMove),
              QStringLiteral("Suggestions"));
    });
}

}  // namespace kelvanto

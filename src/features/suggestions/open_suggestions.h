#pragma once

#include "features/suggestions/suggestions_screen.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kelvanto {

class ApiClient;
class AuthService;

// Pushes the suggestions board above the screen of `context` (with `area` pre-filling a new
// suggestion) and completes when the board is closed. `mayMove` decides who sees "Move it on";
// without one nobody does. Nothing opens when `context` is not inside a navigator.
QCoro::Task<void> openSuggestions(QWidget* context, ApiClient* api, std::optional<QString> area,
                                  MayMoveCheck mayMove = {});

// The check that lets administrators move suggestions: asks `auth` whether the signed-in user is
// one (no when nobody is signed in or the service is gone).
MayMoveCheck administratorCheck(AuthService* auth);

// Makes the help sheets' "Suggest" and every SuggestButton open the board with `api` and `mayMove`.
// A null `api` takes the opener away again (at shut-down).
void installSuggestionsOpener(ApiClient* api, MayMoveCheck mayMove);

}  // namespace kelvanto

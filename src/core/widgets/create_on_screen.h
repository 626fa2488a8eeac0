#pragma once

#include "core/api/outcome_unknown.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace kelvanto {

// One item a list screen adds from what was typed (a new stage by its name).
struct ScreenCreate {
    // Where the words show; nothing more is done once it has gone.
    QPointer<QWidget> screen;
    // The screen's own record of an unanswered send: touched only while the screen is there.
    UnansweredCreate* unanswered = nullptr;
    // What was typed, as the record knows it.
    QString key;
    // The look whether an earlier unanswered send arrived, and the send itself.
    std::function<QCoro::Task<bool>()> find;
    std::function<QCoro::Task<void>()> write;
    // Reads the screen's list again once the item is there.
    std::function<QCoro::Task<void>()> reload;
    // Put before a known failure's detail.
    QString failureLead = QStringLiteral("Couldn’t add: ");
};

// Sends a list screen's create through createUnlessArrived, looking first when the same went out
// before without an answer, and says on the screen what came of it: a failure known as such after
// its lead, an outcome still unknown in the record's words (what was typed kept for the next send).
// A create done, now or earlier, reloads the list before its words show.
QCoro::Task<void> createOnScreen(ScreenCreate create);

}  // namespace kelvanto

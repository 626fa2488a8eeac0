#include "core/widgets/create_on_screen.h"

#include "core/diagnostics/failure_detail.h"
#include "velmora_design/snack_bar.h"

#include <optional>
#include <utility>

namespace kelvanto {

QCoro::Task<void> createOnScreen(ScreenCreate create) {
    const QPointer<QWidget> screen = create.screen;
    if (!screen || !create.unanswered) co_return;
    const bool look = create.unanswered->wentOut(create.key);
    std::optional<CreateOutcome> outcome;
    QString failed;
    try {
        outcome = co_await createUnlessArrived(look, std::move(create.find), std::move(create.write));
    } catch (...) {
        failed = failureDetail(std::current_exception());
        failed.prepend(create.failureLead);
    }
    if (!screen) co_return;
    if (!outcome) {
        create.unanswered->forget();
        velmora::showSnack(screen, failed);
        co_return;
    }
    const QString said = create.unanswered->settle(create.key, *outcome);
    if (UnansweredCreate::isDone(*outcome)) {
        co_await create.reload();
        if (!screen) co_return;
    }
    if (!said.isEmpty()) velmora::showSnack(screen, said);
}

}  // namespace kelvanto

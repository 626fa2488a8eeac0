/*
 * Carries one create from a list screen to its end. The screen's record says whether to look for
 * an earlier arrival, the runner does the send, and a shared CreateOutcome brings back what
 * happened. The record then settles or forgets the key. The screen is checked again after both
 * waits here, because the record and the words may be touched just while it lives.
 */
#include "core/widgets/create_on_screen.h"

#include "core/widgets/create_write.h"
#include "core/widgets/write_runner.h"

#include <memory>
#include <utility>

namespace kelvanto {

namespace {

QCoro::Task<bool> reloadAnswered(std::function<QCoro::Task<void>()> reload) {
    co_await reload();
    co_return true;
}

}  // namespace

QCoro::Task<void> createOnScreen(ScreenCreate create) {
    const QPointer<QWidget> screen = create.screen;
    if (!screen || !create.unanswered) co_return;
    const bool look = create.unanswered->wentOut(create.key);
    // Shared with the send step, which fills it in; a run that stores nothing leaves it at
    // maybeSent.
    auto outcome = std::make_shared<CreateOutcome>(CreateOutcome::maybeSent);
    WriteSteps steps;
    steps.send = createThroughRunner(look, std::move(create.find), std::move(create.write), outcome);
    steps.reread = [reload = create.reload] { return reloadAnswered(reload); };
    QString couldnt = create.failureLead.trimmed();
    // "Couldn’t add: " becomes "Couldn’t add".
    if (couldnt.endsWith(u':')) couldnt.chop(1);
    steps.words = WriteWords{couldnt, create.unanswered->what(), QStringLiteral("sent"), true, {}};
    SayText say = sayOn(screen);
    const WriteOutcome written = co_await runWrite(screen, std::move(say), std::move(steps));
    if (!screen) co_return;
    if (written == WriteOutcome::refused) {
        create.unanswered->forget();
        co_return;
    }
    // Made now or found made earlier: the list shows it before the words; left unknown, the key
    // stays for a look before the next send.
    const QString said = create.unanswered->settle(create.key, *outcome);
    if (written == WriteOutcome::done) {
        co_await create.reload();
        if (!screen) co_return;
        if (!said.isEmpty()) sayOn(screen)(said);
    }
}

}  // namespace kelvanto

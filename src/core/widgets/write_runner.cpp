#include "core/widgets/write_runner.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/failure_detail.h"
#include "core/widgets/reread_when_back.h"
#include "velmora_design/snack_bar.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <utility>

namespace kelvanto {

namespace {

// Reads again once the server answers, and takes the words that said it may have been done away
// once that read has shown the truth.
void readAgainWhenBack(QObject* owner, const std::function<QCoro::Task<bool>()>& reread, const QString& said) {
    if (!reread) return;
    // A read of its own for each write left unanswered: writes of one screen may read different
    // things again (a list, its counts), and each must be read once the server answers.
    auto* when = new RereadWhenBack(reread, owner);
    QObject::connect(when, &RereadWhenBack::reread, when, [when, said](bool answered) {
        if (!answered) return;
        velmora::withdrawSnack(said);
        when->deleteLater();
    });
    when->arm();
}

QString countText(int n, const QString& one, const QString& many) {
    return QString::number(n) + u' ' + (n == 1 ? one : many);
}

}  // namespace

QString plainFailureReason(const std::exception_ptr& thrown) {
    return failureDetail(thrown);
}

QString refusedText(const WriteWords& words, const std::exception_ptr& thrown) {
    QString reason = words.reason ? words.reason(thrown) : QString();
    if (reason.isEmpty()) reason = plainFailureReason(thrown);
    return words.couldnt + QStringLiteral(": ") + reason + u'.';
}

SayText sayOn(const QObject* widget) {
    QPointer<const QObject> at(widget);
    return [at](const QString& text) {
        if (const auto* w = qobject_cast<const QWidget*>(at.data())) velmora::showSnack(w, text);
    };
}

QCoro::Task<WriteOutcome> runWrite(QObject* owner, SayText say, WriteSteps steps) {
    const QPointer<QObject> self(owner);
    if (steps.show) steps.show();
    std::exception_ptr thrown;
    try {
        co_await steps.send();
    } catch (...) {
        thrown = std::current_exception();
    }
    if (!self) co_return thrown ? (isOutcomeUnknown(thrown) ? WriteOutcome::unanswered : WriteOutcome::refused)
                                : WriteOutcome::done;
    if (!thrown) {
        if (steps.onDone) steps.onDone();
        if (self && say && !steps.words.doneText.isEmpty()) say(steps.words.doneText);
        co_return WriteOutcome::done;
    }
    if (isOutcomeUnknown(thrown)) {
        // It may have been done: what is shown stays as the user left it until a read shows
        // what the server holds.
        const QString said = mayHaveBeenText(steps.words.what, steps.words.done, steps.words.typedKept);
        if (say) say(said);
        readAgainWhenBack(owner, steps.reread, said);
        co_return WriteOutcome::unanswered;
    }
    if (steps.takeBack) steps.takeBack();
    if (self && say) say(refusedText(steps.words, thrown));
    co_return WriteOutcome::refused;
}

QCoro::Task<BulkWriteOutcome> runBulkWrite(QObject* owner, SayText say, BulkWriteSteps steps) {
    const QPointer<QObject> self(owner);
    BulkWriteOutcome outcome;
    std::exception_ptr stopped;
    int i = 0;
    for (; i < steps.count; ++i) {
        try {
            co_await steps.send(i);
        } catch (...) {
            stopped = std::current_exception();
        }
        if (!self) co_return outcome;
        if (stopped) break;
        outcome.saved.append(i);
    }
    if (stopped) {
        if (isOutcomeUnknown(stopped)) {
            outcome.unanswered = true;
            outcome.maybeSaved.append(i);
        } else {
            outcome.refused = true;
            outcome.notSent.append(i);
        }
        for (int rest = i + 1; rest < steps.count; ++rest) outcome.notSent.append(rest);
    }
    const int saved = int(outcome.saved.size());
    const int notSent = int(outcome.notSent.size());
    QString text;
    if (outcome.allDone()) {
        text = countText(saved, steps.one, steps.many) + u' ' + steps.done + u'.';
        text[0] = text.at(0).toUpper();
    } else if (outcome.unanswered) {
        text = QStringLiteral("No answer from the server in time: ") + countText(saved, steps.one, steps.many) + u' ' +
               steps.done + QStringLiteral(", 1 may have been ") + steps.done + QStringLiteral(", ") +
               QString::number(notSent) + QStringLiteral(" not sent.");
    } else {
        text = QStringLiteral("Couldn’t finish: ") + plainFailureReason(stopped) + QStringLiteral(". ") +
               countText(saved, steps.one, steps.many) + u' ' + steps.done + QStringLiteral(", ") +
               QString::number(notSent) + QStringLiteral(" not ") + steps.done + u'.';
    }
    if (say) say(text);
    if (outcome.unanswered) readAgainWhenBack(owner, steps.reread, text);
    co_return outcome;
}

}  // namespace kelvanto

#include "core/widgets/write_runner.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/failure_detail.h"
#include "core/widgets/reread_when_back.h"
#include "velmora_design/snack_bar.h"

#include <QEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <memory>
#include <utility>

namespace kelvanto {

namespace {

// The widget an owner (a screen, or a controller a screen holds) shows its words on.
QWidget* widgetOf(QObject* owner) {
    for (QObject* o = owner; o; o = o->parent())
        if (auto* w = qobject_cast<QWidget*>(o)) return w;
    return nullptr;
}

// Whether `widget` lies on a page beneath another one (a stacked page not on show) in a window
// that is on show: the person has moved on to another page and may come back to this one.
bool onPageBeneath(const QWidget* widget) {
    if (!widget || widget->isVisible() || !widget->window()->isVisible()) return false;
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (w->isHidden()) return qobject_cast<const QStackedWidget*>(w->parentWidget()) != nullptr;
    return false;
}

// Words that a write may have been done, held until the page they belong to is on show again:
// said on whatever page the person is on, they would follow them where they are not about.
class SayOnShow : public QObject {
public:
    SayOnShow(QWidget* page, SayText say, QString text, std::shared_ptr<bool> withdrawn)
        : QObject(page), m_say(std::move(say)), m_text(std::move(text)), m_withdrawn(std::move(withdrawn)) {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            // A read since has shown what the server holds: nothing is left to say.
            if (!*m_withdrawn) m_say(m_text);
            deleteLater();
        }
        return false;
    }

private:
    SayText m_say;
    QString m_text;
    std::shared_ptr<bool> m_withdrawn;
};

// Says that a write may have been done (on its page, once the person is there again), reads again
// once the server answers, and takes the words away once that read has shown the truth.
void sayUnansweredAndReadAgain(QObject* owner, const SayText& say, const std::function<QCoro::Task<bool>()>& reread,
                               const QString& said) {
    auto withdrawn = std::make_shared<bool>(false);
    if (say) {
        QWidget* page = widgetOf(owner);
        if (onPageBeneath(page))
            new SayOnShow(page, say, said, withdrawn);
        else
            say(said);
    }
    if (!reread) return;
    // A read of its own for each write left unanswered: writes of one screen may read different
    // things again (a list, its counts), and each must be read once the server answers.
    auto* when = new RereadWhenBack(reread, owner);
    QObject::connect(when, &RereadWhenBack::reread, when, [when, said, withdrawn](bool answered) {
        if (!answered) return;
        *withdrawn = true;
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

namespace detail {
// The runner's hand on the tickets: one for each write it sends.
struct RunnerTickets {
    static WriteTicket handOut() { return {}; }
};
}  // namespace detail

QCoro::Task<WriteOutcome> runWrite(QObject* owner, SayText say, WriteSteps steps) {
    const QPointer<QObject> self(owner);
    if (steps.show) steps.show();
    std::exception_ptr thrown;
    try {
        co_await steps.send(detail::RunnerTickets::handOut());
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
        const QString said =
            waitsToBeSent(thrown)
                ? waitsToBeSentText(steps.words.what, steps.words.done, plainFailureReason(thrown))
                : mayHaveBeenText(steps.words.what, steps.words.done, steps.words.typedKept);
        sayUnansweredAndReadAgain(owner, say, steps.reread, said);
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
            co_await steps.send(i, detail::RunnerTickets::handOut());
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
    } else if (outcome.unanswered && waitsToBeSent(stopped)) {
        text = QStringLiteral("Not all sent: ") + plainFailureReason(stopped) + QStringLiteral(". ") +
               countText(saved, steps.one, steps.many) + u' ' + steps.done +
               QStringLiteral(", 1 waits on this computer and is sent when the server answers, ") +
               QString::number(notSent) + QStringLiteral(" not sent.");
    } else if (outcome.unanswered) {
        text = QStringLiteral("No answer from the server in time: ") + countText(saved, steps.one, steps.many) + u' ' +
               steps.done + QStringLiteral(", 1 may have been ") + steps.done + QStringLiteral(", ") +
               QString::number(notSent) + QStringLiteral(" not sent.");
    } else {
        text = QStringLiteral("Couldn’t finish: ") + plainFailureReason(stopped) + QStringLiteral(". ") +
               countText(saved, steps.one, steps.many) + u' ' + steps.done + QStringLiteral(", ") +
               QString::number(notSent) + QStringLiteral(" not ") + steps.done + u'.';
    }
    if (outcome.unanswered)
        sayUnansweredAndReadAgain(owner, say, steps.reread, text);
    else if (say)
        say(text);
    co_return outcome;
}

}  // namespace kelvanto

/*
 * Sorts a write's failures into known and unknown outcomes, words them for the screen, and guards
 * a create against being sent twice. A caller asks wentOut() with the typed key, passes the answer
 * to createUnlessArrived() as `lookFirst`, then hands the outcome to settle(). settle() keeps or
 * clears the key, which decides whether the next send of the same text looks first.
 */
#include "core/api/outcome_unknown.h"

namespace kelvanto {

bool isOutcomeUnknown(const std::exception_ptr& error) {
    try {
        // Without an error nothing is thrown and the result is false; a null exception_ptr must
        // not be rethrown.
        if (error) std::rethrow_exception(error);
    } catch (const OutcomeUnknown&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Narrower than isOutcomeUnknown(), which is also true for these errors because WaitsToBeSent
// derives from OutcomeUnknown.
bool waitsToBeSent(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const WaitsToBeSent&) {
        return true;
    } catch (...) {
    }
    return false;
}

QString maybeSentText(const QString& what) {
    return mayHaveBeenText(what, QStringLiteral("sent"), true);
}

QString mayHaveBeenText(const QString& what, const QString& done, bool typedKept) {
    // Both values go in with one arg() call, so a "%2" inside `what` stays as text.
    QString text = QStringLiteral("No answer from the server in time: %1 may have been %2.").arg(what, done);
    if (typedKept) text += QStringLiteral(" What you typed is kept.");
    return text;
}

QString waitsToBeSentText(const QString& what, const QString& done, const QString& reason) {
    QString text = QStringLiteral(
                       "%1 has not been %2 yet: %3. It waits on this computer and is sent when the "
                       "server answers.")
                       .arg(what, done, reason);
    if (!text.isEmpty()) text[0] = text.at(0).toUpper();
    return text;
}

QCoro::Task<ArrivalCheck> lookWhetherArrived(std::function<QCoro::Task<bool>()> find) {
    try {
        const bool found = co_await find();
        co_return found ? ArrivalCheck::arrived : ArrivalCheck::missing;
    } catch (...) {
        co_return ArrivalCheck::unknown;
    }
}

QCoro::Task<CreateOutcome> createUnlessArrived(bool lookFirst, std::function<QCoro::Task<bool>()> find,
                                               std::function<QCoro::Task<void>()> write) {
    if (lookFirst) {
        const ArrivalCheck arrival = co_await lookWhetherArrived(std::move(find));
        if (arrival == ArrivalCheck::arrived) co_return CreateOutcome::arrivedEarlier;
        // Nothing is sent after a failed look, since a second create could duplicate the first.
        if (arrival == ArrivalCheck::unknown) co_return CreateOutcome::stillUnknown;
    }
    try {
        // WaitsToBeSent is caught below too and gives maybeSent; other exceptions reach the
        // caller.
        co_await write();
    } catch (const OutcomeUnknown&) {
        co_return CreateOutcome::maybeSent;
    }
    co_return CreateOutcome::made;
}

UnansweredCreate::UnansweredCreate(QString what) : m_what(std::move(what)) {}

bool UnansweredCreate::wentOut(const QString& key) const {
    // With no key kept this is false, even for an empty `key`.
    return m_key == key;
}

QString UnansweredCreate::settle(const QString& key, CreateOutcome outcome) {
    switch (outcome) {
    case CreateOutcome::made:
        m_key.reset();
        return {};
    case CreateOutcome::arrivedEarlier:
        m_key.reset();
        return arrivedText(m_what);
    case CreateOutcome::maybeSent:
        m_key = key;
        return maybeSentText(m_what);
    case CreateOutcome::stillUnknown:
        m_key = key;
        return stillUnknownText(m_what);
    }
    return {};
}

void UnansweredCreate::forget() {
    m_key.reset();
}

bool UnansweredCreate::isDone(CreateOutcome outcome) {
    return outcome == CreateOutcome::made || outcome == CreateOutcome::arrivedEarlier;
}

QString arrivedText(const QString& what) {
    QString text = QStringLiteral("%1 did arrive: it was not sent again.").arg(what);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

QString stillUnknownText(const QString& what) {
    return QStringLiteral("Still no answer from the server, so whether %1 arrived is not known. What you "
                          "typed is kept.")
        .arg(what);
}

QString typedKey(const QStringList& parts) {
    // The separator U+001F keeps ("a b", "c") apart from ("a", "b c"); typedParts() would split a
    // part that held it.
    return parts.join(QChar(0x1f));
}

QStringList typedParts(const QString& key) {
    return key.split(QChar(0x1f));
}

}  // namespace kelvanto

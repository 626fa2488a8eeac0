#pragma once

#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/data/person_import_repository.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <exception>
#include <functional>
#include <optional>

namespace kelvanto {

// A domain linked to a company in this batch, by hand or by auto-match.
struct AcceptedMatch {
    QString companyNumber;
    QString companyName;
    bool watchAdded = false;  // accepting put the company on the watch list
};

// The batch wizard's state and actions without widgets: the roll-up of the batch by e-mail domain,
// the domains accepted, marked "company not found" and auto-matched, the contact lists and the
// processing. The screen shows it and forwards clicks; each reply changes the state when it
// arrives, and nothing is stored once the controller is gone.
class ProcessBatchController : public QObject {
    Q_OBJECT
public:
    enum Step { companiesStep = 0, validateStep = 1, listStep = 2, doneStep = 3 };

    // The undo's question, given the domain, the company's name and whether accepting added the
    // watch: none to cancel, else whether to stop watching the company too.
    using UndoAsk =
        std::function<QCoro::Task<std::optional<bool>>(QString domain, QString name, bool watchAdded)>;
    // The new list's name as typed; none when cancelled.
    using NameAsk = std::function<QCoro::Task<std::optional<QString>>()>;

    ProcessBatchController(QList<qint64> ids, QPointer<PersonImportRepository> repository,
                           QPointer<ContactListsRepository> lists, QObject* parent = nullptr);

    void setUndoAsk(UndoAsk ask) { m_askUndo = std::move(ask); }
    void setNameAsk(NameAsk ask) { m_askName = std::move(ask); }
    PersonImportRepository* repository() const { return m_repo; }

    const QList<qint64>& ids() const { return m_ids; }
    Step step() const { return m_step; }

    // ---- Step 1: the roll-up ----
    QCoro::Task<void> loadAggregate();
    bool isLoading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }
    const std::optional<BatchAggregate>& aggregate() const { return m_aggregate; }
    bool hasUnmatched() const { return m_aggregate && !m_aggregate->unmatched.isEmpty(); }
    // "12 contacts across 3 domains. 1 already match…"
    QString summaryText() const;

    // ---- Moving between steps ----
    // The footer's forward button on steps 1 and 2; "Process batch" on step 3 is process().
    void forward();
    void back();

    // ---- Step 2: domains ----
    const QSet<QString>& accepted() const { return m_accepted; }
    const QSet<QString>& notFound() const { return m_notFound; }
    const QSet<QString>& autoMatched() const { return m_autoMatched; }
    const QHash<QString, AcceptedMatch>& matches() const { return m_matches; }
    const QHash<QString, QString>& hints() const { return m_hints; }
    bool autoMatchRunning() const { return m_autoRunning; }
    bool autoMatchAttempted() const { return m_autoAttempted; }
    const std::optional<QString>& autoMatchMessage() const { return m_autoMessage; }
    // Once per entry from step 1 (and by retry): proposes companies for the open domains.
    QCoro::Task<void> autoMatch();
    QCoro::Task<void> retryAutoMatch();
    // A card's actions, each shown at once and said through this controller's message.
    QCoro::Task<void> acceptCandidate(QString domain, ChCandidate candidate);
    QCoro::Task<void> markNotFound(QString domain);
    QCoro::Task<void> undo(QString domain);

    // ---- Step 3: the list ----
    const std::optional<QList<ContactList>>& lists() const { return m_lists; }
    // The lists' read on entering the list step: under way, or failed (with nothing read yet).
    bool listsLoading() const { return m_listsLoading; }
    std::exception_ptr listsError() const { return m_listsError; }
    std::optional<qint64> chosenList() const { return m_chosenList; }
    void chooseList(std::optional<qint64> listId);
    QCoro::Task<void> loadLists();
    QCoro::Task<void> createList();
    QCoro::Task<void> process();
    // From "Process batch" until its answer; a processing left unanswered stays so until a read,
    // once the server answers, shows whether the batch was processed.
    bool isProcessing() const { return m_processing; }

    // ---- Step 4 ----
    const std::optional<PersonProcessResult>& result() const { return m_result; }
    // "3 processed · 2 matched to a company · 1 without a match."
    QString resultLine() const;

signals:
    void changed();
    void message(const QString& text);

private:
    void enterListStep();
    void link(const QString& domain, const AcceptedMatch& match);
    // A domain's state in this wizard, for taking a change of it back.
    struct DomainState {
        bool accepted = false;
        bool notFound = false;
        bool autoMatched = false;
        std::optional<AcceptedMatch> match;
    };
    DomainState stateOf(const QString& domain) const;
    void putBack(const QString& domain, const DomainState& state);
    // A write of the wizard through the runner, said in its message and read again quietly once
    // the server answers after it went unanswered.
    QCoro::Task<WriteOutcome> write(WriteSteps steps);
    std::function<QCoro::Task<bool>()> rereader();
    // After a write left unanswered, once the server answers: which domains the server holds as
    // linked (from a fresh roll-up), the lists, and whether the batch was processed; false when
    // it did not answer.
    QCoro::Task<bool> rereadQuietly();
    // Whether a processing left unanswered arrived: the batch's people as the staging list now
    // holds them. False when the server did not answer.
    QCoro::Task<bool> rereadProcessing();

    const QList<qint64> m_ids;
    QPointer<PersonImportRepository> m_repo;
    QPointer<ContactListsRepository> m_listsRepo;
    UndoAsk m_askUndo;
    NameAsk m_askName;
    Step m_step = companiesStep;

    bool m_loading = true;
    std::exception_ptr m_error;
    std::optional<BatchAggregate> m_aggregate;

    QSet<QString> m_accepted;
    QSet<QString> m_notFound;
    QSet<QString> m_autoMatched;
    QHash<QString, AcceptedMatch> m_matches;
    QHash<QString, QString> m_hints;
    bool m_autoRunning = false;
    bool m_autoAttempted = false;
    std::optional<QString> m_autoMessage;

    std::optional<QList<ContactList>> m_lists;
    bool m_listsLoading = false;
    std::exception_ptr m_listsError;
    std::optional<qint64> m_chosenList;
    std::optional<QString> m_listAwaited;  // a new list whose create went unanswered, by name
    bool m_processing = false;
    bool m_processingUnknown = false;  // "Process batch" went unanswered
    std::optional<PersonProcessResult> m_result;
};

}  // namespace kelvanto

#pragma once

#include "core/widgets/write_runner.h"
#include "features/company/data/contact_models.h"
#include "features/company/data/domain_models.h"
#include "features/watchlist/data/watched_company.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kelvanto {

// What the company page does for its cards. The page holds the watched record and the contacts
// record for every card; a card asks the page to change them and the page shows the outcome.
// Cards receive it as a QPointer-guarded page or a test double, and check themselves after every
// wait: the page may be closed meanwhile.
class CompanyPageOperations {
public:
    virtual ~CompanyPageOperations() = default;

    // Saves the updated watched record (and its website's domain) and shows it on every card.
    virtual QCoro::Task<void> saveWatched(WatchedCompany updated) = 0;
    // Saves the shared note, worded as the note's: what came of it, so that a note the server
    // refused can be offered again as it was typed.
    virtual QCoro::Task<WriteOutcome> saveNote(WatchedCompany updated) {
        co_await saveWatched(std::move(updated));
        co_return WriteOutcome::done;
    }
    // The e-mail contact operations: the new record, or none after a failure the page has reported.
    virtual QCoro::Task<std::optional<CompanyContacts>> findContacts(std::optional<QString> domain) = 0;
    virtual QCoro::Task<std::optional<CompanyContacts>> addManualEmail(QString email, std::optional<QString> name,
                                                                       std::optional<QString> position) = 0;
    virtual QCoro::Task<std::optional<CompanyContacts>> deleteContact(QString email) = 0;
    virtual QCoro::Task<std::optional<CompanyContacts>> clearContacts(bool keepManual) = 0;
    // Opens the accounts documents (parsed figures come back into the page's summary).
    virtual void openDocuments() = 0;
    // Sets or clears the validated tick: shown at once, corrected by the answer.
    virtual QCoro::Task<void> toggleValidatedDetail(bool validated) = 0;
    // The repository's link preview, passed through unchanged.
    virtual QCoro::Task<LinkPreview> linkPreview(QString url) = 0;
};

}  // namespace kelvanto

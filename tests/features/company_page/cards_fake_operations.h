#pragma once

#include "features/company/widgets/company_page_operations.h"

#include <QList>

#include <exception>

namespace kelvanto::test {

// The page as the cards see it: records what they ask for and answers at once, or with the
// failure set in `failure`.
class CardsFakeOperations final : public CompanyPageOperations {
public:
    QList<WatchedCompany> saved;
    QList<bool> toggles;
    int documentsOpened = 0;
    std::exception_ptr failure;
    // The note is refused (as the page's runner meets a refusal: said, and taken back).
    bool refuseNote = false;

    QCoro::Task<void> saveWatched(WatchedCompany updated) override {
        saved.append(updated);
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    QCoro::Task<WriteOutcome> saveNote(WatchedCompany updated) override {
        if (!refuseNote) {
            co_await saveWatched(std::move(updated));
            co_return WriteOutcome::done;
        }
        saved.append(updated);
        co_return WriteOutcome::refused;
    }
    QCoro::Task<std::optional<CompanyContacts>> findContacts(std::optional<QString>) override {
        co_return {};
    }
    QCoro::Task<std::optional<CompanyContacts>> addManualEmail(QString, std::optional<QString>,
                                                               std::optional<QString>) override {
        co_return {};
    }
    QCoro::Task<std::optional<CompanyContacts>> deleteContact(QString) override { co_return {}; }
    QCoro::Task<std::optional<CompanyContacts>> clearContacts(bool) override { co_return {}; }
    void openDocuments() override { ++documentsOpened; }
    QCoro::Task<void> toggleValidatedDetail(bool validated) override {
        toggles.append(validated);
        co_return;
    }
    QCoro::Task<LinkPreview> linkPreview(QString) override { co_return LinkPreview{}; }
};

}  // namespace kelvanto::test

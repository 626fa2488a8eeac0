#pragma once

#include "features/company/widgets/company_page_operations.h"
#include "features/company/widgets/contacts_card.h"
#include "platform/async/signal_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace kelvanto::test {

// The page's side of the contacts card: records every call and answers with the record queued
// for it (none when nothing is queued). A held lookup waits until release() is called.
class FakeContactsOps : public CompanyPageOperations {
public:
    QList<std::optional<QString>> finds;
    struct Added {
        QString email;
        std::optional<QString> name;
        std::optional<QString> position;
    };
    QList<Added> added;
    QStringList deleted;
    QList<bool> cleared;

    std::optional<CompanyContacts> answer;  // what every contact operation gives back
    bool holdFind = false;
    bool failFind = false;  // a failure the page passes on

    // Lets a held lookup answer.
    void release() { m_gate.trigger(); }

    QCoro::Task<void> saveWatched(WatchedCompany) override { co_return; }
    QCoro::Task<std::optional<CompanyContacts>> findContacts(std::optional<QString> domain) override {
        finds.append(domain);
        if (holdFind) co_await waitForSignal(&m_gate, &QAction::triggered);
        if (failFind) throw std::runtime_error("lookup broke");
        co_return answer;
    }
    QCoro::Task<std::optional<CompanyContacts>> addManualEmail(QString email, std::optional<QString> name,
                                                               std::optional<QString> position) override {
        added.append(Added{email, name, position});
        co_return answer;
    }
    QCoro::Task<std::optional<CompanyContacts>> deleteContact(QString email) override {
        deleted.append(email);
        co_return answer;
    }
    QCoro::Task<std::optional<CompanyContacts>> clearContacts(bool keepManual) override {
        cleared.append(keepManual);
        co_return answer;
    }
    void openDocuments() override {}
    QCoro::Task<void> toggleValidatedDetail(bool) override { co_return; }
    QCoro::Task<LinkPreview> linkPreview(QString) override { co_return LinkPreview{}; }

private:
    QAction m_gate;
};

inline CompanyContact contact(const QString& email, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("email"), email);
    return CompanyContact::fromJson(extra);
}

inline CompanyContacts contactsRecord(QList<CompanyContact> contacts,
                              std::optional<QString> domain = QStringLiteral("acme.test")) {
    CompanyContacts r;
    r.domain = std::move(domain);
    r.contacts = std::move(contacts);
    return r;
}

// A window with a snack-bar host holding one contacts card, opened.
class ContactsCardEnv {
public:
    FakeContactsOps ops;
    std::unique_ptr<QWidget> window;
    velmora::SnackBarHost* snacks = nullptr;
    QPointer<ContactsCard> card;

    explicit ContactsCardEnv(std::optional<CompanyContacts> shown,
                             const QString& companyName = QStringLiteral("Acme Ltd")) {
        velmora::DialogAnswers::clear();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* col = new QVBoxLayout(window.get());
        card = new ContactsCard(std::move(shown), companyName, &ops, window.get());
        col->addWidget(card);
        col->addStretch();
        snacks = velmora::SnackBarHost::install(window.get());
        window->show();
        card->setExpanded(true);
    }
    ~ContactsCardEnv() {
        velmora::DialogAnswers::clear();
        window.reset();  // the card before the operations it uses
    }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        return card->findChild<T*>(name);
    }
    // The visible button whose text is `text`, or null.
    QPushButton* button(const QString& text) const {
        for (QPushButton* b : card->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisibleTo(window.get())) return b;
        return nullptr;
    }
};

}  // namespace kelvanto::test

#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "features/contacts/data/person_dossier.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

namespace kelvanto {

// The backend's answer to recording a further address: a refusal is an ordinary answer.
struct AddEmailResult {
    bool added = false;
    std::optional<QString> reason;  // the backend's own words, shown as they came
};

// One person's dossier and the recording of a further address for them. Holds nothing but the
// client, so screens make one whenever they need it.
class PersonRepository {
public:
    explicit PersonRepository(ApiClient& api) : m_api(&api) {}
    explicit PersonRepository(QPointer<ApiClient> api) : m_api(std::move(api)) {}

    // The dossier found by `email`, sent exactly as given. A reply that is not an object fails as
    // an ApiException (status 0); one that breaks a reading rule as the reader's ReplyFormatError.
    QCoro::Task<PersonDossier> dossier(QString email);
    // Records `email` as another address of the person; never asks for it to become the primary one.
    QCoro::Task<AddEmailResult> addEmail(WriteTicket ticket, qint64 personId, QString email);

private:
    QPointer<ApiClient> m_api;
};

}  // namespace kelvanto

#pragma once

#include "fake_backend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kelvanto::test {

// A company register, a domain and contact finder and the "/imports" store, answered from
// memory, for the tests, the benchmark and the trial backend.
//
// A company is one JSON object in the register's profile form ("company_number",
// "company_name", "company_status", "type", "date_of_creation", "registered_office_address",
// "sic_codes", …) plus three keys of its own: "officers" (the officer list), "domain" and
// "contacts" (what the finder answers for it).
//
//   GET /companies/search?q=       the companies sharing most words with q ({"items": […]})
//   GET /companies/<n>             the profile; GET /companies/<n>/officers ({"items": […]})
//   GET and PUT /companies/<n>/contacts   the contacts saved on the company ({"contacts": […]})
//   GET /hunter/domain?company=    the domain of the company of that name ({"candidates": […]})
//   GET /hunter/contacts?company=  its domain and contacts, with the credits they cost
//   /imports …                     the current import: POST /imports, PUT …/job, PUT and DELETE
//                                  …/rows/<n>, DELETE /imports/current, GET …/meta and GET …/current
//                                  (rows are sent as {"sourceRow", "raw"} and given back as "raw")
//
// Scripted periods make the next register calls (search, profile, officers) answer 429 or 503.
class FakeRegister {
public:
    explicit FakeRegister(QList<QJsonObject> companies = {});

    // `count` companies made from `seed`: the same arguments give the same register. About one in
    // six is dissolved, one in four has a domain and one in eight also has contacts.
    static QList<QJsonObject> generate(int count, quint32 seed = 1);

    void add(const QJsonObject& company);
    const QList<QJsonObject>& companies() const { return m_companies; }
    std::optional<QJsonObject> company(const QString& number) const;

    // The next `calls` register calls answer 429, or 503 for an outage; periods queue up.
    void rateLimitFor(int calls) { m_periods.append({429, calls}); }
    void outageFor(int calls) { m_periods.append({503, calls}); }
    void setCreditsPerLookup(int credits) { m_creditsPerLookup = credits; }
    int registerCalls() const { return m_registerCalls; }

    // The register's answer, or nullopt for a path it does not serve (or a number or company it
    // does not hold, so a trial rule can leave those to the seed).
    std::optional<FakeReply> answer(const FakeRequest& request);
    // Serves everything above on `backend`; unknown numbers answer 404.
    void install(FakeBackend& backend);

    // The "/imports" store as last written.
    QJsonValue importJob() const { return m_job; }
    QMap<qint64, QJsonObject> importRows() const { return m_rows; }
    QJsonArray savedContacts(const QString& number) const { return m_savedContacts.value(number.toUpper()); }

    static QStringList words(const QString& text);

private:
    struct Period {
        int status;
        int calls;
    };
    std::optional<FakeReply> registerCall(const FakeRequest& request);
    std::optional<FakeReply> finderCall(const FakeRequest& request);
    std::optional<FakeReply> importsCall(const FakeRequest& request);
    FakeReply search(const QString& query) const;
    std::optional<QJsonObject> byName(const QString& name) const;

    QList<QJsonObject> m_companies;
    QList<QStringList> m_words;           // each company's name as words(), made once
    QHash<QString, qsizetype> m_byWords;  // those words joined -> the first company of that name
    QHash<QString, qsizetype> m_byNumber;
    QHash<QString, QJsonArray> m_savedContacts;
    QList<Period> m_periods;
    int m_creditsPerLookup = 1;
    int m_registerCalls = 0;
    QJsonValue m_job = QJsonValue::Null;
    QMap<qint64, QJsonObject> m_rows;
};

}  // namespace kelvanto::test

#include "features/person_import/data/staged_person.h"

#include "core/util/strict_json.h"

#include <QHash>
#include <QJsonArray>

namespace kelvanto {

using namespace Qt::StringLiterals;
using strict::NonList;

namespace {

QString trimmedOr(const std::optional<QString>& value) {
    return value ? value->trimmed() : QString();
}

// The name when it is not blank (untrimmed); else "No. " and the number.
QString nameOrNumber(const std::optional<QString>& name, const QString& number) {
    if (name && !name->trimmed().isEmpty()) return *name;
    return u"No. "_s + number;
}

}  // namespace

namespace person_import_status {

PersonImportStatus fromWire(const std::optional<QString>& wire) {
    if (!wire) return PersonImportStatus::staged;
    static const QList<std::pair<QString, PersonImportStatus>> names{
        {u"processed"_s, PersonImportStatus::processed},   {u"skipped"_s, PersonImportStatus::skipped},
        {u"failed"_s, PersonImportStatus::failed},         {u"excluded"_s, PersonImportStatus::excluded},
        {u"suppressed"_s, PersonImportStatus::suppressed}, {u"notfound"_s, PersonImportStatus::notfound}};
    for (const auto& [name, status] : names)
        if (*wire == name) return status;
    return PersonImportStatus::staged;
}

QString wireName(PersonImportStatus status) {
    switch (status) {
        case PersonImportStatus::staged:
            return u"staged"_s;
        case PersonImportStatus::processed:
            return u"processed"_s;
        case PersonImportStatus::skipped:
            return u"skipped"_s;
        case PersonImportStatus::failed:
            return u"failed"_s;
        case PersonImportStatus::excluded:
            return u"excluded"_s;
        case PersonImportStatus::notfound:
            return u"notfound"_s;
        case PersonImportStatus::suppressed:
            return u"suppressed"_s;
    }
    return u"staged"_s;
}

}  // namespace person_import_status

std::optional<QString> personCompanyDisplay(const std::optional<QString>& name,
                                            const std::optional<QString>& number) {
    const QString n = trimmedOr(name);
    if (!n.isEmpty() && n != u"(unknown)"_s) return n;
    const QString no = trimmedOr(number);
    if (!no.isEmpty()) return u"No. "_s + no;
    return std::nullopt;
}

// ---- StagedPerson ----

StagedPerson StagedPerson::fromJson(const QJsonObject& o) {
    StagedPerson p;
    p.id = strict::requiredInt(o, u"id"_s);
    p.emailKey = strict::text(o, u"emailKey"_s);
    p.organisation = strict::optText(o, u"organisation"_s);
    p.fullName = strict::optText(o, u"fullName"_s);
    p.position = strict::optText(o, u"position"_s);
    p.phoneWork = strict::optText(o, u"phoneWork"_s);
    p.phoneMobile = strict::optText(o, u"phoneMobile"_s);
    p.phoneOther = strict::optText(o, u"phoneOther"_s);
    p.emailWork = strict::optText(o, u"emailWork"_s);
    p.emailOther = strict::optText(o, u"emailOther"_s);
    p.status = person_import_status::fromWire(strict::optText(o, u"status"_s));
    p.companyNumber = strict::optText(o, u"companyNumber"_s);
    p.companyName = strict::optText(o, u"companyName"_s);
    p.companyStatus = strict::optText(o, u"companyStatus"_s);
    p.listId = strict::optInt(o, u"listId"_s);
    p.listName = strict::optText(o, u"listName"_s);
    p.bounced = strict::flag(o, u"bounced"_s);
    p.bounceType = strict::optText(o, u"bounceType"_s);
    p.premapCompany = strict::optText(o, u"premapCompany"_s);
    p.premapName = strict::optText(o, u"premapName"_s);
    p.premapKind = strict::optText(o, u"premapKind"_s);
    p.sourceFileName = strict::optText(o, u"sourceFileName"_s);
    p.uploadedAt = strict::optText(o, u"uploadedAt"_s);
    p.processedAt = strict::optText(o, u"processedAt"_s);
    p.updatedAt = strict::optText(o, u"updatedAt"_s);
    return p;
}

QString StagedPerson::email() const {
    const QString work = trimmedOr(emailWork);
    if (!work.isEmpty()) return work;
    const QString other = trimmedOr(emailOther);
    if (!other.isEmpty()) return other;
    return emailKey;
}

QString StagedPerson::emailDomain() const {
    const QString e = email();
    const qsizetype at = e.indexOf(u'@');
    return at < 0 ? QString() : e.mid(at + 1).toLower();
}

QString StagedPerson::displayName() const {
    const QString name = trimmedOr(fullName);
    return name.isEmpty() ? email() : name;
}

std::optional<QString> StagedPerson::companyDisplay() const {
    return personCompanyDisplay(companyName, companyNumber);
}

std::optional<QString> StagedPerson::premapDisplay() const {
    return personCompanyDisplay(premapName, premapCompany);
}

// ---- Counts and listing ----

PersonImportCounts PersonImportCounts::fromJson(const QJsonObject& o) {
    PersonImportCounts c;
    c.staged = strict::integer(o, u"staged"_s);
    c.processed = strict::integer(o, u"processed"_s);
    c.skipped = strict::integer(o, u"skipped"_s);
    c.failed = strict::integer(o, u"failed"_s);
    c.excluded = strict::integer(o, u"excluded"_s);
    c.notfound = strict::integer(o, u"notfound"_s);
    c.suppressed = strict::integer(o, u"suppressed"_s);
    return c;
}

qint64 PersonImportCounts::of(PersonImportStatus status) const {
    switch (status) {
        case PersonImportStatus::staged:
            return staged;
        case PersonImportStatus::processed:
            return processed;
        case PersonImportStatus::skipped:
            return skipped;
        case PersonImportStatus::failed:
            return failed;
        case PersonImportStatus::excluded:
            return excluded;
        case PersonImportStatus::notfound:
            return notfound;
        case PersonImportStatus::suppressed:
            return suppressed;
    }
    return 0;
}

PersonImportListing PersonImportListing::fromJson(const QJsonObject& o) {
    return withRows(o, strict::objects(o, u"rows"_s, NonList::empty, &StagedPerson::fromJson));
}

PersonImportListing PersonImportListing::withRows(const QJsonObject& o, QList<StagedPerson> rows) {
    PersonImportListing l;
    l.rows = std::move(rows);
    const QJsonObject counts = strict::objectOrNone(o, u"counts"_s);
    l.counts = strict::nested(u"counts"_s, counts, &PersonImportCounts::fromJson);
    return l;
}

void shareRepeatedTexts(QList<StagedPerson>& rows) {
    // One table for all the fields: a company's number and its name may well be the same text.
    QHash<QString, QString> seen;
    auto share = [&seen](std::optional<QString>& value) {
        if (!value || value->isEmpty()) return;
        const auto it = seen.constFind(*value);
        if (it == seen.cend())
            seen.insert(*value, *value);
        else
            *value = *it;
    };
    for (StagedPerson& p : rows) {
        for (std::optional<QString>* field :
             {&p.organisation, &p.position, &p.companyNumber, &p.companyName, &p.companyStatus, &p.listName,
              &p.bounceType, &p.premapCompany, &p.premapName, &p.premapKind, &p.sourceFileName, &p.uploadedAt,
              &p.processedAt, &p.updatedAt})
            share(*field);
        for (std::optional<QString>* email : {&p.emailWork, &p.emailOther})
            if (*email && !(*email)->isEmpty() && **email == p.emailKey) *email = p.emailKey;
    }
}

// ---- Uploaded rows and results ----

QJsonObject PersonImportRow::toJson() const {
    QJsonObject o;
    const std::pair<const char16_t*, const std::optional<QString>*> fields[] = {
        {u"organisation", &organisation}, {u"fullName", &fullName},       {u"position", &position},
        {u"phoneWork", &phoneWork},       {u"phoneMobile", &phoneMobile}, {u"phoneOther", &phoneOther},
        {u"emailWork", &emailWork},       {u"emailOther", &emailOther}};
    for (const auto& [key, value] : fields)
        if (*value) o.insert(QString::fromUtf16(key), **value);
    return o;
}

PersonUploadResult PersonUploadResult::fromJson(const QJsonObject& o) {
    return {strict::integer(o, u"inserted"_s), strict::integer(o, u"updated"_s),
            strict::integer(o, u"skippedNoEmail"_s), strict::integer(o, u"total"_s)};
}

PersonProcessResult PersonProcessResult::fromJson(const QJsonObject& o) {
    return {strict::integer(o, u"processed"_s), strict::integer(o, u"matched"_s),
            strict::integer(o, u"unmatched"_s), strict::integer(o, u"failed"_s),
            strict::optText(o, u"error"_s)};
}

QuickImportResult QuickImportResult::fromJson(const QJsonObject& o) {
    // Not kept, but a wrong type still fails the reading.
    (void)strict::optNumber(o, u"matchedRows"_s);
    (void)strict::optNumber(o, u"unmatched"_s);
    return {strict::integer(o, u"processed"_s), strict::integer(o, u"matched"_s),
            strict::integer(o, u"failed"_s)};
}

QuickMatchRow QuickMatchRow::fromJson(const QJsonObject& o) {
    QuickMatchRow r;
    r.id = strict::requiredInt(o, u"id"_s);
    r.email = strict::text(o, u"email"_s);
    r.fullName = strict::optText(o, u"fullName"_s);
    r.companyNumber = strict::text(o, u"companyNumber"_s);
    r.companyName = strict::optText(o, u"companyName"_s);
    r.matchedBy = strict::text(o, u"matchedBy"_s, u"domain"_s);
    return r;
}

QString QuickMatchRow::displayName() const {
    const QString name = trimmedOr(fullName);
    return name.isEmpty() ? email : name;
}

QString QuickMatchRow::companyDisplay() const {
    return nameOrNumber(companyName, companyNumber);
}

DomainMatch DomainMatch::fromJson(const QJsonObject& o) {
    return {strict::text(o, u"domain"_s), strict::text(o, u"companyNumber"_s),
            strict::optText(o, u"companyName"_s), strict::integer(o, u"contactCount"_s),
            strict::flag(o, u"watched"_s)};
}

QString DomainMatch::companyDisplay() const {
    return nameOrNumber(companyName, companyNumber);
}

DomainUnmatched DomainUnmatched::fromJson(const QJsonObject& o) {
    return {strict::text(o, u"domain"_s), strict::text(o, u"searchTerm"_s),
            strict::integer(o, u"contactCount"_s)};
}

BatchAggregate BatchAggregate::fromJson(const QJsonObject& o) {
    BatchAggregate a;
    a.matched = strict::objects(o, u"matched"_s, NonList::empty, &DomainMatch::fromJson);
    a.unmatched = strict::objects(o, u"unmatched"_s, NonList::empty, &DomainUnmatched::fromJson);
    a.totalContacts = strict::integer(o, u"totalContacts"_s);
    a.skippedDomains = strict::integer(o, u"skippedDomains"_s);
    return a;
}

ChCandidate ChCandidate::fromJson(const QJsonObject& o) {
    return {strict::text(o, u"companyNumber"_s), strict::text(o, u"title"_s),
            strict::optText(o, u"companyStatus"_s), strict::optText(o, u"addressSnippet"_s)};
}

}  // namespace kelvanto

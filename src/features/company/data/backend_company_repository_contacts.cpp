// E-mail contacts (box "hunter_contacts" first, then the backend) and the finder's credits.
#include "core/api/api_path.h"
#include "core/api/outcome_unknown.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/record_reading.h"

#include <QPointer>
#include <QRegularExpression>

#include <chrono>

namespace kelvanto {

using namespace std::chrono_literals;

namespace {

const QString kCompanyNumber = QStringLiteral("companyNumber");
const QString kResult = QStringLiteral("result");
// Set on an entry whose latest change has not reached the backend (it could not be reached).
const QString kUnsent = QStringLiteral("unsent");
// Kept beside an unsent change: the record as the backend last took it (absent when it held none).
const QString kConfirmed = QStringLiteral("confirmed");

// The record of an entry as stored (older entries hold the record itself).
QVariant recordOf(const QVariant& stored) {
    const QVariantMap entry = asStringKeyedMap(stored);
    return entry.contains(kResult) ? entry.value(kResult) : stored;
}

// Separates a backend that cannot answer now from one that refused. writeContacts and
// refreshContacts keep an unsent change in the first case and take it back in the second, so a
// status added here changes which local edits survive.
bool isUnavailable(const ApiException& e) {
    return e.statusCode() == 0 || e.statusCode() == 503;
}

// Thrown when the repository was destroyed while an operation was waiting. Status 0 puts it with
// the unreachable cases of isUnavailable, not with the refusals.
ApiException closing() {
    return ApiException(0, S("The program is closing."));
}

// The starting point for a company with nothing stored. fetchedAt is cleared explicitly because no
// lookup stands behind such a record.
CompanyContacts emptyRecord() {
    CompanyContacts r;
    r.fetchedAt = std::nullopt;
    return r;
}

QJsonArray backendForm(const QList<CompanyContact>& contacts) {
    QJsonArray out;
    for (const CompanyContact& c : contacts) out.append(c.toBackendJson());
    return out;
}

// The backend's stored contacts of a company: bare, {"contacts": [...]} or {"contacts": {"items": [...]}}.
QList<CompanyContact> readBackendContacts(const QJsonValue& reply) {
    QJsonValue listValue = reply;
    if (reply.isObject()) listValue = reply.toObject().value(S("contacts"));
    QList<CompanyContact> out;
    // Elements that are not objects are skipped, so one odd element does not cost the whole list.
    for (const QJsonValue& v : json::list(listValue))
        if (v.isObject()) out.append(CompanyContact::fromJson(v.toObject()));
    return out;
}

}  // namespace

// Contacts with the same key() appear once: the later one wins but keeps the place of the earlier.
// With first = [a, b] and second = [b2, c], where b and b2 share a key, the result is [a, b2, c].
// Callers pass the list that should win as the second. Duplicates inside one list collapse the
// same way.
QList<CompanyContact> mergeContacts(const QList<CompanyContact>& first, const QList<CompanyContact>& second) {
    QList<CompanyContact> out;
    QHash<QString, qsizetype> at;
    auto put = [&](const CompanyContact& c) {
        const QString key = c.key();
        auto it = at.constFind(key);
        if (it != at.constEnd()) {
            out[*it] = c;
        } else {
            // The size is read before the append, so it is the index the new contact is about to
            // get.
            at.insert(key, out.size());
            out.append(c);
        }
    };
    for (const CompanyContact& c : first) put(c);
    for (const CompanyContact& c : second) put(c);
    return out;
}

// ---- The local copy ----

std::optional<CompanyContacts> BackendCompanyRepository::cachedContactsForCompany(
    const QString& companyNumber) const {
    const QVariant stored = HiveBoxes::hunterContactsBox().get(companyNumber);
    if (!stored.isValid() || stored.isNull()) return std::nullopt;
    const QVariantMap entry = asStringKeyedMap(stored);
    const QVariant result = entry.contains(kResult) ? entry.value(kResult) : stored;
    // Anything but a map cannot be a record and counts as no entry, without a log line.
    if (result.typeId() != QMetaType::QVariantMap && result.typeId() != QMetaType::QVariantHash)
        return std::nullopt;
    try {
        return CompanyContacts::fromMap(asStringKeyedMap(result));
    } catch (const RecordTypeError& e) {
        // A damaged entry counts as none; the next lookup or refresh writes a good one.
        ErrorLog::instance().log(QString::fromUtf8(e.what()), S("hunter_contacts ") + companyNumber,
                                 S("Contacts cache"));
        return std::nullopt;
    }
}

std::optional<ApiException> BackendCompanyRepository::contactsNotTakenBecause(
    const QString& companyNumber) const {
    // The box decides first. refreshContacts can get a change through without clearing
    // m_contactsNotTaken, and this check keeps such a leftover reason from being reported.
    if (!hasUnsentContacts(companyNumber)) return std::nullopt;
    const auto it = m_contactsNotTaken.constFind(companyNumber);
    if (it == m_contactsNotTaken.constEnd()) return std::nullopt;
    return *it;
}

bool BackendCompanyRepository::hasUnsentContacts(const QString& companyNumber) const {
    const QVariantMap entry = asStringKeyedMap(HiveBoxes::hunterContactsBox().get(companyNumber));
    // An entry without the mark reads as false, so older entries and confirmed ones count as sent.
    return entry.value(kUnsent).toBool();
}

// Builds the entry anew instead of editing the stored one. Writing with unsent = false therefore
// drops both the mark and the kept confirmed record, which is how a change becomes settled.
void BackendCompanyRepository::putContacts(const QString& companyNumber, const CompanyContacts& record,
                                           bool unsent) {
    QVariantMap entry{{kCompanyNumber, companyNumber}, {kResult, record.toMap()}};
    if (unsent) {
        entry.insert(kUnsent, true);
        // What the backend holds stays known through any number of unsent changes.
        const QVariant held = HiveBoxes::hunterContactsBox().get(companyNumber);
        const QVariantMap heldEntry = asStringKeyedMap(held);
        // Example: the backend took A, then B and C are saved unsent. B is stored with A as
        // confirmed; C finds B marked unsent and carries A over, never B. If the held entry is
        // unsent and has no confirmed record, the backend held none, and that absence is passed on
        // too.
        if (heldEntry.value(kUnsent).toBool()) {
            if (heldEntry.contains(kConfirmed)) entry.insert(kConfirmed, heldEntry.value(kConfirmed));
        } else if (held.isValid() && !held.isNull()) {
            // The held entry is not marked unsent, so its record is the one the backend last took.
            entry.insert(kConfirmed, recordOf(held));
        }
    }
    HiveBoxes::hunterContactsBox().put(companyNumber, entry);
}

// Drops all unsent changes of the company at once and returns the record that now stands. Without
// a confirmed record the entry is removed and the result is empty.
std::optional<CompanyContacts> BackendCompanyRepository::restoreConfirmedContacts(
    const QString& companyNumber) {
    const QVariantMap entry = asStringKeyedMap(HiveBoxes::hunterContactsBox().get(companyNumber));
    const QVariant confirmed = entry.value(kConfirmed);
    if (!confirmed.isValid() || confirmed.isNull()) {
        HiveBoxes::hunterContactsBox().remove(companyNumber);
        return std::nullopt;
    }
    // Written without the unsent mark, so the next refresh does not send it again.
    HiveBoxes::hunterContactsBox().put(companyNumber,
                                       QVariantMap{{kCompanyNumber, companyNumber}, {kResult, confirmed}});
    return cachedContactsForCompany(companyNumber);
}

QCoro::Task<void> BackendCompanyRepository::sendContacts(QString companyNumber,
                                                         QList<CompanyContact> contacts) {
    // Stored here first and marked unsent, sent again before the next refresh: a way out.
    const WriteTicket ticket = WriteTicket::wayOut(WriteTicket::WayOut::contactsSavedLocally);
    const QString path = apiPath({S("companies"), companyNumber, S("contacts")});
    QJsonObject body;
    // The whole list goes out each time, not a single change, so one successful send settles any
    // number of unsent edits. No member is used after the wait; callers check for themselves
    // whether the repository still exists.
    body.insert(S("contacts"), backendForm(contacts));
    co_await m_api.write(ticket, "PUT", path, body);
}

// Local first, marked unsent until the backend has it. An unreachable or unavailable backend
// leaves the change standing (re-sent before the next refresh). Any other refusal takes the
// change back out of the local copy and reaches the caller: kept, a refused address would go
// with every later write of the company and have each of them refused too.
QCoro::Task<void> BackendCompanyRepository::writeContacts(QString companyNumber, CompanyContacts record) {
    // The caller must hold the company's m_contactsLock. The entry read into "before" is put back
    // after a refusal, and without the lock that would overwrite a change made by another
    // operation during the wait.
    QPointer<BackendCompanyRepository> self(this);
    // Taken before putContacts replaces the entry; read any later, it would hold the very change
    // that may have to be undone.
    const QVariant before = HiveBoxes::hunterContactsBox().get(companyNumber);
    putContacts(companyNumber, record, true);
    std::optional<ApiException> failure;
    bool unanswered = false;
    try {
        co_await sendContacts(companyNumber, record.contacts);
    } catch (const ApiException& e) {
        failure = e;
        // Has to be found out here: the copy into "failure" keeps only the ApiException part, so
        // the more specific type can no longer be recognised afterwards.
        unanswered = dynamic_cast<const OutcomeUnknown*>(&e) != nullptr;
    }
    // With the repository gone, the entry stays as first written, marked unsent, and a later
    // refresh sends it.
    if (!self) co_return;
    // The reason remembered from an earlier attempt no longer applies, whatever this attempt
    // brought.
    m_contactsNotTaken.remove(companyNumber);
    if (failure && isUnavailable(*failure)) {
        // A write whose outcome is unknown may have reached the backend, so no reason for "not
        // taken" is recorded. The entry stays unsent all the same and the caller sees no error.
        if (!unanswered) m_contactsNotTaken.insert(companyNumber, *failure);
        co_return;
    }
    if (!failure) {
        putContacts(companyNumber, record, false);
        co_return;
    }
    // The stored entry goes back exactly as it was, including its own unsent mark and confirmed
    // record if an earlier change was still waiting. Only the refused change is lost.
    if (before.isValid() && !before.isNull())
        HiveBoxes::hunterContactsBox().put(companyNumber, before);
    else
        HiveBoxes::hunterContactsBox().remove(companyNumber);
    throw *failure;
}

// ---- Operations ----

QCoro::Task<std::optional<CompanyContacts>> BackendCompanyRepository::refreshContacts(QString companyNumber) {
    requireValidCompanyNumber(companyNumber);
    QPointer<BackendCompanyRepository> self(this);
    // Operations on one company's contacts run one after another. The lock is a member, so the
    // repository is checked again after the wait, before the guard uses it.
    co_await m_contactsLock.acquire(companyNumber);
    if (!self) throw closing();
    KeyedLock::Guard guard(m_contactsLock, companyNumber);

    // Read only once the lock is held, so it includes what the previous holder wrote.
    std::optional<CompanyContacts> cached = cachedContactsForCompany(companyNumber);

    // A change made while the backend was away goes first, so the list read next includes it.
    // Refused for good (already logged by the client), it gives way to the backend's list: the
    // company goes back at once to what the backend last took, so the refused addresses stay out
    // of every later change (each would be refused for them), even when the read below fails.
    bool refused = false;
    if (cached && hasUnsentContacts(companyNumber)) {
        std::optional<ApiException> failure;
        try {
            co_await sendContacts(companyNumber, cached->contacts);
        } catch (const ApiException& e) {
            failure = e;
        }
        if (!self) throw closing();
        // Stops before the read: the backend's list would lack the unsent change, and storing it
        // would lose that change.
        if (failure && isUnavailable(*failure)) co_return cached;
        refused = failure.has_value();
        // After a send that was taken, the mark is cleared before the read below, so a failing
        // read does not cause the same list to be sent twice.
        if (refused)
            cached = restoreConfirmedContacts(companyNumber);
        else
            putContacts(companyNumber, *cached, false);
    }

    const QString path = apiPath({S("companies"), companyNumber, S("contacts")});
    QList<CompanyContact> fetched;
    std::optional<ApiException> failure;
    try {
        fetched = co_await m_api.get(path, readBackendContacts);
    } catch (const ApiException& e) {
        failure = e;
    }
    if (!self) throw closing();
    if (failure) {
        // The local copy answers while the backend is away; it may be empty when nothing is
        // stored. Other failures reach the caller.
        if (isUnavailable(*failure)) co_return cached;
        throw *failure;
    }

    CompanyContacts record = emptyRecord();
    if (cached) {
        // Domain, organisation and the other fields come from the local copy, since the backend's
        // reply is read for contacts alone.
        record = *cached;
        // Contacts entered by hand are laid over the fetched list and win on the same key; local
        // contacts that were not entered by hand and are missing from the reply disappear. After a
        // refusal the fetched list stands alone.
        record.contacts = refused ? fetched : mergeContacts(fetched, cached->manualContacts());
    } else {
        record.contacts = fetched;
    }
    putContacts(companyNumber, record, false);
    co_return record;
}

QCoro::Task<CompanyContacts> BackendCompanyRepository::findContacts(QString companyNumber,
                                                                    std::optional<QString> companyName,
                                                                    FindContactsOptions options) {
    requireValidCompanyNumber(companyNumber);
    QPointer<BackendCompanyRepository> self(this);
    ApiQuery query;
    if (companyName && !companyName->isEmpty()) query.append({S("company"), *companyName});
    if (options.domain && !options.domain->isEmpty()) query.append({S("domain"), *options.domain});
    query.append({S("limit"), S("25")});
    const QString path = apiPath({S("hunter"), S("contacts")});
    // The search can take up to 45 s and runs without the lock, so other changes to the company
    // are not held up. The lock is taken afterwards, for the merge and the write.
    const CompanyContacts fresh = co_await m_api.get(
        path, [](const QJsonValue& v) { return CompanyContacts::fromJson(record::asObject(v, S("reply"))); },
        query, 45s);
    if (!self) throw closing();

    co_await m_contactsLock.acquire(companyNumber);
    if (!self) throw closing();
    KeyedLock::Guard guard(m_contactsLock, companyNumber);

    // Must not be read before the search: a contact added by hand during it would be missing here
    // and be lost in the write below.
    const std::optional<CompanyContacts> cached = cachedContactsForCompany(companyNumber);
    const bool cachedHasContacts = cached && !cached->contacts.isEmpty();
    // An empty find does not overwrite contacts. It is stored only when forcedDomain is set and
    // the local copy has no contacts: with three cached contacts the cached record is returned,
    // with none the empty find is written. Without forcedDomain nothing is written.
    if (fresh.contacts.isEmpty() && (!options.forcedDomain || cachedHasContacts))
        co_return cached ? *cached : fresh;

    // The new find replaces earlier found contacts, while those entered by hand are kept and win
    // on the same key. Domain and organisation are taken from the local copy only where the find
    // has none.
    CompanyContacts record = fresh;
    record.contacts =
        mergeContacts(fresh.contacts, cached ? cached->manualContacts() : QList<CompanyContact>());
    if (!record.domain && cached) record.domain = cached->domain;
    if (!record.organisation && cached) record.organisation = cached->organisation;
    co_await writeContacts(companyNumber, record);
    co_return record;
}

QCoro::Task<CompanyContacts> BackendCompanyRepository::addManualContact(QString companyNumber, QString email,
                                                                        std::optional<QString> name,
                                                                        std::optional<QString> position) {
    requireValidCompanyNumber(companyNumber);
    // Checked before the lock and before anything is stored, so a malformed address leaves no
    // trace.
    if (!looksLikeEmailAddress(email)) throw InvalidEmailAddress();
    QPointer<BackendCompanyRepository> self(this);
    co_await m_contactsLock.acquire(companyNumber);
    if (!self) throw closing();
    KeyedLock::Guard guard(m_contactsLock, companyNumber);

    CompanyContacts record = cachedContactsForCompany(companyNumber).value_or(emptyRecord());
    CompanyContact contact;
    contact.email = email.trimmed();
    static const QRegularExpression space(S("\\s+"));
    // The first word becomes the first name and the rest the last name: "Anna Maria Berg" gives
    // "Anna" and "Maria Berg". Splitting an empty name still yields one empty word, hence the
    // check of the first word below.
    const QStringList words = name.value_or(QString()).trimmed().split(space);
    if (!words.isEmpty() && !words.first().isEmpty()) contact.firstName = words.first();
    if (words.size() >= 2) contact.lastName = words.mid(1).join(QLatin1Char(' '));
    const QString role = position.value_or(QString()).trimmed();
    if (!role.isEmpty()) contact.position = role;
    // This mark is what carries the contact through later refreshes and searches, which keep
    // manualContacts().
    contact.isManual = true;

    QList<CompanyContact> added;
    added.append(contact);
    // An address already in the list is replaced in its place instead of being added twice.
    record.contacts = mergeContacts(record.contacts, added);
    co_await writeContacts(companyNumber, record);
    co_return record;
}

QCoro::Task<CompanyContacts> BackendCompanyRepository::removeContact(QString companyNumber, QString email) {
    requireValidCompanyNumber(companyNumber);
    QPointer<BackendCompanyRepository> self(this);
    co_await m_contactsLock.acquire(companyNumber);
    if (!self) throw closing();
    KeyedLock::Guard guard(m_contactsLock, companyNumber);

    std::optional<CompanyContacts> cached = cachedContactsForCompany(companyNumber);
    // Nothing stored means nothing to remove, and the backend is not contacted.
    if (!cached) co_return emptyRecord();
    // Has to match the form key() returns, so the caller may pass the address with other capitals
    // or outer spaces.
    const QString key = email.trimmed().toLower();
    CompanyContacts record = *cached;
    record.contacts.removeIf([&key](const CompanyContact& c) { return c.key() == key; });
    co_await writeContacts(companyNumber, record);
    co_return record;
}

QCoro::Task<CompanyContacts> BackendCompanyRepository::clearContacts(QString companyNumber, bool keepManual) {
    requireValidCompanyNumber(companyNumber);
    QPointer<BackendCompanyRepository> self(this);
    co_await m_contactsLock.acquire(companyNumber);
    if (!self) throw closing();
    KeyedLock::Guard guard(m_contactsLock, companyNumber);

    std::optional<CompanyContacts> cached = cachedContactsForCompany(companyNumber);
    if (!cached) co_return emptyRecord();
    CompanyContacts record = *cached;
    record.contacts = keepManual ? cached->manualContacts() : QList<CompanyContact>();
    // The domain goes even when the contacts entered by hand stay; the organisation is kept.
    record.domain = std::nullopt;
    co_await writeContacts(companyNumber, record);
    co_return record;
}

QCoro::Task<int> BackendCompanyRepository::uploadAllContacts(WriteTicket ticket) {
    QPointer<BackendCompanyRepository> self(this);
    // Everything is gathered before the first wait, so changes to the box during the upload do not
    // disturb the walk over its keys.
    QJsonArray collected;
    for (const BoxKey& key : HiveBoxes::hunterContactsBox().keys()) {
        const QString number = key.toString();
        const std::optional<CompanyContacts> record = cachedContactsForCompany(number);
        // Damaged entries come back empty from the cache read and are passed over, as are
        // companies without contacts.
        if (!record || record->contacts.isEmpty()) continue;
        QJsonObject company;
        company.insert(kCompanyNumber, number);
        company.insert(S("contacts"), backendForm(record->contacts));
        collected.append(company);
    }
    if (collected.isEmpty()) co_return 0;

    // Every refusal fails the upload, also an unreachable backend, so the one-off upload tries
    // again next time instead of marking unsent contacts as done.
    constexpr int kBatch = 200;
    const QString path = apiPath({S("contacts"), S("bulk")});
    int sent = 0;
    // 450 companies go out as batches of 200, 200 and 50, and the result is 450. If the second
    // batch fails, the first has already been sent, and the next run starts again from the
    // beginning.
    for (qsizetype start = 0; start < collected.size(); start += kBatch) {
        QJsonArray batch;
        for (qsizetype i = start; i < std::min<qsizetype>(start + kBatch, collected.size()); ++i)
            batch.append(collected.at(i));
        QJsonObject body;
        body.insert(S("companies"), batch);
        co_await m_api.write(ticket, "POST", path, body);
        if (!self) throw closing();
        sent += int(batch.size());
    }
    co_return sent;
}

QCoro::Task<HunterUsage> BackendCompanyRepository::hunterUsage() {
    const QString path = apiPath({S("hunter"), S("usage")});
    co_return co_await m_api.get(
        path, [](const QJsonValue& v) { return HunterUsage::fromJson(record::asObject(v, S("reply"))); },
        ApiQuery(), 20s);
}

QCoro::Task<SurplusResult> BackendCompanyRepository::spendSurplusCredits(WriteTicket ticket,
                                                                         std::optional<int> maxCredits) {
    QJsonObject body;
    // Without a limit the field is left out of the body altogether, not sent as 0.
    if (maxCredits) body.insert(S("maxCredits"), *maxCredits);
    const QString path = apiPath({S("hunter"), S("spend-surplus")});
    const ApiClient::Timeout timeout = m_surplusTimeout;
    co_return co_await m_api.post(
        ticket, path, body,
        [](const QJsonValue& v) { return SurplusResult::fromJson(record::asObject(v, S("reply"))); },
        timeout);
}

}  // namespace kelvanto

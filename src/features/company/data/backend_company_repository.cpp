// Register data (profile, officers, filing history, accounts summary), its cache in the box
// "companies", and the register search.
#include "features/company/data/backend_company_repository.h"

#include "core/api/api_path.h"
#include "core/cache/hive_boxes.h"
#include "core/util/clock.h"
#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "features/company/data/record_reading.h"

#include <QPointer>
#include <QRegularExpression>

namespace kelvanto {

namespace {

// Shared by the fresh and the cached path, so a reply that is no object is refused alike in both.
QJsonObject objectReader(const QJsonValue& v) {
    return record::asObject(v, S("reply"));
}

// An element that is no object, or that T cannot read, throws out of the loop, so the caller gets
// a complete list or none.
template <typename T>
QList<T> readList(const QJsonValue& v) {
    QList<T> out;
    for (const QJsonValue& element : json::list(v))
        out.append(T::fromJson(record::asObject(element, S("items"))));
    return out;
}

}  // namespace

bool isValidCompanyNumber(const QString& companyNumber) {
    static const QRegularExpression re(S("^[A-Za-z0-9]{1,16}$"));
    return re.match(companyNumber).hasMatch();
}

// Runs before the number goes into a request path or a cache key. Callers invoke it ahead of
// cachedRead, so its status 0 is not mistaken there for an unreachable backend and answered from
// the cache. The message quotes at most 40 characters of the input.
void requireValidCompanyNumber(const QString& companyNumber) {
    if (!isValidCompanyNumber(companyNumber))
        throw ApiException(0, S("\"%1\" is not a company number: it must be 1 to 16 letters and digits.")
                                  .arg(companyNumber.left(40)));
}

// The client is held by reference and must outlive this object.
BackendCompanyRepository::BackendCompanyRepository(ApiClient& api, QObject* parent)
    : QObject(parent), m_api(api), m_contactsLock(this) {}

// ---- The cache ----

std::optional<QJsonValue> BackendCompanyRepository::readCache(const QString& companyNumber,
                                                              const QString& part) {
    // The box holds one entry per company, a map from part name to raw reply. A missing entry, a
    // missing part and a stored null all give none, so callers have one case to handle.
    const QVariant stored = HiveBoxes::companiesBox().get(companyNumber);
    if (!stored.isValid()) return std::nullopt;
    const QVariant value = asStringKeyedMap(stored).value(part);
    if (!value.isValid() || value.isNull()) return std::nullopt;
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isNull() || json.isUndefined()) return std::nullopt;
    return json;
}

void BackendCompanyRepository::writeCache(const QString& companyNumber, const QString& part,
                                          const QJsonValue& raw) {
    Box& box = HiveBoxes::companiesBox();
    // Reads the existing entry first, as put stores the whole map: starting from an empty one
    // would drop the company's other parts when one is refreshed.
    QVariantMap entry = asStringKeyedMap(box.get(companyNumber));
    entry.insert(part, raw.toVariant());
    // Each part has its own time, such as "_cachedAt_profile" beside "profile", because parts are
    // fetched separately.
    entry.insert(S("_cachedAt_") + part, json::isoText(Clock::now()));
    box.put(companyNumber, entry);
}

// The strings are taken by value because the coroutine still needs them after it resumes. The flag
// behind fromCache must likewise outlive the wait; it is written only when the cache answers, so
// the caller sets it to false beforehand.
template <typename T>
QCoro::Task<T> BackendCompanyRepository::cachedRead(QString companyNumber, QString part, QString path,
                                                    std::function<T(const QJsonValue&)> convert,
                                                    bool* fromCache) {
    // The repository may be destroyed while the request is under way. The failure is only stored
    // in the catch block, so this pointer is checked on both outcomes before more work is done.
    QPointer<BackendCompanyRepository> self(this);
    QJsonValue raw;
    std::optional<ApiException> failure;
    try {
        raw = co_await m_api.get(path);
    } catch (const ApiException& e) {
        failure = e;
    }
    if (!self) throw ApiException(0, S("The program is closing."));
    if (failure) {
        // Any other status means the backend did answer. A 404, for example, reaches the caller
        // even when a cached copy exists.
        if (failure->statusCode() != 0) throw *failure;
        const std::optional<QJsonValue> cached = readCache(companyNumber, part);
        // With nothing kept, the caller gets the original connection failure.
        if (!cached) throw *failure;
        if (fromCache) *fromCache = true;
        co_return convert(*cached);
    }
    // Converted first: a reply of the wrong shape never replaces a good cached copy.
    T result = convert(raw);
    writeCache(companyNumber, part, raw);
    co_return result;
}

// ---- Register reads ----

QCoro::Task<CompanyProfile> BackendCompanyRepository::profile(QString companyNumber) {
    requireValidCompanyNumber(companyNumber);
    const QString path = apiPath({S("companies"), companyNumber});
    co_return co_await cachedRead<CompanyProfile>(companyNumber, S("profile"), path, [](const QJsonValue& v) {
        return CompanyProfile::fromJson(objectReader(v));
    });
}

QCoro::Task<BackendCompanyRepository::ProfileAnswer> BackendCompanyRepository::profileAnswer(
    QString companyNumber) {
    requireValidCompanyNumber(companyNumber);
    const QString path = apiPath({S("companies"), companyNumber});
    ProfileAnswer answer;
    // The flag lives in this coroutine's own answer, which stays in place until cachedRead has
    // finished.
    answer.profile = co_await cachedRead<CompanyProfile>(
        companyNumber, S("profile"), path,
        [](const QJsonValue& v) { return CompanyProfile::fromJson(objectReader(v)); }, &answer.fromCache);
    co_return answer;
}

// Reads the cache alone and sends no request. The part names must be those the register reads
// below store under.
std::optional<BackendCompanyRepository::SavedPage> BackendCompanyRepository::savedPage(
    const QString& companyNumber) const {
    const std::optional<QJsonValue> profile = readCache(companyNumber, S("profile"));
    if (!profile) return std::nullopt;
    SavedPage page;
    try {
        page.profile = CompanyProfile::fromJson(objectReader(*profile));
    } catch (...) {
        // A kept profile that no longer converts counts as no saved page, since the other parts
        // are shown around it.
        return std::nullopt;
    }
    // Each other part as it was kept, or empty.
    try {
        if (const std::optional<QJsonValue> v = readCache(companyNumber, S("accounts")))
            page.summary = AccountsSummary::fromJson(objectReader(*v));
    } catch (...) {
    }
    // Each part has its own try block, so one unreadable part does not cost the others. The list
    // is assigned only after readList has returned, so a bad element leaves it empty, not half
    // filled.
    try {
        if (const std::optional<QJsonValue> v = readCache(companyNumber, S("officers"))) page.officers = readList<Officer>(*v);
    } catch (...) {
    }
    try {
        if (const std::optional<QJsonValue> v = readCache(companyNumber, S("filings")))
            page.filings = readList<FilingItem>(*v);
    } catch (...) {
    }
    return page;
}

QCoro::Task<QList<Officer>> BackendCompanyRepository::officers(QString companyNumber) {
    requireValidCompanyNumber(companyNumber);
    const QString path = apiPath({S("companies"), companyNumber, S("officers")});
    co_return co_await cachedRead<QList<Officer>>(companyNumber, S("officers"), path, readList<Officer>);
}

QCoro::Task<QList<FilingItem>> BackendCompanyRepository::filingHistory(QString companyNumber) {
    requireValidCompanyNumber(companyNumber);
    const QString path = apiPath({S("companies"), companyNumber, S("filing-history")});
    // Kept as "filings", although the path says "filing-history"; savedPage looks for the shorter
    // name.
    co_return co_await cachedRead<QList<FilingItem>>(companyNumber, S("filings"), path, readList<FilingItem>);
}

QCoro::Task<AccountsSummary> BackendCompanyRepository::accountsSummary(QString companyNumber) {
    requireValidCompanyNumber(companyNumber);
    const QString path = apiPath({S("companies"), companyNumber, S("accounts-summary")});
    co_return co_await cachedRead<AccountsSummary>(
        companyNumber, S("accounts"), path,
        [](const QJsonValue& v) { return AccountsSummary::fromJson(objectReader(v)); });
}

// The query is free text, so it gets no company number check and travels as a parameter. Results
// are not cached: without the backend a search fails.
QCoro::Task<QList<CompanySearchResult>> BackendCompanyRepository::search(QString query) {
    const QString path = apiPath({S("companies"), S("search")});
    ApiQuery params;
    params.append({S("q"), query});
    co_return co_await m_api.get(path, readList<CompanySearchResult>, params);
}

// Works from the kept raw profile without converting it, so codes can be had even where
// CompanyProfile::fromJson would throw. No profile or no code list gives an empty list.
QStringList BackendCompanyRepository::cachedSicCodes(const QString& companyNumber) const {
    const std::optional<QJsonValue> profile = readCache(companyNumber, S("profile"));
    if (!profile || !profile->isObject()) return {};
    // Accepts either spelling of the key, as the cache holds the reply as it was sent.
    const QJsonValue codes = json::either(profile->toObject(), S("sic_codes"), S("sicCodes"));
    if (!codes.isArray()) return {};
    QStringList out;
    for (const QJsonValue& v : codes.toArray()) {
        const QString t = json::valueText(v);
        // Trimming serves the test alone: a blank code is dropped, while " 62012" is kept with its
        // space.
        if (!t.trimmed().isEmpty()) out.append(t);
    }
    return out;
}

}  // namespace kelvanto

#include "moc_backend_company_repository.cpp"

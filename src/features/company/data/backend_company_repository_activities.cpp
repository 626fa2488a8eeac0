// The VAT number check and the company's history of activities; neither is cached.
#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/util/qstr.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/record_reading.h"

#include <QRegularExpression>

#include <chrono>

namespace kelvanto {

using namespace std::chrono_literals;

QCoro::Task<VatCheckResult> BackendCompanyRepository::vatCheck(QString vatNumber) {
    static const QRegularExpression nonDigit(S("\\D"));
    const QString digits = QString(vatNumber).remove(nonDigit);
    // Only ASCII digits remain, so they may follow the built path as they are (even none).
    const QString path = apiPath({S("vat"), S("check")}) + QLatin1Char('/') + digits;
    co_return co_await m_api.get(
        path, [](const QJsonValue& v) { return VatCheckResult::fromJson(record::asObject(v, S("reply"))); },
        ApiQuery(), 30s);
}

QCoro::Task<CompanyActivityPage> BackendCompanyRepository::activities(QString companyNumber, int pageSize,
                                                                      int offset, QStringList types,
                                                                      bool openOnly) {
    requireValidCompanyNumber(companyNumber);
    const QString path = apiPath({S("companies"), companyNumber, S("activities")});
    ApiQuery query;
    query.append({S("limit"), QString::number(pageSize)});
    query.append({S("offset"), QString::number(offset)});
    if (!types.isEmpty()) query.append({S("types"), types.join(QLatin1Char(','))});
    if (openOnly) query.append({S("openOnly"), S("1")});
    try {
        co_return co_await m_api.get(
            path,
            [](const QJsonValue& v) { return CompanyActivityPage::fromJson(record::asObject(v, S("reply"))); },
            query);
    } catch (const ApiException& e) {
        // The backend keeps no history for a company nobody has recorded anything against.
        if (e.statusCode() != 404) throw;
    }
    co_return CompanyActivityPage{};
}

QCoro::Task<CompanyActivityCounts> BackendCompanyRepository::activityCounts(QString companyNumber) {
    requireValidCompanyNumber(companyNumber);
    const QString path = apiPath({S("companies"), companyNumber, S("activities"), S("counts")});
    // Read from the reply's text: a parsed object would lose the order of "byType".
    try {
        co_return co_await m_api.getBytes(path, CompanyActivityCounts::fromReply, m_api.options().receiveTimeout);
    } catch (const ApiException& e) {
        if (e.statusCode() != 404) throw;  // no history recorded: nothing to count
    }
    co_return CompanyActivityCounts{};
}

QCoro::Task<void> BackendCompanyRepository::setActivityDone(WriteTicket ticket, qint64 activityId,
                                                            bool done) {
    const QString path = apiPath({S("company-activities"), QString::number(activityId)});
    QJsonObject body;
    body.insert(S("done"), done);
    co_await m_api.write(ticket, "PUT", path, body);
}

}  // namespace kelvanto

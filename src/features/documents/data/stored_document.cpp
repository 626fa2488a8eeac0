#include "features/documents/data/stored_document.h"

#include "core/util/calendar_date.h"
#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "features/company/data/record_reading.h"

namespace kelvanto {

StoredDocument StoredDocument::fromMap(const QVariantMap& m) {
    const QJsonObject o = QJsonObject::fromVariantMap(m);
    StoredDocument d;
    d.documentId = json::optValueText(o.value(S("document_id"))).value_or(QString());
    d.companyNumber = json::optValueText(o.value(S("company_number"))).value_or(QString());
    d.description = json::optValueText(o.value(S("description"))).value_or(QString());
    d.category = json::optValueText(o.value(S("category")));
    d.filingDate = json::optCalendarDateValue(o.value(S("filing_date")));
    d.localPath = json::optValueText(o.value(S("local_path"))).value_or(QString());
    const QJsonValue size = o.value(S("size_bytes"));
    d.sizeBytes = size.isDouble() ? json::truncated<qint64>(size.toDouble()).value_or(0) : 0;
    d.downloadedAt = json::optDateValue(o.value(S("downloaded_at")))
                         .value_or(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime));
    return d;
}

QVariantMap StoredDocument::toMap() const {
    QJsonObject o;
    o.insert(S("document_id"), documentId);
    o.insert(S("company_number"), companyNumber);
    o.insert(S("description"), description);
    o.insert(S("category"), record::nullable(category));
    o.insert(S("filing_date"), filingDate ? QJsonValue(json::calendarDateText(*filingDate)) : QJsonValue());
    o.insert(S("local_path"), localPath);
    o.insert(S("size_bytes"), sizeBytes);
    o.insert(S("downloaded_at"), json::isoText(downloadedAt.toLocalTime()));
    return o.toVariantMap();
}

}  // namespace kelvanto

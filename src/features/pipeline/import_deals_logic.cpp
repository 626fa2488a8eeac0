#include "features/pipeline/import_deals_logic.h"

#include "core/util/spreadsheet.h"
#include "core/util/worker_thread.h"
#include "platform/spreadsheet/csv_table.h"

#include <QJsonValue>

namespace kelvanto {

using namespace Qt::StringLiterals;

QString importKind(ImportMode mode) {
    return mode == ImportMode::leads ? u"leads"_s : u"deals"_s;
}

const QList<ImportField>& importFields(ImportMode mode) {
    static const QList<ImportField> deals{
        {u"title"_s, u"Deal title"_s, true, {u"title"_s, u"deal"_s, u"name"_s}},
        {u"company"_s, u"Company"_s, true, {u"organisation"_s, u"organization"_s, u"company"_s, u"org"_s}},
        {u"value"_s, u"Value"_s, false, {u"value"_s, u"amount"_s, u"worth"_s}},
        {u"stage"_s, u"Stage"_s, false, {u"stage"_s}},
        {u"status"_s, u"Status"_s, false, {u"status"_s, u"won"_s, u"lost"_s, u"state"_s}},
        {u"primaryEmail"_s, u"Primary contact email"_s, false, {u"email"_s, u"contact"_s}},
        {u"owner"_s, u"Owner"_s, false, {u"owner"_s}},
        {u"expectedClose"_s, u"Expected close date"_s, false, {u"expected close"_s, u"close date"_s, u"close"_s}},
    };
    static const QList<ImportField> leads{
        {u"title"_s, u"Lead title"_s, true, {u"title"_s, u"deal"_s, u"name"_s}},
        {u"company"_s, u"Company"_s, true, {u"organisation"_s, u"organization"_s, u"company"_s, u"org"_s}},
        {u"contactName"_s, u"Contact name"_s, false, {u"contact person"_s, u"contact"_s, u"person"_s, u"name"_s}},
        {u"orgType"_s, u"Organisation type"_s, false, {u"organisation type"_s, u"org type"_s, u"type"_s}},
        {u"value"_s, u"Value"_s, false, {u"value"_s, u"amount"_s, u"worth"_s}},
        {u"expectedClose"_s, u"Expected close date"_s, false, {u"expected close"_s, u"close date"_s, u"close"_s}},
        {u"sourceRef"_s, u"Source ref / ID"_s, false, {u"id"_s, u"ref"_s}},
    };
    return mode == ImportMode::leads ? leads : deals;
}

std::optional<ImportTable> importTableFromRows(QList<QStringList> rows) {
    if (rows.size() < 2) return std::nullopt;
    ImportTable table;
    for (const QString& h : rows.first()) table.headers.append(h.trimmed());
    // Every row object has the same keys: each copies one made up front and only sets its cells,
    // rather than inserting thirty keys into a sorted object row after row. Each key takes the
    // cell of the last column of that name, so the later of two equal headers wins.
    QJsonObject blankRow;
    for (const QString& h : std::as_const(table.headers)) blankRow.insert(h, QJsonValue(QJsonValue::Null));
    QList<qsizetype> columnOfKey;
    for (auto it = blankRow.constBegin(); it != blankRow.constEnd(); ++it)
        columnOfKey.append(table.headers.lastIndexOf(it.key()));
    for (qsizetype r = 1; r < rows.size(); ++r) {
        // Each row read is let go once converted, so the file's cells are not held twice over.
        const QStringList cells = std::exchange(rows[r], QStringList());
        const bool blank = std::all_of(cells.begin(), cells.end(),
                                       [](const QString& c) { return c.trimmed().isEmpty(); });
        if (blank) continue;
        QJsonObject row = blankRow;
        qsizetype k = 0;
        // A row shorter than the headers keeps null in its missing cells.
        for (auto it = row.begin(); it != row.end(); ++it, ++k)
            if (const qsizetype c = columnOfKey[k]; c < cells.size()) it.value() = cells[c];
        table.rows.append(row);
    }
    return table;
}

QCoro::Task<std::optional<ImportTable>> readImportFile(QString fileName, QByteArray bytes) {
    const QString lower = fileName.toLower();
    const bool workbook = lower.endsWith(u".xlsx"_s) || lower.endsWith(u".xls"_s);
    return runOnWorkerThread([workbook, bytes]() -> std::optional<ImportTable> {
        QList<QStringList> rows;
        if (workbook) {
            rows = excelRows(bytes);
        } else {
            try {
                rows = readCsv(bytes);
            } catch (const std::exception&) {
                // Past the reader's limits: treated as a file without rows.
                return std::nullopt;
            }
        }
        return importTableFromRows(std::move(rows));
    });
}

std::optional<QString> ImportColumnMapping::column(const QString& key) const {
    for (const auto& [k, v] : m_entries)
        if (k == key) return v;
    return std::nullopt;
}

void ImportColumnMapping::set(const QString& key, std::optional<QString> column) {
    for (auto& [k, v] : m_entries)
        if (k == key) {
            v = std::move(column);
            return;
        }
    m_entries.append({key, std::move(column)});
}

QJsonObject ImportColumnMapping::mappedJson() const {
    QJsonObject out;
    for (const auto& [k, v] : m_entries)
        if (v) out.insert(k, *v);
    return out;
}

QJsonObject ImportColumnMapping::fullJson() const {
    QJsonObject out;
    for (const auto& [k, v] : m_entries) out.insert(k, v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null));
    return out;
}

void autoSuggest(ImportMode mode, const QStringList& headers, ImportColumnMapping& mapping) {
    // Lower-case header → header as written, in header order; a later header equal in lower case
    // keeps the earlier one's place but gives its own spelling.
    QList<std::pair<QString, QString>> lookup;
    for (const QString& h : headers) {
        const QString lower = h.toLower();
        auto it = std::find_if(lookup.begin(), lookup.end(), [&](const auto& e) { return e.first == lower; });
        if (it != lookup.end())
            it->second = h;
        else
            lookup.append({lower, h});
    }
    for (const ImportField& field : importFields(mode)) {
        for (const QString& keyword : field.keywords) {
            auto it = std::find_if(lookup.begin(), lookup.end(),
                                   [&](const auto& e) { return e.first.contains(keyword); });
            if (it == lookup.end()) continue;
            mapping.set(field.key, it->second);
            break;
        }
    }
}

ImportColumnMapping presetMapping(const QJsonObject& preset, const QStringList& headers) {
    ImportColumnMapping mapping;
    for (auto it = preset.begin(); it != preset.end(); ++it)
        if (it.value().isString() && headers.contains(it.value().toString()))
            mapping.set(it.key(), it.value().toString());
    return mapping;
}

std::optional<QString> firstUnmappedRequired(ImportMode mode, const ImportColumnMapping& mapping) {
    for (const ImportField& field : importFields(mode))
        if (field.required && !mapping.column(field.key)) return field.label;
    return std::nullopt;
}

QString fileSummary(qsizetype rows, qsizetype columns) {
    return QString::number(rows) + u" rows · "_s + QString::number(columns) + u" columns"_s;
}

QString importButtonText(ImportMode mode, qsizetype rows) {
    return u"Import "_s + QString::number(rows) + (mode == ImportMode::leads ? u" leads"_s : u" deals"_s);
}

QString dealResultLine(const DealImportResult& r) {
    QString line = QString::number(r.imported) + u" of "_s + QString::number(r.total) + u" rows imported · "_s +
                   QString::number(r.matched) + u" matched a company"_s;
    if (r.skipped >= 1) line += u" · "_s + QString::number(r.skipped) + u" already present (skipped)"_s;
    if (r.staged >= 1) line += u" · "_s + QString::number(r.staged) + u" held for review"_s;
    if (r.stagesCreated >= 1)
        line += u" · "_s + QString::number(r.stagesCreated) + (r.stagesCreated == 1 ? u" new stage"_s : u" new stages"_s);
    return line + u"."_s;
}

QString leadResultLine(const LeadImportResult& r) {
    QString line = QString::number(r.leadsImported) + u" leads created · "_s + QString::number(r.matched) +
                   u" matched a company"_s;
    if (r.leadsSkipped >= 1) line += u" · "_s + QString::number(r.leadsSkipped) + u" already present"_s;
    return line + u" · "_s + QString::number(r.contactsStaged) + u" contacts staged."_s;
}

QString reviewHeldText(qint64 staged) {
    return u"Review "_s + QString::number(staged) + (staged == 1 ? u" held deal"_s : u" held deals"_s);
}

QString unmatchedNames(const QStringList& names) {
    return names.mid(0, 30).join(u", "_s);
}

}  // namespace kelvanto

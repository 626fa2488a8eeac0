/*
 * Turns a picked spreadsheet into a table of headers and data rows, suggests which column feeds
 * which pipeline field, and words the importer's results. The data goes from readImportFile
 * through importTableFromRows into an ImportTable, which keeps the cells in the reader's store and
 * holds only row numbers and a key-to-column index of its own. autoSuggest or presetMapping then
 * fills an ImportColumnMapping with header texts, and firstUnmappedRequired tells whether an
 * import may start. At import time writeRowsJson streams the rows as JSON straight into the
 * request's byte array.
 */
#include "features/pipeline/deal_import/import_deals_logic.h"

#include "core/format.h"
#include "core/util/json_text.h"
#include "core/util/plural.h"
#include "core/util/spreadsheet.h"
#include "core/util/worker_thread.h"
#include "platform/spreadsheet/csv_table.h"

#include <QJsonValue>

#include <algorithm>

namespace kelvanto {

using namespace Qt::StringLiterals;

QString importKind(ImportMode mode) {
    return mode == ImportMode::leads ? u"leads"_s : u"deals"_s;
}

const QList<ImportField>& importFields(ImportMode mode) {
    // Built on the first call and kept for the life of the program, so the reference handed out
    // stays valid. Keywords go from narrow to broad, because the first one found in a header
    // decides the match.
    static const QList<ImportField> deals{
        {u"title"_s, u"Deal title"_s, true, {u"title"_s, u"deal"_s, u"name"_s}},
        {u"company"_s, u"Company"_s, true, {u"organisation"_s, u"organization"_s, u"company"_s, u"org"_s}},
        {u"value"_s, u"Value"_s, false, {u"value"_s, u"amount"_s, u"worth"_s}},
        {u"stage"_s, u"Stage"_s, false, {u"stage"_s}},
        {u"status"_s, u"Status"_s, false, {u"status"_s, u"won"_s, u"lost"_s, u"state"_s}},
        {u"primaryEmail"_s, u"Primary contact email"_s, false, {u"email"_s, u"contact"_s}},
        {u"owner"_s, u"Owner"_s, false, {u"owner"_s}},
        {u"expectedClose"_s,
         u"Expected close date"_s,
         false,
         {u"expected close"_s, u"close date"_s, u"close"_s}},
    };
    // The contact name tries "contact person" before the broad "name". With the headers "Name" and
    // "Contact person", the title takes "Name" and the contact takes "Contact person".
    static const QList<ImportField> leads{
        {u"title"_s, u"Lead title"_s, true, {u"title"_s, u"deal"_s, u"name"_s}},
        {u"company"_s, u"Company"_s, true, {u"organisation"_s, u"organization"_s, u"company"_s, u"org"_s}},
        {u"contactName"_s,
         u"Contact name"_s,
         false,
         {u"contact person"_s, u"contact"_s, u"person"_s, u"name"_s}},
        {u"orgType"_s, u"Organisation type"_s, false, {u"organisation type"_s, u"org type"_s, u"type"_s}},
        {u"value"_s, u"Value"_s, false, {u"value"_s, u"amount"_s, u"worth"_s}},
        {u"expectedClose"_s,
         u"Expected close date"_s,
         false,
         {u"expected close"_s, u"close date"_s, u"close"_s}},
        {u"sourceRef"_s, u"Source ref / ID"_s, false, {u"id"_s, u"ref"_s}},
    };
    return mode == ImportMode::leads ? leads : deals;
}

namespace {

// Writes JSON text into a QByteArray sized ahead, through a cursor: appending piece by piece
// would check and resize the array for each of millions of pieces.
class JsonOut {
public:
    // The array is made longer than its content: m_used is the true length, and the bytes past it
    // are unwritten room. Writing starts after what the array already holds.
    JsonOut(QByteArray& out, qsizetype expected) : m_out(out), m_used(out.size()) {
        m_out.resize(m_used + expected);
        adviseLargePages(m_out.data() + m_used, expected);
    }
    // Cuts off the unwritten tail. Until this runs the array's size is too large, so a writer must
    // go out of scope before its array is read.
    ~JsonOut() { m_out.truncate(m_used); }

    void append(QByteArrayView bytes) {
        char* o = room(bytes.size());
        std::copy_n(bytes.data(), bytes.size(), o);
        m_used += bytes.size();
    }
    // A JSON string as QJsonDocument writes it from well-formed UTF-8: '"' and '\' escaped, the
    // rest as it is. Text with a control character (rare in a cell) goes through Qt's own writer,
    // so the bytes never differ from it.
    void appendString(QByteArrayView utf8) {
        if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return quint8(c) < 0x20; })) {
            append(json::qtStringText(QString::fromUtf8(utf8)));
            return;
        }
        // Room for the worst case, every byte escaped, plus the two quotes. For a"b that is 2 + 2
        // * 3 = 8 bytes, of which 6 are written, and the cursor moves by those 6.
        char* const start = room(2 + 2 * utf8.size());
        m_used += json::writePlainString(start, utf8) - start;
    }

private:
    char* room(qsizetype n) {
        // Growing by at least half keeps the number of moves small. With a size of 1000, 990 used
        // and 40 asked for, the new size is the larger of 1030 and 1500. The pointer returned is
        // good until the next call, since a resize may move the array.
        if (m_out.size() - m_used < n) {
            m_out.resize(std::max(m_used + n, m_out.size() + m_out.size() / 2));
            adviseLargePages(m_out.data() + m_used, m_out.size() - m_used);
        }
        return m_out.data() + m_used;
    }

    QByteArray& m_out;
    qsizetype m_used;
};

}  // namespace

std::optional<ImportTable> importTableFromRows(std::shared_ptr<const TextRows> rows) {
    // The header row alone is not enough: a table needs at least one row after it, though that row
    // may still turn out blank and leave dataRows empty.
    if (!rows || rows->rowCount() < 2) return std::nullopt;
    ImportTable table;
    for (qsizetype c = 0, n = rows->cellCount(0); c < n; ++c)
        table.headers.append(rows->cell(0, c).trimmed());
    // Objects are written with their keys in QJsonObject's order, each key taking the cell of the
    // last column of that name, so the later of two equal headers wins.
    QJsonObject keyOrder;
    // QJsonObject sorts its keys and folds equal ones. The headers B, A, B give the keys A, B with
    // the columns 1, 2, so B reads the last column.
    for (const QString& h : std::as_const(table.headers)) keyOrder.insert(h, QJsonValue(QJsonValue::Null));
    for (auto it = keyOrder.constBegin(); it != keyOrder.constEnd(); ++it) {
        table.keys.append(it.key());
        table.columnOfKey.append(table.headers.lastIndexOf(it.key()));
    }
    // Numbers count from the file's first row, so they can be used on the cell store directly; row
    // 0 is the header row.
    for (qsizetype r = 1; r < rows->rowCount(); ++r)
        if (!isBlankRow(*rows, r)) table.dataRows.push_back(quint32(r));
    table.cells = std::move(rows);
    return table;
}

QJsonObject ImportTable::rowObject(qsizetype row) const {
    // `row` counts the kept data rows; dataRows turns it into the row number in the file. It must
    // be below rowCount(), as nothing checks it here.
    const qsizetype r = dataRows[size_t(row)];
    const qsizetype width = cells->cellCount(r);
    QJsonObject out;
    // A row shorter than the headers keeps null in its missing cells.
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const qsizetype c = columnOfKey[k];
        out.insert(keys[k], c < width ? QJsonValue(cells->cell(r, c)) : QJsonValue(QJsonValue::Null));
    }
    return out;
}

QJsonArray ImportTable::rowObjects() const {
    QJsonArray out;
    for (qsizetype i = 0; i < rowCount(); ++i) out.append(rowObject(i));
    return out;
}

void ImportTable::writeRowsJson(QByteArray& out) const {
    // Each key's text with its colon, written once.
    QByteArrayList keyTexts;
    qsizetype keyBytes = 0;
    for (qsizetype k = 0; k < keys.size(); ++k) {
        // The opening brace or the comma is part of the key's text, so the row loop needs no case
        // for the first key.
        QByteArray text = k == 0 ? "{" : ",";
        {
            // The inner block ends the writer, which trims `text` to its real length before it is
            // read below.
            JsonOut json(text, 0);
            json.appendString(keys[k].toUtf8());
        }
        keyTexts.append(text + ':');
        // Three more bytes per cell: the colon and the two quotes around the value. The 2 added
        // per row further down cover its closing brace and the comma between rows.
        keyBytes += text.size() + 3;
    }
    // Room for the text with its quotes and every row's keys, so the body is rarely moved
    // while it grows (room left unused is never touched and takes no memory).
    JsonOut json(out, qsizetype(dataRows.size()) * (keyBytes + 2) + cells->textSize() * 5 / 4 + 16);
    json.append("[");
    for (size_t i = 0; i < dataRows.size(); ++i) {
        const qsizetype r = dataRows[i];
        const qsizetype width = cells->cellCount(r);
        if (i > 0) json.append(",");
        for (qsizetype k = 0; k < keys.size(); ++k) {
            json.append(keyTexts[k]);
            if (const qsizetype c = columnOfKey[k]; c < width)
                json.appendString(cells->cellUtf8(r, c));
            else
                json.append("null");
        }
        // The opening brace comes with the first key, so without keys the whole empty object is
        // written here. With the headers A and B, a row holding just x becomes {"A":"x","B":null}.
        json.append(keys.isEmpty() ? "{}" : "}");
    }
    json.append("]");
}

QCoro::Task<std::optional<ImportTable>> readImportFile(QString fileName, QByteArray bytes) {
    // The name is needed just for this choice, so the worker gets the flag and its own QByteArray,
    // and nothing it uses depends on the caller's arguments staying alive.
    const QString lower = fileName.toLower();
    const bool workbook = lower.endsWith(u".xlsx"_s) || lower.endsWith(u".xls"_s);
    return runOnWorkerThread([workbook, bytes]() -> std::optional<ImportTable> {
        std::shared_ptr<TextRows> rows;
        try {
            rows =
                std::make_shared<TextRows>(workbook ? compactRows(excelRows(bytes)) : readCsvTextRows(bytes));
        } catch (const std::exception&) {
            // Past the reader's limits: treated as a file without rows.
            return std::nullopt;
        }
        return importTableFromRows(std::move(rows));
    });
}

std::optional<QString> ImportColumnMapping::column(const QString& key) const {
    // A key set to none and a key never set give the same answer, so callers cannot tell them
    // apart here; fullJson can.
    for (const auto& [k, v] : m_entries)
        if (k == key) return v;
    return std::nullopt;
}

void ImportColumnMapping::set(const QString& key, std::optional<QString> column) {
    // An existing key keeps its place and gets the new value, so there is one entry per key.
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
        // Each keyword is tried on all headers before the next one. With "Deal value" and "Deal
        // title", the deal title finds "title" in the second header before "deal" could match the
        // first.
        for (const QString& keyword : field.keywords) {
            auto it = std::find_if(lookup.begin(), lookup.end(),
                                   [&](const auto& e) { return e.first.contains(keyword); });
            if (it == lookup.end()) continue;
            // The header goes in as written in the file, because the mapping is later compared
            // with the headers exactly.
            mapping.set(field.key, it->second);
            break;
        }
    }
}

ImportColumnMapping presetMapping(const QJsonObject& preset, const QStringList& headers) {
    ImportColumnMapping mapping;
    // The nulls that fullJson writes for unmapped fields fail the text test and are dropped, which
    // leaves those fields unmapped again.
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
    return countOf(rows, u"row", u"rows") + u" · "_s + countOf(columns, u"column", u"columns");
}

QString importButtonText(ImportMode mode, qsizetype rows) {
    return u"Import "_s +
           (mode == ImportMode::leads ? countOf(rows, u"lead", u"leads") : countOf(rows, u"deal", u"deals"));
}

namespace {
// Every figure of a result line with thousands commas, as the row counts beside it.
QString resultFigure(qint64 n) {
    return formatCount(double(n));
}
}  // namespace

QString dealResultLine(const DealImportResult& r) {
    // With 42 rows, 40 imported and matched and 2 held, the line reads "40 of 42 rows imported ·
    // 40 matched a company · 2 held for review." Counts of zero drop out of the optional parts.
    QString line = resultFigure(r.imported) + u" of "_s + countOf(r.total, u"row", u"rows") + u" imported · "_s +
                   resultFigure(r.matched) + u" matched a company"_s;
    if (r.skipped >= 1) line += u" · "_s + resultFigure(r.skipped) + u" already present (skipped)"_s;
    if (r.staged >= 1) line += u" · "_s + resultFigure(r.staged) + u" held for review"_s;
    if (r.stagesCreated >= 1) line += u" · "_s + countOf(r.stagesCreated, u"new stage", u"new stages");
    return line + u"."_s;
}

QString leadResultLine(const LeadImportResult& r) {
    QString line = countOf(r.leadsImported, u"lead", u"leads") + u" created · "_s + resultFigure(r.matched) +
                   u" matched a company"_s;
    if (r.leadsSkipped >= 1) line += u" · "_s + resultFigure(r.leadsSkipped) + u" already present"_s;
    // The staged contacts are named even when there are none, unlike the skipped leads.
    return line + u" · "_s + countOf(r.contactsStaged, u"contact", u"contacts") + u" staged."_s;
}

QString reviewHeldText(qint64 staged) {
    return u"Review "_s + countOf(staged, u"held deal", u"held deals");
}

QString unmatchedNames(const QStringList& names) {
    return names.mid(0, 30).join(u", "_s);
}

}  // namespace kelvanto

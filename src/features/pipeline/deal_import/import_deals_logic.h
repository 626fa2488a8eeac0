#pragma once

#include "features/pipeline/data/pipeline_results.h"
#include "platform/spreadsheet/text_rows.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What the deal and lead importer does besides drawing: its two field tables, turning a picked
// file into headers and row objects, the column suggestion, presets, the request's mapping and the
// sentences of its result cards. No widgets, so each piece is tested on its own.
namespace kelvanto {

enum class ImportMode { deals, leads };

// "deals" or "leads": the kind of a saved mapping.
QString importKind(ImportMode mode);

// One pipeline field a column can feed.
struct ImportField {
    QString key;    // its name in the mapping sent
    QString label;  // shown
    bool required = false;
    QStringList keywords;  // lower case, in the order the suggestion tries them
};

// The mode's fields in display order (also the order of the required check and the suggestion).
const QList<ImportField>& importFields(ImportMode mode);

// A read file: the trimmed headers in file order and its non-blank data rows. Each row goes out
// as an object, header → cell text, or null where the row is shorter than the headers. The cells
// stay in the reader's compact store until an import writes them out, so a large file is held
// once, as text, and copies of the table share it.
struct ImportTable {
    QStringList headers;
    std::shared_ptr<const TextRows> cells;  // the file's rows, the header row first
    std::vector<quint32> dataRows;          // rows of `cells` kept, in file order
    QStringList keys;                       // the distinct headers, in the order objects are written
    QList<qsizetype> columnOfKey;           // the column each key takes its cell from

    qsizetype rowCount() const { return qsizetype(dataRows.size()); }
    QJsonObject rowObject(qsizetype row) const;
    QJsonArray rowObjects() const;
    // Appends the JSON text of the array of every row's object, as QJsonDocument would write it.
    void writeRowsJson(QByteArray& out) const;
};

// The table of a file's rows (the first is the header row); none when there is no data row after
// it. Blank rows (every cell empty after trimming) are left out; cells past the last header are
// dropped; of two equal headers the later column's cell is kept.
std::optional<ImportTable> importTableFromRows(std::shared_ptr<const TextRows> rows);

// Reads a picked file by its name: ".xlsx" and ".xls" (any case) as workbooks, anything else as
// CSV. A file that cannot be read, or one past the spreadsheet layer's limits, gives none, as does
// one without a data row. Runs on a worker thread.
QCoro::Task<std::optional<ImportTable>> readImportFile(QString fileName, QByteArray bytes);

// Field key → column, in the order keys were first set; a key holding none is "not mapped", like
// an absent one.
class ImportColumnMapping {
public:
    std::optional<QString> column(const QString& key) const;
    void set(const QString& key, std::optional<QString> column);
    void clear() { m_entries.clear(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Only the keys that hold a column: what an import sends.
    QJsonObject mappedJson() const;
    // Every key set, unmapped ones as null: what a saved preset holds.
    QJsonObject fullJson() const;
    const QList<std::pair<QString, std::optional<QString>>>& entries() const { return m_entries; }

private:
    QList<std::pair<QString, std::optional<QString>>> m_entries;
};

// Adds to `mapping` the suggested column of every field of `mode` one of whose keywords a header
// contains (lower case), trying keywords in order and headers from the left; fields without a
// match keep what they held. One column may be suggested for several fields.
void autoSuggest(ImportMode mode, const QStringList& headers, ImportColumnMapping& mapping);

// The mapping a preset gives for these headers: its entries whose value is a text naming one of
// the headers exactly, in the preset's order; the rest are dropped.
ImportColumnMapping presetMapping(const QJsonObject& preset, const QStringList& headers);

// The label of the first required field of `mode` without a column, or none when all have one.
std::optional<QString> firstUnmappedRequired(ImportMode mode, const ImportColumnMapping& mapping);

// "42 rows · 9 columns".
QString fileSummary(qsizetype rows, qsizetype columns);
// "Import 42 deals" / "Import 3 leads".
QString importButtonText(ImportMode mode, qsizetype rows);
// The count lines of the two result cards, and the held-row button.
QString dealResultLine(const DealImportResult& result);
QString leadResultLine(const LeadImportResult& result);
QString reviewHeldText(qint64 staged);
// The first 30 unmatched names joined by ", ".
QString unmatchedNames(const QStringList& names);

}  // namespace kelvanto

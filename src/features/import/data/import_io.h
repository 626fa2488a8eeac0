#pragma once

#include "features/import/data/import_records.h"
#include "features/import/data/source_row.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace kelvanto {

// The cell texts of the sheet to import: the first row (the header, empty without rows) and every
// row, the first included.
struct SheetPreview {
    QStringList header;
    QList<QStringList> rows;

    int dataRowCount() const { return rows.isEmpty() ? 0 : int(rows.size()) - 1; }
    // The rows an import reads: without a header the first row is a company too.
    int rowsToRead(bool firstRowIsHeader) const {
        return firstRowIsHeader ? dataRowCount() : int(rows.size());
    }
};

// The column guesses for a header; -1 for none.
struct ColumnGuess {
    int name = 0;
    int technology = -1;
    int region = -1;

    bool operator==(const ColumnGuess&) const = default;
};

// A workbook that is no export of ours.
class ImportFormatError : public std::runtime_error {
public:
    explicit ImportFormatError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The file side of the company import: the picked sheet in, results out as a workbook or CSV,
// and an exported workbook back in.
class ImportIo {
public:
    // The first sheet with a row (else the first sheet), read on a worker thread; throws the
    // reader's SpreadsheetError for bytes that are no workbook.
    static QCoro::Task<SheetPreview> parseSpreadsheet(QByteArray bytes);
    // The chosen columns of each row (the header left out when there is one), trimmed; -1 or a
    // column past the row's end gives the empty text.
    static QList<SourceRow> sourceRows(const QList<QStringList>& rows, bool firstRowIsHeader, int nameColumn,
                                       int technologyColumn, int regionColumn);
    // The first header cell, from the left, whose lower-cased text holds a keyword of each column.
    static ColumnGuess guessColumns(const QStringList& header);

    // The sheets "Companies", "Officers" and "Contacts", headers always written, text cells only.
    // `rowsDone`, when given, hears how many rows are in so far, now and then (from the thread
    // the build runs on).
    using RowsDone = std::function<void(qsizetype)>;
    static QByteArray buildXlsx(const QList<ImportedCompany>& rows, const RowsDone& rowsDone = {});
    // The "Companies" sheet as CSV (RFC 4180, CRLF, UTF-8 without a byte-order mark); a field that
    // a spreadsheet program would run as a formula gets a leading apostrophe.
    static QByteArray buildCsv(const QList<ImportedCompany>& rows, const RowsDone& rowsDone = {});
    // Rows restored from an export, numbered from 0; throws the reader's SpreadsheetError, or
    // ImportFormatError when there is no "Companies" sheet with rows.
    static QCoro::Task<QList<ImportedCompany>> parseExportedWorkbook(QByteArray bytes);

    static const QStringList& companyHeaders();
    static const QStringList& officerHeaders();
    static const QStringList& contactHeaders();
    static const QString& formatErrorText();
};

}  // namespace kelvanto

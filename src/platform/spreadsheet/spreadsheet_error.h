#pragma once

#include <QString>

#include <exception>
#include <string>

namespace kelvanto {

// A spreadsheet or CSV file that could not be read or written. The message is fit to show a user.
class SpreadsheetError : public std::exception {
public:
    explicit SpreadsheetError(QString message)
        : m_message(std::move(message)), m_what(m_message.toStdString()) {}

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// Every file we read comes from a user and may be hostile: a few megabytes of zip can expand to
// gigabytes, and a sheet can claim a million rows. Readers stop at these bounds with a
// SpreadsheetError instead of exhausting memory.
struct SpreadsheetLimits {
    qint64 maxInputBytes = 256ll * 1024 * 1024;         // the file as given
    qint64 maxUncompressedBytes = 512ll * 1024 * 1024;  // all parts of a workbook read, expanded
    // Workbook XML packs 5 to 30 times; a part that expands past this ratio (and past the floor)
    // is a bomb, stopped long before the overall bound.
    qint64 maxExpansionRatio = 200;
    qint64 expansionFloorBytes = 64ll * 1024 * 1024;
    qint64 maxCells = 10'000'000;  // cells kept, padding included
    int maxRows = 1'048'576;       // the largest sheet a spreadsheet program makes
    int maxColumns = 16'384;
};

}  // namespace kelvanto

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
// gigabytes, and a few bytes of a sheet can name its far corner and ask for billions of empty
// cells. Readers stop at these bounds with a SpreadsheetError instead of exhausting memory. They
// bound what a file costs, never how many cells it has: a full sheet of a million rows reads.
struct SpreadsheetLimits {
    qint64 maxInputBytes = 256ll * 1024 * 1024;  // the file as given
    // All parts of a workbook read, expanded. Parts are streamed, never held expanded: this bounds
    // the time a file takes, not its memory.
    qint64 maxUncompressedBytes = 2048ll * 1024 * 1024;
    // Workbook XML packs 5 to 30 times; a part that expands past this ratio (and past the floor)
    // is a bomb, stopped long before the overall bound.
    qint64 maxExpansionRatio = 200;
    qint64 expansionFloorBytes = 64ll * 1024 * 1024;
    // The memory the rows read may take (HeldRows counts it as they grow).
    qint64 maxHeldBytes = 1536ll * 1024 * 1024;
    // Past the floor, a sheet's rows may take at most this many times the bytes its cells came
    // from: padding to a far corner costs memory that no data paid for.
    qint64 maxHeldRatio = 64;
    qint64 heldFloorBytes = 64ll * 1024 * 1024;
    int maxRows = 1'048'576;  // the largest sheet a spreadsheet program makes
    int maxColumns = 16'384;
};

}  // namespace kelvanto

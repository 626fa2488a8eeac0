#pragma once

// The sheet scanner of XlsxReader: a worksheet part inflated and scanned on a thread of its own,
// its cells handed on in batches with their values still as written.

#include "platform/async/batch_handoff.h"
#include "platform/spreadsheet/xlsx_package.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace kelvanto::xlsx {

// The cell types of a sheet.
enum class CellType { number, shared, inlineText, formulaText, boolean, isoDate, other };

// A cell as the scanning thread found it, its value still as written (UTF-8 in its batch).
struct RawCell {
    int row;
    int column;
    int style;
    CellType type;
    bool hasInline;  // an inline string (<is>), whose text is the value
    std::size_t offset;
    std::size_t size;
};

// Cells handed from the scanning thread to the one making their texts.
struct Batch {
    std::vector<RawCell> cells;
    std::string bytes;
    bool last = false;
    std::exception_ptr error;  // with the last batch: why the scan stopped early

    void reset() {
        cells.clear();
        bytes.clear();
        last = false;
        error = nullptr;
    }
};
constexpr std::size_t kBatchCells = 2048;
constexpr std::size_t kBatchBytes = 128 * 1024;

// Scans the sheet part at `path`, handing its cells to `queue` in batches; the last batch says
// how the scan ended. `declaredSize` is set before the first is handed over; `expanded` counts the
// expanded bytes scanned so far.
void scanSheet(Package& package, const QString& path, BatchHandoff<Batch>& queue, qint64& declaredSize,
               std::atomic<qint64>& expanded);

}  // namespace kelvanto::xlsx

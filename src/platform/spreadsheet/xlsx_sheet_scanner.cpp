#include "platform/spreadsheet/xlsx_sheet_scanner.h"

#include "platform/spreadsheet/xlsx_shared_strings.h"
#include "platform/spreadsheet/xlsx_values.h"
#include "platform/spreadsheet/xml_scanner.h"

#include <optional>
#include <string_view>

namespace kelvanto::xlsx {

// What runs for every cell stays in this file, beside its one caller.
namespace {

CellType cellType(std::optional<std::string_view> t) {
    if (!t || t->empty() || *t == "n") return CellType::number;
    if (*t == "s") return CellType::shared;
    if (*t == "inlineStr") return CellType::inlineText;
    if (*t == "str") return CellType::formulaText;
    if (*t == "b") return CellType::boolean;
    if (*t == "d") return CellType::isoDate;
    return CellType::other;  // "e": the error as the sheet shows it
}

// Reads the current <c> element to its end; its value goes to `value`, or the text of its
// inline string to `inlineValue` (`hasInline` then set).
void readCellValue(XmlScanner& xml, std::string& value, std::string& inlineValue, bool& hasInline) {
    value.clear();
    hasInline = false;
    for (;;) {
        const auto t = xml.next();
        if (t == XmlScanner::Token::startElement) {
            if (xml.name() == "v") {
                value.clear();
                xml.appendElementText(value);
            } else if (xml.name() == "is") {
                readStringItem(xml, inlineValue);
                hasInline = true;
            } else {
                xml.skipElement();  // the formula itself, extensions
            }
        } else if (t == XmlScanner::Token::endElement) {
            break;
        } else if (t == XmlScanner::Token::endDocument) {
            throw damaged();
        }
    }
}

}  // namespace

void scanSheet(Package& package, const QString& path, BatchHandoff<Batch>& queue, qint64& declaredSize,
               std::atomic<qint64>& expanded) {
    const SpreadsheetLimits& limits = package.limits();
    Batch* batch = nullptr;
    std::exception_ptr error;
    try {
        package.scanPart(
            path,
            [&](XmlScanner& xml) {
                std::string value;
                std::string inlineValue;
                batch = queue.spare();
                int row = -1;
                int nextRow = 0;
                int nextColumn = 0;
                for (;;) {
                    const auto token = xml.next();
                    if (token == XmlScanner::Token::endDocument) break;
                    if (token != XmlScanner::Token::startElement) continue;
                    const std::string_view name = xml.name();
                    if (name == "row") {
                        const auto r = xml.attribute("r");
                        row = nextRow;
                        if (r && !r->empty()) {
                            if (!xlsx_values::parseInt(*r, row)) throw damaged();
                            row -= 1;
                            if (row < 0) throw damaged();
                        }
                        if (row >= limits.maxRows)
                            throw tooLarge(QStringLiteral("more than %1 rows").arg(limits.maxRows));
                        nextRow = row + 1;
                        nextColumn = 0;
                    } else if (name == "c") {
                        const CellType type = cellType(xml.attribute("t"));
                        int style = 0;
                        if (const auto st = xml.attribute("s");
                            st && !st->empty() && !xlsx_values::parseInt(*st, style))
                            style = 0;
                        int column = nextColumn;
                        int cellRow = row < 0 ? 0 : row;
                        if (const auto ref = xml.attribute("r"); ref && !ref->empty()) {
                            int refRow = -1;
                            if (!xlsx_values::parseCellReference(*ref, limits.maxColumns, limits.maxRows,
                                                                 column, refRow))
                                throw damaged();
                            if (refRow >= 0) cellRow = refRow;
                        }
                        if (column >= limits.maxColumns) throw damaged();
                        nextColumn = column + 1;
                        bool hasInline = false;
                        readCellValue(xml, value, inlineValue, hasInline);
                        const std::string& text =
                            type == CellType::inlineText && hasInline ? inlineValue : value;
                        if (batch->cells.size() == kBatchCells ||
                            batch->bytes.size() + text.size() > kBatchBytes) {
                            queue.push(batch);
                            batch = queue.spare();
                        }
                        batch->cells.push_back(
                            {cellRow, column, style, type, hasInline, batch->bytes.size(), text.size()});
                        batch->bytes.append(text);
                    }
                }
            },
            &declaredSize, &expanded);
    } catch (const HandoffStopped&) {
        return;
    } catch (...) {
        error = std::current_exception();
    }
    try {
        if (!batch) batch = queue.spare();  // the part could not be opened
    } catch (const HandoffStopped&) {
        return;
    }
    batch->last = true;
    batch->error = error;
    queue.push(batch);
}

}  // namespace kelvanto::xlsx

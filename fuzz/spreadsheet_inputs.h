#pragma once

// What the spreadsheet fuzz targets do with one input. The replay test runs the inputs kept
// under tests/fixtures through the same functions, so the sanitizer build checks them too.

#include "platform/spreadsheet/csv_table.h"
#include "platform/spreadsheet/xlsx_reader.h"
#include "platform/spreadsheet/xml_scanner.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace kelvanto::fuzz {

// Tighter than the application's limits so that one input stays quick; they fail the same way.
inline SpreadsheetLimits limits() {
    SpreadsheetLimits l;
    l.maxInputBytes = 16ll * 1024 * 1024;
    l.maxUncompressedBytes = 64ll * 1024 * 1024;
    l.expansionFloorBytes = 16ll * 1024 * 1024;
    l.maxHeldBytes = 48ll * 1024 * 1024;
    l.heldFloorBytes = 8ll * 1024 * 1024;
    return l;
}

// Scans one document served in chunks whose size follows from its length, so every kind of
// token is also met cut in two. Only XmlScanError may stop the scan.
inline void scanXml(const std::uint8_t* data, std::size_t size) {
    static constexpr qsizetype kChunks[] = {1, 3, 64, 4096, 1 << 20};
    const qsizetype chunk = kChunks[size % 5];
    std::size_t at = 0;
    XmlScanner scanner([&](char* into, qsizetype max) -> qsizetype {
        const std::size_t n = std::min({std::size_t(chunk), std::size_t(max), size - at});
        if (n > 0) std::memcpy(into, data + at, n);
        at += n;
        return qsizetype(n);
    });
    try {
        int starts = 0;
        std::string text;
        for (;;) {
            const auto token = scanner.next();
            if (token == XmlScanner::Token::endDocument) break;
            if (token != XmlScanner::Token::startElement) continue;
            (void)scanner.attribute("r");
            if (++starts % 3 == 0) scanner.appendElementText(text);
            if (starts % 5 == 0) scanner.skipElement();
        }
    } catch (const XmlScanError&) {
    }
}

// A workbook whose sheet, shared strings and styles are the given parts, stored uncompressed.
inline QByteArray storedPackage(std::string_view sheet, std::string_view sharedStrings,
                                std::string_view styles) {
    static constexpr std::string_view kRels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    static constexpr std::string_view kWorkbook =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
        "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    static constexpr std::string_view kWorkbookRels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/></Relationships>";
    const std::pair<const char*, std::string_view> parts[] = {
        {"_rels/.rels", kRels},
        {"xl/workbook.xml", kWorkbook},
        {"xl/_rels/workbook.xml.rels", kWorkbookRels},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/sharedStrings.xml", sharedStrings},
        {"xl/styles.xml", styles},
    };
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!zip) std::abort();
    for (const auto& [name, text] : parts) {
        if (text.empty()) continue;
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_OVERWRITE);
        if (index < 0 || zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
            std::abort();
    }
    if (zip_close(zip) != 0) std::abort();
    QByteArray out;
    if (zip_source_open(buffer) == 0) {
        char chunk[65536];
        zip_int64_t n;
        while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) out.append(chunk, qsizetype(n));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

// Reads every sheet of a workbook. An input that starts as a zip file is taken as the whole
// package; any other is a sheet part, then optionally the shared strings and the styles, split
// at NUL bytes (which XML cannot hold), put into a package of ours. Only SpreadsheetError may
// stop the reading.
inline void readXlsx(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    QByteArray bytes;
    if (input.substr(0, 2) == "PK") {
        bytes = QByteArray(input.data(), qsizetype(input.size()));
    } else {
        std::string_view parts[3];
        std::string_view rest = input;
        for (int i = 0; i < 3 && !rest.empty(); ++i) {
            const auto nul = i < 2 ? rest.find('\0') : std::string_view::npos;
            parts[i] = rest.substr(0, nul);
            rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
        }
        bytes = storedPackage(parts[0], parts[1], parts[2]);
    }
    try {
        XlsxReader reader(bytes, limits());
        const int sheets = int(reader.sheetNames().size());
        for (int i = 0; i < sheets; ++i) {
            try {
                (void)reader.readSheet(i);
            } catch (const SpreadsheetError&) {
            }
        }
    } catch (const SpreadsheetError&) {
    }
}

// Reads CSV; what it read must also come back unchanged through writing and reading again.
// False when it does not.
inline bool readCsvRoundTrip(const std::uint8_t* data, std::size_t size) {
    SheetRows rows;
    try {
        rows = readCsv(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), limits());
    } catch (const SpreadsheetError&) {
        return true;
    }
    return readCsv(writeCsv(rows), limits()) == rows;
}

// Reads CSV into the compact store an import uses: it must hold the same rows as readCsv gives,
// or fail the same way. False when it does not.
inline bool readCsvCompactAgrees(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    SheetRows rows;
    try {
        rows = readCsv(bytes, limits());
    } catch (const SpreadsheetError&) {
        try {
            readCsvTextRows(bytes, limits());
        } catch (const SpreadsheetError&) {
            return true;
        }
        return false;
    }
    const TextRows compact = readCsvTextRows(bytes, limits());
    if (compact.rowCount() != rows.size()) return false;
    for (qsizetype r = 0; r < rows.size(); ++r)
        if (compact.row(r) != rows[r]) return false;
    return true;
}

}  // namespace kelvanto::fuzz

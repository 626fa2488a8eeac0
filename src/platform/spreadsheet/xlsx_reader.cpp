#include "platform/spreadsheet/xlsx_reader.h"

#include "platform/spreadsheet/batch_handoff.h"
#include "platform/spreadsheet/cell_text.h"
#include "platform/spreadsheet/held_rows.h"
#include "platform/spreadsheet/text_cache.h"
#include "platform/spreadsheet/xlsx_values.h"
#include "platform/spreadsheet/xml_scanner.h"
#include "platform/spreadsheet/zip_entry_device.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kelvanto {

using cell_text::NumberKind;

namespace {

SpreadsheetError notAWorkbook() {
    return SpreadsheetError(QStringLiteral("The file is not an Excel workbook."));
}
SpreadsheetError damaged() {
    return SpreadsheetError(QStringLiteral("The workbook is damaged or incomplete."));
}
SpreadsheetError tooLarge(const QString& why) {
    return SpreadsheetError(QStringLiteral("The workbook is too large to read (%1).").arg(why));
}

// Next token; a document type declaration has no place in a workbook (and could declare entities).
QXmlStreamReader::TokenType nextToken(QXmlStreamReader& xml) {
    const auto t = xml.readNext();
    if (t == QXmlStreamReader::DTD) throw damaged();
    return t;
}

// The value of an "id" attribute in the relationships namespace (r:id), whatever its prefix.
QString relationshipId(const QXmlStreamAttributes& attrs) {
    for (const QXmlStreamAttribute& a : attrs)
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) return a.value().toString();
    return {};
}

bool isTrue(QStringView v) {
    return v == u"1" || v == u"true";
}

// The text of a string item (<si> or <is>) into `out` as UTF-8: every <t>, runs included,
// phonetic hints left out. Reads up to the end of the current element.
void readStringItem(XmlScanner& xml, std::string& out) {
    out.clear();
    int depth = 1;
    int phoneticDepth = 0;
    while (depth > 0) {
        switch (xml.next()) {
            case XmlScanner::Token::startElement:
                if (phoneticDepth == 0 && xml.name() == "t") {
                    xml.appendElementText(out);
                } else {
                    ++depth;
                    if (phoneticDepth == 0 && xml.name() == "rPh") phoneticDepth = depth;
                }
                break;
            case XmlScanner::Token::endElement:
                if (depth == phoneticDepth) phoneticDepth = 0;
                --depth;
                break;
            case XmlScanner::Token::endDocument:
                throw damaged();
            case XmlScanner::Token::text:
                break;
        }
    }
}

}  // namespace

struct XlsxReader::Impl {
    struct SheetPart {
        QString name;
        QString path;  // empty for chart sheets and other sheets without cells
    };

    QByteArray bytes;
    SpreadsheetLimits limits;
    zip_t* zip = nullptr;
    qint64 expandedBytes = 0;
    QList<SheetPart> sheets;
    bool from1904 = false;
    QString sharedStringsPath;
    QString stylesPath;
    bool auxiliaryLoaded = false;
    QStringList sharedStrings;
    qint64 sharedStringBytes = 0;  // what the table holds, as HeldRows counts it
    QList<NumberKind> styleKinds;  // by cell style index

    ~Impl() {
        if (zip) zip_discard(zip);
    }

    bool hasPart(const QString& path) const {
        return zip_name_locate(zip, path.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    // Opens one part as a device that counts its expanded bytes against the limits.
    std::unique_ptr<ZipEntryDevice> openPart(const QString& path, qint64* declaredSize = nullptr) {
        const zip_int64_t index = zip_name_locate(zip, path.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) throw damaged();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, zip_uint64_t(index), 0, &st) != 0) throw damaged();
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw SpreadsheetError(QStringLiteral("The workbook is protected with a password."));
        qint64 allowance = limits.maxUncompressedBytes - expandedBytes;
        if (st.valid & ZIP_STAT_COMP_SIZE)
            allowance = std::min(allowance, std::max(limits.expansionFloorBytes,
                                                     qint64(st.comp_size) * limits.maxExpansionRatio));
        if ((st.valid & ZIP_STAT_SIZE) && qint64(st.size) > allowance) throw expandsTooFar();
        if (declaredSize) *declaredSize = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!file) throw damaged();
        return std::make_unique<ZipEntryDevice>(file, allowance);
    }

    // Streams one small part through `body` with QXmlStreamReader.
    template <typename Body>
    void parsePart(const QString& path, Body&& body) {
        const auto device = openPart(path);
        QXmlStreamReader xml(device.get());
        body(xml);
        expandedBytes += device->bytesRead();
        if (device->overLimit()) throw expandsTooFar();
        if (device->failed() || xml.hasError()) throw damaged();
    }

    // Streams one large part (a sheet, the shared strings) through `body` with XmlScanner;
    // `declaredSize` receives the expanded size the package claims for it (0 when none), and
    // `expanded` (read from another thread) the expanded bytes scanned so far.
    template <typename Body>
    void scanPart(const QString& path, Body&& body, qint64* declaredSize = nullptr,
                  std::atomic<qint64>* expanded = nullptr) {
        const auto device = openPart(path, declaredSize);
        XmlScanner xml([&device, expanded](char* into, qsizetype max) -> qsizetype {
            const qint64 n = device->read(into, max);
            if (n < 0 && !device->atEnd()) throw damaged();
            if (n > 0 && expanded) expanded->fetch_add(n, std::memory_order_relaxed);
            return n < 0 ? 0 : qsizetype(n);
        });
        bool malformed = false;
        try {
            body(xml);
        } catch (const XmlScanError&) {
            malformed = true;
        }
        expandedBytes += device->bytesRead();
        if (device->overLimit()) throw expandsTooFar();
        if (device->failed() || malformed) throw damaged();
    }

    static SpreadsheetError expandsTooFar() {
        return tooLarge(QStringLiteral("it unpacks to too much data"));
    }

    // Relationship id → (type, part path) of the part at `partPath`.
    QHash<QString, std::pair<QString, QString>> relationships(const QString& partPath) {
        QHash<QString, std::pair<QString, QString>> out;
        const int slash = int(partPath.lastIndexOf(QLatin1Char('/')));
        const QString folder = slash < 0 ? QString() : partPath.left(slash);
        const QString relsPath = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) +
                                 QStringLiteral("_rels/") + partPath.mid(slash + 1) + QStringLiteral(".rels");
        if (!hasPart(relsPath)) return out;
        parsePart(relsPath, [&](QXmlStreamReader& xml) {
            while (!xml.atEnd()) {
                if (nextToken(xml) != QXmlStreamReader::StartElement ||
                    xml.name() != QLatin1String("Relationship"))
                    continue;
                const QXmlStreamAttributes a = xml.attributes();
                if (a.value(QLatin1String("TargetMode")) == QLatin1String("External")) continue;
                const QString target = a.value(QLatin1String("Target")).toString();
                const QString resolved =
                    target.startsWith(QLatin1Char('/'))
                        ? target.mid(1)
                        : QDir::cleanPath(folder.isEmpty() ? target : folder + QLatin1Char('/') + target);
                out.insert(a.value(QLatin1String("Id")).toString(),
                           {a.value(QLatin1String("Type")).toString(), resolved});
            }
        });
        return out;
    }

    void open() {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (!source) throw notAWorkbook();
        zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        if (!zip) {
            zip_source_free(source);
            throw notAWorkbook();
        }

        QString workbookPath = QStringLiteral("xl/workbook.xml");
        for (const auto& [type, path] : relationships(QStringLiteral("")).values())
            if (type.endsWith(QLatin1String("/officeDocument"))) workbookPath = path;
        if (!hasPart(workbookPath)) throw notAWorkbook();

        const auto rels = relationships(workbookPath);
        for (const auto& [type, path] : rels.values()) {
            if (type.endsWith(QLatin1String("/sharedStrings"))) sharedStringsPath = path;
            if (type.endsWith(QLatin1String("/styles"))) stylesPath = path;
        }

        parsePart(workbookPath, [&](QXmlStreamReader& xml) {
            while (!xml.atEnd()) {
                if (nextToken(xml) != QXmlStreamReader::StartElement) continue;
                if (xml.name() == QLatin1String("workbookPr")) {
                    from1904 = isTrue(xml.attributes().value(QLatin1String("date1904")));
                } else if (xml.name() == QLatin1String("sheet")) {
                    const QXmlStreamAttributes a = xml.attributes();
                    const auto rel = rels.value(relationshipId(a));
                    const bool cells = rel.first.endsWith(QLatin1String("/worksheet"));
                    sheets.append(
                        {a.value(QLatin1String("name")).toString(), cells ? rel.second : QString()});
                }
            }
        });
    }

    void loadAuxiliaryParts() {
        if (auxiliaryLoaded) return;
        auxiliaryLoaded = true;
        if (!stylesPath.isEmpty() && hasPart(stylesPath)) loadStyles();
        if (!sharedStringsPath.isEmpty() && hasPart(sharedStringsPath)) loadSharedStrings();
    }

    void loadSharedStrings() {
        scanPart(sharedStringsPath, [&](XmlScanner& xml) {
            std::string scratch;
            for (;;) {
                const auto t = xml.next();
                if (t == XmlScanner::Token::endDocument) break;
                if (t != XmlScanner::Token::startElement) continue;
                if (xml.name() == "si") {
                    readStringItem(xml, scratch);
                    sharedStrings.append(xlsx_values::itemText(scratch));
                    sharedStringBytes +=
                        HeldRows::kListPlace + HeldRows::textBytes(sharedStrings.last().size());
                    if (sharedStringBytes > limits.maxHeldBytes)
                        throw tooLarge(QStringLiteral("its texts would take more than %1 of memory")
                                           .arg(HeldRows::sizeText(limits.maxHeldBytes)));
                } else if (xml.name() == "sst") {
                    int count = 0;
                    if (xlsx_values::parseInt(xml.attribute("uniqueCount").value_or(std::string_view()),
                                              count) &&
                        count > 0)
                        sharedStrings.reserve(std::min<qsizetype>(count, 1 << 22));
                }
            }
        });
    }

    // Far more than any program makes (Excel stops at 64,000).
    static constexpr qsizetype kMaxCellFormats = 1 << 20;

    void loadStyles() {
        QHash<int, NumberKind> customFormats;
        parsePart(stylesPath, [&](QXmlStreamReader& xml) {
            bool inCellFormats = false;
            while (!xml.atEnd()) {
                const auto t = nextToken(xml);
                if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs"))
                    inCellFormats = false;
                if (t != QXmlStreamReader::StartElement) continue;
                const QStringView name = xml.name();
                if (name == QLatin1String("numFmt")) {
                    const QXmlStreamAttributes a = xml.attributes();
                    customFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                         cell_text::kindOfFormatCode(a.value(QLatin1String("formatCode"))));
                } else if (name == QLatin1String("cellXfs")) {
                    inCellFormats = true;
                } else if (inCellFormats && name == QLatin1String("xf")) {
                    if (styleKinds.size() >= kMaxCellFormats) throw damaged();
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    styleKinds.append(customFormats.contains(id) ? customFormats.value(id)
                                                                 : cell_text::kindOfBuiltInFormat(id));
                }
            }
        });
    }

    // An ISO date cell (t="d"), shown the way its format asks.
    static QString isoDateText(const QString& v, NumberKind kind) {
        QDateTime dt = QDateTime::fromString(v, Qt::ISODateWithMs);
        if (!dt.isValid()) dt = QDateTime(QDate::fromString(v, Qt::ISODate), QTime(0, 0));
        if (!dt.isValid()) return v;
        const QString date = dt.date().toString(Qt::ISODate);
        const QString time = dt.time().toString(Qt::ISODate);
        switch (kind) {
            case NumberKind::date:
                return date;
            case NumberKind::time:
                return time;
            case NumberKind::dateTime:
                return date + QLatin1Char(' ') + time;
            case NumberKind::plain:
                break;
        }
        return dt.time() == QTime(0, 0) ? date : date + QLatin1Char(' ') + time;
    }

    // The text of a number cell: a plain whole number as written, any other number as a plain
    // decimal, or as a date or time when its format is one; text that is no number as written.
    QString numberText(std::string_view v, NumberKind kind) const {
        if (kind == NumberKind::plain && (xlsx_values::isPlainInteger(v) || xlsx_values::isPlainDecimal(v)))
            return QString::fromLatin1(v.data(), qsizetype(v.size()));
        double d = 0;
        if (!xlsx_values::parseSimpleDouble(v, d)) {
            const QString text = xlsx_values::cellTextFromUtf8(v);
            bool ok = false;
            d = text.toDouble(&ok);
            if (!ok) return text;
        }
        if (kind != NumberKind::plain) {
            const QString date = xlsx_values::dateText(d, kind, from1904);
            if (!date.isEmpty()) return date;
        }
        return cell_text::plainNumber(d);
    }

    // The cell types of a sheet.
    enum class CellType { number, shared, inlineText, formulaText, boolean, isoDate, other };

    static CellType cellType(std::optional<std::string_view> t) {
        if (!t || t->empty() || *t == "n") return CellType::number;
        if (*t == "s") return CellType::shared;
        if (*t == "inlineStr") return CellType::inlineText;
        if (*t == "str") return CellType::formulaText;
        if (*t == "b") return CellType::boolean;
        if (*t == "d") return CellType::isoDate;
        return CellType::other;  // "e": the error as the sheet shows it
    }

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
    static constexpr std::size_t kBatchCells = 2048;
    static constexpr std::size_t kBatchBytes = 128 * 1024;

    // A cell's text and where it goes, handed from the thread making texts to the caller's.
    struct PlacedText {
        int row;
        int column;
        QString text;
        qint64 bytes;  // what the text adds to the rows' memory: none when it is shared
    };
    struct TextBatch {
        std::vector<PlacedText> cells;
        bool last = false;
        std::exception_ptr error;

        void reset() {
            cells.clear();
            last = false;
            error = nullptr;
        }
    };

    TextCache textCache;

    // Reads the current <c> element to its end; its value goes to `value`, or the text of its
    // inline string to `inlineValue` (`hasInline` then set).
    static void readCellValue(XmlScanner& xml, std::string& value, std::string& inlineValue,
                              bool& hasInline) {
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

    // The text of a cell read by the scanner.
    QString cellText(const RawCell& cell, std::string_view value) {
        const int style = cell.style;
        const int column = cell.column;
        const NumberKind kind =
            style >= 0 && style < styleKinds.size() ? styleKinds[style] : NumberKind::plain;
        // Cache keys: text 1; numbers 2 to 5 and ISO dates 6 to 9, by the kind of their format.
        const char numberKey = char(2 + int(kind));
        const char dateKey = char(6 + int(kind));
        switch (cell.type) {
            case CellType::number:
                if (value.empty()) return QString();
                return textCache.get(column, numberKey, value, [&] { return numberText(value, kind); });
            case CellType::shared: {
                int index = 0;
                return xlsx_values::parseInt(value, index) && index >= 0 && index < sharedStrings.size()
                           ? sharedStrings[index]
                           : QString();
            }
            case CellType::inlineText:
                if (!cell.hasInline) return xlsx_values::cellTextFromUtf8(value);
                return textCache.get(column, 1, value, [&] { return xlsx_values::itemText(value); });
            case CellType::formulaText:
                return textCache.get(column, 1, value, [&] { return xlsx_values::itemText(value); });
            case CellType::boolean: {
                static const QString yes = QStringLiteral("TRUE");
                static const QString no = QStringLiteral("FALSE");
                return value == "1" ? yes : value == "0" ? no : xlsx_values::cellTextFromUtf8(value);
            }
            case CellType::isoDate:
                if (value.empty()) return QString();
                return textCache.get(column, dateKey, value,
                                     [&] { return isoDateText(xlsx_values::cellTextFromUtf8(value), kind); });
            case CellType::other:
                break;
        }
        return xlsx_values::cellTextFromUtf8(value);
    }

    // Scans the sheet part at `path`, handing its cells to `queue` in batches; the last batch
    // says how the scan ended. `declaredSize` is set before the first is handed over.
    void scanSheet(const QString& path, BatchHandoff<Batch>& queue, qint64& declaredSize,
                   std::atomic<qint64>& expanded) {
        Batch* batch = nullptr;
        std::exception_ptr error;
        try {
            scanPart(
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

    // Puts a cell's text in its place (the last one read wins). Rows come in order almost
    // always, so a row is made once, with room for the widest row seen so far.
    static void placeCell(SheetRows& rows, int row, int column, int width, QString text) {
        if (row >= rows.size()) {
            if (rows.capacity() <= row) rows.reserve(std::max<qsizetype>(row + 1, 2 * rows.capacity()));
            rows.resize(row + 1);
        }
        QStringList& cells = rows[row];
        if (column >= cells.size()) {
            if (cells.capacity() <= column) cells.reserve(std::max<qsizetype>(width, 2 * cells.capacity()));
            cells.resize(column + 1);
        }
        cells[column] = std::move(text);
    }

    // Turns the scanned cells from `raw` into texts for `texts`, batch by batch; passes on how
    // the scan ended.
    void makeTexts(BatchHandoff<Batch>& raw, BatchHandoff<TextBatch>& texts, const qint64& declaredSize) {
        TextBatch* out = nullptr;
        try {
            for (bool first = true;; first = false) {
                Batch* in = raw.pop();
                if (first) textCache.prepare(declaredSize);
                out = texts.spare();
                const std::string_view bytes = in->bytes;
                for (const RawCell& cell : in->cells) {
                    QString text = cellText(cell, bytes.substr(cell.offset, cell.size));
                    if (text.isEmpty()) continue;
                    // Texts from the shared table or the cache are held once, however many cells show them.
                    const qint64 cost = text.isDetached() ? HeldRows::textBytes(text.size()) : 0;
                    out->cells.push_back({cell.row, cell.column, std::move(text), cost});
                }
                const bool last = in->last;
                out->last = last;
                out->error = in->error;
                raw.recycle(in);
                texts.push(std::exchange(out, nullptr));
                if (last) return;
            }
        } catch (const HandoffStopped&) {
            raw.stop();
            return;
        } catch (...) {
            raw.stop();
            const std::exception_ptr error = std::current_exception();
            try {
                if (!out) out = texts.spare();
            } catch (const HandoffStopped&) {
                return;
            }
            out->last = true;
            out->error = error;
            texts.push(out);
        }
    }

    SheetRows readSheet(int index) {
        if (index < 0 || index >= sheets.size()) return {};
        const QString path = sheets[index].path;
        if (path.isEmpty()) return {};
        loadAuxiliaryParts();

        // Three threads in a row: one inflates and scans the part, one makes the cells' texts,
        // and this one puts them in their rows. On a big sheet each takes about a third of the
        // work (making strings and rows is mostly the allocator touching new memory).
        BatchHandoff<Batch> raw;
        BatchHandoff<TextBatch> texts;
        qint64 declaredSize = 0;
        std::atomic<qint64> scanned = 0;
        struct Stages {
            BatchHandoff<Batch>& raw;
            BatchHandoff<TextBatch>& texts;
            std::thread scanner;
            std::thread maker;
            ~Stages() {
                texts.stop();  // they stop too when this thread gave up first
                raw.stop();
                if (maker.joinable()) maker.join();
                if (scanner.joinable()) scanner.join();
            }
        } stages{raw, texts, {}, {}};
        stages.scanner = std::thread([&] { scanSheet(path, raw, declaredSize, scanned); });
        stages.maker = std::thread([&] { makeTexts(raw, texts, declaredSize); });

        // Rows as read, each holding cells up to its last value; padded once the sheet is read.
        SheetRows rows;
        // The grid the rows will be padded to: up to the last row and the widest column holding
        // a value. Its memory is checked as it grows, against the bound and against the bytes
        // read for it, so a sheet that would pad out past them stops at the first cell that makes it so.
        HeldRows held(limits);
        held.addBytes(sharedStringBytes);
        const qint64 readBefore = expandedBytes;
        int height = 0;
        int width = 0;
        for (;;) {
            TextBatch* batch = texts.pop();
            for (PlacedText& cell : batch->cells) {
                height = std::max(height, cell.row + 1);
                width = std::max(width, cell.column + 1);
                held.setGrid(height, width);
                held.addBytes(cell.bytes);
                const qint64 read = readBefore + scanned.load(std::memory_order_relaxed);
                if (const std::optional<QString> past = held.pastLimit(read)) throw tooLarge(*past);
                placeCell(rows, cell.row, cell.column, width, std::move(cell.text));
            }
            if (batch->last) {
                if (batch->error) std::rethrow_exception(batch->error);
                break;
            }
            texts.recycle(batch);
        }

        // Rows without a value share one blank row.
        const QStringList blank(width);
        for (QStringList& r : rows) {
            if (r.isEmpty())
                r = blank;
            else if (r.size() < width)
                r.resize(width);
        }
        return rows;
    }
};

XlsxReader::XlsxReader(QByteArray bytes, SpreadsheetLimits limits) : d(std::make_unique<Impl>()) {
    if (bytes.size() > limits.maxInputBytes)
        throw tooLarge(QStringLiteral("more than %1 MB").arg(limits.maxInputBytes >> 20));
    d->bytes = std::move(bytes);
    d->limits = limits;
    d->open();
}

XlsxReader::~XlsxReader() = default;

QStringList XlsxReader::sheetNames() const {
    QStringList names;
    for (const auto& s : d->sheets) names.append(s.name);
    return names;
}

SheetRows XlsxReader::readSheet(int index) {
    return d->readSheet(index);
}

}  // namespace kelvanto

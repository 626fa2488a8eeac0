#include "platform/spreadsheet/xls_reader.h"

#include "platform/spreadsheet/cell_text.h"
#include "platform/spreadsheet/held_rows.h"
#include "platform/spreadsheet/xls_records.h"

#include <QHash>
#include <QSet>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include <mutex>
#include <optional>

namespace kelvanto {

using cell_text::NumberKind;
using xls::FieldReader;

namespace {

SpreadsheetError damagedWorkbook() {
    return SpreadsheetError(QStringLiteral("The workbook is damaged or incomplete."));
}

SpreadsheetError workbookTooLarge(const QString& why) {
    return SpreadsheetError(QStringLiteral("The workbook is too large to read (%1).").arg(why));
}

// Excel 5/95 and older keep texts in a code page and have no shared strings: not read.
SpreadsheetError oldFormat() {
    return SpreadsheetError(QStringLiteral(
        "The workbook is in an old Excel format (Excel 95 or earlier). Save it as .xlsx and try again."));
}

SpreadsheetError passwordProtected() {
    return SpreadsheetError(QStringLiteral("The workbook is protected with a password."));
}

// Owns one GObject reference.
template <typename T>
struct GObjectRef {
    explicit GObjectRef(T* p) : ptr(p) {}
    ~GObjectRef() {
        if (ptr) g_object_unref(ptr);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    T* ptr;
};

// The workbook stream of a compound file, as bytes.
QByteArray workbookStream(const QByteArray& bytes) {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // libgsf warns on stderr about every damaged container; we report those ourselves.
        g_log_set_handler(
            "libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
    GObjectRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()),
                                                    gsf_off_t(bytes.size()), FALSE));
    GError* error = nullptr;
    GObjectRef<GsfInfile> ole(gsf_infile_msole_new(input.ptr, &error));
    if (error) g_error_free(error);
    if (!ole.ptr) throw damagedWorkbook();

    int found = -1;
    bool oldBook = false, encrypted = false;
    const int children = gsf_infile_num_children(ole.ptr);
    for (int i = 0; i < children && found < 0; ++i) {
        const char* name = gsf_infile_name_by_index(ole.ptr, i);
        if (!name) continue;
        if (g_ascii_strcasecmp(name, "Workbook") == 0) found = i;
        oldBook = oldBook || g_ascii_strcasecmp(name, "Book") == 0;
        // An Office file encrypted with a password keeps its real contents in this stream.
        encrypted = encrypted || g_ascii_strcasecmp(name, "EncryptedPackage") == 0;
    }
    if (found < 0) {
        if (encrypted) throw passwordProtected();
        if (oldBook) throw oldFormat();
        throw damagedWorkbook();
    }
    GObjectRef<GsfInput> stream(gsf_infile_child_by_index(ole.ptr, found));
    if (!stream.ptr) throw damagedWorkbook();
    if (GSF_IS_INFILE(stream.ptr) && gsf_infile_num_children(GSF_INFILE(stream.ptr)) >= 0)
        throw damagedWorkbook();  // a folder of that name, not a stream
    // A stream cannot be larger than the file that holds it.
    const gsf_off_t size = gsf_input_size(stream.ptr);
    if (size <= 0 || size > gsf_off_t(bytes.size())) throw damagedWorkbook();
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (!gsf_input_read(stream.ptr, size_t(size), reinterpret_cast<guint8*>(out.data()))) throw damagedWorkbook();
    return out;
}

}  // namespace

struct XlsReader::Impl {
    struct Sheet {
        QString name;
        bool cells = false;   // a worksheet (or macro sheet), not a chart or a module
        qsizetype start = 0;  // its substream: from its first record ...
        qsizetype end = 0;    // ... to just past its last
    };

    SpreadsheetLimits limits;
    QByteArray stream;
    bool from1904 = false;
    QStringList sharedStrings;
    qint64 sharedStringBytes = 0;  // what the table holds, as HeldRows counts it
    QList<NumberKind> xfKinds;  // by cell format (XF) index
    QList<Sheet> sheets;

    // A counted text filling the rest of a record body: a count of one byte (sheet names) or two.
    static QString bodyText(FieldReader& f, bool shortCount) {
        return xls::ContinuedReader({f.take(f.remaining())}).unicodeString(shortCount);
    }

    // The body of `first` and of the continuation records after it.
    static QList<QByteArrayView> continued(const xls::Record& first, xls::RecordWalker& walker) {
        QList<QByteArrayView> segments{first.body};
        xls::Record r;
        while (walker.peekType() == xls::record::continuation && walker.next(r)) segments.append(r.body);
        return segments;
    }

    // ---- the workbook ----

    void open() {
        xls::RecordWalker walker(stream, 0);
        xls::Record r;
        if (!walker.next(r) || r.type != xls::record::bof) throw damagedWorkbook();
        {
            FieldReader f(r.body);
            const quint16 version = f.u16();
            const quint16 kind = f.u16();
            if (kind != 0x0005) throw damagedWorkbook();  // not the workbook's own substream
            if (version < 0x0600) throw oldFormat();
        }
        QHash<int, NumberKind> formats;
        QList<quint16> xfFormats;
        QList<quint32> sheetStarts;
        bool ended = false;
        while (!ended && walker.next(r)) {
            FieldReader f(r.body);
            switch (r.type) {
                case xls::record::filepass:
                    throw passwordProtected();
                case xls::record::datemode:
                    from1904 = f.u16() == 1;
                    break;
                case xls::record::format: {
                    const quint16 id = f.u16();
                    formats.insert(id, cell_text::kindOfFormatCode(bodyText(f, false)));
                    break;
                }
                case xls::record::xf:
                    // Cells refer to formats by a two-byte index: no more can be reached.
                    if (xfFormats.size() <= 0xFFFF) {
                        f.skip(2);  // font
                        xfFormats.append(f.u16());
                    }
                    break;
                case xls::record::boundsheet: {
                    const quint32 start = f.u32();
                    f.skip(1);  // visibility
                    const quint8 type = f.u8();
                    Sheet sheet;
                    sheet.name = bodyText(f, true);
                    if (type == 6) break;  // a macro module, no sheet of cells or charts
                    sheet.cells = type == 0 || type == 1;
                    sheets.append(sheet);
                    sheetStarts.append(start);
                    break;
                }
                case xls::record::sst: {
                    // Every text costs at least its place and its header: no more can fit the memory bound.
                    const qint64 most =
                        limits.maxHeldBytes / (HeldRows::kListPlace + HeldRows::kTextOverhead);
                    bool overLimit = false;
                    sharedStrings = xls::readSharedStrings(continued(r, walker), most, &overLimit);
                    sharedStringBytes = 0;
                    for (const QString& text : sharedStrings)
                        sharedStringBytes += HeldRows::kListPlace + HeldRows::textBytes(text.size());
                    if (overLimit || sharedStringBytes > limits.maxHeldBytes)
                        throw workbookTooLarge(QStringLiteral("its texts would take more than %1 of memory")
                                           .arg(HeldRows::sizeText(limits.maxHeldBytes)));
                    break;
                }
                case xls::record::eof:
                    ended = true;
                    break;
                default:
                    break;
            }
        }
        if (!ended) throw damagedWorkbook();
        for (const quint16 id : xfFormats)
            xfKinds.append(formats.contains(id) ? formats.value(id) : cell_text::kindOfBuiltInFormat(id));
        locateSheets(walker.position(), sheetStarts);
    }

    // Finds each sheet's substream: the top-level BOF ... EOF spans after the workbook's own,
    // nested spans (embedded charts) inside them. Sheets must start at distinct spans, so that
    // reading every sheet reads the stream once.
    void locateSheets(qsizetype from, const QList<quint32>& starts) {
        QHash<qsizetype, qsizetype> spans;
        xls::RecordWalker walker(stream, from);
        xls::Record r;
        qint64 depth = 0;
        qsizetype start = 0;
        try {
            while (walker.next(r)) {
                if (r.type == xls::record::bof) {
                    if (depth++ == 0) start = r.offset;
                } else if (r.type == xls::record::eof && depth > 0) {
                    if (--depth == 0) spans.insert(start, walker.position());
                }
            }
        } catch (const xls::DamagedRecord&) {
            // A cut stream: the sheets that ended before the cut stay readable.
        }
        QSet<quint32> seen;
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            if (!sheets[i].cells) continue;
            const auto span = spans.constFind(qsizetype(starts[i]));
            if (span == spans.constEnd() || seen.contains(starts[i])) throw damagedWorkbook();
            seen.insert(starts[i]);
            sheets[i].start = span.key();
            sheets[i].end = span.value();
        }
    }

    // ---- one sheet ----

    struct Grid {
        explicit Grid(const SpreadsheetLimits& limits) : held(limits) {}
        SheetRows rows;
        // The rows' memory once padded to the last row and the widest column holding a value,
        // checked as it grows against the bound and the sheet's bytes read so far.
        HeldRows held;
        int height = 0;
        int width = 0;
        qint64 read = 0;
    };

    void put(Grid& grid, int row, int column, QString text) const {
        if (text.isEmpty()) return;
        if (row >= limits.maxRows) throw workbookTooLarge(QStringLiteral("more than %1 rows").arg(limits.maxRows));
        if (column >= limits.maxColumns) throw damagedWorkbook();
        grid.height = std::max(grid.height, row + 1);
        grid.width = std::max(grid.width, column + 1);
        grid.held.setGrid(grid.height, grid.width);
        grid.held.addText(text);
        if (const std::optional<QString> past = grid.held.pastLimit(grid.read)) throw workbookTooLarge(*past);
        if (row >= grid.rows.size()) grid.rows.resize(row + 1);
        QStringList& cells = grid.rows[row];
        if (column >= cells.size()) {
            cells.resize(column);
            cells.append(std::move(text));
        } else {
            cells[column] = std::move(text);
        }
    }

    QString numberText(double value, quint16 xf) const {
        const NumberKind kind = xf < xfKinds.size() ? xfKinds[xf] : NumberKind::plain;
        if (kind != NumberKind::plain) {
            QString date = cell_text::serialDateText(value, kind, from1904);
            if (!date.isEmpty()) return date;
        }
        return cell_text::plainNumber(value);
    }

    static QString booleanText(quint8 value) {
        return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }

    SheetRows readSheet(int index) {
        if (index < 0 || index >= sheets.size() || !sheets[index].cells) return {};
        const Sheet& sheet = sheets[index];
        Grid grid(limits);
        grid.held.addBytes(sharedStringBytes);
        try {
            readCells(sheet, grid);
        } catch (const xls::DamagedRecord&) {
            throw damagedWorkbook();
        }
        padSheetRows(grid.rows);
        return grid.rows;
    }

    void readCells(const Sheet& sheet, Grid& grid) {
        xls::RecordWalker walker(QByteArrayView(stream).first(sheet.end), sheet.start);
        xls::Record r;
        walker.next(r);  // its BOF, found while opening
        {
            FieldReader f(r.body);
            f.skip(2);
            const quint16 kind = f.u16();
            if (kind != 0x0010 && kind != 0x0040) return;  // a chart or module where cells were named
        }
        int depth = 1;
        // A formula whose result is text: the text comes in the STRING record after it.
        std::optional<std::pair<int, int>> pendingText;
        while (walker.next(r)) {
            if (r.type == xls::record::bof) {
                ++depth;
                continue;
            }
            if (r.type == xls::record::eof) {
                if (--depth == 0) break;
                continue;
            }
            if (depth != 1) continue;
            grid.read = walker.position();  // the workbook's own records (the texts) included
            FieldReader f(r.body);
            switch (r.type) {
                case xls::record::labelsst: {
                    const int row = f.u16(), column = f.u16();
                    f.skip(2);
                    const quint32 i = f.u32();
                    pendingText.reset();
                    if (i < quint32(sharedStrings.size()))
                        put(grid, row, column, sharedStrings[qsizetype(i)]);
                    break;
                }
                case xls::record::label:
                case xls::record::rstring: {
                    const int row = f.u16(), column = f.u16();
                    f.skip(2);
                    pendingText.reset();
                    put(grid, row, column, bodyText(f, false));
                    break;
                }
                case xls::record::number: {
                    const int row = f.u16(), column = f.u16();
                    const quint16 xf = f.u16();
                    pendingText.reset();
                    put(grid, row, column, numberText(f.f64(), xf));
                    break;
                }
                case xls::record::rk: {
                    const int row = f.u16(), column = f.u16();
                    const quint16 xf = f.u16();
                    pendingText.reset();
                    put(grid, row, column, numberText(xls::rkValue(f.u32()), xf));
                    break;
                }
                case xls::record::mulrk: {
                    // Row, first column, then (format, RK value) pairs, then the last column.
                    const int row = f.u16(), first = f.u16();
                    const qsizetype count = (f.remaining() - 2) / 6;
                    if (count < 1) throw xls::DamagedRecord();
                    pendingText.reset();
                    for (qsizetype k = 0; k < count; ++k) {
                        const quint16 xf = f.u16();
                        put(grid, row, first + int(k), numberText(xls::rkValue(f.u32()), xf));
                    }
                    break;
                }
                case xls::record::boolerr: {
                    const int row = f.u16(), column = f.u16();
                    f.skip(2);
                    const quint8 value = f.u8();
                    const bool isError = f.u8() != 0;
                    pendingText.reset();
                    put(grid, row, column, isError ? xls::errorText(value) : booleanText(value));
                    break;
                }
                case xls::record::formula: {
                    const int row = f.u16(), column = f.u16();
                    const quint16 xf = f.u16();
                    const QByteArrayView result = f.take(8);
                    pendingText.reset();
                    if (quint8(result[6]) != 0xFF || quint8(result[7]) != 0xFF) {
                        put(grid, row, column, numberText(FieldReader(result).f64(), xf));
                        break;
                    }
                    switch (quint8(result[0])) {
                        case 0:
                            pendingText = std::pair(row, column);
                            break;
                        case 1:
                            put(grid, row, column, booleanText(quint8(result[2])));
                            break;
                        case 2:
                            put(grid, row, column, xls::errorText(quint8(result[2])));
                            break;
                        default:  // 3: an empty text
                            break;
                    }
                    break;
                }
                case xls::record::string: {
                    if (!pendingText) break;
                    const auto [row, column] = *pendingText;
                    pendingText.reset();
                    put(grid, row, column, xls::ContinuedReader(continued(r, walker)).unicodeString());
                    break;
                }
                default:
                    break;
            }
        }
    }
};

XlsReader::XlsReader(const QByteArray& bytes, SpreadsheetLimits limits) : d(std::make_unique<Impl>()) {
    d->limits = limits;
    if (bytes.size() > limits.maxInputBytes)
        throw workbookTooLarge(QStringLiteral("more than %1 MB").arg(limits.maxInputBytes >> 20));
    d->stream = workbookStream(bytes);
    try {
        d->open();
    } catch (const xls::DamagedRecord&) {
        throw damagedWorkbook();
    }
}

XlsReader::~XlsReader() = default;

QStringList XlsReader::sheetNames() const {
    QStringList names;
    for (const auto& s : d->sheets) names.append(s.name);
    return names;
}

SheetRows XlsReader::readSheet(int index) {
    return d->readSheet(index);
}

}  // namespace kelvanto

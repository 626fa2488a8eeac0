#include "platform/spreadsheet/csv_table.h"

#include "platform/spreadsheet/held_rows.h"

#include <QHash>
#include <QStringDecoder>

#include <csv.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace kelvanto {

namespace {

// Exports repeat a few texts down most columns (event names, campaigns, flags, user agents).
// Cells of equal bytes in a column share one string, so a large file holds each such text once
// rather than once a row; a column with too many distinct texts stops being looked up.
class ColumnTexts {
public:
    static constexpr int kMaxColumns = 256;
    static constexpr qsizetype kMaxDistinct = 2048;

    // The shared text for these bytes in `column`, or null when the column keeps none.
    QString* find(int column, QByteArrayView bytes) {
        Column* c = at(column);
        if (!c) return nullptr;
        const auto it = c->texts.find(QByteArray::fromRawData(bytes.data(), bytes.size()));
        return it == c->texts.end() ? nullptr : &*it;
    }
    void keep(int column, QByteArrayView bytes, const QString& text) {
        Column* c = at(column);
        if (!c) return;
        if (c->texts.size() >= kMaxDistinct) {
            c->texts = {};
            c->open = false;
            return;
        }
        c->texts.insert(bytes.toByteArray(), text);
    }

private:
    struct Column {
        bool open = true;
        QHash<QByteArray, QString> texts;
    };
    Column* at(int column) {
        if (column >= kMaxColumns) return nullptr;
        if (size_t(column) >= m_columns.size()) m_columns.resize(size_t(column) + 1);
        Column& c = m_columns[size_t(column)];
        return c.open ? &c : nullptr;
    }
    std::vector<Column> m_columns;
};

// Rows as lists of strings, equal cells of a column sharing one.
struct ListSink {
    SheetRows rows;
    QStringList row;
    ColumnTexts shared;

    // What a cell and a row cost in memory (HeldRows).
    static constexpr qint64 kPlace = HeldRows::kListPlace;

    qsizetype rowCount() const { return rows.size(); }
    bool rowIsEmpty() const { return row.isEmpty(); }
    // Gives what the field adds to the rows' memory.
    qint64 field(QByteArrayView bytes, QStringDecoder& utf8) {
        const int column = int(std::min<qsizetype>(row.size(), ColumnTexts::kMaxColumns));
        if (const QString* known = shared.find(column, bytes)) {
            row.append(*known);
            return kPlace;
        }
        QString text(utf8(bytes));
        shared.keep(column, bytes, text);
        const qint64 cost = kPlace + HeldRows::textBytes(text.size());
        row.append(std::move(text));
        return cost;
    }
    qint64 nullField() {
        row.append(QString());
        return kPlace;
    }
    void blankRow() { rows.append(QStringList()); }
    void endRow() {
        // The next row is most likely as wide as this one.
        const qsizetype width = row.size();
        rows.append(std::move(row));
        row = QStringList();
        row.reserve(width);
    }
};

// Rows copied straight into one compact store: the file's own bytes where they are ASCII, and
// decoded and written again (malformed bytes replaced) where they are not.
struct CompactSink {
    TextRows rows;
    qsizetype cellsInRow = 0;

    // A cell's end offset.
    static constexpr qint64 kPlace = sizeof(quint32);

    qsizetype rowCount() const { return rows.rowCount(); }
    bool rowIsEmpty() const { return cellsInRow == 0; }
    // Gives what the field adds to the rows' memory.
    qint64 field(QByteArrayView bytes, QStringDecoder& utf8) {
        ++cellsInRow;
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; });
        if (ascii)
            rows.appendUtf8Cell(bytes);
        else
            rows.appendCell(QString(utf8(bytes)));
        return kPlace + bytes.size();
    }
    qint64 nullField() {
        ++cellsInRow;
        rows.appendUtf8Cell({});
        return kPlace;
    }
    void blankRow() { rows.endRow(); }
    void endRow() {
        rows.endRow();
        cellsInRow = 0;
    }
};

template <typename Sink>
struct CsvState {
    Sink sink;
    int lastTerminator = -1;
    // No padding here: every cell costs the file a byte at least, so only the bound applies.
    std::optional<HeldRows> held;
    qsizetype maxRows = 0;
    QString tooLarge;  // what was past its limit
    // Unlike QString::fromUtf8, keeps a U+FEFF that starts a field: the file's own byte-order
    // mark is dropped before parsing, so one here is text.
    QStringDecoder utf8{QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

template <typename Sink>
void onField(void* data, size_t length, void* state) {
    auto* s = static_cast<CsvState<Sink>*>(state);
    if (!s->tooLarge.isEmpty()) return;
    const qint64 cost =
        data ? s->sink.field(QByteArrayView(static_cast<const char*>(data), qsizetype(length)), s->utf8)
             : s->sink.nullField();
    s->held->addBytes(cost);
    if (const std::optional<QString> past = s->held->pastLimit()) s->tooLarge = *past;
}

template <typename Sink>
void onRecordEnd(int terminator, void* state) {
    auto* s = static_cast<CsvState<Sink>*>(state);
    const bool blank = s->sink.rowIsEmpty();
    // Every line break is reported, so the LF of a CR LF pair arrives as a record of its own.
    if (blank && terminator == '\n' && s->lastTerminator == '\r') {
        s->lastTerminator = terminator;
        return;
    }
    s->lastTerminator = terminator;
    if (!s->tooLarge.isEmpty()) return;
    // A blank line holds no field but still costs a row.
    if (s->sink.rowCount() == s->maxRows) {
        s->tooLarge = QStringLiteral("more than %1 rows").arg(s->maxRows);
        return;
    }
    if (blank)
        s->sink.blankRow();
    else
        s->sink.endRow();
}

// Blanks around unquoted fields are part of the field.
int noSpace(unsigned char) {
    return 0;
}

template <typename Sink>
void parseCsv(const QByteArray& bytes, const SpreadsheetLimits& limits, CsvState<Sink>& state) {
    if (bytes.size() > limits.maxInputBytes)
        throw SpreadsheetError(QStringLiteral("The file is too large to read (more than %1 MB).")
                                   .arg(limits.maxInputBytes >> 20));
    QByteArrayView input(bytes);
    if (input.startsWith("\xEF\xBB\xBF")) input = input.sliced(3);

    csv_parser parser;
    if (csv_init(&parser, CSV_REPALL_NL) != 0)
        throw SpreadsheetError(QStringLiteral("Could not read the file."));
    csv_set_space_func(&parser, noSpace);
    state.held.emplace(limits);
    state.maxRows = limits.maxRows;
    // In slices, so a file past a limit stops being parsed soon after.
    constexpr qsizetype kSlice = 1 << 20;
    bool failed = false;
    for (qsizetype at = 0; at < input.size() && !failed && state.tooLarge.isEmpty(); at += kSlice) {
        const QByteArrayView slice = input.sliced(at, std::min(kSlice, input.size() - at));
        failed = csv_parse(&parser, slice.data(), size_t(slice.size()), onField<Sink>, onRecordEnd<Sink>,
                           &state) != size_t(slice.size());
    }
    csv_fini(&parser, onField<Sink>, onRecordEnd<Sink>, &state);
    csv_free(&parser);
    if (!state.tooLarge.isEmpty())
        throw SpreadsheetError(QStringLiteral("The file is too large to read (%1).").arg(state.tooLarge));
    if (failed) throw SpreadsheetError(QStringLiteral("Could not read the file: out of memory."));
}

}  // namespace

SheetRows readCsv(const QByteArray& bytes, const SpreadsheetLimits& limits) {
    CsvState<ListSink> state;
    parseCsv(bytes, limits, state);
    return std::move(state.sink.rows);
}

TextRows readCsvTextRows(const QByteArray& bytes, const SpreadsheetLimits& limits) {
    CsvState<CompactSink> state;
    // The text is rarely longer than the file (only where malformed bytes are replaced), so it is
    // seldom moved while it grows; room left unused at its end is never touched.
    if (bytes.size() <= limits.maxInputBytes) state.sink.rows.reserve(bytes.size() + 4096, bytes.size() / 8);
    parseCsv(bytes, limits, state);
    return std::move(state.sink.rows);
}

namespace {

bool needsQuotes(const QByteArray& field) {
    for (char c : field)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

bool startsLikeFormula(const QString& s) {
    if (s.isEmpty()) return false;
    const QChar c = s.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

}  // namespace

QByteArray writeCsv(const SheetRows& rows, const CsvWriteOptions& options) {
    QByteArray out;
    for (const QStringList& row : rows) {
        // A row of one empty field must not look like a blank line.
        if (row.size() == 1 && row.front().isEmpty()) {
            out.append("\"\"\r\n");
            continue;
        }
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0) out.append(',');
            const QString text =
                options.guardFormulas && startsLikeFormula(row[i]) ? QLatin1Char('\'') + row[i] : row[i];
            const QByteArray field = text.toUtf8();
            // A file starting with U+FEFF reads as one with a byte-order mark, which is dropped:
            // in quotes it stays text.
            const bool startsLikeMark = out.isEmpty() && field.startsWith("\xEF\xBB\xBF");
            if (startsLikeMark || needsQuotes(field)) {
                QByteArray quoted(field.size() * 2 + 2, Qt::Uninitialized);
                const size_t n =
                    csv_write(quoted.data(), size_t(quoted.size()), field.constData(), size_t(field.size()));
                quoted.truncate(qsizetype(n));
                out.append(quoted);
            } else {
                out.append(field);
            }
        }
        out.append("\r\n");
    }
    return out;
}

}  // namespace kelvanto

#include "platform/spreadsheet/csv_table.h"

#include <QHash>
#include <QStringDecoder>

#include <csv.h>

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

struct CsvState {
    SheetRows rows;
    QStringList row;
    ColumnTexts shared;
    int lastTerminator = -1;
    qint64 cells = 0;
    qint64 maxCells = 0;
    qsizetype maxRows = 0;
    QString tooLarge;  // what was past its limit
    // Unlike QString::fromUtf8, keeps a U+FEFF that starts a field: the file's own byte-order
    // mark is dropped before parsing, so one here is text.
    QStringDecoder utf8{QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

void onField(void* data, size_t length, void* state) {
    auto* s = static_cast<CsvState*>(state);
    if (!s->tooLarge.isEmpty()) return;
    if (++s->cells > s->maxCells) {
        s->tooLarge = QStringLiteral("more than %1 cells").arg(s->maxCells);
        return;
    }
    if (!data) {
        s->row.append(QString());
        return;
    }
    const QByteArrayView bytes(static_cast<const char*>(data), qsizetype(length));
    const int column = int(std::min<qsizetype>(s->row.size(), ColumnTexts::kMaxColumns));
    if (const QString* known = s->shared.find(column, bytes)) {
        s->row.append(*known);
        return;
    }
    QString text(s->utf8(bytes));
    s->shared.keep(column, bytes, text);
    s->row.append(std::move(text));
}

void onRecordEnd(int terminator, void* state) {
    auto* s = static_cast<CsvState*>(state);
    const bool blank = s->row.isEmpty();
    // Every line break is reported, so the LF of a CR LF pair arrives as a record of its own.
    if (blank && terminator == '\n' && s->lastTerminator == '\r') {
        s->lastTerminator = terminator;
        return;
    }
    s->lastTerminator = terminator;
    if (!s->tooLarge.isEmpty()) return;
    // A blank line holds no field but still costs a row.
    if (s->rows.size() == s->maxRows) {
        s->tooLarge = QStringLiteral("more than %1 rows").arg(s->maxRows);
        return;
    }
    if (blank) {
        s->rows.append(QStringList());
        return;
    }
    // The next row is most likely as wide as this one.
    const qsizetype width = s->row.size();
    s->rows.append(std::move(s->row));
    s->row = QStringList();
    s->row.reserve(width);
}

// Blanks around unquoted fields are part of the field.
int noSpace(unsigned char) {
    return 0;
}

}  // namespace

SheetRows readCsv(const QByteArray& bytes, const SpreadsheetLimits& limits) {
    if (bytes.size() > limits.maxInputBytes)
        throw SpreadsheetError(QStringLiteral("The file is too large to read (more than %1 MB).")
                                   .arg(limits.maxInputBytes >> 20));
    QByteArrayView input(bytes);
    if (input.startsWith("\xEF\xBB\xBF")) input = input.sliced(3);

    csv_parser parser;
    if (csv_init(&parser, CSV_REPALL_NL) != 0)
        throw SpreadsheetError(QStringLiteral("Could not read the file."));
    csv_set_space_func(&parser, noSpace);
    CsvState state;
    state.maxCells = limits.maxCells;
    state.maxRows = limits.maxRows;
    // In slices, so a file past a limit stops being parsed soon after.
    constexpr qsizetype kSlice = 1 << 20;
    bool failed = false;
    for (qsizetype at = 0; at < input.size() && !failed && state.tooLarge.isEmpty(); at += kSlice) {
        const QByteArrayView slice = input.sliced(at, std::min(kSlice, input.size() - at));
        failed = csv_parse(&parser, slice.data(), size_t(slice.size()), onField, onRecordEnd, &state) !=
                 size_t(slice.size());
    }
    csv_fini(&parser, onField, onRecordEnd, &state);
    csv_free(&parser);
    if (!state.tooLarge.isEmpty())
        throw SpreadsheetError(QStringLiteral("The file is too large to read (%1).").arg(state.tooLarge));
    if (failed) throw SpreadsheetError(QStringLiteral("Could not read the file: out of memory."));
    return state.rows;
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

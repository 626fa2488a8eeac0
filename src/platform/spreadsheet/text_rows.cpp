/*
 * Builds and reads a store of cell texts held as one run of UTF-8, with end offsets marking cells
 * and rows. Appending makes room through ensureText, writes the bytes, then records the new end;
 * cells belong to a row only once endRow is called. Reading takes a cell's span from those offsets
 * and decodes it on request.
 */
#include "platform/spreadsheet/text_rows.h"

#include "platform/spreadsheet/spreadsheet_error.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <limits>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace kelvanto {

QString TextRows::cell(qsizetype row, qsizetype column) const {
    // Unlike QString::fromUtf8, keeps a U+FEFF that starts the cell: it is text.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8(cellUtf8(row, column));
}

QStringList TextRows::row(qsizetype row) const {
    QStringList out;
    const qsizetype n = cellCount(row);
    out.reserve(n);
    for (qsizetype c = 0; c < n; ++c) out.append(cell(row, c));
    return out;
}

void TextRows::reserve(qsizetype bytes, qsizetype cells) {
    ensureText(bytes);
    // Read before the reserve below makes the capacity non-zero: only a first allocation gets the
    // hint.
    const bool fresh = m_cellEnds.capacity() == 0;
    m_cellEnds.reserve(m_cellEnds.size() + size_t(cells));
    if (fresh) adviseLargePages(m_cellEnds.data(), qsizetype(m_cellEnds.capacity() * sizeof(quint32)));
}

// Grows by at least half so that repeated appends seldom copy: with 10000 bytes used and 100 more
// asked of a full buffer, the new one holds 10000 + 5000 + 4096 = 19096.
void TextRows::ensureText(qsizetype more) {
    // Offsets are 32 bits: far past any file the readers accept.
    if (m_used + more > qsizetype(std::numeric_limits<quint32>::max()))
        throw SpreadsheetError(QStringLiteral("The file is too large to read."));
    if (m_text.size() - m_used >= more) return;
    // Only what is written moves: resizing would copy the untouched room too.
    QByteArray grown(std::max(m_used + more, m_used + m_used / 2 + 4096), Qt::Uninitialized);
    adviseLargePages(grown.data(), grown.size());
    std::copy_n(m_text.constData(), m_used, grown.data());
    m_text = std::move(grown);
}

// The view must not point into this store, since ensureText may replace the buffer before the
// copy.
void TextRows::appendUtf8Cell(QByteArrayView utf8) {
    ensureText(utf8.size());
    std::copy_n(utf8.data(), utf8.size(), m_text.data() + m_used);
    m_used += utf8.size();
    m_cellEnds.push_back(quint32(m_used));
}

void TextRows::appendCell(QStringView text) {
    // A UTF-16 unit gives at most three bytes.
    ensureText(3 * text.size());
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char* const begin = m_text.data() + m_used;
    // The encoder returns the end of what it wrote, so only real bytes count: "é" has three bytes
    // of room and uses two.
    m_used += utf8.appendToBuffer(begin, text) - begin;
    m_cellEnds.push_back(quint32(m_used));
}

bool isBlankCell(const TextRows& rows, qsizetype row, qsizetype column) {
    for (const char c : rows.cellUtf8(row, column)) {
        // One non-ASCII byte hands the whole cell to the decoded check, including the blanks
        // already passed.
        if (quint8(c) >= 0x80) return rows.cell(row, column).trimmed().isEmpty();
        if (c != ' ' && (c < '\t' || c > '\r')) return false;
    }
    return true;
}

// A row without cells counts as blank.
bool isBlankRow(const TextRows& rows, qsizetype row) {
    for (qsizetype c = 0, n = rows.cellCount(row); c < n; ++c)
        if (!isBlankCell(rows, row, c)) return false;
    return true;
}

TextRows compactRows(QList<QStringList> rows) {
    TextRows out;
    qsizetype chars = 0, cellCount = 0;
    for (const QStringList& row : std::as_const(rows)) {
        cellCount += row.size();
        for (const QString& cell : row) chars += cell.size();
    }
    // Mostly ASCII: about a byte a character, with room for some that take more.
    out.reserve(chars + chars / 4 + 4096, cellCount);
    for (QStringList& row : rows) {
        const QStringList cells = std::exchange(row, QStringList());
        for (const QString& cell : cells) out.appendCell(cell);
        out.endRow();
    }
    return out;
}

// Only whole 2 MB blocks inside the buffer are advised, so neighbouring memory is left alone: 5 MB
// starting at address 3 MB gives 4 MB to 8 MB. Failure is ignored, as the buffer works either way.
void adviseLargePages(void* data, qsizetype bytes) {
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr kLarge = quintptr(2) << 20;
    if (bytes < qsizetype(2 * kLarge)) return;
    const quintptr begin = (quintptr(data) + kLarge - 1) & ~(kLarge - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(kLarge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

}  // namespace kelvanto

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace kelvanto {

// Rows of text cells held compactly: every cell's text as UTF-8 back to back in one array, with
// where each cell and each row ends. A large file read this way costs about its own size and four
// bytes a cell, rather than a string and a list entry per cell; a cell becomes a QString only when
// asked. The UTF-8 held is always well formed (what the readers could not decode is replaced).
class TextRows {
public:
    qsizetype rowCount() const { return qsizetype(m_rowEnds.size()); }
    qsizetype cellCount(qsizetype row) const { return qsizetype(m_rowEnds[size_t(row)] - firstCell(row)); }
    // The cell's UTF-8, valid while the rows live and nothing is appended.
    QByteArrayView cellUtf8(qsizetype row, qsizetype column) const {
        const size_t i = firstCell(row) + size_t(column);
        const quint32 start = i == 0 ? 0 : m_cellEnds[i - 1];
        return QByteArrayView(m_text.constData() + start, m_cellEnds[i] - start);
    }
    QString cell(qsizetype row, qsizetype column) const;
    QStringList row(qsizetype row) const;
    // The bytes of every cell together.
    qsizetype textSize() const { return m_used; }

    // Room for `bytes` more bytes of text and `cells` more cells.
    void reserve(qsizetype bytes, qsizetype cells);
    void appendCell(QStringView text);
    // Bytes already known to be well-formed UTF-8.
    void appendUtf8Cell(QByteArrayView utf8);
    void endRow() { m_rowEnds.push_back(quint32(m_cellEnds.size())); }

private:
    size_t firstCell(qsizetype row) const { return row == 0 ? 0 : m_rowEnds[size_t(row) - 1]; }
    void ensureText(qsizetype more);

    // Its size is the room made; the first m_used bytes hold the cells. Room made and not yet
    // written is never touched, so it takes no memory.
    QByteArray m_text;
    qsizetype m_used = 0;
    std::vector<quint32> m_cellEnds;  // in m_text, one past each cell's last byte
    std::vector<quint32> m_rowEnds;   // in m_cellEnds, one past each row's last cell
};

// Blank as QString::trimmed sees it: ASCII blanks are checked on the bytes, any other text is
// decoded (some non-ASCII characters are blanks too).
bool isBlankCell(const TextRows& rows, qsizetype row, qsizetype column);
bool isBlankRow(const TextRows& rows, qsizetype row);

// Rows of strings (a workbook's, say) moved into the compact store, each let go once copied.
TextRows compactRows(QList<QStringList> rows);

// Asks the system to back a large buffer about to be filled with large pages: filling tens of
// megabytes of fresh memory page by page costs more than the work that fills it. Only a hint; does
// nothing for small buffers or where the system has no such pages.
void adviseLargePages(void* data, qsizetype bytes);

}  // namespace kelvanto

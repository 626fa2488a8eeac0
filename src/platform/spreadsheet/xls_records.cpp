/*
 * Decodes the raw bytes of a binary workbook stream into records, numbers and texts. RecordWalker
 * cuts the stream into records, FieldReader reads inside one body, and ContinuedReader reads
 * across a list of bodies as if they were one, which readSharedStrings uses to take text after
 * text. Their reads only move forward, so fields must be read in the order in which they are
 * stored. Values are put together by shifts, so the results do not depend on the byte order of the
 * machine.
 */
#include "platform/spreadsheet/xls_records.h"

#include <bit>
#include <cstring>

namespace kelvanto::xls {

namespace {

// The casts to quint8 come first because char may be signed: without them a byte such as 0xFF
// would widen to -1 and fill the high bits.
quint16 le16(const char* p) {
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}

quint32 le32(const char* p) {
    return quint32(le16(p)) | (quint32(le16(p + 2)) << 16);
}

}  // namespace

bool RecordWalker::next(Record& out) {
    if (m_pos >= m_stream.size()) return false;
    if (m_stream.size() - m_pos < 4) throw DamagedRecord();
    const char* head = m_stream.data() + m_pos;
    const quint16 length = le16(head + 2);
    // The length is the stream's own claim, so it is held against the bytes left before the body
    // is sliced. A header at 100 with length 10 puts the next header at 114.
    if (m_stream.size() - m_pos - 4 < length) throw DamagedRecord();
    out.type = le16(head);
    out.offset = m_pos;
    out.body = m_stream.sliced(m_pos + 4, length);
    m_pos += 4 + length;
    return true;
}

// One to three stray bytes at the end also give -1 here, while next() throws on them.
int RecordWalker::peekType() const {
    if (m_stream.size() - m_pos < 4) return -1;
    return le16(m_stream.data() + m_pos);
}

QByteArrayView FieldReader::take(qsizetype n) {
    if (n < 0 || remaining() < n) throw DamagedRecord();
    const QByteArrayView out = m_body.sliced(m_pos, n);
    m_pos += n;
    return out;
}

quint8 FieldReader::u8() {
    return quint8(take(1)[0]);
}

quint16 FieldReader::u16() {
    return le16(take(2).data());
}

quint32 FieldReader::u32() {
    return le32(take(4).data());
}

double FieldReader::f64() {
    const char* p = take(8).data();
    const quint64 bits = quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
    return std::bit_cast<double>(bits);
}

void FieldReader::skip(qsizetype n) {
    (void)take(n);
}

bool ContinuedReader::settle() {
    // A loop, because a segment may be empty: a single step could land on one with nothing to
    // read.
    while (m_segment < m_segments.size() && m_pos >= m_segments[m_segment].size()) {
        ++m_segment;
        m_pos = 0;
    }
    return m_segment < m_segments.size();
}

bool ContinuedReader::atEnd() {
    return !settle();
}

quint8 ContinuedReader::u8() {
    if (!settle()) throw DamagedRecord();
    return quint8(m_segments[m_segment][m_pos++]);
}

quint16 ContinuedReader::u16() {
    // The low byte gets its own statement because the operands of | have no fixed order of
    // evaluation. Going through u8() lets a field begin in one segment and end in the next.
    const quint16 lo = u8();
    return quint16(lo | (u8() << 8));
}

quint32 ContinuedReader::u32() {
    const quint32 lo = u16();
    return lo | (quint32(u16()) << 16);
}

void ContinuedReader::skip(qint64 n) {
    while (n > 0) {
        if (!settle()) throw DamagedRecord();
        const qint64 step = std::min<qint64>(n, m_segments[m_segment].size() - m_pos);
        m_pos += qsizetype(step);
        n -= step;
    }
}

QString ContinuedReader::characters(quint32 count, bool wide) {
    QString out;
    out.reserve(qsizetype(count));  // at most 65535
    while (count > 0) {
        if (m_segment >= m_segments.size()) throw DamagedRecord();
        const QByteArrayView seg = m_segments[m_segment];
        // settle() would not do here, as it leaves the flag byte to be read as a character. With
        // five characters due and three narrow bytes left, those three are taken, then the flag,
        // then two characters in the width it gives.
        if (m_pos >= seg.size()) {
            // The characters go on in the next segment, which opens with its own flag byte.
            ++m_segment;
            m_pos = 0;
            if (m_segment >= m_segments.size() || m_segments[m_segment].isEmpty()) throw DamagedRecord();
            wide = (quint8(m_segments[m_segment][0]) & 0x01) != 0;
            m_pos = 1;
            continue;
        }
        const qsizetype n = std::min<qsizetype>(qsizetype(count), (seg.size() - m_pos) / (wide ? 2 : 1));
        if (n == 0) {  // half a character: the writer's padding before the next segment
            m_pos = seg.size();
            continue;
        }
        const char* p = seg.data() + m_pos;
        if (wide) {
            for (qsizetype i = 0; i < n; ++i) out.append(QChar(le16(p + 2 * i)));
        } else {
            out.append(QLatin1StringView(p, n));
        }
        m_pos += n * (wide ? 2 : 1);
        count -= quint32(n);
    }
    return out;
}

QString ContinuedReader::unicodeString(bool shortCount) {
    const quint32 count = shortCount ? u8() : u16();
    const quint8 flags = u8();
    // Both sizes stand before the characters but measure data behind them. They are kept until the
    // characters are read, as the next text starts only after that data.
    const quint32 runs = (flags & 0x08) ? u16() : 0;
    const quint32 extended = (flags & 0x04) ? u32() : 0;
    QString text = characters(count, (flags & 0x01) != 0);
    skip(qint64(runs) * 4);
    skip(extended);
    return text;
}

QStringList readSharedStrings(const QList<QByteArrayView>& segments, qint64 maxStrings, bool* overLimit) {
    *overLimit = false;
    QStringList out;
    ContinuedReader reader(segments);
    (void)reader.u32();  // references to the table in the workbook
    const quint32 unique = reader.u32();
    qint64 total = 0;
    for (const QByteArrayView& s : segments) total += s.size();
    // Every text takes three bytes at the least: never reserve on the table's word alone.
    out.reserve(qsizetype(std::min<qint64>({qint64(unique), total / 3, maxStrings})));
    for (quint32 i = 0; i < unique; ++i) {
        if (reader.atEnd()) break;  // fewer texts than announced: the cells still get theirs
        // Tested after atEnd(), so a table of exactly maxStrings texts does not count as over the
        // limit.
        if (out.size() >= maxStrings) {
            *overLimit = true;
            break;
        }
        out.append(reader.unicodeString());
    }
    return out;
}

// Bit 1 chooses a whole number over a double, and bit 0 divides by 100. 0xC0E7 has both set:
// shifted right by two it is 12345, giving 123.45. 0x3FF00000 has neither and becomes the upper
// half of the double 1.0. The shift is made on a signed value so that negative numbers keep their
// sign.
double rkValue(quint32 rk) {
    double value = 0;
    if (rk & 0x02)
        value = double(qint32(rk) >> 2);  // a 30-bit whole number
    else
        value = std::bit_cast<double>(quint64(rk & 0xFFFFFFFCu) << 32);  // the top of a double
    return (rk & 0x01) ? value / 100 : value;
}

QString errorText(quint8 code) {
    // Zero is a code like the others, so it cannot stand for "no error".
    switch (code) {
        case 0x00:
            return QStringLiteral("#NULL!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALUE!");
        case 0x17:
            return QStringLiteral("#REF!");
        case 0x1D:
            return QStringLiteral("#NAME?");
        case 0x24:
            return QStringLiteral("#NUM!");
        case 0x2A:
            return QStringLiteral("#N/A");
        case 0x2B:
            return QStringLiteral("#GETTING_DATA");
        default:
            return {};
    }
}

}  // namespace kelvanto::xls

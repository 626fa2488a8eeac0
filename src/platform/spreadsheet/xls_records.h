#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

// The record layer of the binary workbook stream (.xls, Excel 97 to 2003): records, their fields
// and the texts that run on across continuation records.
// Every read is checked against the bytes it is given; a read past them throws
// xls::DamagedRecord, never touches memory outside.
namespace kelvanto::xls {

// A record, or a field inside one, runs past the bytes that hold it.
class DamagedRecord : public std::exception {
public:
    const char* what() const noexcept override { return "damaged workbook record"; }
};

namespace record {
inline constexpr quint16 formula = 0x0006;
inline constexpr quint16 eof = 0x000A;
inline constexpr quint16 datemode = 0x0022;
inline constexpr quint16 filepass = 0x002F;
inline constexpr quint16 continuation = 0x003C;
inline constexpr quint16 boundsheet = 0x0085;
inline constexpr quint16 mulrk = 0x00BD;
inline constexpr quint16 rstring = 0x00D6;
inline constexpr quint16 xf = 0x00E0;
inline constexpr quint16 sst = 0x00FC;
inline constexpr quint16 labelsst = 0x00FD;
inline constexpr quint16 number = 0x0203;
inline constexpr quint16 label = 0x0204;
inline constexpr quint16 boolerr = 0x0205;
inline constexpr quint16 string = 0x0207;
inline constexpr quint16 rk = 0x027E;
inline constexpr quint16 format = 0x041E;
inline constexpr quint16 bof = 0x0809;
}  // namespace record

// One record: its type and its body (a view into the stream).
struct Record {
    quint16 type = 0;
    qsizetype offset = 0;  // of the record's header in the stream
    QByteArrayView body;
};

// Walks the records of a stream from a position. A header or body that runs past the end of the
// stream throws.
class RecordWalker {
public:
    RecordWalker(QByteArrayView stream, qsizetype from) : m_stream(stream), m_pos(from) {}

    // The next record, or false at the end of the stream.
    bool next(Record& out);
    // The type of the next record without moving, or -1 at the end of the stream.
    int peekType() const;
    qsizetype position() const { return m_pos; }

private:
    QByteArrayView m_stream;
    qsizetype m_pos;
};

// Little-endian fields of one record body, read in order.
class FieldReader {
public:
    explicit FieldReader(QByteArrayView body) : m_body(body) {}

    quint8 u8();
    quint16 u16();
    quint32 u32();
    double f64();
    void skip(qsizetype n);
    qsizetype remaining() const { return m_body.size() - m_pos; }
    QByteArrayView take(qsizetype n);

private:
    QByteArrayView m_body;
    qsizetype m_pos = 0;
};

// Texts of the Excel 97 kind that may run on across continuation records. Each record body is
// one segment; a text's characters are one byte (the low byte of UTF-16) or two bytes each, as
// its flag byte says, and where the characters go on in the next segment that segment starts
// with a fresh flag byte, which may change the width mid-text.
class ContinuedReader {
public:
    explicit ContinuedReader(QList<QByteArrayView> segments) : m_segments(std::move(segments)) {}

    quint8 u8();
    quint16 u16();
    quint32 u32();
    void skip(qint64 n);
    bool atEnd();
    // A counted text: character count (two bytes, or one when `shortCount`), flag byte, then the
    // formatting run count and extended data size its flags announce, the characters, and the
    // runs and extended data it announced (skipped).
    QString unicodeString(bool shortCount = false);

private:
    // Moves past used-up segments; false when none is left.
    bool settle();
    QString characters(quint32 count, bool wide);

    QList<QByteArrayView> m_segments;
    qsizetype m_segment = 0;
    qsizetype m_pos = 0;
};

// The texts of a shared-string table (its record and the continuation records after it), in
// order. Stops at `maxStrings` texts, giving `*overLimit` true when there were more.
QStringList readSharedStrings(const QList<QByteArrayView>& segments, qint64 maxStrings, bool* overLimit);

// The number a packed RK value holds.
double rkValue(quint32 rk);

// The text of an error value ("#DIV/0!"), empty for an unknown code.
QString errorText(quint8 code);

}  // namespace kelvanto::xls

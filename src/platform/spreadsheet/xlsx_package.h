#pragma once

// The package side of an xlsx workbook, shared by the stages of XlsxReader: the zip opened with
// libzip, its parts streamed (never held expanded) with their expanded bytes counted against the
// limits, the relationships between parts, and the small parts read with QXmlStreamReader (the
// workbook's list of sheets, its cell styles).

#include "platform/spreadsheet/cell_text.h"
#include "platform/spreadsheet/spreadsheet_error.h"
#include "platform/spreadsheet/xml_scanner.h"
#include "platform/spreadsheet/zip_entry_device.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <zip.h>

#include <atomic>
#include <memory>
#include <utility>

namespace kelvanto::xlsx {

SpreadsheetError notAWorkbook();
SpreadsheetError damaged();
SpreadsheetError tooLarge(const QString& why);
SpreadsheetError expandsTooFar();

// Next token; a document type declaration has no place in a workbook (and could declare entities).
inline QXmlStreamReader::TokenType nextToken(QXmlStreamReader& xml) {
    const auto t = xml.readNext();
    if (t == QXmlStreamReader::DTD) throw damaged();
    return t;
}

// An open xlsx package. The expanded bytes of every part read count against the limits, so a zip
// bomb stops early with a SpreadsheetError.
class Package {
public:
    // Opens the zip in `bytes` (kept for as long as the package); throws when it is none.
    Package(QByteArray bytes, const SpreadsheetLimits& limits);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const SpreadsheetLimits& limits() const { return m_limits; }
    // The expanded bytes of the parts read so far.
    qint64 expandedBytes() const { return m_expandedBytes; }

    bool hasPart(const QString& path) const;

    // Opens one part as a device that counts its expanded bytes against the limits.
    std::unique_ptr<ZipEntryDevice> openPart(const QString& path, qint64* declaredSize = nullptr);

    // Streams one small part through `body` with QXmlStreamReader.
    template <typename Body>
    void parsePart(const QString& path, Body&& body) {
        const auto device = openPart(path);
        QXmlStreamReader xml(device.get());
        body(xml);
        m_expandedBytes += device->bytesRead();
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
        m_expandedBytes += device->bytesRead();
        if (device->overLimit()) throw expandsTooFar();
        if (device->failed() || malformed) throw damaged();
    }

    // Relationship id → (type, part path) of the part at `partPath`.
    QHash<QString, std::pair<QString, QString>> relationships(const QString& partPath);

private:
    QByteArray m_bytes;
    SpreadsheetLimits m_limits;
    zip_t* m_zip = nullptr;
    qint64 m_expandedBytes = 0;
};

// What the workbook part says: its sheets in order, its date system and where the parts every
// sheet refers to are.
struct WorkbookParts {
    struct Sheet {
        QString name;
        QString path;  // empty for chart sheets and other sheets without cells
    };
    QList<Sheet> sheets;
    bool from1904 = false;
    QString sharedStringsPath;
    QString stylesPath;
};

// Throws when the package holds no workbook.
WorkbookParts readWorkbookParts(Package& package);

// Appends the kind of number format of each cell style to `styleKinds`, by style index.
void readCellStyles(Package& package, const QString& path, QList<cell_text::NumberKind>& styleKinds);

}  // namespace kelvanto::xlsx

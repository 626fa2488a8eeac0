#include "platform/spreadsheet/xlsx_reader.h"

#include "platform/spreadsheet/cell_text.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>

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

// One part of the package as a sequential device for QXmlStreamReader, so parts are parsed as
// they are inflated. Stops with an error once `allowance` expanded bytes have been read.
class ZipEntryDevice final : public QIODevice {
public:
    ZipEntryDevice(zip_file_t* file, qint64 allowance) : m_file(file), m_allowance(allowance) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~ZipEntryDevice() override { zip_fclose(m_file); }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_end; }
    qint64 bytesRead() const { return m_read; }
    bool overLimit() const { return m_overLimit; }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_end) return -1;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n < 0) {
            m_failed = m_end = true;
            return -1;
        }
        if (n == 0) {
            m_end = true;
            return 0;
        }
        m_read += n;
        if (m_read > m_allowance) {
            m_overLimit = m_end = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
    qint64 m_allowance;
    qint64 m_read = 0;
    bool m_end = false;
    bool m_overLimit = false;
    bool m_failed = false;
};

// Next token; a document type declaration has no place in a workbook (and could declare entities).
QXmlStreamReader::TokenType nextToken(QXmlStreamReader& xml) {
    const auto t = xml.readNext();
    if (t == QXmlStreamReader::DTD) throw damaged();
    return t;
}

// The text of a string item (<si> or <is>): every <t>, runs included, phonetic hints left out.
// Reads up to the end of the current element.
QString readStringItem(QXmlStreamReader& xml) {
    QString out;
    int depth = 1;
    int phoneticDepth = 0;
    while (depth > 0) {
        switch (nextToken(xml)) {
            case QXmlStreamReader::StartElement:
                if (phoneticDepth == 0 && xml.name() == QLatin1String("t")) {
                    out += xml.readElementText(QXmlStreamReader::IncludeChildElements);
                } else {
                    ++depth;
                    if (phoneticDepth == 0 && xml.name() == QLatin1String("rPh")) phoneticDepth = depth;
                }
                break;
            case QXmlStreamReader::EndElement:
                if (depth == phoneticDepth) phoneticDepth = 0;
                --depth;
                break;
            case QXmlStreamReader::Invalid:
            case QXmlStreamReader::EndDocument:
                throw damaged();
            default:
                break;
        }
    }
    return cell_text::unescapeXmlCharacters(out);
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

// A whole number written plainly ("42", "-7"), short enough to be exact: kept as written.
bool isPlainInteger(QStringView v) {
    if (v.isEmpty() || v.size() > 15) return false;
    qsizetype i = v.front() == u'-' ? 1 : 0;
    if (i == v.size() || (v[i] == u'0' && v.size() > i + 1)) return false;
    for (; i < v.size(); ++i)
        if (v[i] < u'0' || v[i] > u'9') return false;
    return true;
}

// A row or column reference "B12": column 1, row 11 (row -1 when it has no digits).
bool parseCellReference(QStringView ref, int maxColumns, int maxRows, int& column, int& row) {
    qsizetype split = 0;
    while (split < ref.size() && ref[split].isLetter()) ++split;
    column = cell_text::columnFromLetters(ref.left(split), maxColumns);
    if (column < 0) return false;
    row = -1;
    if (split == ref.size()) return true;
    bool ok = false;
    const int r = ref.mid(split).toInt(&ok);
    if (!ok || r < 1 || r > maxRows) return false;
    row = r - 1;
    return true;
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
    QList<NumberKind> styleKinds;  // by cell style index

    ~Impl() {
        if (zip) zip_discard(zip);
    }

    bool hasPart(const QString& path) const {
        return zip_name_locate(zip, path.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
    }

    // Streams one part through `body`, counting its expanded bytes against the limit.
    template <typename Body>
    void parsePart(const QString& path, Body&& body) {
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
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(index), 0);
        if (!file) throw damaged();
        ZipEntryDevice device(file, allowance);
        QXmlStreamReader xml(&device);
        body(xml);
        expandedBytes += device.bytesRead();
        if (device.overLimit()) throw expandsTooFar();
        if (device.failed() || xml.hasError()) throw damaged();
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
        parsePart(sharedStringsPath, [&](QXmlStreamReader& xml) {
            while (!xml.atEnd()) {
                if (nextToken(xml) != QXmlStreamReader::StartElement || xml.name() != QLatin1String("si"))
                    continue;
                if (sharedStrings.size() >= limits.maxCells)
                    throw tooLarge(QStringLiteral("more than %1 texts").arg(limits.maxCells));
                sharedStrings.append(readStringItem(xml));
            }
        });
    }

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
                    if (styleKinds.size() >= limits.maxCells) throw damaged();
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    styleKinds.append(customFormats.contains(id) ? customFormats.value(id)
                                                                 : cell_text::kindOfBuiltInFormat(id));
                }
            }
        });
    }

    QString numberText(const QString& v, NumberKind kind) const {
        if (kind == NumberKind::plain && isPlainInteger(v)) return v;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok) return v;
        if (kind != NumberKind::plain) {
            const QString date = cell_text::serialDateText(d, kind, from1904);
            if (!date.isEmpty()) return date;
        }
        return cell_text::plainNumber(d);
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

    // Reads the current <c> element to its end and gives its text.
    QString readCell(QXmlStreamReader& xml, const QString& type, int style) {
        QString value;
        QString inlineText;
        bool hasInline = false;
        for (;;) {
            const auto t = nextToken(xml);
            if (t == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                } else if (xml.name() == QLatin1String("is")) {
                    inlineText = readStringItem(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();  // the formula itself, extensions
                }
            } else if (t == QXmlStreamReader::EndElement) {
                break;
            } else if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument) {
                throw damaged();
            }
        }
        const NumberKind kind =
            style >= 0 && style < styleKinds.size() ? styleKinds[style] : NumberKind::plain;
        if (type.isEmpty() || type == QLatin1String("n"))
            return value.isEmpty() ? value : numberText(value, kind);
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.toInt(&ok);
            return ok && index >= 0 && index < sharedStrings.size() ? sharedStrings[index] : QString();
        }
        if (type == QLatin1String("inlineStr")) return hasInline ? inlineText : value;
        if (type == QLatin1String("str")) return cell_text::unescapeXmlCharacters(value);
        if (type == QLatin1String("b"))
            return value == QLatin1String("1")   ? QStringLiteral("TRUE")
                   : value == QLatin1String("0") ? QStringLiteral("FALSE")
                                                 : value;
        if (type == QLatin1String("d")) return value.isEmpty() ? value : isoDateText(value, kind);
        return value;  // "e": the error as the sheet shows it
    }

    SheetRows readSheet(int index) {
        if (index < 0 || index >= sheets.size()) return {};
        const QString path = sheets[index].path;
        if (path.isEmpty()) return {};
        loadAuxiliaryParts();

        SheetRows rows;
        qint64 cells = 0;
        parsePart(path, [&](QXmlStreamReader& xml) {
            int row = -1;
            int nextRow = 0;
            int nextColumn = 0;
            while (!xml.atEnd()) {
                if (nextToken(xml) != QXmlStreamReader::StartElement) continue;
                const QStringView name = xml.name();
                if (name == QLatin1String("row")) {
                    const QStringView r = xml.attributes().value(QLatin1String("r"));
                    row = nextRow;
                    if (!r.isEmpty()) {
                        bool ok = false;
                        row = r.toInt(&ok) - 1;
                        if (!ok || row < 0) throw damaged();
                    }
                    if (row >= limits.maxRows)
                        throw tooLarge(QStringLiteral("more than %1 rows").arg(limits.maxRows));
                    nextRow = row + 1;
                    nextColumn = 0;
                } else if (name == QLatin1String("c")) {
                    const QXmlStreamAttributes a = xml.attributes();
                    const QString type = a.value(QLatin1String("t")).toString();
                    const QStringView styleText = a.value(QLatin1String("s"));
                    const int style = styleText.isEmpty() ? 0 : styleText.toInt();
                    int column = nextColumn;
                    int cellRow = row < 0 ? 0 : row;
                    const QStringView ref = a.value(QLatin1String("r"));
                    if (!ref.isEmpty()) {
                        int refRow = -1;
                        if (!parseCellReference(ref, limits.maxColumns, limits.maxRows, column, refRow))
                            throw damaged();
                        if (refRow >= 0) cellRow = refRow;
                    }
                    if (column >= limits.maxColumns) throw damaged();
                    nextColumn = column + 1;
                    const QString text = readCell(xml, type, style);
                    if (text.isEmpty()) continue;
                    if (++cells > limits.maxCells)
                        throw tooLarge(QStringLiteral("more than %1 cells").arg(limits.maxCells));
                    if (cellRow >= rows.size()) rows.resize(cellRow + 1);
                    QStringList& cellsOfRow = rows[cellRow];
                    if (column >= cellsOfRow.size()) {
                        cellsOfRow.resize(column);
                        cellsOfRow.append(text);
                    } else {
                        cellsOfRow[column] = text;
                    }
                }
            }
        });
        padSheetRows(rows, limits.maxCells);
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

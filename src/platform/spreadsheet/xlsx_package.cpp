/*
 * Turns the bytes of an xlsx file into what reading a sheet needs: part paths, the date system and
 * the number-format kind of each cell style. Paths are found by following relationships, first
 * from the package root to the workbook part, then from there to the sheets, styles and shared
 * strings. Parts are read through openPart, which grants each an allowance out of the expanded
 * bytes still permitted; parsePart and scanPart add what was used once a part is done. Problems
 * found here leave as SpreadsheetError.
 */
#include "platform/spreadsheet/xlsx_package.h"

#include <QDir>

#include <algorithm>

namespace kelvanto::xlsx {

namespace {

// The value of an "id" attribute in the relationships namespace (r:id), whatever its prefix.
QString relationshipId(const QXmlStreamAttributes& attrs) {
    // An attribute without a prefix has no namespace, so this test keeps a plain "id" from being
    // taken for the relationship id.
    for (const QXmlStreamAttribute& a : attrs)
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) return a.value().toString();
    return {};
}

bool isTrue(QStringView v) {
    return v == u"1" || v == u"true";
}

// Far more than any program makes (Excel stops at 64,000).
constexpr qsizetype kMaxCellFormats = 1 << 20;

}  // namespace

SpreadsheetError notAWorkbook() {
    return SpreadsheetError(QStringLiteral("The file is not an Excel workbook."));
}
SpreadsheetError damaged() {
    return SpreadsheetError(QStringLiteral("The workbook is damaged or incomplete."));
}
SpreadsheetError tooLarge(const QString& why) {
    return SpreadsheetError(QStringLiteral("The workbook is too large to read (%1).").arg(why));
}
SpreadsheetError expandsTooFar() {
    return tooLarge(QStringLiteral("it unpacks to too much data"));
}

Package::Package(QByteArray bytes, const SpreadsheetLimits& limits)
    : m_bytes(std::move(bytes)), m_limits(limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from m_bytes, which therefore
    // must stay unchanged until the destructor has discarded the archive.
    zip_source_t* source =
        zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (!source) throw notAWorkbook();
    m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!m_zip) {
        // libzip takes over the source only when opening succeeds, so after a failure it is still
        // ours to free.
        zip_source_free(source);
        throw notAWorkbook();
    }
}

Package::~Package() {
    if (m_zip) zip_discard(m_zip);
}

bool Package::hasPart(const QString& path) const {
    return zip_name_locate(m_zip, path.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<ZipEntryDevice> Package::openPart(const QString& path, qint64* declaredSize) {
    // Upper and lower case are ignored, as in hasPart(), so a part found there is found here too.
    const zip_int64_t index = zip_name_locate(m_zip, path.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) throw damaged();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &st) != 0) throw damaged();
    // Checked before opening, which would fail without a password and be reported as damage.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw SpreadsheetError(QStringLiteral("The workbook is protected with a password."));
    // The smaller of two bounds holds: what is left for the whole package, and what the compressed
    // size justifies, but at least the floor. With 400 bytes left, a floor of 100, a ratio of 50
    // and 4 compressed bytes, the allowance is min(400, max(100, 200)) = 200. The running total
    // grows only after a part has been read, so parts are to be read one after another.
    qint64 allowance = m_limits.maxUncompressedBytes - m_expandedBytes;
    if (st.valid & ZIP_STAT_COMP_SIZE)
        allowance = std::min(allowance, std::max(m_limits.expansionFloorBytes,
                                                 qint64(st.comp_size) * m_limits.maxExpansionRatio));
    // A size declared too large is refused before anything is unpacked. The declaration may be
    // missing or false, so the device gets the allowance as well.
    if ((st.valid & ZIP_STAT_SIZE) && qint64(st.size) > allowance) throw expandsTooFar();
    if (declaredSize) *declaredSize = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) throw damaged();
    return std::make_unique<ZipEntryDevice>(file, allowance);
}

// The relationships of a part lie in a "_rels" folder beside it: "xl/workbook.xml" leads to
// "xl/_rels/workbook.xml.rels", and the empty path, meaning the package itself, to "_rels/.rels".
// A part without such a file has no relationships, which is no error.
QHash<QString, std::pair<QString, QString>> Package::relationships(const QString& partPath) {
    QHash<QString, std::pair<QString, QString>> out;
    const int slash = int(partPath.lastIndexOf(QLatin1Char('/')));
    const QString folder = slash < 0 ? QString() : partPath.left(slash);
    const QString relsPath = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) +
                             QStringLiteral("_rels/") + partPath.mid(slash + 1) + QStringLiteral(".rels");
    if (!hasPart(relsPath)) return out;
    parsePart(relsPath, [&](QXmlStreamReader& xml) {
        // atEnd() is also true after an XML error, so malformed input ends the loop and parsePart
        // reports it afterwards.
        while (!xml.atEnd()) {
            if (nextToken(xml) != QXmlStreamReader::StartElement ||
                xml.name() != QLatin1String("Relationship"))
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            // An external target is no part of the package, so its path must not be looked up
            // there.
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External")) continue;
            const QString target = a.value(QLatin1String("Target")).toString();
            // A leading slash counts from the package root, anything else from the part's folder:
            // in "xl", "../docs/a.xml" becomes "docs/a.xml".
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

WorkbookParts readWorkbookParts(Package& package) {
    WorkbookParts parts;
    QString workbookPath = QStringLiteral("xl/workbook.xml");
    // Types are compared by their ending because the transitional and strict forms of the format
    // put different prefixes before it.
    for (const auto& [type, path] : package.relationships(QStringLiteral("")).values())
        if (type.endsWith(QLatin1String("/officeDocument"))) workbookPath = path;
    if (!package.hasPart(workbookPath)) throw notAWorkbook();

    // Read before the workbook part, whose sheet elements give only relationship ids to be
    // resolved here.
    const auto rels = package.relationships(workbookPath);
    for (const auto& [type, path] : rels.values()) {
        if (type.endsWith(QLatin1String("/sharedStrings"))) parts.sharedStringsPath = path;
        if (type.endsWith(QLatin1String("/styles"))) parts.stylesPath = path;
    }

    package.parsePart(workbookPath, [&](QXmlStreamReader& xml) {
        while (!xml.atEnd()) {
            if (nextToken(xml) != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("workbookPr")) {
                parts.from1904 = isTrue(xml.attributes().value(QLatin1String("date1904")));
            } else if (xml.name() == QLatin1String("sheet")) {
                const QXmlStreamAttributes a = xml.attributes();
                // An unknown id gives an empty pair, so the sheet is still listed, without a path.
                // Leaving it out would shift the index of the sheets after it.
                const auto rel = rels.value(relationshipId(a));
                const bool cells = rel.first.endsWith(QLatin1String("/worksheet"));
                parts.sheets.append(
                    {a.value(QLatin1String("name")).toString(), cells ? rel.second : QString()});
            }
        }
    });
    return parts;
}

void readCellStyles(Package& package, const QString& path, QList<cell_text::NumberKind>& styleKinds) {
    QHash<int, cell_text::NumberKind> customFormats;
    package.parsePart(path, [&](QXmlStreamReader& xml) {
        // Only xf elements inside cellXfs count. The styles part also has them in cellStyleXfs,
        // and adding those would shift the indexes by which cells name their style.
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
                // The file's own formats come before the built-in ones. They must already have
                // been read at this point, which holds because numFmts precedes cellXfs in a
                // styles part. One entry is added for each xf, so the third one is style 2.
                styleKinds.append(customFormats.contains(id) ? customFormats.value(id)
                                                             : cell_text::kindOfBuiltInFormat(id));
            }
        }
    });
}

}  // namespace kelvanto::xlsx

// The largest sheet a spreadsheet program makes, 1,048,576 rows of ten columns: over ten million
// cells of real values, a few hundred megabytes to hold. It reads: files are refused for what they
// cost, never for how many cells they have. Made here with libzip (deflated, as every writer
// does) rather than kept: the package is megabytes.
#include "platform/spreadsheet/xlsx_reader.h"

#include <QTest>

#include <zip.h>

using namespace kelvanto;

namespace {

constexpr int kRows = 1'048'576;
constexpr int kColumns = 10;

int valueAt(int row, int column) {
    return (row * 7 + column * 3) % 97;
}

// Rows without their numbers and cells with a value alone: the smallest a sheet can be written,
// so the test spends its time reading.
QByteArray sheetXml() {
    QList<QByteArray> cells;
    for (int v = 0; v < 97; ++v) cells.append("<c><v>" + QByteArray::number(v) + "</v></c>");
    QByteArray sheet =
        "<?xml version=\"1.0\"?><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData>";
    sheet.reserve(qsizetype(kRows) * (16 * kColumns + 12) + 256);
    for (int r = 0; r < kRows; ++r) {
        sheet += "<row>";
        for (int c = 0; c < kColumns; ++c) sheet += cells[valueAt(r, c)];
        sheet += "</row>";
    }
    return sheet + "</sheetData></worksheet>";
}

QByteArray workbook() {
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const QByteArray book =
        "<?xml version=\"1.0\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray bookRels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const QByteArray sheet = sheetXml();
    const std::pair<const char*, const QByteArray*> parts[] = {
        {"_rels/.rels", &rels},
        {"xl/workbook.xml", &book},
        {"xl/_rels/workbook.xml.rels", &bookRels},
        {"xl/worksheets/sheet1.xml", &sheet},
    };
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!zip) return {};
    for (const auto& [name, text] : parts) {
        zip_source_t* source = zip_source_buffer(zip, text->constData(), zip_uint64_t(text->size()), 0);
        const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_OVERWRITE);
        if (index >= 0) zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(zip) != 0) return {};
    QByteArray out;
    if (zip_source_open(buffer) == 0) {
        char chunk[1 << 16];
        zip_int64_t n;
        while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) out.append(chunk, qsizetype(n));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

}  // namespace

class TestXlsxFullSheet : public QObject {
    Q_OBJECT
private slots:
    void aFullHeightSheetReads() {
        const QByteArray bytes = workbook();
        QVERIFY(!bytes.isEmpty());
        XlsxReader reader(bytes);
        const SheetRows rows = reader.readSheet(0);
        QCOMPARE(rows.size(), kRows);
        for (const int r : {0, 524'287, kRows - 1}) {
            QCOMPARE(rows[r].size(), kColumns);
            for (int c = 0; c < kColumns; ++c) QCOMPARE(rows[r][c], QString::number(valueAt(r, c)));
        }
    }
};

QTEST_GUILESS_MAIN(TestXlsxFullSheet)
#include "tst_xlsx_full_sheet.moc"

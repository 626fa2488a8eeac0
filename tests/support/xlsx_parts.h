#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <zip.h>

// One part of an xlsx package held in memory (for example "xl/worksheets/sheet1.xml"), as text;
// empty when the package or the part cannot be opened.
inline QString xlsxPartText(const QByteArray& xlsx, const char* name) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(xlsx.constData(), zip_uint64_t(xlsx.size()), 0, &error);
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!zip) {
        zip_source_free(source);
        return {};
    }
    QByteArray out;
    if (zip_file_t* f = zip_fopen(zip, name, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    zip_discard(zip);
    return QString::fromUtf8(out);
}

// What a sheet's markup says of one cell: its type attribute ("" for a number, "s" or "inlineStr"
// for text…), its style index into the cell formats, and whether it holds a value at all.
struct XlsxCellMark {
    QString type;
    int style = 0;
    bool hasValue = false;
};

// The cells a sheet part writes, by reference ("G2"); a cell the part leaves out is not there.
inline QHash<QString, XlsxCellMark> xlsxCellMarks(const QString& sheetXml) {
    QHash<QString, XlsxCellMark> cells;
    QXmlStreamReader xml(sheetXml);
    QString current;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes a = xml.attributes();
            current = a.value(QLatin1String("r")).toString();
            cells.insert(current, {a.value(QLatin1String("t")).toString(),
                                   a.value(QLatin1String("s")).toInt(), false});
        } else if (xml.isStartElement() && !current.isEmpty() &&
                   (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("is"))) {
            cells[current].hasValue = true;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
            current.clear();
        }
    }
    return cells;
}

// The number format id of each cell format of a styles part, in style-index order.
inline QList<int> xlsxCellNumberFormats(const QString& stylesXml) {
    QList<int> formats;
    QXmlStreamReader xml(stylesXml);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        else if (inCellXfs && xml.isStartElement() && xml.name() == QLatin1String("xf"))
            formats << xml.attributes().value(QLatin1String("numFmtId")).toInt();
    }
    return formats;
}

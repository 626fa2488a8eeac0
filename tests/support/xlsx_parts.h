#pragma once

#include <QByteArray>
#include <QString>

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

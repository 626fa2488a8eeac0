#pragma once

#include "core/api/api_path.h"
#include "features/import/data/import_outbox.h"

#include <QElapsedTimer>

// The backend resources of the import store and the writes it records for them.
namespace kelvanto::import_store {

inline QString importsPath() {
    return apiPath({QStringLiteral("imports")});
}
inline QString currentPath() {
    return apiPath({QStringLiteral("imports"), QStringLiteral("current")});
}
inline QString jobPath() {
    return apiPath({QStringLiteral("imports"), QStringLiteral("current"), QStringLiteral("job")});
}
inline QString rowPath(qint64 n) {
    return apiPath(
        {QStringLiteral("imports"), QStringLiteral("current"), QStringLiteral("rows"), QString::number(n)});
}

// A row's write: its body is the row as it is when sent.
inline ImportWrite rowWrite(qint64 n) {
    ImportWrite w;
    w.target = ImportWrite::Target::row;
    w.sourceRow = n;
    w.method = "PUT";
    w.path = rowPath(n);
    return w;
}

// The job's write: its body is the job as it is when sent.
inline ImportWrite jobWrite() {
    ImportWrite w;
    w.target = ImportWrite::Target::job;
    w.method = "PUT";
    w.path = jobPath();
    return w;
}

// A start: the whole import in one request, its body made from the local copy when sent.
inline ImportWrite startWrite() {
    ImportWrite w;
    w.target = ImportWrite::Target::wholeImport;
    w.method = "POST";
    w.path = importsPath();
    return w;
}

// Milliseconds on a steady clock.
inline qint64 steadyMs() {
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

}  // namespace kelvanto::import_store

// Box store figures: 10,000 single puts, one batch of 10,000, and reopening a box of 10,000 records
// against the floor of a raw SQLite read of the same file (the sqlite3 C API opening it and stepping
// the same query over every column of every row, nothing kept).
#include "platform/box_store/box_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kelvanto;

static QVariantMap record(int i) {
    return {{QStringLiteral("company_number"), QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'))},
            {QStringLiteral("company_name"), QStringLiteral("Example Trading %1 Limited").arg(i)},
            {QStringLiteral("company_status"), QStringLiteral("active")},
            {QStringLiteral("sic_codes"), QVariantList{QStringLiteral("62012"), QStringLiteral("70229")}},
            {QStringLiteral("notes"), QStringLiteral("Met at the Leeds trade fair; follow up in spring.")},
            {QStringLiteral("validated"), i % 3 == 0},
            {QStringLiteral("turnover"), 1250000.5 + i}};
}

// CPU time of the process: on a busy machine wall time mostly measures the wait for a processor.
static double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Every column of every row read through the C API; returns the rows read, or -1. The clock stops
// before the statement and the connection are closed, as the box's does before it closes.
static int rawRead(const QString& path, quint64* checksum, QElapsedTimer& clock, double* ms, double* cpu) {
    const double cpuStart = cpuMs();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    int rows = 0;
    if (sqlite3_prepare_v2(db, "SELECT kind, ikey, skey, value FROM entries ORDER BY kind, ikey, skey", -1,
                           &st, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st, 3));
            const int size = sqlite3_column_bytes(st, 3);
            const auto* text = sqlite3_column_text(st, 2);
            *checksum += quint64(sqlite3_column_int(st, 0)) + quint64(sqlite3_column_int64(st, 1)) +
                         quint64(size) + (size > 0 ? blob[size - 1] : 0) + (text ? text[0] : 0);
            ++rows;
        }
        if (rc != SQLITE_DONE) rows = -1;
    }
    *ms = clock.nsecsElapsed() / 1e6;
    *cpu = cpuMs() - cpuStart;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int n = 10'000;
    constexpr int runs = 9;
    QTemporaryDir dir;
    QElapsedTimer t;

    double putMs = 0;
    QString path;
    {
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("watchlist"));
        path = box.filePath();
        t.start();
        for (int i = 0; i < n; ++i) box.put(QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')), record(i));
        putMs = t.nsecsElapsed() / 1e6;
    }
    double batchMs = 0;
    {
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("companies"));
        std::map<BoxKey, QVariant> all;
        for (int i = 0; i < n; ++i) all.emplace(BoxKey(i), record(i));
        t.start();
        box.putAll(all);
        batchMs = t.nsecsElapsed() / 1e6;
    }
    // Alternating runs, so that a noisy moment of the machine falls on both alike.
    std::vector<double> raw, reopen, reopenRead, rawCpu, reopenCpu;
    quint64 checksum = 0;
    for (int run = 0; run < runs; ++run) {
        double rawMs = 0, rawCpuMs = 0;
        t.start();
        if (rawRead(path, &checksum, t, &rawMs, &rawCpuMs) != n) return 1;
        raw.push_back(rawMs);
        rawCpu.push_back(rawCpuMs);

        const double cpuStart = cpuMs();
        t.start();
        {
            BoxStore store(dir.path());
            Box& box = store.open(QStringLiteral("watchlist"));
            reopen.push_back(t.nsecsElapsed() / 1e6);
            reopenCpu.push_back(cpuMs() - cpuStart);
            if (box.size() != n) return 1;
        }

        BoxStore store(dir.path());
        t.start();
        Box& box = store.open(QStringLiteral("watchlist"));
        int read = 0;
        for (const auto& [key, value] : box.entries()) read += value.toMap().size() == 7 ? 1 : 0;
        reopenRead.push_back(t.nsecsElapsed() / 1e6);
        if (read != n) return 1;
    }
    const double rawMs = median(raw);
    const double reopenMs = median(reopen);
    std::printf("box store: %d single puts %.1f ms (%.1f µs each)\n", n, putMs, putMs * 1000 / n);
    std::printf("box store: one batch of %d puts %.1f ms\n", n, batchMs);
    std::printf(
        "box store: raw SQLite read of the same %d rows (sqlite3 C API), median of %d: %.1f ms "
        "(CPU %.1f ms)\n",
        n, runs, rawMs, median(rawCpu));
    std::printf(
        "box store: reopen a box of %d records, median of %d: %.1f ms = %.2f x raw (aim <= 2 x); "
        "CPU %.1f ms = %.2f x raw\n",
        n, runs, reopenMs, reopenMs / rawMs, median(reopenCpu), median(reopenCpu) / median(rawCpu));
    std::printf("box store: reopen and read every record, median of %d: %.1f ms = %.2f x raw\n", runs,
                median(reopenRead), median(reopenRead) / rawMs);
    return checksum == 0 ? 1 : 0;
}

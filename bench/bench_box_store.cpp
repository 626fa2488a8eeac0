// Box store figures: 10,000 single puts, one batch of 10,000, and reopening a box of 10,000 records.
#include "platform/box_store/box_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int n = 10'000;
    QTemporaryDir dir;
    QElapsedTimer t;

    double putMs = 0;
    {
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("watchlist"));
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
    std::vector<double> reopen;
    for (int run = 0; run < 7; ++run) {
        t.start();
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("watchlist"));
        reopen.push_back(t.nsecsElapsed() / 1e6);
        if (box.size() != n) return 1;
    }
    std::sort(reopen.begin(), reopen.end());
    std::printf("box store: %d single puts %.1f ms (%.1f µs each)\n", n, putMs, putMs * 1000 / n);
    std::printf("box store: one batch of %d puts %.1f ms\n", n, batchMs);
    std::printf("box store: reopen a box of %d records, median of 7: %.1f ms (aim < 150 ms)\n", n, reopen[3]);
    return 0;
}

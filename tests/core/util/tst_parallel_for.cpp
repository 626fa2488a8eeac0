// Work split over threads: every index done exactly once whatever the count, and a failure in any
// slice reaching the caller after all slices have ended.
#include "core/util/parallel_for.h"

#include <QTest>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace kelvanto;

class TestParallelFor : public QObject {
    Q_OBJECT

private slots:
    void everyIndexOnce_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("minSlice");
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("fewer than a slice") << 5 << 1024;
        QTest::newRow("one per slice") << 3 << 1;
        QTest::newRow("uneven slices") << 10'007 << 100;
    }
    void everyIndexOnce() {
        QFETCH(int, count);
        QFETCH(int, minSlice);
        std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
        std::atomic<bool> emptySlice{false};
        parallelFor(
            size_t(count),
            [&](size_t begin, size_t end) {
                if (begin >= end) emptySlice = true;
                for (size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
            },
            size_t(minSlice));
        QVERIFY(!emptySlice);
        for (int i = 0; i < count; ++i) QCOMPARE(seen[size_t(i)].load(), 1);
    }

    void aFailingSliceFailsTheCallAfterTheOthersEnd() {
        std::atomic<int> ended{0};
        bool thrown = false;
        try {
            parallelFor(
                4000,
                [&](size_t begin, size_t end) {
                    if (begin == 0) throw std::runtime_error("first slice");
                    for (size_t i = begin; i < end; ++i) QThread::yieldCurrentThread();
                    ended.fetch_add(1);
                },
                1000, 4);
        } catch (const std::runtime_error& e) {
            thrown = QByteArray(e.what()) == "first slice";
        }
        QVERIFY(thrown);
        // Slices that ran on threads of their own all ended before the call returned.
        const int slices = std::min(4, std::max(1, QThread::idealThreadCount()));
        QCOMPARE(ended.load(), slices - 1);
    }
};

QTEST_GUILESS_MAIN(TestParallelFor)
#include "tst_parallel_for.moc"

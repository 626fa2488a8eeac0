// Where a dropped deal lands in its stage's full order: anchored to the tiles the column shows,
// so deals hidden by filters neither shift the place nor drop out of the renumbered order.
#include "features/pipeline/data/pipeline_models.h"

#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

using Ids = QList<qint64>;
constexpr qint64 kBody = -1;  // dropped on the column outside every tile

}  // namespace

class TstDealDropOrder : public QObject {
    Q_OBJECT

private slots:
    void order_data() {
        QTest::addColumn<Ids>("full");
        QTest::addColumn<Ids>("shown");
        QTest::addColumn<qint64>("dragged");
        QTest::addColumn<qint64>("tile");
        QTest::addColumn<bool>("lowerHalf");
        QTest::addColumn<Ids>("order");
        // Deals 1, 2, 3 stand for A, B, C.
        QTest::newRow("A on the upper half of C")
            << Ids{1, 2, 3} << Ids{1, 2, 3} << 1LL << 3LL << false << Ids{2, 1, 3};
        QTest::newRow("A on the lower half of C")
            << Ids{1, 2, 3} << Ids{1, 2, 3} << 1LL << 3LL << true << Ids{2, 3, 1};
        QTest::newRow("first on the lower half of the third")
            << Ids{1, 2, 3, 4} << Ids{1, 2, 3, 4} << 1LL << 3LL << true << Ids{2, 3, 1, 4};
        QTest::newRow("fourth on the upper half of the second")
            << Ids{1, 2, 3, 4} << Ids{1, 2, 3, 4} << 4LL << 2LL << false << Ids{1, 4, 2, 3};
        QTest::newRow("C on the upper half of A")
            << Ids{1, 2, 3} << Ids{1, 2, 3} << 3LL << 1LL << false << Ids{3, 1, 2};
        QTest::newRow("own tile, upper half")
            << Ids{1, 2, 3} << Ids{1, 2, 3} << 2LL << 2LL << false << Ids{1, 2, 3};
        QTest::newRow("own tile, lower half")
            << Ids{1, 2, 3} << Ids{1, 2, 3} << 2LL << 2LL << true << Ids{1, 2, 3};
        QTest::newRow("own column body: to the end")
            << Ids{1, 2, 3} << Ids{1, 2, 3} << 1LL << kBody << false << Ids{2, 3, 1};
        QTest::newRow("from another stage into an empty one")
            << Ids{} << Ids{} << 9LL << kBody << false << Ids{9};
        QTest::newRow("from another stage on the upper half of the first")
            << Ids{1, 2} << Ids{1, 2} << 9LL << 1LL << false << Ids{9, 1, 2};
        QTest::newRow("from another stage on the column body")
            << Ids{1, 2} << Ids{1, 2} << 9LL << kBody << false << Ids{1, 2, 9};

        // Filters hide deals 2 and 4 (a colleague's under "Mine", say).
        QTest::newRow("hidden deal between: lands right after the tile above the line")
            << Ids{1, 2, 3, 4, 5} << Ids{1, 3, 5} << 9LL << 3LL << false << Ids{1, 9, 2, 3, 4, 5};
        QTest::newRow("lower half of a tile with a hidden deal after it")
            << Ids{1, 2, 3, 4, 5} << Ids{1, 3, 5} << 9LL << 1LL << true << Ids{1, 9, 2, 3, 4, 5};
        QTest::newRow("nothing shown above: before the first shown tile")
            << Ids{2, 1, 3} << Ids{1, 3} << 9LL << 1LL << false << Ids{2, 9, 1, 3};
        QTest::newRow("own deal moved past hidden ones")
            << Ids{1, 2, 3, 4, 5} << Ids{1, 3, 5} << 1LL << 5LL << true << Ids{2, 3, 4, 5, 1};
        QTest::newRow("body drop goes after the last shown, before hidden ones")
            << Ids{1, 2, 3, 4} << Ids{1, 3} << 9LL << kBody << false << Ids{1, 2, 3, 9, 4};
        QTest::newRow("only the dragged deal shown: stays where it is")
            << Ids{4, 1, 2} << Ids{1} << 1LL << kBody << false << Ids{4, 1, 2};
        QTest::newRow("all hidden, deal from elsewhere: at the end")
            << Ids{4, 2} << Ids{} << 9LL << kBody << false << Ids{4, 2, 9};
    }
    void order() {
        QFETCH(Ids, full);
        QFETCH(Ids, shown);
        QFETCH(qint64, dragged);
        QFETCH(qint64, tile);
        QFETCH(bool, lowerHalf);
        QFETCH(Ids, order);
        const DealDropPoint point{tile == kBody ? std::nullopt : std::optional<qint64>(tile), lowerHalf};
        QCOMPARE(dealOrderAfterDrop(full, shown, dragged, point), order);
    }

    // The board redrawn with a new order renumbers every deal of it, hidden ones included, and
    // the moved deal's sort order is the one sent with the move.
    void renumbersTheWholeStage() {
        BoardData board;
        board.stages = {PipelineStage{1, u"Open"_s, 10, false, false, true},
                        PipelineStage{2, u"Won"_s, 20, true, false, true}};
        const auto dealIn = [](qint64 id, qint64 stage, qint64 sortOrder, const QString& status) {
            Deal d;
            d.dealId = id;
            d.stageId = stage;
            d.sortOrder = sortOrder;
            d.status = status;
            return d;
        };
        board.deals = {dealIn(1, 2, 10, u"won"_s), dealIn(2, 2, 20, u"open"_s), dealIn(3, 2, 30, u"won"_s),
                       dealIn(7, 1, 10, u"open"_s), dealIn(8, 1, 20, u"open"_s)};

        // Under the open filter only deal 2 of the won column shows; deal 7 is dropped on its lower half.
        DealViewOptions open;
        QList<qint64> shown;
        for (const Deal& d : applyDealViewOptions(board.dealsFor(2), open)) shown.append(d.dealId);
        QCOMPARE(shown, (Ids{2}));
        QList<qint64> full;
        for (const Deal& d : board.dealsFor(2)) full.append(d.dealId);
        const Ids order = dealOrderAfterDrop(full, shown, 7, DealDropPoint{2, true});
        QCOMPARE(order, (Ids{1, 2, 7, 3}));
        QCOMPARE(sortOrderIn(order, 7), std::optional<qint64>(30));
        QCOMPARE(sortOrderIn(order, 99), std::optional<qint64>());

        const BoardData after = board.withStageOrder(2, order);
        Ids ids;
        QList<qint64> sortOrders;
        for (const Deal& d : after.dealsFor(2)) {
            ids.append(d.dealId);
            sortOrders.append(d.sortOrder);
        }
        QCOMPARE(ids, order);
        QCOMPARE(sortOrders, (QList<qint64>{10, 20, 30, 40}));
        QCOMPARE(after.dealsFor(1).size(), 1);
        QCOMPARE(after.dealsFor(1).first().sortOrder, 20);  // the stage it left is not renumbered
    }
};

QTEST_GUILESS_MAIN(TstDealDropOrder)
#include "tst_deal_drop_order.moc"

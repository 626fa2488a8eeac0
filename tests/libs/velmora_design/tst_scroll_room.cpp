// Lists and pages that keep what matters in view: a list whose rows keep clear of a button
// floating over its foot, and a page that brings a card added below the fold into view.
#include "velmora_design/bring_into_view.h"
#include "velmora_design/end_room_list_view.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

using namespace velmora;

class TstScrollRoom : public QObject {
    Q_OBJECT

private slots:
    // Rows show only above the room at the list's foot: scrolled to its end, the last row stops
    // the room above the list's bottom edge, whether the rows overflow the list or end just inside
    // the room; without room, the list is a plain list.
    void theLastRowStopsClearOfTheRoom_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("room");
        QTest::newRow("a long list") << 40 << 72;
        QTest::newRow("rows that end inside the room") << 12 << 150;
        QTest::newRow("no room") << 40 << 0;
    }
    void theLastRowStopsClearOfTheRoom() {
        QFETCH(int, rows);
        QFETCH(int, room);
        QStringList texts;
        for (int i = 0; i < rows; ++i) texts << QStringLiteral("Row %1").arg(i);
        QStringListModel model(texts);
        EndRoomListView list;
        list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list.setFrameShape(QFrame::NoFrame);
        list.setModel(&model);
        list.resize(240, 300);
        list.setEndRoom(room);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const int rowHeight = list.sizeHintForRow(0);
        QVERIFY(rowHeight > 0);
        QVERIFY(rows * rowHeight < 300 || rows * rowHeight + room > 300);
        QScrollBar* bar = list.verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const QRect last = list.visualRect(model.index(rows - 1, 0));
        const int lastBottom = list.viewport()->mapTo(&list, last.bottomLeft()).y() + 1;
        QCOMPARE(lastBottom, list.height() - room);
        QCOMPARE(list.viewport()->geometry().bottom() + 1, list.height() - room);
        // The first row is still reached at the top.
        bar->setValue(0);
        QCOMPARE(list.visualRect(model.index(0, 0)).top(), 0);
    }

    // A card added at the foot of a long page comes into view once the page has laid it out,
    // with the page scrolled to its top meanwhile.
    void aCardAddedBelowTheFoldIsBroughtIntoView() {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        for (int i = 0; i < 12; ++i) {
            auto* filler = new QLabel(QStringLiteral("Part %1").arg(i), page);
            filler->setMinimumHeight(60);
            column->addWidget(filler);
        }
        area.setWidget(page);
        area.resize(320, 240);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTRY_VERIFY(area.verticalScrollBar()->maximum() > 0);
        area.verticalScrollBar()->setValue(0);

        auto* card = new QLabel(QStringLiteral("Result"), page);
        card->setMinimumHeight(80);
        column->addWidget(card);
        bringIntoView(card, 12);
        QWidget* viewport = area.viewport();
        const auto inView = [&] {
            const QRect r(card->mapTo(viewport, QPoint(0, 0)), card->size());
            return card->isVisible() && viewport->rect().contains(r);
        };
        QTRY_VERIFY(inView());
        // A card already in view leaves the page where it is.
        const int at = area.verticalScrollBar()->value();
        bringIntoView(card, 12);
        QCoreApplication::processEvents();
        QCOMPARE(area.verticalScrollBar()->value(), at);
    }
};

QTEST_MAIN(TstScrollRoom)
#include "tst_scroll_room.moc"

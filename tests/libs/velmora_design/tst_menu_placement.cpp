// A menu opened from a widget lies inside its window: a ⋮ button at a narrow window's right edge
// opens its menu leftward, not past the edge, however the menu is opened.
#include "velmora_design/input_guards.h"

#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using namespace velmora;

namespace {

// How a screen opens its menu from the button.
enum class MenuOpening { ownMenu, popupBelow };

}  // namespace

Q_DECLARE_METATYPE(MenuOpening)

class TstMenuPlacement : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installInputGuards(); }

    void aMenuFromTheRightEdgeStaysInsideTheWindow_data() {
        QTest::addColumn<MenuOpening>("opening");
        QTest::addColumn<int>("width");
        QTest::newRow("the button's own menu, 700 px") << MenuOpening::ownMenu << 700;
        QTest::newRow("a menu popped up under the button, 700 px") << MenuOpening::popupBelow << 700;
        QTest::newRow("the button's own menu, 360 px") << MenuOpening::ownMenu << 360;
    }
    void aMenuFromTheRightEdgeStaysInsideTheWindow() {
        QFETCH(MenuOpening, opening);
        QFETCH(int, width);
        auto window = std::make_unique<QWidget>();
        window->setGeometry(0, 0, width, 420);
        auto* column = new QVBoxLayout(window.get());
        auto* more = new QToolButton(window.get());
        more->setText(QStringLiteral("⋮"));
        column->addWidget(more, 0, Qt::AlignRight | Qt::AlignTop);
        auto* menu = new QMenu(opening == MenuOpening::ownMenu ? static_cast<QWidget*>(more) : window.get());
        for (const char* entry :
             {"Add to group…", "Find the real company…", "Edit company details…", "Stop watching"})
            menu->addAction(QString::fromUtf8(entry));
        menu->setMinimumWidth(240);
        if (opening == MenuOpening::ownMenu) {
            more->setMenu(menu);
            more->setPopupMode(QToolButton::InstantPopup);
        } else {
            connect(more, &QToolButton::clicked, menu,
                    [menu, more] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Opened as a click opens it; the button's own menu runs a loop of its own until closed,
        // so where it lies is seen, and the menu closed, from a timer inside that loop.
        QRect shown;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, menu, [&] {
            if (!menu->isVisible()) return;
            shown = menu->geometry();
            look.stop();
            menu->close();
        });
        look.start();
        QTimer::singleShot(0, more, [more] { more->click(); });
        QTRY_VERIFY(!shown.isNull());
        const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
        const bool inside = area.contains(shown);
        QVERIFY2(inside || shown.width() > area.width(),
                 qPrintable(QStringLiteral("menu %1,%2 %3×%4 in a window %5 px wide")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(area.width())));
        // Narrower than the menu, the window keeps at least its left edge.
        QVERIFY(shown.left() >= area.left());
        // It still opens from its button's row, not over the window's top.
        QVERIFY(shown.top() >= more->mapToGlobal(QPoint(0, 0)).y());
    }
};

QTEST_MAIN(TstMenuPlacement)
#include "tst_menu_placement.moc"

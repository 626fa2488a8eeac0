// The rows of the watch list's sheets (group options, the group picker): each line of a two-line
// row is shown whole inside its row, whatever the theme's font.
#include "features/groups/data/group.h"
#include "features/watchlist/widgets/watchlist_sheets.h"
#include "support/await_task.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kelvanto;
using kelvanto::test::awaitTask;

namespace {

// Goes through the application's top-level windows, because a sheet is not looked for among the
// host window's children. A hidden sheet is passed over, so null means "not on screen yet" and the
// caller can keep asking.
QWidget* shownSheetRows(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

class TstWatchlistSheetRows : public QObject {
    Q_OBJECT
private slots:
    // The theme service is shared by the whole process, so the mode is put back even when a check
    // ended the test early. Otherwise a high contrast row would colour whatever runs next.
    void cleanup() { velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode::light); }

    void twoLineRowsShowBothLinesWhole_data() {
        QTest::addColumn<velmora::VelmoraThemeMode>("mode");
        QTest::newRow("light") << velmora::VelmoraThemeMode::light;
        QTest::newRow("high contrast") << velmora::VelmoraThemeMode::highContrast;
    }
    void twoLineRowsShowBothLinesWhole() {
        QFETCH(velmora::VelmoraThemeMode, mode);
        velmora::VelmoraThemeService::instance().setMode(mode);
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Group group;
        group.id = QStringLiteral("g1");
        group.name = QStringLiteral("Prospects");
        const QStringList words{QStringLiteral("add"), QStringLiteral("watch_all"),
                                QStringLiteral("contacts")};
        // Kept without being awaited: the task yields the chosen option, and nothing is chosen
        // until the click at the end.
        auto task = showGroupOptionsSheet(&window, group, words);
        QWidget* sheet = nullptr;
        // The inner parentheses hold an assignment. Each retry searches again, and the pointer
        // that ends the wait is the one used below.
        QTRY_VERIFY((sheet = shownSheetRows(QStringLiteral("groupOptionsSheet"))));
        auto* row = sheet->findChild<QPushButton*>(QStringLiteral("option_watch_all"));
        QVERIFY(row);
        QTRY_VERIFY(row->isVisible() && row->height() > 0);
        QStringList texts;
        // A label's geometry is relative to its parent, so comparing it with the row's own
        // rectangle is right only while the labels are direct children of the row.
        for (QLabel* line : row->findChildren<QLabel*>()) {
            texts << line->text();
            // Whole: inside the row, as tall as its text needs, and not cut at the side.
            QVERIFY2(row->rect().contains(line->geometry()), qPrintable(line->text()));
            QVERIFY2(line->height() >= line->fontMetrics().height(), qPrintable(line->text()));
            QVERIFY2(line->width() >= line->fontMetrics().horizontalAdvance(line->text()),
                     qPrintable(line->text()));
        }
        QCOMPARE(texts, (QStringList{QStringLiteral("Watch all in this group"),
                                     QStringLiteral("Add every member not yet on your watch list")}));
        // A row without a second line has the one line only.
        auto* single = sheet->findChild<QPushButton*>(QStringLiteral("option_add"));
        QVERIFY(single);
        QCOMPARE(single->findChildren<QLabel*>().size(), 1);
        QVERIFY(single->height() < row->height());
        // Four pixels above the bottom edge, not the centre, so the lower part of a two-line row
        // has to choose the option too.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() - 4));
        QCOMPARE(awaitTask(std::move(task)), std::optional<QString>(QStringLiteral("watch_all")));
    }
};

QTEST_MAIN(TstWatchlistSheetRows)
#include "tst_watchlist_sheet_rows.moc"

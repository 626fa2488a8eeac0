// The import results at a laptop's window (1280×800): the filter panel above the list leaves it
// room for several whole rows, with every kind of filter still in view, in each theme. With
// KELVANTO_SHOTS_DIR set, the view is also saved there as a picture for a person to look at.
#include "features/import/widgets/import_results_view.h"
#include "import_screen_env.h"
#include "velmora_design/velmora_theme_service.h"

#include <QDir>
#include <QLineEdit>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// The finished import of a long sheet: every status, four technologies with regions, SIC codes.
QList<ImportedCompany> longFinishedImport() {
    const QStringList technologies{u"Wind"_s, u"Solar"_s, u"Hydro"_s, u"Battery storage"_s};
    const QList<ImportStatus> statuses{ImportStatus::done, ImportStatus::needsReview, ImportStatus::failed,
                                       ImportStatus::duplicate};
    QList<ImportedCompany> rows;
    for (int i = 0; i < 60; ++i) {
        ImportedCompany r = matchedRow(
            i, u"Company %1"_s.arg(QChar(u'A' + i % 26)), u"0%1"_s.arg(1234500 + i), 0.55 + (i % 5) * 0.1,
            i % 7 == 0 ? u"dissolved"_s : u"active"_s, statuses[i % statuses.size()]);
        r.sourceTechnology = technologies[i % technologies.size()];
        r.sourceRegion = u"Kent"_s;
        r.sicCodes = {u"35110"_s, u"70100"_s};
        rows.append(r);
    }
    return rows;
}

}  // namespace

class TestImportResultsFit : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode::light); }

    void theListShowsSeveralWholeRowsUnderEveryFilter_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(velmora::VelmoraThemeMode::light);
        QTest::newRow("dark") << int(velmora::VelmoraThemeMode::dark);
    }
    void theListShowsSeveralWholeRowsUnderEveryFilter() {
        QFETCH(int, mode);
        velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode(mode));
        ImportScreenEnv env;
        env.window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(env.window.get()));
        const QList<ImportedCompany> rows = longFinishedImport();
        env.storeImport(jobOf(rows.size(), rows.size()), rows);
        ImportScreen* screen = env.openScreen();
        QCOMPARE(screen->currentView(), screen->resultsView());
        ImportResultsView* view = screen->resultsView();
        QTRY_VERIFY(view->list()->isVisible());
        QCoreApplication::processEvents();

        const QString folder = qEnvironmentVariable("KELVANTO_SHOTS_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            env.window->grab().save(QDir(folder).filePath(
                u"import-results-1280x800-%1.png"_s.arg(QString::fromUtf8(QTest::currentDataTag()))));
        }

        // Three whole tiles of 124 px: enough to compare neighbours without scrolling.
        const int rowHeight = view->list()->sizeHintForRow(0);
        QCOMPARE(rowHeight, 124);
        const int wholeRows = view->list()->viewport()->height() / rowHeight;
        QVERIFY2(
            wholeRows >= 3,
            qPrintable(
                u"%1 px of list: %2 whole rows"_s.arg(view->list()->viewport()->height()).arg(wholeRows)));

        // Every kind of filter is still on screen, whole: status, search, SIC, state, technology,
        // match band and letter.
        for (const QString& name : {u"status_all"_s, u"importSearch"_s, u"sicFilter"_s, u"state_active"_s,
                                    u"band_low"_s, u"tech_Battery storage"_s, u"letter_Z"_s}) {
            auto* w = view->findChild<QWidget*>(name);
            QVERIFY2(w && w->isVisible(), qPrintable(name));
            const QRect at(w->mapTo(env.window.get(), QPoint(0, 0)), w->size());
            QVERIFY2(env.window->rect().contains(at), qPrintable(name));
            QVERIFY2(w->visibleRegion().boundingRect() == w->rect(),
                     qPrintable(u"%1: %2,%3 %4x%5 of %6x%7"_s.arg(name)
                                    .arg(w->visibleRegion().boundingRect().x())
                                    .arg(w->visibleRegion().boundingRect().y())
                                    .arg(w->visibleRegion().boundingRect().width())
                                    .arg(w->visibleRegion().boundingRect().height())
                                    .arg(w->width())
                                    .arg(w->height())));
        }
    }

    // No status chip is ever cut, wherever the strip stands: beside the search only while all of
    // them fit there (1050 is 1280 with the side panel pinned open), on a line of their own below
    // that, and while a search says how many rows it finds.
    void everyStatusChipShowsItsWholeText_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("search");
        for (int width : {1280, 1100, 1050, 1000, 900, 800})
            for (const QString& search : {QString(), u"company a"_s})
                QTest::addRow("%d%s", width, search.isEmpty() ? "" : ", searching") << width << search;
    }
    void everyStatusChipShowsItsWholeText() {
        QFETCH(int, width);
        QFETCH(QString, search);
        ImportScreenEnv env;
        const QList<ImportedCompany> rows = longFinishedImport();
        env.storeImport(jobOf(rows.size(), rows.size()), rows);
        env.window->resize(width, 800);
        ImportScreen* screen = env.openScreen();
        ImportResultsView* view = screen->resultsView();
        QTRY_COMPARE(view->width(), width);
        if (!search.isEmpty()) {
            QTest::keyClicks(view->searchField(), search);
            QTRY_VERIFY(view->matchCountLabel()->isVisible());
        }
        QCoreApplication::processEvents();
        QStringList chips;
        for (QPushButton* chip : view->findChildren<QPushButton*>()) {
            if (!chip->objectName().startsWith(u"status_"_s) || !chip->isVisible()) continue;
            chips << chip->text();
            QTRY_VERIFY2(chip->visibleRegion().boundingRect() == chip->rect(),
                         qPrintable(u"“%1”: %2 of %3 px shown"_s.arg(chip->text())
                                        .arg(chip->visibleRegion().boundingRect().width())
                                        .arg(chip->width())));
            QVERIFY(chip->width() >= chip->sizeHint().width());
        }
        QVERIFY(chips.contains(u"Already added (15)"_s));
        // The fields beside them are whole too.
        for (QWidget* field : {static_cast<QWidget*>(view->searchField()), static_cast<QWidget*>(view->sicField())})
            QCOMPARE(field->visibleRegion().boundingRect(), field->rect());
    }

    // A window too narrow for the status chips beside the search gives them a line of their own
    // above it, and a wide one puts them back, without the layouts complaining.
    void theStatusChipsMoveAboveTheSearchInANarrowWindow() {
        QTest::failOnWarning(QRegularExpression(u"QLayout"_s));
        ImportScreenEnv env;
        const QList<ImportedCompany> rows = longFinishedImport();
        env.storeImport(jobOf(rows.size(), rows.size()), rows);
        ImportScreen* screen = env.openScreen();
        ImportResultsView* view = screen->resultsView();
        auto* status = view->findChild<QWidget*>(u"statusChips"_s);
        QVERIFY(status);
        const auto topIn = [view](const QWidget* w) { return w->mapTo(view, QPoint(0, 0)).y(); };
        for (int width : {1280, 800, 1280}) {
            env.window->resize(width, 800);
            QTRY_COMPARE(view->width(), width);
            QCoreApplication::processEvents();
            const bool beside = status->geometry().bottom() > 0 &&
                                topIn(status) < topIn(view->searchField()) + view->searchField()->height() &&
                                topIn(view->searchField()) < topIn(status) + status->height();
            QVERIFY2(beside == (width == 1280), qPrintable(QString::number(width)));
            QVERIFY(status->isVisible());
            // Whole above the strip's scroll bar, when it has one.
            auto* all = view->findChild<QWidget*>(u"status_all"_s);
            QVERIFY(all->isVisible());
            QCOMPARE(all->visibleRegion().boundingRect(), all->rect());
            const QString folder = qEnvironmentVariable("KELVANTO_SHOTS_DIR");
            if (!folder.isEmpty() && width != 1280)
                env.window->grab().save(QDir(folder).filePath(u"import-results-%1x800.png"_s.arg(width)));
        }
    }
};

QTEST_MAIN(TestImportResultsFit)
#include "tst_import_results_fit.moc"

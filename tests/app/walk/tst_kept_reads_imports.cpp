// What the import queues and a company's documents keep on show when the server goes quiet, in the
// program as main starts it: a Refresh keeps the rows and says it waits for the server, and once
// the server answers the rows are read again with nobody pressing Refresh.
#include "walk_frame.h"

#include "app/kelvanto_app.h"
#include "core/health/backend_health_service.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/shell_services.h"

#include <QLabel>
#include <QtTest>

// Named, not anonymous: the folder's tests are compiled in batches, and tst_kept_reads has
// helpers of the same names.
namespace kept_imports {

using namespace kelvanto;
using namespace kelvanto::test;

const QString kWaiting = QStringLiteral("Waiting for the server — showing what was loaded before.");

bool onScreen(const QWidget* w) {
    return w && w->isVisible() && w->width() > 0 && w->height() > 0 && w->window()->isVisible();
}

QWidget* shownNamed(QWidget* root, const QString& name) {
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (onScreen(w)) return w;
    return nullptr;
}

QString noteShown(QWidget* root) {
    auto* text = qobject_cast<QLabel*>(shownNamed(root, QStringLiteral("stateNoteText")));
    return text ? text->text() : QString();
}

bool spinnerShown(QWidget* root) {
    return shownNamed(root, QStringLiteral("stateLoading")) != nullptr;
}

// Where a screen is, and how it is reached: its destination, then a step from there.
struct Screen {
    AppDestination destination;
    Step open;
    QString rows;      // the object name of what shows its rows
    QString readPath;  // the read made again on Refresh
};

Step companyDocuments() {
    return [](WalkContext& c) {
        Navigator& nav = c.frame.navigator();
        const int depth = nav.depth();
        openCompany(nav.current(), QStringLiteral("09876543"));
        if (!QTest::qWaitFor([&] { return nav.depth() == depth + 1; }, 10000)) {
            c.why = QStringLiteral("the company page did not open");
            return false;
        }
        c.frame.settle();
        return click(QStringLiteral("Accounts documents & parse figures"))(c);
    };
}

}  // namespace kept_imports

Q_DECLARE_METATYPE(kept_imports::Screen)

namespace kept_imports {

class TstKeptReadsImports : public QObject {
    Q_OBJECT

    WalkFrame frame;

    QWidget* main() const { return &frame.window(); }
    Navigator& nav() const { return frame.navigator(); }

private slots:
    void initTestCase() {
        QString why;
        if (!frame.start(&why)) QFAIL(qPrintable(why));
    }

    void cleanup() {
        frame.setTrouble(WalkFrame::Trouble::none);
        while (nav().depth() > 1) nav().pop();
        frame.closeLeftovers();
        main()->resize(1280, 800);
        QVERIFY(frame.goTo(AppDestination::settings));
        frame.settle();
        if (BackendHealthService* health = ShellServices::get().backendHealth)
            QTRY_VERIFY_WITH_TIMEOUT(health->state() == BackendHealth::up && health->failureCount() == 0,
                                     15000);
    }

    void aRefreshKeepsTheRowsShown_data() {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("hangs");  // else 503
        const QList<std::pair<const char*, Screen>> screens = {
            {"deals to review",
             {AppDestination::imports, click(QStringLiteral("Deals to review")),
              QStringLiteral("stagingList"), QStringLiteral("/deals/import-staging")}},
            {"lead contacts",
             {AppDestination::pipeline, click(QStringLiteral("Lead contacts")),
              QStringLiteral("leadContactList"), QStringLiteral("/deals/lead-contacts")}},
            {"documents",
             {AppDestination::watch, companyDocuments(), QStringLiteral("documentsList"),
              QStringLiteral("/companies/09876543/filing-history")}},
        };
        for (const auto& [name, screen] : screens)
            for (int width : {1280, 700}) {
                QTest::addRow("%s, %d px, no answer", name, width) << screen << width << true;
                QTest::addRow("%s, %d px, 503", name, width) << screen << width << false;
            }
    }
    void aRefreshKeepsTheRowsShown() {
        QFETCH(Screen, screen);
        QFETCH(int, width);
        QFETCH(bool, hangs);
        const WalkFrame::Trouble trouble =
            hangs ? WalkFrame::Trouble::hangs : WalkFrame::Trouble::unavailable;
        QVERIFY(frame.goTo(screen.destination));
        frame.settle();
        WalkContext c{frame, {}};
        QVERIFY2(screen.open(c), qPrintable(c.why));
        QWidget* rows = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((rows = shownNamed(main(), screen.rows)) != nullptr, 30000);
        main()->resize(width, 800);
        frame.settle();
        QTRY_VERIFY(onScreen(rows));

        frame.setTrouble(trouble);
        QVERIFY2(clickNamed(QStringLiteral("refreshButton"))(c), qPrintable(c.why));
        QCoreApplication::processEvents();
        QVERIFY2(onScreen(rows) && !spinnerShown(main()), "the rows gave way as the read began");
        QTRY_COMPARE_WITH_TIMEOUT(noteShown(main()), kWaiting, 10000);
        frame.shootInThemes(QStringLiteral("queue_or_documents_waiting"));
        QVERIFY2(onScreen(rows) && !spinnerShown(main()), "the rows gave way while the server was silent");

        // Once the server answers, the rows are read again and the note goes, with no Refresh.
        const int readsBefore = frame.backend().count("GET", screen.readPath);
        frame.setTrouble(WalkFrame::Trouble::none);
        QTRY_COMPARE_WITH_TIMEOUT(noteShown(main()), QString(), 15000);
        // A read refused is made again; one held back is answered as it was sent.
        QVERIFY(hangs || frame.backend().count("GET", screen.readPath) > readsBefore);
        QTRY_VERIFY(shownNamed(main(), screen.rows) != nullptr);
        QVERIFY(!spinnerShown(main()));
    }
};

}  // namespace kept_imports

QTEST_MAIN(kept_imports::TstKeptReadsImports)
#include "tst_kept_reads_imports.moc"

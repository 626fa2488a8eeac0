// Start-up to the first shown frame with all eight boxes holding 5,000 records each;
// the median of several runs in one process.
#include "app/kelvanto_app.h"
#include "app/kelvanto_application.h"
#include "app/startup.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_routing.h"
#include "core/features/beta_features.h"
#include "core/sic_codes.h"
#include "platform/box_store/box_store.h"
#include "platform/firebase_core/firebase_app.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_theme_service.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelvanto;

int main(int argc, char** argv) {
    // Qt reads this variable while the application object is being built, so it is set first. A
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    KelvantoApplication app(argc, argv);
    // Qt's messages are dropped, so writing them out neither adds to the timed runs nor mixes with
    // the result line.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QTemporaryDir dir;
    Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    const QString boxes = dir.filePath(QStringLiteral("boxes"));
    {
        // The store lives only in this block, so it is closed before the timed start-ups open the
        // same directory.
        BoxStore store(boxes);
        for (const QString& name : HiveBoxes::names()) {
            std::map<BoxKey, QVariant> rows;
            for (int i = 0; i < 5000; ++i)
                rows.emplace(BoxKey(QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'))),
                             QVariantMap{{QStringLiteral("company_number"), QString::number(i)},
                                         {QStringLiteral("company_name"), QStringLiteral("Example %1 Ltd").arg(i)},
                                         {QStringLiteral("updated_at"), QStringLiteral("2026-12-01T10:00:00Z")},
                                         {QStringLiteral("values"), QVariantList{1, 2, 3, QStringLiteral("x")}}});
            store.open(name).putAll(rows);
        }
    }
    std::vector<double> runs;
    for (int run = 0; run < 7; ++run) {
        // All runs share one process, so state held in statics is reset before each one. This
        // happens before the timer starts and is not part of the figure.
        SicCodes::resetForTests();
        velmora::VelmoraThemeService::resetForTests();
        FirebaseApp::resetForTests();
        QElapsedTimer t;
        t.start();
        auto running = startKelvanto(StartupOptions{boxes});
        running->window->show();
        if (!QTest::qWaitForWindowExposed(running->window.get())) return 1;
        QCoreApplication::processEvents();
        // The time is taken before `running` goes out of scope, so closing the window and taking
        // the program down are not measured.
        runs.push_back(t.nsecsElapsed() / 1e6);
        uninstallToolkitErrorRouting();
    }
    // Sorting puts the median of the seven runs at index 3 and the extremes at the two ends.
    std::sort(runs.begin(), runs.end());
    std::printf("start-up to first shown frame, 8 boxes x 5,000 records, median of %zu: %.1f ms (min %.1f, max %.1f; aim < 400 ms)\n",
                runs.size(), runs[runs.size() / 2], runs.front(), runs.back());
    return 0;
}

// What the window says while the server hangs: a request left unanswered has the health check
// look at once, so the pill never says "Online" beside a page that could not reach the server, and
// the offline banner takes the strip's place without moving the page under the pointer.
#include "await_task.h"
#include "fake_backend.h"

#include "core/diagnostics/error_log.h"
#include "core/health/backend_health_service.h"
#include "core/nav/status_strip.h"
#include "velmora_design/velmora_theme_service.h"

#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using velmora::VelmoraThemeMode;
using velmora::VelmoraThemeService;

namespace {

std::unique_ptr<ApiClient> quickClient(const QUrl& base) {
    ApiClientOptions o;
    o.baseUrl = base;
    o.pingTimeout = 300ms;
    o.receiveTimeout = 300ms;
    o.connectTimeout = 2s;
    return std::make_unique<ApiClient>(o);
}

QString pillLabel(QWidget* strip) {
    auto* pill = strip->findChild<BackendStatusPill*>();
    return pill ? pill->label() : QString();
}

}  // namespace

class TstOfflineSigns : public QObject {
    Q_OBJECT

private slots:
    void init() { ErrorLog::resetForTests(); }

    // The timed checks are an hour apart: only the request's silence can make the window look.
    void anUnansweredRequestHasTheHealthCheckLookAtOnce() {
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        auto api = quickClient(backend.baseUrl());
        BackendHealthService health(*api, BackendHealthService::Intervals{1h, 1h});
        BackendStatusStrip strip(&health, nullptr);
        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::up);
        QCOMPARE(pillLabel(&strip), u"Online"_s);

        backend.pause();
        QSignalSpy changed(&health, &BackendHealthService::changed);
        bool failed = false;
        try {
            const QString path = u"/deals/board"_s;
            awaitTask(api->get(path));
        } catch (...) {
            failed = true;
        }
        QVERIFY(failed);
        // At once, no longer "Online"; down as soon as the look finds nobody there either.
        QVERIFY(changed.count() >= 1 || health.state() == BackendHealth::down);
        QVERIFY2(pillLabel(&strip) != u"Online"_s, qPrintable(pillLabel(&strip)));
        QTRY_COMPARE_WITH_TIMEOUT(health.state(), BackendHealth::down, 5000);

        backend.resume();
        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::up);
        QCOMPARE(pillLabel(&strip), u"Online"_s);
    }

    // A refused request is no sign of a hang the health check has not seen: one look, and an
    // answer keeps "Online".
    void aServerThatAnswersStaysOnline() {
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        backend.on("GET", u"/deals/board"_s, FakeReply::json(QJsonObject{{u"message"_s, u"No."_s}}, 500));
        auto api = quickClient(backend.baseUrl());
        BackendHealthService health(*api, BackendHealthService::Intervals{1h, 1h});
        awaitTask(health.check());
        QSignalSpy changed(&health, &BackendHealthService::changed);
        try {
            const QString path = u"/deals/board"_s;
            awaitTask(api->get(path));
        } catch (...) {
        }
        QTest::qWait(100);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(health.state(), BackendHealth::up);
        QCOMPARE(health.failureCount(), 0);
    }

    void theBannerMovesNothingBelowIt_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<VelmoraThemeMode>("mode");
        const QList<std::pair<const char*, VelmoraThemeMode>> themes{{"light", VelmoraThemeMode::light},
                                                                     {"dark", VelmoraThemeMode::dark},
                                                                     {"classic", VelmoraThemeMode::classic},
                                                                     {"high contrast", VelmoraThemeMode::highContrast}};
        for (const auto& [name, mode] : themes) {
            QTest::addRow("%s, 1280 px", name) << 1280 << mode;
            QTest::addRow("%s, 700 px", name) << 700 << mode;
        }
    }
    void theBannerMovesNothingBelowIt() {
        QFETCH(int, width);
        QFETCH(VelmoraThemeMode, mode);
        VelmoraThemeService::instance().setMode(mode);
        const auto light = qScopeGuard([] { VelmoraThemeService::instance().setMode(VelmoraThemeMode::light); });
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        auto api = quickClient(backend.baseUrl());
        BackendHealthService health(*api, BackendHealthService::Intervals{1h, 1h});
        awaitTask(health.check());

        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new BackendStatusStrip(&health, nullptr, &window));
        auto* page = new QLabel(u"The page"_s, &window);
        column->addWidget(page, 1);
        window.resize(width, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int top = page->mapTo(&window, QPoint(0, 0)).y();

        backend.pause();
        awaitTask(health.check());
        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::down);
        auto* banner = window.findChild<QWidget*>(u"offlineBanner"_s);
        QVERIFY(banner);
        QTRY_VERIFY(banner->isVisible());
        QTest::qWait(20);  // the layout's turn
        QCOMPARE(page->mapTo(&window, QPoint(0, 0)).y(), top);
        // The whole band is in view, its Retry button too.
        auto* retry = banner->findChild<QWidget*>(u"offlineRetry"_s);
        QVERIFY(retry && retry->isVisible());
        QVERIFY(banner->rect().contains(retry->geometry()));
        // A picture to look at, when asked.
        if (const QString folder = qEnvironmentVariable("KELVANTO_SHOTS_DIR"); !folder.isEmpty())
            window.grab().save(folder + u"/offline_banner_%1_%2.png"_s.arg(int(mode)).arg(width));

        backend.resume();
        awaitTask(health.check());
        QTRY_VERIFY(!banner->isVisible());
        QCOMPARE(page->mapTo(&window, QPoint(0, 0)).y(), top);
    }
};

QTEST_MAIN(TstOfflineSigns)
#include "tst_offline_signs.moc"

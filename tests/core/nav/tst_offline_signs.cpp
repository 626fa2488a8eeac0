// What the window says while the server hangs: a request left unanswered has the health check
// look at once, so the pill never says "Online" beside a page that could not reach the server, and
// the offline banner takes the strip's place without moving the page under the pointer.
#include "await_task.h"
#include "fake_backend.h"

#include "core/diagnostics/error_log.h"
#include "core/health/backend_health_service.h"
#include "core/nav/navigator.h"
#include "core/nav/shell_services.h"
#include "core/nav/status_strip.h"
#include "core/nav/top_bar.h"
#include "velmora_design/velmora_theme_service.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <optional>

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

// The window's times at half scale: a request unanswered for 1 s (2 s) is a sign, a look waits
// 2 s (4 s) for the server. What the window must do within 3 s, 8 s and 2 s it must do here
// within half that.
constexpr std::chrono::milliseconds kScale{2};
std::unique_ptr<ApiClient> halfScaleClient(const QUrl& base) {
    ApiClientOptions o;
    o.baseUrl = base;
    o.waitingAfter = 2000ms / kScale.count();
    o.pingTimeout = 4000ms / kScale.count();
    // Far longer than any wait below: only the silence itself can be what the window reacts to.
    o.receiveTimeout = 1h;
    o.connectTimeout = 1h;
    return std::make_unique<ApiClient>(o);
}
int scaled(int ms) {
    return ms / int(kScale.count());
}

// A read the paused backend keeps unanswered until it resumes; `ended` once it has an outcome.
QCoro::Task<void> readLeftWaiting(ApiClient* api, bool* ended) {
    const QString path = u"/deals/board"_s;
    try {
        co_await api->get(path);
    } catch (...) {
    }
    *ended = true;
}

// A page above the shell, as the company page is built: its own top bar, then its body.
QWidget* fullPage(QLabel** body) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TopBar(u"Harbour Lane Analytics Ltd"_s, page));
    *body = new QLabel(u"The page"_s, page);
    column->addWidget(*body, 1);
    return page;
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

    // The chip leaves "Online" while the request still waits, well before its time-out could end it.
    void theChipSaysCheckingWhileARequestWaits() {
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        auto api = halfScaleClient(backend.baseUrl());
        BackendHealthService health(*api, BackendHealthService::Intervals{1h, 1h});
        BackendStatusStrip strip(&health, nullptr);
        awaitTask(health.check());
        QCOMPARE(pillLabel(&strip), u"Online"_s);

        backend.pause();
        bool ended = false;
        QCoro::Task<void> read = readLeftWaiting(api.get(), &ended);
        const auto answer = qScopeGuard([&] {
            backend.resume();
            (void)QTest::qWaitFor([&] { return ended; }, 5000);
        });
        QVERIFY2(QTest::qWaitFor([&] { return pillLabel(&strip) == u"Checking"_s; }, scaled(3000)),
                 qPrintable(pillLabel(&strip)));
        QVERIFY(!ended);
    }

    // The banner comes while the first request left unanswered still waits: its silence, then one
    // look that finds nobody.
    void theBannerComesWhileTheFirstUnansweredRequestWaits() {
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        auto api = halfScaleClient(backend.baseUrl());
        BackendHealthService health(*api, BackendHealthService::Intervals{1h, 1h});
        BackendStatusStrip strip(&health, nullptr);
        auto* banner = strip.findChild<QWidget*>(u"offlineBanner"_s);
        QVERIFY(banner);
        awaitTask(health.check());
        QVERIFY(banner->isHidden());

        backend.pause();
        bool ended = false;
        QElapsedTimer since;
        since.start();
        QCoro::Task<void> read = readLeftWaiting(api.get(), &ended);
        const auto answer = qScopeGuard([&] {
            backend.resume();
            (void)QTest::qWaitFor([&] { return ended; }, 5000);
        });
        QVERIFY2(QTest::qWaitFor([&] { return !banner->isHidden(); }, scaled(8000)),
                 qPrintable(u"after %1 ms: %2"_s.arg(since.elapsed()).arg(pillLabel(&strip))));
        QCOMPARE(health.state(), BackendHealth::down);
        QVERIFY(!ended);
    }

    // Offline, the first answer the server gives any request brings the window back at once: the
    // health check's next turn is an hour away.
    void theBannerGoesAtTheServersFirstAnswer_data() {
        QTest::addColumn<bool>("keptThroughTheHang");
        QTest::newRow("a request kept through the silence") << true;
        QTest::newRow("a request after it") << false;
    }
    void theBannerGoesAtTheServersFirstAnswer() {
        QFETCH(bool, keptThroughTheHang);
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        backend.onJson("GET", u"/deals/board"_s, QJsonObject{{u"stages"_s, QJsonArray()}});
        auto api = halfScaleClient(backend.baseUrl());
        BackendHealthService health(*api, BackendHealthService::Intervals{1h, 1h});
        BackendStatusStrip strip(&health, nullptr);
        auto* banner = strip.findChild<QWidget*>(u"offlineBanner"_s);
        QVERIFY(banner);
        awaitTask(health.check());

        backend.pause();
        bool ended = false;
        std::optional<QCoro::Task<void>> kept;
        if (keptThroughTheHang) kept.emplace(readLeftWaiting(api.get(), &ended));
        awaitTask(health.check());
        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::down);
        QVERIFY(!banner->isHidden());

        QElapsedTimer since;
        backend.resume();
        since.start();
        if (!keptThroughTheHang) awaitTask(readLeftWaiting(api.get(), &ended));
        QVERIFY2(QTest::qWaitFor([&] { return banner->isHidden(); }, scaled(2000)),
                 qPrintable(u"still shown %1 ms after the answer"_s.arg(since.elapsed())));
        QCOMPARE(pillLabel(&strip), u"Online"_s);
        QTRY_VERIFY(ended);
    }

    // A page pushed above the shell (no rail, no shell of its own) shows the strip under its top
    // bar, and the banner in its place while the server is out of reach, moving nothing.
    void aPageAboveTheShellShowsTheChipAndTheBanner_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1280 px") << 1280;
        QTest::newRow("700 px") << 700;
    }
    void aPageAboveTheShellShowsTheChipAndTheBanner() {
        QFETCH(int, width);
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        auto api = quickClient(backend.baseUrl());
        BackendHealthService health(*api, BackendHealthService::Intervals{1h, 1h});
        awaitTask(health.check());
        ShellServices::set(ShellServices{&health, nullptr, nullptr});
        const auto unset = qScopeGuard([] { ShellServices::set({}); });

        QWidget window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* nav = new Navigator(&window);
        column->addWidget(nav);
        nav->push(new QLabel(u"The shell"_s));
        QLabel* body = nullptr;
        QWidget* page = fullPage(&body);
        nav->push(page);
        window.resize(width, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* strip = page->findChild<BackendStatusStrip*>();
        QVERIFY2(strip, "the page has no status strip");
        auto* bar = page->findChild<TopBar*>();
        QCOMPARE(strip->geometry().top(), bar->geometry().bottom() + 1);
        QTRY_COMPARE(pillLabel(strip), u"Online"_s);
        QVERIFY(strip->findChild<BackendStatusPill*>()->isVisible());
        const int top = body->mapTo(page, QPoint(0, 0)).y();

        backend.pause();
        awaitTask(health.check());
        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::down);
        auto* banner = page->findChild<QWidget*>(u"offlineBanner"_s);
        QVERIFY(banner);
        QTRY_VERIFY(banner->isVisible());
        QTest::qWait(20);  // the layout's turn
        QCOMPARE(body->mapTo(page, QPoint(0, 0)).y(), top);

        backend.resume();
        awaitTask(health.check());
        QTRY_VERIFY(!banner->isVisible());
        QCOMPARE(body->mapTo(page, QPoint(0, 0)).y(), top);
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

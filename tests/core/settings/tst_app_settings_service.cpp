/*
 * Checks how the settings service reads, caches and writes its list, against a fake HTTP backend
 * whose replies each test chooses. A read goes through the API client and fills the cache, which
 * answers later reads until a refresh is asked for; a successful write puts its own reply there
 * instead. Single values are looked up in the same list. The tests count GET requests to tell a
 * cached or shared answer from a new one, and delay replies to make calls overlap. A reply has to
 * be set before the call that should receive it.
 */
#include "await_task.h"
#include "fake_backend.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/settings/app_settings_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// Leaves out the hint and the author, so elements built here also cover absent fields. A
// QJsonValue() passed as value gives a key that is present and null, which is not the same as a
// missing key.
QJsonObject setting(const char* key, const QJsonValue& value) {
    return QJsonObject{{QStringLiteral("key"), QString::fromUtf8(key)},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("label"), QStringLiteral("A setting")},
                       {QStringLiteral("updatedAt"), QStringLiteral("2026-11-03T10:15:00Z")}};
}

QJsonObject reply(const QJsonArray& settings) {
    return QJsonObject{{QStringLiteral("settings"), settings}};
}

// The blanks around the address are deliberate: all() must hand them on as they were sent, while
// value() must trim them. The second entry has no hint, so one reply covers both cases.
const QJsonObject kTeamSettings = reply({
    QJsonObject{
        {QStringLiteral("key"), QStringLiteral("crm_cc_email")},
        {QStringLiteral("value"), QStringLiteral(" crm@kelvanto.example ")},
        {QStringLiteral("label"), QStringLiteral("CRM copy address")},
        {QStringLiteral("hint"), QStringLiteral("Every mail written from the app copies this mailbox")},
        {QStringLiteral("updatedBy"), QStringLiteral("ops@kelvanto.example")},
        {QStringLiteral("updatedAt"), QStringLiteral("2026-11-03T10:15:00Z")}},
    setting("lead_stale_days", QStringLiteral("14")),
});

const QString kSettings = QStringLiteral("/settings");

}  // namespace

// Each test and each data row gets its own backend, client and service, so no cached list or
// request count carries over.
class TestAppSettingsService : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AppSettingsService> service;

    // Counts only reads of the whole list. Writes use PUT on a path below this one and do not
    // change the number.
    int gets() const { return backend->count("GET", kSettings); }

private slots:
    void init() {
        // The error log is reached through static calls, so entries would otherwise pass from one
        // test to the next.
        ErrorLog::resetForTests();
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        o.receiveTimeout = 2s;
        o.connectTimeout = 2s;
        api = std::make_unique<ApiClient>(o);
        service = std::make_unique<AppSettingsService>(*api);
        // The usual reply, which a test may still replace: constructing the service sends no read,
        // as the count of 0 in setReplacesTheCache shows.
        backend->onJson("GET", kSettings, kTeamSettings);
    }
    // Goes against the order of construction, because the service was built on the client and the
    // client talks to the backend. Resetting a pointer that a test has already emptied does
    // nothing.
    void cleanup() {
        service.reset();
        api.reset();
        backend.reset();
    }

    void readsTheSettings() {
        const QList<AppSetting> all = awaitTask(service->all());
        QCOMPARE(all.size(), 2);
        const AppSetting& cc = all[0];
        QCOMPARE(cc.key, QStringLiteral("crm_cc_email"));
        QCOMPARE(cc.value, std::optional<QString>(QStringLiteral(" crm@kelvanto.example ")));
        QCOMPARE(cc.label, QStringLiteral("CRM copy address"));
        QCOMPARE(cc.hint, std::optional<QString>(
                              QStringLiteral("Every mail written from the app copies this mailbox")));
        QCOMPARE(cc.updatedBy, std::optional<QString>(QStringLiteral("ops@kelvanto.example")));
        QCOMPARE(all[1].key, QStringLiteral("lead_stale_days"));
        // An absent hint is read as no value, not as an empty text.
        QCOMPARE(all[1].hint, std::nullopt);
        QCOMPARE(backend->last().method, QByteArray("GET"));
        QCOMPARE(backend->last().path, kSettings);
    }

    // The reading rules of one element.
    void settingFromJson_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::addColumn<QString>("label");
        QTest::addColumn<std::optional<QString>>("updatedBy");
        // Missing fields differ by kind: the key and the label become empty texts, while the value
        // and the author become "no value".
        QTest::newRow("empty") << QJsonObject{} << QString() << std::optional<QString>() << QString()
                               << std::optional<QString>();
        // QString() turns into an empty JSON text, not into null, so the setting has a value that
        // happens to be empty. The next row sends a real null and expects none.
        QTest::newRow("empty value kept")
            << setting("a", QString()) << QStringLiteral("a") << std::optional<QString>(QString())
            << QStringLiteral("A setting") << std::optional<QString>();
        QTest::newRow("null value") << setting("a", QJsonValue()) << QStringLiteral("a")
                                    << std::optional<QString>() << QStringLiteral("A setting")
                                    << std::optional<QString>();
        // Numbers are turned into text for the key and the label: 42 gives "42" and 7.5 gives
        // "7.5". The value is stricter, as wrongValueTypeFailsTheRead shows.
        QTest::newRow("numeric key and label")
            << QJsonObject{{QStringLiteral("key"), 42}, {QStringLiteral("label"), 7.5}}
            << QStringLiteral("42") << std::optional<QString>() << QStringLiteral("7.5")
            << std::optional<QString>();
        // The author is accepted under both spellings; readsTheSettings covers updatedBy.
        QTest::newRow("snake_case updated_by")
            << QJsonObject{{QStringLiteral("key"), QStringLiteral("a")},
                           {QStringLiteral("updated_by"), QStringLiteral("jo")}}
            << QStringLiteral("a") << std::optional<QString>() << QString()
            << std::optional<QString>(QStringLiteral("jo"));
    }
    void settingFromJson() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, value);
        QFETCH(QString, label);
        QFETCH(std::optional<QString>, updatedBy);
        const AppSetting s = AppSetting::fromJson(json);
        QCOMPARE(s.key, key);
        QCOMPARE(s.value, value);
        QCOMPARE(s.label, label);
        QCOMPARE(s.updatedBy, updatedBy);
        // Writing a setting out and reading it back must lose nothing. In particular, an absent
        // value must not come back as an empty text.
        QCOMPARE(AppSetting::fromJson(s.toJson()), s);
    }

    // A value that is not a text fails the whole reply (status 0); the next read asks again.
    void wrongValueTypeFailsTheRead() {
        backend->onJson("GET", kSettings, reply({setting("crm_cc_email", 5)}));
        const auto e = awaitFailure<ApiException>(service->all());
        QCOMPARE(e.statusCode(), 0);
        // The cache stays unset rather than holding an empty list, so "never read" can be told
        // from "read, and there are no settings".
        QCOMPARE(service->cached(), std::nullopt);
    }

    // Replies that carry no list count as an empty list and not as a failure.
    void replyWithoutSettings_data() {
        QTest::addColumn<QJsonValue>("body");
        QTest::newRow("no key") << QJsonValue(QJsonObject{});
        QTest::newRow("null list") << QJsonValue(QJsonObject{{QStringLiteral("settings"), QJsonValue()}});
        QTest::newRow("empty body") << QJsonValue();
    }
    void replyWithoutSettings() {
        QFETCH(QJsonValue, body);
        // The row with a null body stands for a reply with no content at all, which differs from a
        // body holding the JSON text null.
        if (body.isNull())
            backend->on("GET", kSettings, FakeReply::empty(200));
        else
            backend->onJson("GET", kSettings, body);
        QCOMPARE(awaitTask(service->all()), QList<AppSetting>{});
        QCOMPARE(awaitTask(service->value(QStringLiteral("crm_cc_email"))), std::nullopt);
    }

    // Two reads before the reply share one request and one list.
    void concurrentReadsShareOneRequest() {
        backend->on("GET", kSettings, FakeReply::json(kTeamSettings).after(150ms));
        // A QCoro task starts running when it is called, not when it is awaited. Both reads are
        // therefore under way before the first await, and the delay of 150 ms keeps the reply from
        // arriving between them.
        auto first = service->all();
        auto second = service->all();
        const auto a = awaitTask(std::move(first));
        const auto b = awaitTask(std::move(second));
        QCOMPARE(a.size(), 2);
        QCOMPARE(a, b);
        QCOMPARE(gets(), 1);
    }

    // A refresh asked while a read runs joins that read.
    void refreshJoinsTheReadInFlight() {
        backend->on("GET", kSettings, FakeReply::json(kTeamSettings).after(150ms));
        auto first = service->all();
        // With no read running, all(true) sends a request of its own even if a list is cached.
        // Here all three calls must end with a count of 1.
        auto refresh = service->all(true);
        auto value = service->value(QStringLiteral("crm_cc_email"));
        // The refresh is awaited before the read it joined: the result must not depend on the
        // order in which callers wait.
        QCOMPARE(awaitTask(std::move(refresh)).size(), 2);
        QCOMPARE(awaitTask(std::move(first)).size(), 2);
        QCOMPARE(awaitTask(std::move(value)), std::optional<QString>(QStringLiteral("crm@kelvanto.example")));
        QCOMPARE(gets(), 1);
    }

    void cachedUntilRefreshed() {
        QSignalSpy changed(service.get(), &AppSettingsService::settingsChanged);
        const auto first = awaitTask(service->all());
        QCOMPARE(awaitTask(service->all()), first);
        QCOMPARE(awaitTask(service->all()), first);
        QCOMPARE(first.size(), 2);
        QCOMPARE(gets(), 1);
        // The new reply has one setting where the old one had two, so a size of 1 shows that a
        // refresh replaces the list and does not merge into it.
        backend->onJson("GET", kSettings,
                        reply({setting("crm_cc_email", QStringLiteral("new@kelvanto.example"))}));
        const auto refreshed = awaitTask(service->all(true));
        QCOMPARE(gets(), 2);
        QCOMPARE(refreshed.size(), 1);
        QCOMPARE(service->cached(), std::optional<QList<AppSetting>>(refreshed));
        // Four calls to all() made two requests and two signals: the two answers from the cache
        // announce nothing.
        QCOMPARE(changed.size(), 2);
    }

    // Every sharer of a failed read gets the failure; the next call sends a new request, and a
    // failure keeps the list read before.
    void failureThenRetry() {
        backend->on("GET", kSettings,
                    FakeReply::json(
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Settings are offline")}}, 503)
                        .after(100ms));
        auto first = service->all();
        // Asks for a refresh, yet still joins the failing read and gets its error, message
        // included.
        auto second = service->all(true);
        QCOMPARE(awaitFailure<ApiException>(std::move(first)).statusCode(), 503);
        QCOMPARE(awaitFailure<ApiException>(std::move(second)).message(),
                 QStringLiteral("Settings are offline"));
        QCOMPARE(gets(), 1);

        backend->onJson("GET", kSettings, kTeamSettings);
        // A plain all() is enough to ask again, because the failure left nothing in the cache and
        // is not remembered itself.
        QCOMPARE(awaitTask(service->all()).size(), 2);
        QCOMPARE(gets(), 2);

        backend->onJson("GET", kSettings, QJsonObject{{QStringLiteral("message"), QStringLiteral("Down")}},
                        500);
        // Needs the refresh flag: without it the cached list would answer and the 500 would never
        // be seen.
        QCOMPARE(awaitFailure<ApiException>(service->all(true)).statusCode(), 500);
        QCOMPARE(gets(), 3);
        // If the failure had cleared the cache, value_or would give an empty list and the
        // comparison would fail with a size of 0, without reading an empty optional.
        QCOMPARE(service->cached().value_or(QList<AppSetting>{}).size(), 2);
    }

    // value() is stricter than all(): it trims, and it treats blanks, null and a missing setting
    // alike as no value. Keys are compared with their case, and the first of two equal keys wins.
    void value_data() {
        QTest::addColumn<QJsonArray>("settings");
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("trimmed") << QJsonArray{setting("crm_cc_email",
                                                       QStringLiteral("  crm@kelvanto.example "))}
                                 << QStringLiteral("crm_cc_email")
                                 << std::optional<QString>(QStringLiteral("crm@kelvanto.example"));
        QTest::newRow("only blanks") << QJsonArray{setting("crm_cc_email", QStringLiteral("   "))}
                                     << QStringLiteral("crm_cc_email") << none;
        QTest::newRow("null value") << QJsonArray{setting("crm_cc_email", QJsonValue())}
                                    << QStringLiteral("crm_cc_email") << none;
        QTest::newRow("missing setting")
            << QJsonArray{setting("other", QStringLiteral("x"))} << QStringLiteral("crm_cc_email") << none;
        QTest::newRow("key is exact") << QJsonArray{setting("CRM_CC_EMAIL", QStringLiteral("x"))}
                                      << QStringLiteral("crm_cc_email") << none;
        QTest::newRow("first match wins")
            << QJsonArray{setting("crm_cc_email", QStringLiteral("a@x.example")),
                          setting("crm_cc_email", QStringLiteral("b@x.example"))}
            << QStringLiteral("crm_cc_email") << std::optional<QString>(QStringLiteral("a@x.example"));
    }
    void value() {
        QFETCH(QJsonArray, settings);
        QFETCH(QString, key);
        QFETCH(std::optional<QString>, expected);
        // Takes effect because the service is new for each row and has nothing cached yet.
        backend->onJson("GET", kSettings, reply(settings));
        QCOMPARE(awaitTask(service->value(key)), expected);
    }

    // A caller of value() cannot tell a failure from a setting that is not there: an error page
    // with status 502 and a refused connection both give no value.
    void valueNeverThrows() {
        backend->on("GET", kSettings, FakeReply::text("<html>", 502, "text/html"));
        QCOMPARE(awaitTask(service->value(QStringLiteral("crm_cc_email"))), std::nullopt);
        service.reset();
        ApiClientOptions o;
        o.baseUrl = FakeBackend::refusedUrl();
        o.connectTimeout = 2s;
        // Declared before the service that uses it, so it is destroyed after it.
        ApiClient refused(o);
        AppSettingsService offline(refused);
        QCOMPARE(awaitTask(offline.value(QStringLiteral("crm_cc_email"))), std::nullopt);
    }

    // A write sends the value and its reply becomes the cache, served without another read.
    void setReplacesTheCache() {
        const QJsonObject after = reply({setting("crm_cc_email", QStringLiteral("copies@kelvanto.example"))});
        // The pattern accepts any key, so the path the service really sent is checked separately
        // below.
        backend->onJson("PUT", QStringLiteral("/settings/*"), after);
        const auto written = awaitTask(service->set(testTicket(), QStringLiteral("crm_cc_email"),
                                                    QStringLiteral("copies@kelvanto.example")));
        const FakeRequest put = backend->last();
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.path, QStringLiteral("/settings/crm_cc_email"));
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(put.json().toObject(),
                 (QJsonObject{{QStringLiteral("value"), QStringLiteral("copies@kelvanto.example")}}));
        QCOMPARE(written.size(), 1);
        QCOMPARE(awaitTask(service->all()), written);
        // No read was ever made in this test, so the list returned by all() can only come from the
        // write's reply.
        QCOMPARE(gets(), 0);
    }

    // No value clears the setting: it is sent as null.
    void setWithoutValueSendsNull() {
        backend->onJson("PUT", QStringLiteral("/settings/*"), reply({setting("crm_cc_email", QJsonValue())}));
        const auto written =
            awaitTask(service->set(testTicket(), QStringLiteral("crm_cc_email"), std::nullopt));
        const QJsonObject body = backend->last().json().toObject();
        // The key has to be there and hold null. A key left out would read as undefined, for which
        // isNull() is false.
        QVERIFY(body.contains(QStringLiteral("value")));
        QVERIFY(body.value(QStringLiteral("value")).isNull());
        QCOMPARE(written.first().value, std::nullopt);
        QCOMPARE(awaitTask(service->value(QStringLiteral("crm_cc_email"))), std::nullopt);
    }

    // A key is one segment of the path. Sent as it is, the slash in "a/b?c" would start a second
    // segment and the question mark a query; encoded they become %2F and %3F.
    void setEncodesTheKey() {
        backend->onJson("PUT", QStringLiteral("/settings/*"), reply({}));
        awaitTask(service->set(testTicket(), QStringLiteral("a/b?c"), QStringLiteral("x")));
        QCOMPARE(backend->last().path, QStringLiteral("/settings/a%2Fb%3Fc"));
    }

    void failedSetKeepsTheCache() {
        const auto before = awaitTask(service->all());
        backend->onJson("PUT", QStringLiteral("/settings/*"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Administrators only")}}, 403);
        const auto e = awaitFailure<ApiException>(
            service->set(testTicket(), QStringLiteral("crm_cc_email"), QStringLiteral("x")));
        QCOMPARE(e.statusCode(), 403);
        QCOMPARE(e.message(), QStringLiteral("Administrators only"));
        QCOMPARE(awaitTask(service->all()), before);
        // The one read is the first line's: after the refused write the list still comes from the
        // cache and is not fetched again.
        QCOMPARE(gets(), 1);
    }

    // A read that was already running when a write landed does not put the older list back.
    void readStartedBeforeAWriteDoesNotOverwriteIt() {
        // The delay of 300 ms sets the order: the read starts first, the write is answered at
        // once, and the older list arrives last.
        backend->on("GET", kSettings, FakeReply::json(kTeamSettings).after(300ms));
        const QJsonObject after = reply({setting("crm_cc_email", QStringLiteral("copies@kelvanto.example"))});
        backend->onJson("PUT", QStringLiteral("/settings/*"), after);
        auto read = service->all(true);
        const auto written = awaitTask(service->set(testTicket(), QStringLiteral("crm_cc_email"),
                                                    QStringLiteral("copies@kelvanto.example")));
        // The caller of the late read still gets the two settings that its own reply held. Waiting
        // for it here also makes sure that the reply has been handled before the cache is checked.
        QCOMPARE(awaitTask(std::move(read)).size(), 2);
        QCOMPARE(service->cached(), std::optional<QList<AppSetting>>(written));
    }

    // A service destroyed while its read runs leaves its callers a clean answer.
    void destroyedDuringRead() {
        backend->on("GET", kSettings, FakeReply::json(kTeamSettings).after(100ms));
        auto read = service->all();
        // Only the service goes; the client and the backend stay alive, so the request can finish.
        // The read must then complete without touching the destroyed service and still return both
        // settings.
        service.reset();
        QCOMPARE(awaitTask(std::move(read)).size(), 2);
    }
};

// No widgets are used, so a QCoreApplication with its event loop is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestAppSettingsService)
#include "tst_app_settings_service.moc"

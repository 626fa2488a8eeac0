/*
 * Builds a complete small app around a fake server, so that a test only has to push its screen
 * onto nav. Calling start() freezes the time, brings up the server and its routes, points the
 * client at it, signs a user in and shows the window; each step relies on those before it. The
 * routes read the public fields when a request arrives, so a test steers later replies by changing
 * a field, without registering a route again. The destructor takes the parts down with the window
 * first, and sent() lets a test check what was asked.
 */
#pragma once

// What the activities tests share: a window with a navigator and a snack-bar host, the fake
// backend behind an ApiClient serving an agenda, outcomes and the overdue count, and a signed-in
// AuthService over a fake sign-in service. The clock is fixed (local time, Europe/London).
#include "await_task.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "fake_token_store.h"
#include "recording_url_launcher.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "core/util/clock.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kelvanto::test {

// One agenda row as the backend sends it.
inline QJsonObject agendaRow(qint64 id, const QString& type, const QString& dueAt, QJsonObject extra = {}) {
    // The named arguments are inserted last, so they win over the same keys in `extra`.
    extra.insert(QStringLiteral("activityId"), id);
    extra.insert(QStringLiteral("type"), type);
    // An empty time leaves the key out altogether, which is how an activity without a due time is
    // sent.
    if (!dueAt.isEmpty()) extra.insert(QStringLiteral("dueAt"), dueAt);
    return extra;
}

class ActivitiesEnv {
public:
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ApiClient> api;
    // Held by value, unlike the backend, so it is destroyed after the destructor's body has run
    // and outlives the AuthService that talks to it. The same holds for the launcher, whose
    // address the service's options keep.
    FakeBackend firebase;
    std::shared_ptr<FakeTokenStore> tokens = std::make_shared<FakeTokenStore>();
    RecordingUrlLauncher launcher;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<QWidget> window;
    // Belongs to the window, so it must not be used before start() or once the window is gone.
    Navigator* nav = nullptr;
    QJsonArray agenda;
    QJsonArray outcomes;
    int overdue = 0;
    int outcomesStatus = 200;
    int doneStatus = 200;
    int overdueStatus = 200;

    // Returns false as soon as a part fails to start, and later members are then still null. The
    // error log, the dialog answers and the clock are global, so they are set before anything that
    // could use them.
    bool start(const QDateTime& now, QSize size = QSize(1300, 800)) {
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        Clock::setForTests([now] { return now; });
        backend = std::make_unique<FakeBackend>();
        if (!backend->start()) return false;
        backend->setFallback(FakeReply::json(QJsonObject{}));
        // The routes capture `this`, so the environment must stay at one address while the backend
        // runs.
        backend->handle("GET", QStringLiteral("/deals/activities/agenda"), [this](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{QStringLiteral("activities"), agenda}});
        });
        backend->handle("GET", QStringLiteral("/deals/activity-outcomes"), [this](const FakeRequest&) {
            if (outcomesStatus != 200)
                return FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("down")}},
                                       outcomesStatus);
            return FakeReply::json(QJsonObject{{QStringLiteral("outcomes"), outcomes}});
        });
        backend->handle("PUT", QStringLiteral("/deals/activities/*"), [this](const FakeRequest&) {
            if (doneStatus != 200)
                return FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Not yours")}},
                                       doneStatus);
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        });
        backend->handle("GET", QStringLiteral("/deals/activities/overdue-count"), [this](const FakeRequest&) {
            if (overdueStatus != 200) return FakeReply::json(QJsonObject{}, overdueStatus);
            return FakeReply::json(QJsonObject{{QStringLiteral("count"), overdue}});
        });
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        // Bounds how long a request to a silent backend can hold up a test.
        o.receiveTimeout = std::chrono::seconds(5);
        o.connectTimeout = std::chrono::seconds(5);
        api = std::make_unique<ApiClient>(o);
        if (!startAuth()) return false;

        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        column->addWidget(nav);
        // A page at the bottom of the stack, so a test's screen can be pushed over it and popped
        // again.
        auto* home = new QWidget();
        home->setObjectName(QStringLiteral("home"));
        nav->push(home);
        velmora::SnackBarHost::install(window.get());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    // The order matters: screens in the window hold pointers to the client and the auth service,
    // and the client talks to the backend, so users go before what they use.
    ~ActivitiesEnv() {
        window.reset();
        api.reset();
        backend.reset();
        auth.reset();
        Clock::setForTests({});
        velmora::DialogAnswers::clear();
    }

    QString snackText() const { return velmora::SnackBarHost::find(window.get())->seenText(); }

    // The requests with this method and a path starting with `prefix`.
    QList<FakeRequest> sent(const QByteArray& method, const QString& prefix) const {
        // The prefix is loose: a GET search for "/deals/activities/" would return both agenda and
        // overdue-count requests.
        QList<FakeRequest> out;
        for (const FakeRequest& r : backend->requests())
            if (r.method == method && r.path.startsWith(prefix)) out.append(r);
        return out;
    }

private:
    bool startAuth() {
        if (!firebase.start()) return false;
        const QJsonObject session{{QStringLiteral("localId"), QStringLiteral("u1")},
                                  {QStringLiteral("email"), QStringLiteral("ann@example.com")},
                                  {QStringLiteral("idToken"), fakeIdToken(QStringLiteral("u1"), {}, 1)},
                                  {QStringLiteral("refreshToken"), QStringLiteral("refresh-1")},
                                  {QStringLiteral("expiresIn"), QStringLiteral("3600")}};
        firebase.onJson("POST", QStringLiteral("/v1/accounts:signInWithPassword"), session);
        firebase.onJson("POST", QStringLiteral("/v1/accounts:lookup"),
                        QJsonObject{{QStringLiteral("users"),
                                     QJsonArray{QJsonObject{
                                         {QStringLiteral("localId"), QStringLiteral("u1")},
                                         {QStringLiteral("email"), QStringLiteral("ann@example.com")}}}}});
        AuthServiceOptions o;
        o.firebase.endpoints = {firebase.baseUrl(), firebase.baseUrl(), QStringLiteral("key")};
        // The sign-in side has its own time that does not move, separate from the one given to
        // start().
        o.firebase.now = [] { return QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC); };
        o.google.clientId = QStringLiteral("client");
        o.urlLauncher = &launcher;
        auth = std::make_unique<AuthService>(tokens, o);
        awaitTask(auth->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pass-word")));
        return true;
    }
};

}  // namespace kelvanto::test

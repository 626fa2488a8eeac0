#pragma once

#include "await_task.h"
#include "fake_backend.h"
#include "fake_token_store.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kelvanto::test {

// A window with a navigator and a snack-bar host, the fake backend behind an ApiClient, and a
// recorder of the contacts opened.
class StatsEnv {
public:
    struct Opened {
        QString email;
        QString tab;
    };

    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QList<Opened> opened;

    bool start(QSize size = {1100, 800}) {
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        if (!backend.start()) return false;
        ApiClientOptions o;
        o.baseUrl = backend.baseUrl();
        o.receiveTimeout = std::chrono::seconds(5);
        o.connectTimeout = std::chrono::seconds(5);
        api = std::make_unique<ApiClient>(o);
        auth = std::make_unique<AuthService>(std::make_shared<FakeTokenStore>(), AuthServiceOptions{});
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        column->addWidget(nav);
        velmora::SnackBarHost::install(window.get());
        setContactOpener([this](QWidget*, const QString& email, const QString& tab) {
            opened.append({email, tab});
        });
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    ~StatsEnv() {
        setContactOpener({});
        window.reset();
        api.reset();
        velmora::DialogAnswers::clear();
    }

    QString snackText() const { return velmora::SnackBarHost::find(window.get())->currentText(); }
    bool waitForSnack(const QString& text) const {
        return QTest::qWaitFor([&] { return snackText() == text; }, 5000);
    }
};

inline QJsonValue jsonText(const char* text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError) qFatal("bad fixture %s", text);
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

// A label below `root` by object name, or null.
template <typename W = QWidget>
W* named(const QObject* root, const QString& name) {
    return root ? root->findChild<W*>(name) : nullptr;
}

}  // namespace kelvanto::test

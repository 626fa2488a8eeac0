#pragma once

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
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kelvanto::test {

// A window with a navigator and a snack-bar host, a fake backend behind an ApiClient, and a
// recorder of the contacts opened where the navigator can be reached.
class EngagementEnv {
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

    bool start(QSize size = {1100, 760}) {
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
        // Recorded only when the page would open: the navigator is reachable from where the call
        // came from (a sheet or dialog included), as the application's opener needs it.
        setContactOpener([this](QWidget* from, const QString& email, const QString& tab) {
            if (from && Navigator::of(from) == nav) opened.append({email, tab});
        });
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    ~EngagementEnv() {
        setContactOpener({});
        window.reset();
        api.reset();
        velmora::DialogAnswers::clear();
    }

    velmora::SnackBarHost* snacks() const { return velmora::SnackBarHost::find(window.get()); }
    QString snackText() const { return snacks()->seenText(); }
    bool waitForSnack(const QString& text) const {
        return QTest::qWaitFor([&] { return snackText() == text; }, 5000);
    }

    template <typename D>
    static D* openDialog(QWidget* parent) {
        for (D* d : parent->findChildren<D*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    template <typename D>
    static D* waitForDialog(QWidget* parent) {
        D* dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = openDialog<D>(parent)) != nullptr; }, 5000);
        return dialog;
    }
};

}  // namespace kelvanto::test

#pragma once

// A window with a navigator and a snack bar, and a client of the fake backend that gives up on an
// answer soon: where the screens of writes left unanswered are opened and pressed.
#include "fake_backend.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace kelvanto::test {

// The message on show with `text`, on the window or over the sheet it was said in.
inline QWidget* shownSnack(const QString& text) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* frame : top->findChildren<QWidget*>(QStringLiteral("velmoraSnackBar")))
            if (frame->isVisible())
                for (QLabel* label : frame->findChildren<QLabel*>())
                    if (label->text() == text) return frame;
    return nullptr;
}

struct ScreenWritesEnv {
    QTemporaryDir dir;
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ContactListsRepository> lists;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;

    // `pingTimeout`: how soon the client's health check gives up, where a test waits on it.
    bool start(std::optional<std::chrono::milliseconds> pingTimeout = std::nullopt) {
        ErrorLog::resetForTests();
        Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        if (!backend.start()) return false;
        backend.setFallback(FakeReply::json(QJsonObject{}));
        ApiClientOptions o;
        o.baseUrl = backend.baseUrl();
        o.receiveTimeout = std::chrono::milliseconds(400);
        o.connectTimeout = std::chrono::seconds(2);
        if (pingTimeout) o.pingTimeout = *pingTimeout;
        api = std::make_unique<ApiClient>(o);
        lists = std::make_unique<ContactListsRepository>(*api);
        auth = std::make_unique<AuthService>();
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        nav->push(new QLabel(QStringLiteral("home")));
        column->addWidget(nav);
        velmora::SnackBarHost::install(window.get());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    ~ScreenWritesEnv() {
        window.reset();
        auth.reset();
        lists.reset();
        api.reset();
    }
    QString snack() const {
        velmora::SnackBarHost* host = velmora::SnackBarHost::find(window.get());
        return host ? host->seenText() : QString();
    }
};

}  // namespace kelvanto::test

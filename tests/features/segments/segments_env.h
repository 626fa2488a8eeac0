/*
 * Gives a segments test a shown window to push screens into, a local fake server to answer them,
 * and a record of the contacts they open. start() must succeed before the screens are built, since
 * the client, the window and the navigator are made there. The contact opener, the dialog answers
 * and the error log are shared by the whole process, so start() resets or sets them, and the
 * destructor clears the first two again.
 */
#pragma once

#include "fake_backend.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "features/contacts_lists/data/contact_list.h"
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
// recorder of the contacts opened.
class SegmentsEnv {
public:
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QStringList opened;

    static ContactList list() { return ContactList::withId(7, QStringLiteral("Spring mailshot")); }

    bool start(QSize size = {900, 720}) {
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        if (!backend.start()) return false;
        ApiClientOptions o;
        o.baseUrl = backend.baseUrl();
        o.receiveTimeout = std::chrono::seconds(5);
        o.connectTimeout = std::chrono::seconds(5);
        api = std::make_unique<ApiClient>(o);
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        column->addWidget(nav);
        auto* home = new QWidget;
        home->setObjectName(QStringLiteral("home"));
        nav->push(home);
        velmora::SnackBarHost::install(window.get());
        setContactOpener([this](QWidget*, const QString& email, const QString&) { opened.append(email); });
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    // The opener captures this, so it is removed first. The window goes before the client because
    // its screens were built on *api.
    ~SegmentsEnv() {
        setContactOpener({});
        window.reset();
        api.reset();
        velmora::DialogAnswers::clear();
    }

    QString snackText() const { return velmora::SnackBarHost::find(window.get())->seenText(); }
    // Polls, because a reply arrives through the event loop.
    bool waitForSnack(const QString& text) const {
        return QTest::qWaitFor([&] { return snackText() == text; }, 5000);
    }
};

}  // namespace kelvanto::test

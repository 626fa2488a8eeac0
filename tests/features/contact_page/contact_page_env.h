/*
 * Gives a test its own backend, client and window, and ties their lifetimes together. start() has
 * to succeed before anything else is used: it fills in the pointers and puts the home widget at
 * the bottom of the navigator. deps() lends the client to a page by raw pointer, so the page must
 * go before the client does. serveDossier() sets what the page will load, and page() and the two
 * finders below then look at the result.
 */
#pragma once

// What the contact page tests share: the fake backend and its client, a window with a navigator
// over a plain "home" route and a snack-bar host, and helpers to find what the page shows.
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "fake_backend.h"
#include "features/contacts/contact_detail_screen.h"
#include "features/contacts/contact_page_parts.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kelvanto::test {

// Text that does not parse, or is not an object, gives an empty object and no error, so a slip in
// a literal shows up as missing fields.
inline QJsonObject jsonObject(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

class ContactPageEnv {
public:
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QWidget* home = nullptr;
    velmora::SnackBarHost* snacks = nullptr;

    bool start() {
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        if (!backend.start()) return false;
        ApiClientOptions options{backend.baseUrl()};
        options.receiveTimeout = std::chrono::milliseconds(5000);
        api = std::make_unique<ApiClient>(options);
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        home = new QWidget();
        home->setObjectName(QStringLiteral("home"));
        nav->push(home);
        col->addWidget(nav);
        snacks = velmora::SnackBarHost::install(window.get());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    // The window takes its pages down while the client they point to is still alive; the other
    // order would leave them a dangling pointer. The backend member goes after both.
    ~ContactPageEnv() {
        window.reset();
        api.reset();
        velmora::DialogAnswers::clear();
    }

    ContactPageDependencies deps(ScheduleSheet sheet = {}) const {
        ContactPageDependencies d;
        d.api = api.get();
        d.scheduleSheet = std::move(sheet);
        return d;
    }

    void serveDossier(const QJsonObject& dossier, int status = 200) {
        backend.onJson("GET", QStringLiteral("/contacts/person"), dossier, status);
    }

    // Null while home is on top, because the cast fails; tests poll on that to see a page arrive.
    ContactDetailScreen* page() const { return qobject_cast<ContactDetailScreen*>(nav->current()); }
};

// The texts of the labels under `root` with `objectName` (all labels when empty), in layout order.
inline QStringList labelTexts(const QWidget* root, const QString& objectName = {}) {
    QStringList out;
    for (const QLabel* l : root->findChildren<QLabel*>(objectName)) {
        // An elided label may be showing a shortened text, so its full text is read and the result
        // does not hang on the window's width.
        if (const auto* elided = qobject_cast<const velmora::ElidedLabel*>(l))
            out << elided->fullText();
        else
            out << l->text();
    }
    return out;
}

inline ContactSection* sectionTitled(const QWidget* root, const QString& title) {
    for (ContactSection* s : root->findChildren<ContactSection*>())
        if (s->titleLabel()->text() == title) return s;
    return nullptr;
}

}  // namespace kelvanto::test

#pragma once

#include "fake_backend.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "core/widgets/state_view.h"
#include "features/suggestions/suggestion_card.h"
#include "features/suggestions/suggestions_screen.h"
#include "velmora_design/snack_bar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kelvanto::test {

inline QJsonObject suggestionJson(qint64 id, const QString& title, const QString& status,
                                  QJsonObject extra = {}) {
    extra.insert(QStringLiteral("suggestionId"), id);
    extra.insert(QStringLiteral("title"), title);
    extra.insert(QStringLiteral("status"), status);
    return extra;
}

// A window with a navigator whose first route is a plain "home" screen, a snack-bar host and a
// fake backend behind an ApiClient: the board is pushed above "home" as the program does.
class BoardEnv {
public:
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QWidget* home = nullptr;

    bool start() {
        ErrorLog::resetForTests();
        if (!backend.start()) return false;
        ApiClientOptions o;
        o.baseUrl = backend.baseUrl();
        o.receiveTimeout = std::chrono::seconds(5);
        o.connectTimeout = std::chrono::seconds(5);
        api = std::make_unique<ApiClient>(o);
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        column->addWidget(nav);
        home = new QWidget();
        home->setObjectName(QStringLiteral("home"));
        nav->push(home);
        velmora::SnackBarHost::install(window.get());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    ~BoardEnv() {
        // The screens go before the client they use.
        window.reset();
        api.reset();
    }

    void serve(const QJsonArray& suggestions, const QJsonObject& counts = {}) {
        backend.onJson("GET", QStringLiteral("/suggestions"),
                       QJsonObject{{QStringLiteral("suggestions"), suggestions}});
        backend.onJson("GET", QStringLiteral("/suggestions/counts"), counts);
    }

    // Pushes a board and waits for its first load to end.
    SuggestionsScreen* open(std::optional<QString> area = std::nullopt, MayMoveCheck check = {}) {
        auto* screen = new SuggestionsScreen(*api, std::move(area), std::move(check));
        QSignalSpy loaded(screen, &SuggestionsScreen::loadFinished);
        nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }

    velmora::SnackBarHost* snacks() const { return velmora::SnackBarHost::find(window.get()); }
    QString snackText() const { return snacks()->seenText(); }

    // The cards on show (not those of an earlier face waiting to be deleted).
    static QList<SuggestionCard*> cards(SuggestionsScreen* screen) {
        QWidget* face = screen->stateView()->currentWidget();
        return face ? face->findChildren<SuggestionCard*>() : QList<SuggestionCard*>{};
    }

    // The dialog of type D now open on the board, or null.
    template <typename D>
    static D* openDialog(SuggestionsScreen* screen) {
        for (D* d : screen->findChildren<D*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    // Waits (up to five seconds) for a dialog of type D to open on the board.
    template <typename D>
    static D* waitForDialog(SuggestionsScreen* screen) {
        D* dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = openDialog<D>(screen)) != nullptr; }, 5000);
        return dialog;
    }
};

// Runs `action` and waits until the board's load that it starts has ended.
template <typename F>
bool reloadsAfter(SuggestionsScreen* screen, F action) {
    QSignalSpy loaded(screen, &SuggestionsScreen::loadFinished);
    action();
    return loaded.wait(5000);
}

}  // namespace kelvanto::test

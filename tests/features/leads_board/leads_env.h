/*
 * Builds the environment for widget tests of the leads board: a shown window whose screens talk to
 * a fake HTTP backend through a real ApiClient. The JSON helpers shape the stages and leads that
 * LeadsEnv::serveBoard() registers, and openBoard() then pushes the screen and waits for its load
 * signal. start() must succeed first, because the other steps use the window, navigator and client
 * it creates. CardDrag then plays a press, moves and a release into one column's view, and
 * titlesIn() reads a column's leads back for comparison.
 */
#pragma once

#include "fake_backend.h"
#include "fake_token_store.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "core/widgets/state_view.h"
#include "features/leads/board/lead_column.h"
#include "features/leads/board/leads_board_screen.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kelvanto::test {

// The fixed keys are inserted after `extra` is taken, so the arguments win if `extra` holds the
// same key.
inline QJsonObject stageJson(qint64 id, const QString& name, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("stageId"), id);
    extra.insert(QStringLiteral("name"), name);
    return extra;
}

inline QJsonObject leadJson(qint64 id, qint64 stageId, const QString& title, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("leadId"), id);
    extra.insert(QStringLiteral("stageId"), stageId);
    extra.insert(QStringLiteral("title"), title);
    return extra;
}

inline QJsonObject boardJson(const QJsonArray& stages, const QJsonArray& leads) {
    return QJsonObject{{QStringLiteral("stages"), stages}, {QStringLiteral("leads"), leads}};
}

// A window with a navigator, a snack-bar host and a fake backend behind an ApiClient; screens are
// pushed as the program shows them.
class LeadsEnv {
public:
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its Qt child, so it dangles once the window is destroyed.
    Navigator* nav = nullptr;

    // Clears the process-wide error log and dialog answers first, so nothing carries over from an
    // earlier test. If the backend fails to start it returns false early, leaving api, auth,
    // window and nav null.
    bool start(QSize size = {1280, 800}) {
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
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    ~LeadsEnv() {
        // The screens go before the client they use.
        window.reset();
        // auth and backend follow as members after this body, in reverse order of declaration, so
        // the backend outlives the client.
        api.reset();
        velmora::DialogAnswers::clear();
    }

    // Call this before openBoard() so the reply is in place when the screen is pushed.
    void serveBoard(const QJsonArray& stages, const QJsonArray& leads) {
        backend.onJson("GET", QStringLiteral("/leads/board"), boardJson(stages, leads));
    }

    // Shows the board and waits for its first load to end.
    LeadsBoardScreen* openBoard() {
        auto* screen = new LeadsBoardScreen(*auth, *api);
        // The spy is connected before the push so that it is listening when the load ends.
        QSignalSpy loaded(screen, &LeadsBoardScreen::loadFinished);
        nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }

    velmora::SnackBarHost* snacks() const { return velmora::SnackBarHost::find(window.get()); }
    QString snackText() const { return snacks()->seenText(); }
    bool waitForSnack(const QString& text) const {
        return QTest::qWaitFor([&] { return snackText() == text; }, 5000);
    }

    // A visible dialog of type D on `parent` or below it, or null.
    template <typename D>
    static D* openDialog(QWidget* parent) {
        // Closed dialogs can remain as children, so visibility decides, not mere existence.
        for (D* d : parent->findChildren<D*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    template <typename D>
    static D* waitForDialog(QWidget* parent) {
        // The predicate stores each lookup here, so after a timeout it holds null and the wait's
        // own result can be dropped.
        D* dialog = nullptr;
        (void)QTest::qWaitFor([&] { return (dialog = openDialog<D>(parent)) != nullptr; }, 5000);
        return dialog;
    }
};

// Drives a card drag with plain mouse events, as the pointer grab delivers them: to the column's
// list view from the press to the release. Positions are in window terms.
class CardDrag {
public:
    CardDrag(QWidget* window, LeadColumnView* view) : m_window(window), m_view(view) {}

    void press(int row) {
        // visualRect() is in viewport coordinates, hence the mapping from the viewport rather than
        // from the view.
        const QRect r = m_view->visualRect(m_view->model()->index(row, 0));
        send(QEvent::MouseButtonPress, m_view->viewport()->mapTo(m_window, r.center()), Qt::LeftButton,
             Qt::LeftButton);
    }
    // A move has no button of its own, but the left one is still reported as held; the release
    // reverses that.
    void moveTo(QWidget* over) { send(QEvent::MouseMove, centreOf(over), Qt::NoButton, Qt::LeftButton); }
    void releaseOver(QWidget* over) {
        send(QEvent::MouseButtonRelease, centreOf(over), Qt::LeftButton, Qt::NoButton);
    }
    QPoint centreOf(QWidget* w) const { return w->mapTo(m_window, w->rect().center()); }

private:
    void send(QEvent::Type type, const QPoint& windowPos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // The position may lie outside the viewport: with the viewport's left edge at window x 300
        // and a target centre at 100, local x is -200.
        const QPointF local = m_view->viewport()->mapFrom(m_window, windowPos);
        QMouseEvent e(type, local, m_window->mapToGlobal(QPointF(windowPos)), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &e);
    }
    QWidget* m_window;
    LeadColumnView* m_view;
};

// A null column gives an empty list, the same as a column without leads.
inline QStringList titlesIn(LeadColumn* column) {
    QStringList titles;
    if (!column) return titles;
    for (const Lead& l : column->leads()) titles << l.title;
    return titles;
}

}  // namespace kelvanto::test

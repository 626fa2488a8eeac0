#pragma once

// What the board tests share: a window with a navigator and a snack-bar host, the fake backend
// behind an ApiClient, a signed-in (or signed-out) AuthService over a fake sign-in service, and,
// where a drop files companies, the group store in the Cloud Firestore emulator mirrored to the
// same fake backend.
#include "await_task.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "fake_token_store.h"
#include "recording_url_launcher.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/groups/group_test_env.h"
#include "features/pipeline/board/deal_card.h"
#include "features/pipeline/board/deal_column.h"
#include "features/pipeline/board/pipeline_board_screen.h"
#include "features/pipeline/board/stage_column.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace kelvanto::test {

inline QJsonObject stageJson(qint64 id, const QString& name, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("stageId"), id);
    extra.insert(QStringLiteral("name"), name);
    return extra;
}

inline QJsonObject dealJson(qint64 id, qint64 stageId, qint64 sortOrder, QJsonObject extra = {}) {
    extra.insert(QStringLiteral("dealId"), id);
    extra.insert(QStringLiteral("stageId"), stageId);
    extra.insert(QStringLiteral("sortOrder"), sortOrder);
    if (!extra.contains(QStringLiteral("title")))
        extra.insert(QStringLiteral("title"), QStringLiteral("Deal %1").arg(id));
    if (!extra.contains(QStringLiteral("companyNumber")))
        extra.insert(QStringLiteral("companyNumber"), QStringLiteral("C%1").arg(id));
    return extra;
}

inline QJsonObject boardJson(const QJsonArray& stages, const QJsonArray& deals) {
    return QJsonObject{{QStringLiteral("stages"), stages}, {QStringLiteral("deals"), deals}};
}

// Three open stages and a won and a lost one; deals 1–3 in "Lead" (1, 2, 3 in manual order),
// deal 4 in "Qualified".
inline QJsonObject smallBoard() {
    return boardJson({stageJson(10, QStringLiteral("Lead")), stageJson(20, QStringLiteral("Qualified")),
                      stageJson(30, QStringLiteral("Proposal")),
                      stageJson(40, QStringLiteral("Won"), {{QStringLiteral("isWon"), true}}),
                      stageJson(50, QStringLiteral("Lost"), {{QStringLiteral("isLost"), true}})},
                     {dealJson(1, 10, 10), dealJson(2, 10, 20), dealJson(3, 10, 30), dealJson(4, 20, 10)});
}

class PipelineBoardEnv {
public:
    std::unique_ptr<GroupTestEnv> groupsEnv;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<OracleMirroredGroupRepository> groups;
    FakeBackend firebase;
    std::shared_ptr<FakeTokenStore> tokens = std::make_shared<FakeTokenStore>();
    RecordingUrlLauncher launcher;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QJsonObject board;

    // `withGroups`: the group store in the emulator (the test needs the firestore fixture).
    bool start(bool withGroups = false, bool signedIn = true, QSize size = QSize(1400, 800)) {
        ErrorLog::resetForTests();
        if (withGroups) {
            groupsEnv = std::make_unique<GroupTestEnv>();
            std::tie(backend, api, groups) = groupsEnv->mirrorFor(QStringLiteral("u1"));
            groups->watchGroups();
        } else {
            backend = std::make_unique<FakeBackend>();
            if (!backend->start()) return false;
            backend->setFallback(FakeReply::json(QJsonObject{}));
            ApiClientOptions o;
            o.baseUrl = backend->baseUrl();
            o.receiveTimeout = std::chrono::seconds(5);
            o.connectTimeout = std::chrono::seconds(5);
            api = std::make_unique<ApiClient>(o);
        }
        backend->handle("GET", QStringLiteral("/deals/board"),
                        [this](const FakeRequest&) { return FakeReply::json(board); });
        if (!startAuth(signedIn)) return false;

        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        column->addWidget(nav);
        auto* home = new QWidget();
        home->setObjectName(QStringLiteral("home"));
        nav->push(home);
        velmora::SnackBarHost::install(window.get());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    ~PipelineBoardEnv() {
        // Screens go before the services they use, the repository before its client.
        window.reset();
        groups.reset();
        api.reset();
        backend.reset();
        auth.reset();
        groupsEnv.reset();
    }

    // Pushes the board and waits for its first load.
    PipelineBoardScreen* open(const QJsonObject& served) {
        board = served;
        auto* screen = new PipelineBoardScreen({api.get(), groups.get(), nullptr}, *auth);
        QSignalSpy loaded(&screen->controller(), &PipelineBoardController::loadFinished);
        nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        backend->clearRequests();
        return screen;
    }

    QString snackText() const { return velmora::SnackBarHost::find(window.get())->seenText(); }

    // "METHOD /path" of every deal request, in order (the group mirror's calls as "groups").
    QStringList sent() const {
        QStringList out;
        for (const FakeRequest& r : backend->requests()) {
            const QString line = r.path.startsWith(QStringLiteral("/groups"))
                                     ? QStringLiteral("groups")
                                     : QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
            if (out.isEmpty() || out.last() != line || line != QStringLiteral("groups")) out.append(line);
        }
        return out;
    }

    // A point on the board: a widget and a place in it.
    struct Spot {
        QWidget* widget = nullptr;
        QPoint pos;
    };
    // The column and row showing a deal.
    static StageColumn* columnOf(PipelineBoardScreen* screen, qint64 dealId, int* row = nullptr) {
        for (StageColumn* c : screen->columns()) {
            const int r = c->model()->rowOf(dealId);
            if (r < 0) continue;
            if (row) *row = r;
            return c;
        }
        return nullptr;
    }
    // The upper or lower half of a deal's card (its row in the list, gap included).
    static Spot onCard(PipelineBoardScreen* screen, qint64 dealId, bool lower) {
        int row = -1;
        StageColumn* c = columnOf(screen, dealId, &row);
        if (!c) return {};
        const QRect item = c->view()->visualRect(c->model()->index(row, 0));
        return {c->view()->viewport(),
                QPoint(item.center().x(), item.top() + (lower ? item.height() * 3 / 4 : item.height() / 4))};
    }
    // The foot of a column, below its cards.
    static Spot onColumn(PipelineBoardScreen* screen, qint64 stageId) {
        StageColumn* c = screen->column(stageId);
        return {c, c ? QPoint(c->width() / 2, c->height() - 24) : QPoint()};
    }

    // The innermost widget under a point of the window that takes drops, as the platform finds it.
    QWidget* dropTargetAt(QPoint windowPos) const {
        QWidget* w = window->childAt(windowPos);
        if (!w) w = window.get();
        while (w && !w->isWindow() && !w->acceptDrops()) w = w->parentWidget();
        return w && w->acceptDrops() ? w : nullptr;
    }

    // Drags the card of `dealId` and lets go at `to`, as drag and drop delivers it: the model's MIME
    // data for the deal enters, moves over and is dropped on the widget there that takes drops.
    // False when the deal cannot be picked up or the place refuses it.
    bool drag(PipelineBoardScreen* screen, qint64 dealId, Spot to) {
        int row = -1;
        StageColumn* source = columnOf(screen, dealId, &row);
        if (!source || !to.widget) return false;
        const QModelIndex index = source->model()->index(row, 0);
        if (!(source->model()->flags(index) & Qt::ItemIsDragEnabled)) return false;
        std::unique_ptr<QMimeData> data(source->model()->mimeData({index}));
        const QPoint at = to.widget->mapTo(window.get(), to.pos);
        QWidget* target = dropTargetAt(at);
        if (!target) return false;
        const QPoint pos = target->mapFrom(window.get(), at);
        QDragEnterEvent enter(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(pos, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(target, &leave);
            return false;
        }
        QDropEvent drop(QPointF(pos), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }
    // Shown deal ids of a column, top to bottom.
    static QList<qint64> tileIds(PipelineBoardScreen* screen, qint64 stageId) {
        QList<qint64> ids;
        if (StageColumn* c = screen->column(stageId))
            for (const Deal& d : c->deals()) ids.append(d.dealId);
        return ids;
    }

private:
    bool startAuth(bool signedIn) {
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
        o.firebase.now = [] { return QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC); };
        o.google.clientId = QStringLiteral("client");
        o.urlLauncher = &launcher;
        auth = std::make_unique<AuthService>(tokens, o);
        if (signedIn) awaitTask(auth->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pass-word")));
        return true;
    }
};

}  // namespace kelvanto::test

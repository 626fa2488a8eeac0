/*
 * Builds everything a group screen test needs and offers short ways to see what the screen did.
 * start() seeds the emulator, waits until the repository has read the groups and then builds the
 * window, so a test begins with loaded data and an empty request log. Afterwards sent() shows what
 * reached the backend and snackText() what the user was told. The pointers are null before
 * start(), so it must have returned true before the rest is used.
 */
#pragma once

// What the group screen tests share: the group store in the Cloud Firestore emulator behind the
// backend mirror, the watch list repository, both talking to the fake backend, preferences in a
// temporary file, and a window with a navigator and a snack-bar host.
#include "core/api/api_client.h"
#include "core/nav/navigator.h"
#include "features/groups/data/group_order.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/groups/group_test_env.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "platform/preferences/preferences.h"
#include "support/fake_backend.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QTimeZone>
#include <QVBoxLayout>

namespace kelvanto::test {

struct GroupsUiEnv {
    GroupTestEnv groupsEnv;
    QTemporaryDir prefsDir;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<OracleMirroredGroupRepository> groups;
    std::unique_ptr<BackendOracleWatchlistRepository> watchlist;
    std::unique_ptr<QWidget> window;
    // Owned by window through its Qt parent, so it is gone once window is reset.
    Navigator* navigator = nullptr;

    // Starts everything with `seed` groups stored for "alice" (id, name, members).
    bool start(const QList<std::tuple<QString, QString, QStringList>>& seed) {
        // Both are static settings that outlast one env, so they are set anew before anything is
        // built.
        Preferences::useFile(prefsDir.filePath(QStringLiteral("prefs.ini")));
        velmora::DialogAnswers::clear();
        for (const auto& [id, name, members] : seed)
            groupsEnv.putGroup(id, name, QStringLiteral("alice"), false, members);
        std::tie(backend, api, groups) = groupsEnv.mirrorFor(QStringLiteral("alice"));
        watchlist = std::make_unique<BackendOracleWatchlistRepository>(*api);
        groups->watchGroups();
        // A ready store need not have delivered its groups yet, hence the second wait for the
        // seeded count. On a timeout window and navigator are still null.
        if (!waitFor([this] { return groups->store().isReady(); })) return false;
        if (!waitFor([&] { return groups->currentGroups().size() == seed.size(); })) return false;

        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        // This page is depth 1, so a screen opened on top of it is depth 2.
        navigator->push(new QLabel(QStringLiteral("home")));
        col->addWidget(navigator);
        velmora::SnackBarHost::install(window.get());
        window->show();
        // Drops the requests made while loading.
        backend->clearRequests();
        return true;
    }

    // Takes down users before what they use: the window with its screens, then the repositories,
    // then the client. backend goes last, as a member declared before them.
    ~GroupsUiEnv() {
        window.reset();
        watchlist.reset();
        groups.reset();
        api.reset();
        velmora::DialogAnswers::clear();
    }

    // Keeps the event loop running so that tasks and replies can get on. done() is asked before
    // the clock, so a condition that already holds succeeds at once.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }

    // "METHOD /path" of every backend request, in order.
    QStringList sent() const {
        QStringList out;
        for (const FakeRequest& r : backend->requests())
            out.append(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path);
        return out;
    }

    void watch(const QString& number, const QString& name) {
        HiveBoxes::watchlistBox().put(
            number, WatchedCompany(number, name, QDateTime(QDate(2025, 1, 2), QTime(9, 0), QTimeZone::utc()))
                        .toMap());
    }

    QString snackText() const {
        velmora::SnackBarHost* host = velmora::SnackBarHost::find(window.get());
        return host ? host->seenText() : QString();
    }

    // Goes through the admin client and past the repository, like a change made by somebody else.
    void deleteStoredGroup(const QString& id) {
        awaitTask(groupsEnv.admin->commit({firestore::Write::remove(QStringLiteral("groups/") + id)}));
    }
};

}  // namespace kelvanto::test

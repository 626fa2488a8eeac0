#pragma once

// What the tools' tests share on top of the administration tests' environment: opening a screen
// and waiting for its first load, the snack bar's action, and running several test classes in
// one program.
#include "features/admin/admin_env.h"

#include "core/widgets/state_view.h"

#include <QPushButton>

namespace kelvanto::test {

// Pushes `screen` and waits for its signal `loaded`; the requests of the load are cleared.
template <typename S, typename Signal>
S* openScreen(AdminEnv& env, S* screen, Signal loaded) {
    QSignalSpy spy(screen, loaded);
    env.nav->push(screen);
    if (!spy.wait(8000)) return nullptr;
    env.backend.clearRequests();
    return screen;
}

// The action button of the snack bar on show; null when it has none.
inline QPushButton* snackAction(const AdminEnv& env) {
    velmora::SnackBarHost* host = velmora::SnackBarHost::find(env.window.get());
    if (!host || !host->isShowing()) return nullptr;
    for (QPushButton* b : host->snackWidget()->findChildren<QPushButton*>())
        if (!b->isHidden() && !b->text().isEmpty()) return b;
    return nullptr;
}

inline int snackDuration(const AdminEnv& env) {
    velmora::SnackBarHost* host = velmora::SnackBarHost::find(env.window.get());
    return host ? host->currentDurationMs() : 0;
}

// The bodies sent to one route, in order.
inline QList<QJsonObject> bodies(const AdminEnv& env, const QByteArray& method, const QString& route) {
    QList<QJsonObject> out;
    for (const FakeRequest& r : env.backend.requestsTo(method, route)) out.append(r.json().toObject());
    return out;
}

}  // namespace kelvanto::test

// Runs every test class given, one after the other, in this test's process.
#define KELVANTO_TEST_CLASSES(...) \
    KELVANTO_TEST_CLASSES_NAMED(KELVANTO_TEST_CAT(runTestClasses, __COUNTER__), __VA_ARGS__)
#define KELVANTO_TEST_CLASSES_NAMED(runTestClasses, ...)                   \
    static int runTestClasses(int argc, char** argv) {                     \
        QApplication app(argc, argv);                                      \
        int failed = 0;                                                    \
        for (QObject * t : std::initializer_list<QObject*>{__VA_ARGS__}) { \
            failed += QTest::qExec(t, argc, argv);                         \
            delete t;                                                      \
        }                                                                  \
        return failed;                                                     \
    }                                                                      \
    KELVANTO_TEST_ENTRY(runTestClasses)

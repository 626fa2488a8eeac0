/*
 * Keeps one process-wide Firebase setup in a function-local static that the class's static methods
 * share. fromBuild fills options from the build constants and environment overrides, and
 * initializeApp stores options only once they hold an API key and a project id. Emulator hosts
 * stay outside that state and are read from the environment on each call.
 */
#include "platform/firebase_core/firebase_app.h"

#include "kelvanto/build_config.h"

#include <stdexcept>

namespace kelvanto {

namespace {
struct State {
    bool initialized = false;
    FirebaseOptions options;
    FirestoreSettings firestore;
};
// options() and firestoreSettings() hand out references into this object, so a later initializeApp
// or resetForTests changes what a kept reference shows.
State& state() {
    static State s;
    return s;
}
}  // namespace

FirebaseOptions FirebaseOptions::fromBuild() {
    FirebaseOptions o{QString::fromUtf8(build::firebaseApiKey),       QString::fromUtf8(build::firebaseAppId),
                      QString::fromUtf8(build::firebaseMessagingSenderId), QString::fromUtf8(build::firebaseProjectId),
                      QString::fromUtf8(build::firebaseAuthDomain),   QString::fromUtf8(build::firebaseStorageBucket)};
    // Local runs against the emulators may name the project and key at run time.
    if (const QByteArray p = qgetenv("KELVANTO_FIREBASE_PROJECT_ID"); !p.isEmpty()) o.projectId = QString::fromUtf8(p);
    if (const QByteArray k = qgetenv("KELVANTO_FIREBASE_API_KEY"); !k.isEmpty()) o.apiKey = QString::fromUtf8(k);
    return o;
}

void FirebaseApp::initializeApp(const FirebaseOptions& options) {
    // Both checks come before the assignments, so a refused call leaves the earlier options and
    // the initialized flag untouched.
    if (options.apiKey.isEmpty()) throw std::runtime_error("no Firebase API key in this build");
    if (options.projectId.isEmpty()) throw std::runtime_error("no Firebase project id in this build");
    state().options = options;
    state().initialized = true;
}

bool FirebaseApp::isInitialized() { return state().initialized; }
const FirebaseOptions& FirebaseApp::options() { return state().options; }
void FirebaseApp::setFirestoreSettings(const FirestoreSettings& settings) { state().firestore = settings; }
const FirestoreSettings& FirebaseApp::firestoreSettings() { return state().firestore; }
void FirebaseApp::resetForTests() { state() = State{}; }

QString FirebaseApp::authEmulatorHost() { return QString::fromUtf8(qgetenv("FIREBASE_AUTH_EMULATOR_HOST")); }
QString FirebaseApp::firestoreEmulatorHost() { return QString::fromUtf8(qgetenv("FIRESTORE_EMULATOR_HOST")); }

}  // namespace kelvanto

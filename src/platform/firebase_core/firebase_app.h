#pragma once

#include <QString>

namespace kelvanto {

// The program's Firebase options (build settings) and the one default app our Firebase
// clients (Authentication, Cloud Firestore) are made from.
struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;

    static FirebaseOptions fromBuild();
};

struct FirestoreSettings {
    bool persistenceEnabled = false;
    bool webExperimentalForceLongPolling = false;
};

class FirebaseApp {
public:
    // Throws std::runtime_error when the options cannot start an app (no API key or project id).
    static void initializeApp(const FirebaseOptions& options);
    static bool isInitialized();
    static const FirebaseOptions& options();
    static void setFirestoreSettings(const FirestoreSettings& settings);
    static const FirestoreSettings& firestoreSettings();
    static void resetForTests();

    // "host:port" of a local emulator, from the variables the official SDKs honour; empty when unset.
    static QString authEmulatorHost();
    static QString firestoreEmulatorHost();
};

}  // namespace kelvanto

#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>

namespace kelvanto {

class AppDependencies;
class AuthService;
class BoxStore;
class KelvantoApp;

// Everything start-up builds; lives until the process ends.
struct RunningApp {
    std::unique_ptr<BoxStore> boxStore;
    std::unique_ptr<AppDependencies> dependencies;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<KelvantoApp> window;
    ~RunningApp();
};

struct StartupOptions {
    QString boxDirectory;       // empty: "Kelvanto" in the user's documents folder
    QString openCompanyNumber;  // a company page to open once the user is signed in
};

// Runs the start-up steps after the toolkit is bound, in their fixed order. A failure of an
// unguarded step (box store, preferences, theme) throws; Firebase and the update check never stop it.
std::unique_ptr<RunningApp> startKelvanto(const StartupOptions& options = {});

// The box that says start-up failed; `reason` (an error's own words) is shown as plain text.
std::unique_ptr<QMessageBox> startupFailureBox(const QString& reason);

}  // namespace kelvanto

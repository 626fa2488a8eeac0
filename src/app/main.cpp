#include "app/kelvanto_app.h"
#include "app/kelvanto_application.h"
#include "app/startup.h"
#include "app/first_frame_exit.h"

#include <QCommandLineParser>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // 1. Bind the window toolkit.
    kelvanto::KelvantoApplication app(argc, argv);

    // --company <number>: that company's page opens once the user is signed in. Options the
    // program does not know are left alone.
    QCommandLineParser parser;
    const QCommandLineOption company(QStringLiteral("company"),
                                     QStringLiteral("Open the page of this company after start-up."),
                                     QStringLiteral("number"));
    parser.addOption(company);
    (void)parser.parse(QCoreApplication::arguments());
    kelvanto::StartupOptions options;
    options.openCompanyNumber = parser.value(company);

    std::unique_ptr<kelvanto::RunningApp> running;
    try {
        running = kelvanto::startKelvanto(options);
    } catch (const std::exception& e) {
        // Start-up cannot go on without its store, preferences or theme: say why and stop.
        const QString text = QString::fromUtf8(e.what());
        std::fprintf(stderr, "Kelvanto could not start: %s\n", e.what());
        kelvanto::startupFailureBox(text)->exec();
        return 1;
    }
    if (kelvanto::FirstFrameExit::requested()) kelvanto::FirstFrameExit::install(running->window.get());
    running->window->show();
    return app.exec();
}

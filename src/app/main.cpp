#include "app/kelvanto_application.h"
#include "app/kelvanto_app.h"
#include "app/startup.h"
#include "app/first_frame_exit.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // 1. Bind the window toolkit.
    kelvanto::KelvantoApplication app(argc, argv);

    std::unique_ptr<kelvanto::RunningApp> running;
    try {
        running = kelvanto::startKelvanto();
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

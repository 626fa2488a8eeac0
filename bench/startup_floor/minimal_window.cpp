// The floor for start-up: the least a Qt Widgets program does to show one window with a label.
// Built with the same flags as the program and stopped the same way after its first frame.
#include "app/first_frame_exit.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(1280, 800);  // the size the program opens at
    if (kelvanto::FirstFrameExit::requested()) kelvanto::FirstFrameExit::install(&window);
    window.show();
    return app.exec();
}

#pragma once

#include <QApplication>

namespace kelvanto {

// The program's QApplication: an exception escaping any event handler is logged as
// "Uncaught" instead of ending the process.
class KelvantoApplication : public QApplication {
    Q_OBJECT
public:
    KelvantoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kelvanto

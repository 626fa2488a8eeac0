#pragma once

#include <QObject>

namespace kelvanto {

// Whether the user is looking at the program: its window is the active one. Pollers slow down
// while it is not.
class AppActivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isActive() const = 0;

signals:
    void activeChanged(bool active);
};

// Follows the application's state (active while one of its windows has the focus). Without a
// graphical application (a console run) the program counts as active.
class ApplicationActivity : public AppActivity {
    Q_OBJECT
public:
    explicit ApplicationActivity(QObject* parent = nullptr);
    bool isActive() const override { return m_active; }

private:
    bool m_active = true;
};

}  // namespace kelvanto

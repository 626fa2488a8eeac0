#pragma once

#include <QDateTime>

#include <functional>

namespace kelvanto {

// The program's one source of "now", so tests can set the time.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Tests: a fixed or moving time; an empty function restores the system clock.
    static void setForTests(std::function<QDateTime()> source);
};

}  // namespace kelvanto

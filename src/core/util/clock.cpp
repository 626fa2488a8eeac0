/*
 * Gives the current time from a replaceable function held in one static, or the system's local
 * time while that function is empty.
 */
#include "core/util/clock.h"

namespace kelvanto {

namespace {
std::function<QDateTime()>& source() {
    static std::function<QDateTime()> s;
    return s;
}
}  // namespace

QDateTime Clock::now() { return source() ? source()() : QDateTime::currentDateTime(); }

void Clock::setForTests(std::function<QDateTime()> s) { source() = std::move(s); }

}  // namespace kelvanto

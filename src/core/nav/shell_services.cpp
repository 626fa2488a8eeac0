/*
 * Keeps one process-wide set of service pointers, built on first use and replaced as a whole by
 * set, without taking ownership.
 */
#include "core/nav/shell_services.h"

namespace kelvanto {

namespace {
ShellServices& instance() {
    static ShellServices s;
    return s;
}
}  // namespace

const ShellServices& ShellServices::get() { return instance(); }
void ShellServices::set(const ShellServices& services) { instance() = services; }

}  // namespace kelvanto

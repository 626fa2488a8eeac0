#pragma once

#include <chrono>
#include <exception>

namespace kelvanto {

// A StateView's error face for a failure that passes (no answer in time, a server restarting or
// overloaded) retries with its Retry action by itself as well: as soon as the backend's health
// check hears the server again, else after a wait that doubles each time, while the view is shown
// (a hidden view retries when it shows). Retry stays for the impatient.

// Whether `error` passes by itself: no reply at all (not one refused for its size), or 502, 503
// or 504.
bool isPassingFailure(const std::exception_ptr& error);

// The first wait before a passing failure is retried by itself (5 s) and the longest it doubles to
// (a minute).
void setStateViewRecoveryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);
void resetStateViewRecoveryDelaysForTests();

}  // namespace kelvanto

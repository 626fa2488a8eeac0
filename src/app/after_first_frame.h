#pragma once

#include <chrono>
#include <functional>

class QWidget;

namespace kelvanto {

// Runs `work` once, on the turn of the event loop after `window` has painted for the first time,
// or after `fallback` if the window has not painted by then (hidden or minimised at start). Work
// that the first frame does not need waits here, so the window appears sooner. Nothing runs once
// the window is gone.
void runAfterFirstFrame(QWidget* window, std::function<void()> work,
                        std::chrono::milliseconds fallback = std::chrono::seconds(1));

}  // namespace kelvanto

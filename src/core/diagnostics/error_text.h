#pragma once

#include <QString>

#include <exception>

namespace kelvanto {

// The text of a failure for a message on screen, the one place that turns a failure into words
// for a person: a backend that could not be reached at all gives "Could not reach the server. Is
// it running?"; otherwise a backend, Firestore or sign-in failure's own message (without one, its
// code), any other exception's text, else "Unknown error". A leading "Exception: " is dropped.
QString errorText(const std::exception_ptr& error);

}  // namespace kelvanto

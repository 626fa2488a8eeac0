#pragma once

#include <QString>

#include <exception>

namespace kelvanto {

// The text of a failure for a message on screen: a backend or Firestore failure's own message (a
// Firestore failure without one gives its code), any other exception's text, else
// "Unknown error".
QString errorText(const std::exception_ptr& error);

}  // namespace kelvanto

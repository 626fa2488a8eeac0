#pragma once

#include <QString>

#include <exception>

namespace kelvanto {

// A failure of a group or watch list call as a user reads it: the server's or the cloud store's
// own message, else the error's text.
QString groupErrorText(const std::exception_ptr& error);

}  // namespace kelvanto

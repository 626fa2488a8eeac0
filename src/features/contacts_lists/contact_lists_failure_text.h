#pragma once

#include <QString>

#include <exception>

namespace kelvanto {

// The text of a failure as the snack bars append it: "ApiException(500): …" for a backend failure,
// the reader's message for a reply of the wrong shape, else the error's own text.
QString failureText(const std::exception_ptr& error);

}  // namespace kelvanto

#pragma once

#include <QString>

#include <exception>

namespace kelvanto {

// A failure in the words the leads screens put after "Couldn’t …: ": a backend failure in its own
// form ("ApiException(500): Server error"), a malformed reply as the reader's message, any other
// error as its text.
QString leadFailureText(const std::exception_ptr& error);

}  // namespace kelvanto

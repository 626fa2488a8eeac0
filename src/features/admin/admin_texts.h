#pragma once

#include <QString>

#include <exception>

namespace kelvanto {

// The text form of a failure as the administration screens print it: a backend failure as
// "ApiException(<code>): <message>", any other exception's own text.
QString printedFailure(const std::exception_ptr& error);
// The same text with its first "Exception: " taken out.
QString printedFailureWithoutPrefix(const std::exception_ptr& error);

}  // namespace kelvanto

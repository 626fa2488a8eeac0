#pragma once

#include <QString>

#include <exception>

namespace kelvanto {

// A failure in the form the snack bars put after "Couldn’t …: ": a backend failure as it stands
// ("ApiException(500): Server error"), a reply of the wrong shape as the reader's message, any
// other error as its text, else "Unknown error". errorText words failures for a person instead.
QString failureDetail(const std::exception_ptr& error);
// The same without its first "Exception: ", for a failure whose text is the whole message.
QString failureDetailWithoutExceptionWord(const std::exception_ptr& error);

}  // namespace kelvanto

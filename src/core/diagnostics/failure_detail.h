#pragma once

#include <QString>

#include <exception>

namespace kelvanto {

// A failure in the form the messages put after "Couldn’t …: ", in a person's words: what the
// server said ("not allowed for this record"), the transport's plain words ("the request timed
// out"), "the server answered 503" when it said nothing, a reply of the wrong shape as the
// reader's message. No class names ("ApiException(…)") and no closing full stop.
QString failureDetail(const std::exception_ptr& error);
// The same as a sentence of its own, for a failure whose text is the whole message.
QString failureDetailWithoutExceptionWord(const std::exception_ptr& error);

// A sentence's ending as the middle of another: "The server refused the connection." reads
// "the server refused the connection" after "Couldn’t …: ".
QString asClause(QString text);

}  // namespace kelvanto

#pragma once

#include <QString>

#include <exception>

namespace kelvanto {

// The text of a failure as the importer and the review queues show it after their own words
// ("Import failed: …"): a backend refusal as "ApiException(500): message", any other failure as
// its own text.
QString pipelineFailureText(const std::exception_ptr& error);

// `text` without its first "Exception: ", for failures whose text is the whole message.
QString withoutExceptionWord(QString text);

}  // namespace kelvanto

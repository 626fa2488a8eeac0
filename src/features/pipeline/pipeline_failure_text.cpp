#include "features/pipeline/pipeline_failure_text.h"

#include "core/api/api_exception.h"

namespace kelvanto {

QString pipelineFailureText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

QString withoutExceptionWord(QString text) {
    const QString word = QStringLiteral("Exception: ");
    if (const qsizetype at = text.indexOf(word); at >= 0) text.remove(at, word.size());
    return text;
}

}  // namespace kelvanto

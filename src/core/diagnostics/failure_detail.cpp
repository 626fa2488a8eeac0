#include "core/diagnostics/failure_detail.h"

#include "core/api/api_exception.h"
#include "core/util/strict_json.h"

namespace kelvanto {

QString failureDetail(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const strict::ReplyFormatError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

QString failureDetailWithoutExceptionWord(const std::exception_ptr& error) {
    QString text = failureDetail(error);
    const QString word = QStringLiteral("Exception: ");
    if (const qsizetype at = text.indexOf(word); at >= 0) text.remove(at, word.size());
    return text;
}

}  // namespace kelvanto

#include "core/diagnostics/failure_detail.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/error_text.h"

namespace kelvanto {

QString asClause(QString text) {
    text = text.trimmed();
    // A server that words its refusals as its own exceptions: "Exception: Title too long".
    if (text.startsWith(QStringLiteral("Exception: "))) text = text.mid(11).trimmed();
    while (text.endsWith(u'.')) text.chop(1);
    // Lower the first letter only where the second is lower too: "VAT number" stays as it is.
    if (text.size() > 1 && text.at(0).isUpper() && text.at(1).isLower()) text[0] = text.at(0).toLower();
    return text;
}

QString failureDetail(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        const QString message = asClause(e.message());
        if (!message.isEmpty()) return message;
        return QStringLiteral("the server answered %1").arg(e.statusCode());
    } catch (...) {
    }
    return asClause(errorText(error));
}

QString failureDetailWithoutExceptionWord(const std::exception_ptr& error) {
    QString text = failureDetail(error);
    if (!text.isEmpty()) text[0] = text.at(0).toUpper();
    return text + u'.';
}

}  // namespace kelvanto

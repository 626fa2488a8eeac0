/*
 * Turns a caught exception into display text by rethrowing it and catching it by type.
 */
#include "features/admin/admin_texts.h"

#include "core/api/api_exception.h"

namespace kelvanto {

QString printedFailure(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Reached with a null error or a thrown value that is neither an ApiException nor a
    // std::exception.
    return QStringLiteral("Unknown error");
}

QString printedFailureWithoutPrefix(const std::exception_ptr& error) {
    QString text = printedFailure(error);
    const qsizetype at = text.indexOf(QLatin1String("Exception: "));
    // 11 is the length of "Exception: "; a text without it passes unchanged.
    if (at >= 0) text.remove(at, 11);
    return text;
}

}  // namespace kelvanto

/*
 * Turns a caught exception into text by rethrowing it so that the first matching handler words it.
 */
#include "features/contacts_lists/contact_lists_failure_text.h"

#include "core/api/api_exception.h"
#include "core/util/strict_json.h"

namespace kelvanto {

QString failureText(const std::exception_ptr& error) {
    try {
        // A null pointer is not rethrown and falls through to the closing fallback.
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

}  // namespace kelvanto

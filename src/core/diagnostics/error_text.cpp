#include "core/diagnostics/error_text.h"

#include "core/api/api_exception.h"
#include "platform/firestore/firestore_client.h"

namespace kelvanto {

QString errorText(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.message();
    } catch (const firestore::FirestoreException& e) {
        return e.message().isEmpty() ? e.code() : e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

}  // namespace kelvanto

/*
 * Turns a captured exception into words for the screen by rethrowing it and letting the type of
 * the catch choose the text. Specific types stand before std::exception because the first matching
 * catch wins.
 */
#include "core/diagnostics/error_text.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "platform/firebase_auth/firebase_auth_error.h"
#include "platform/firestore/firestore_client.h"

namespace kelvanto {

namespace {
QString withoutExceptionPrefix(QString text) {
    const QString prefix = QStringLiteral("Exception: ");
    // Drops one prefix, and only at the very start: "Exception: Title too long" becomes "Title too
    // long".
    if (text.startsWith(prefix)) text = text.mid(prefix.size());
    return text;
}
}  // namespace

QString errorText(const std::exception_ptr& error) {
    try {
        // A null pointer throws nothing, so control runs past the catches to "Unknown error", as
        // it does for a thrown value of a foreign type.
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        // The transport's own words ("The server refused the connection.") tell a person nothing
        // they can act on.
        if (isUnreachable(e)) return QStringLiteral("Could not reach the server. Is it running?");
        return withoutExceptionPrefix(e.message());
    } catch (const firestore::FirestoreException& e) {
        return e.message().isEmpty() ? e.code() : withoutExceptionPrefix(e.message());
    } catch (const FirebaseAuthException& e) {
        return e.message().isEmpty() ? e.code() : e.message();
    } catch (const std::exception& e) {
        return withoutExceptionPrefix(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

}  // namespace kelvanto

/*
 * Checks the one function that turns a caught exception into words for a person. The table covers
 * the exception types by hand-made objects, and a last test sends a real request to an address
 * that refuses connections. Together they show that the client's actual failure is recognised, not
 * just an imitation of it.
 */
#include "await_task.h"
#include "fake_backend.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/diagnostics/error_text.h"
#include "platform/firebase_auth/firebase_auth_error.h"
#include "platform/firestore/firestore_client.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

// The words a person reads for a failure.
class TestErrorText : public QObject {
    Q_OBJECT

private slots:
    void readableText_data() {
        // An exception_ptr column can hold exceptions of unrelated types, so one table serves them
        // all.
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("backend's own message")
            << std::make_exception_ptr(ApiException(500, QStringLiteral("Database is asleep")))
            << QStringLiteral("Database is asleep");
        // Status 0 is used for a request that got no answer. The refusal is reworded into a hint,
        // while the time-out in the next row has the same status and keeps its text, so the status
        // alone doesn't decide.
        QTest::newRow("connection refused reads as unreachable")
            << std::make_exception_ptr(ApiException(0, QStringLiteral("The server refused the connection.")))
            << QStringLiteral("Could not reach the server. Is it running?");
        QTest::newRow("a time-out keeps its words")
            << std::make_exception_ptr(ApiException(0, QStringLiteral("The request timed out.")))
            << QStringLiteral("The request timed out.");
        // With an empty message the code is the only thing left to show, and it is better than a
        // blank line.
        QTest::newRow("Firestore without a message gives its code")
            << std::make_exception_ptr(
                   firestore::FirestoreException(QStringLiteral("UNAVAILABLE"), QString()))
            << QStringLiteral("UNAVAILABLE");
        QTest::newRow("sign-in failure without its class name")
            << std::make_exception_ptr(FirebaseAuthException(QStringLiteral("wrong-password"),
                                                             QStringLiteral("The password is incorrect.")))
            << QStringLiteral("The password is incorrect.");
        // The leading "Exception: " is cut off and only "disk full" remains.
        QTest::newRow("other exception without a leading Exception:")
            << std::make_exception_ptr(std::runtime_error("Exception: disk full"))
            << QStringLiteral("disk full");
        // A null pointer is a valid argument and must not be rethrown, which would end the
        // program.
        QTest::newRow("nothing") << std::exception_ptr() << QStringLiteral("Unknown error");
    }
    void readableText() {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QCOMPARE(errorText(error), text);
    }

    // A real refused connection, through the client every screen uses.
    void refusedConnectionThroughTheClient() {
        ApiClientOptions o;
        o.baseUrl = FakeBackend::refusedUrl();
        ApiClient api(o);
        // Keeps the exception alive after the catch block ends, so the checks can stand outside
        // it.
        std::exception_ptr failure;
        try {
            awaitTask(api.get(QStringLiteral("/suggestions")));
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked first because a request that wrongly succeeded leaves this null, and errorText()
        // would then merely say "Unknown error".
        QVERIFY(failure);
        QCOMPARE(errorText(failure), QStringLiteral("Could not reach the server. Is it running?"));
    }
};

QTEST_MAIN(TestErrorText)
#include "tst_error_text.moc"

/*
 * Checks the application's error log: its size limit, its text form, the remembered verbosity and
 * the ways failures reach it. The log and the preferences are shared by the whole process, so
 * init() points the preferences at a temporary file, empties it and resets the log before each
 * test. Entries come back newest first, which the index checks rely on.
 */
#include "await_task.h"

#include "core/diagnostics/error_log.h"
#include "core/diagnostics/error_routing.h"
#include "core/diagnostics/spawn.h"
#include "platform/preferences/preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvanto;

namespace {
// The co_return is never reached, but it makes the function a coroutine. The exception is then
// held by the task for spawn() to find, instead of escaping from the call itself.
QCoro::Task<void> failingTask() {
    throw std::runtime_error("background job failed");
    co_return;
}
}  // namespace

class TestErrorLog : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void init() {
        // The file must be switched before clear(), or the test would wipe whatever preferences
        // were in use before.
        Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        Preferences::store().clear();
        ErrorLog::resetForTests();
    }

    // Logs one entry more than the limit of 300: "failure 301" is at the front, and "failure 1"
    // was dropped, so "failure 2" is the last.
    void keepsTheNewest300() {
        auto& log = ErrorLog::instance();
        for (int i = 1; i <= 301; ++i) log.log(QStringLiteral("failure %1").arg(i), std::nullopt, QStringLiteral("API"));
        const auto entries = log.entries();
        QCOMPARE(entries.size(), 300);
        QCOMPARE(entries.first().message, QStringLiteral("failure 301"));  // newest first
        QCOMPARE(entries.last().message, QStringLiteral("failure 2"));    // the first one made way
    }

    void oneLine_data() {
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << std::optional<int>() << "API — boom";
        // A status of zero is left out just like a missing one, so the line doesn't show "[0]".
        QTest::newRow("zero") << std::optional<int>(0) << "API — boom";
        QTest::newRow("401") << std::optional<int>(401) << "API [401] — boom";
    }
    void oneLine() {
        QFETCH(std::optional<int>, status);
        QFETCH(QString, expected);
        ErrorEntry e{QDateTime::currentDateTime(), QStringLiteral("API"), QStringLiteral("boom"), status, std::nullopt, true};
        QCOMPARE(e.oneLine(), expected);
    }

    // The second entry has a detail and the first has none, so the text has three lines: the newer
    // entry, its detail indented by four blanks, then the older entry.
    void asText() {
        auto& log = ErrorLog::instance();
        log.log(QStringLiteral("first"), std::nullopt, QStringLiteral("Uncaught"), std::nullopt, false);
        QCOMPARE(log.asText().count(QLatin1Char('\n')), 0);  // no detail: a single line
        log.log(QStringLiteral("second"), QStringLiteral("GET /leads/board"), QStringLiteral("API"), 500);
        const QStringList lines = log.asText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        // Only the end of the line is compared, which leaves whatever stands before the two blanks
        // open.
        QVERIFY(lines[0].endsWith(QStringLiteral("  API [500] — second")));
        QCOMPARE(lines[1], QStringLiteral("    GET /leads/board"));
        QVERIFY(lines[2].endsWith(QStringLiteral("  Uncaught — first")));
    }

    // init() has just reset the log, so nothing is removed here, and the signal must come all the
    // same.
    void clearNotifiesEvenWhenEmpty() {
        QSignalSpy spy(&ErrorLog::instance(), &ErrorLog::changed);
        ErrorLog::instance().clear();
        QCOMPARE(spy.count(), 1);
    }

    void verbosity_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<ErrorVerbosity>("expected");
        QTest::newRow("silent") << "silent" << ErrorVerbosity::silent;
        QTest::newRow("verbose") << "verbose" << ErrorVerbosity::verbose;
        // A stored word that isn't known falls back to normal, the same as no stored value.
        QTest::newRow("unknown") << "chatty" << ErrorVerbosity::normal;
        QTest::newRow("absent") << QString() << ErrorVerbosity::normal;
    }
    void verbosity() {
        QFETCH(QString, stored);
        QFETCH(ErrorVerbosity, expected);
        // The "absent" row carries a null string, which means the key is not written at all.
        // Storing an empty string would test a different case.
        if (!stored.isNull()) Preferences::setString(QStringLiteral("error_verbosity"), stored);
        ErrorLog::instance().init();
        QCOMPARE(ErrorLog::instance().verbosity(), expected);
    }

    void setVerbosityIsRemembered() {
        ErrorLog::instance().setVerbosity(ErrorVerbosity::verbose);
        QCOMPARE(Preferences::string(QStringLiteral("error_verbosity")), QStringLiteral("verbose"));
        // Discards the log's state in memory, so the verbosity read after init() can only come
        // from the preferences.
        ErrorLog::resetForTests();
        ErrorLog::instance().init();
        QCOMPARE(ErrorLog::instance().verbosity(), ErrorVerbosity::verbose);
    }

    // Toolkit reports, escaped exceptions and fire-and-forget failures all end up as unhandled entries.
    void routing() {
        installToolkitErrorRouting();
        // Only the critical message may become an entry; the warning after it must not, or the
        // count of three below would be wrong.
        qCritical("painter not active");
        qWarning("only a warning");
        // Taken out again at once so that later Qt messages, including those of other tests, don't
        // land in the log.
        uninstallToolkitErrorRouting();
        kelvanto::spawn(failingTask(), QStringLiteral("Refresh"));
        logUncaught(QStringLiteral("escaped"));
        // No event loop runs between the failures and this line, so each of them must have been
        // logged by the time its call returned.
        const auto entries = ErrorLog::instance().entries();
        QCOMPARE(entries.size(), 3);
        // Newest first means the order is reversed: index 2 is the toolkit message, 1 the spawned
        // task and 0 the uncaught error.
        QCOMPARE(entries[2].source, kToolkitErrorSource);
        QCOMPARE(entries[2].message, QStringLiteral("painter not active"));
        QCOMPARE(entries[1].source, QStringLiteral("Refresh"));
        QCOMPARE(entries[1].message, QStringLiteral("background job failed"));
        QCOMPARE(entries[0].source, kUncaughtErrorSource);
        for (const auto& e : entries) QVERIFY(!e.handled);
    }
};

QTEST_GUILESS_MAIN(TestErrorLog)
#include "tst_error_log.moc"

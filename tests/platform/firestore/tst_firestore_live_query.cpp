// LiveQuery against the real emulator: the pace of its reads follows the window's activity, and
// what a reader of its results throws is reported rather than lost with the read.
#include "emulators/firestore/firestore_emulator_env.h"
#include "platform/async/detached_task.h"
#include "platform/firestore/firestore_live_query.h"
#include "support/await_task.h"

#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace kelvanto::firestore;
using kelvanto::test::awaitTask;

// Both tests keep the emulator's administrator token, so the rules play no part in them.
class TstFirestoreLiveQuery : public QObject {
    Q_OBJECT

    std::shared_ptr<QString> m_token = std::make_shared<QString>(QStringLiteral("owner"));
    // Each LiveQuery is a local of its test and is gone before init replaces the client it was
    // built on.
    std::unique_ptr<Client> m_client;

    void put(const QString& id) {
        awaitTask(m_client->commit({Write::set(QStringLiteral("groups/") + id,
                                               {{QStringLiteral("shared"), Value::boolean(true)}})}));
    }

private slots:
    void initTestCase() {
        if (kelvanto::test::useFirestoreEmulator().isEmpty())
            QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        ClientOptions o;
        o.baseUrl = QUrl(QStringLiteral("http://") + kelvanto::test::useFirestoreEmulator());
        o.projectId = kelvanto::test::freshProjectId(QStringLiteral("live"));
        o.tokenSource = kelvanto::test::tokenFrom(m_token);
        m_client = std::make_unique<Client>(o);
    }
    // Runs after a failed test too, so a sink that refers to a finished test's local list does not
    // stay for the next one.
    void cleanup() { kelvanto::setDetachedFailureSink({}); }

    void readsOftenWhileActiveAndSeldomOtherwise() {
        LiveQuery query(*m_client, QStringLiteral("groups"),
                        {{QStringLiteral("shared"), Value::boolean(true)}});
        // A new query counts as active, hence the short default before setActive is called.
        QCOMPARE(query.interval(), std::chrono::milliseconds(3'000));
        query.setActive(false);
        QCOMPARE(query.interval(), std::chrono::milliseconds(30'000));

        // The first interval applies while active, the second while inactive. The query is
        // inactive here, so after the immediate first read nothing more is due for an hour.
        query.setIntervals({std::chrono::milliseconds(50), std::chrono::hours(1)});
        QSignalSpy reads(&query, &LiveQuery::read);
        query.start();
        QTRY_COMPARE_WITH_TIMEOUT(reads.size(), 1, 10000);
        // Written only after the first read came back, so the document can reach the query through
        // a later read alone.
        put(QStringLiteral("g1"));
        // Inactive, the next read is an hour away; activity brings it within the short interval.
        query.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(query.documents().size(), 1, 10000);

        // Quiet again: the test ends once the last read started has come back.
        query.setIntervals({std::chrono::hours(1), std::chrono::hours(1)});
        // Each read signal carries its number. If 4 came back last and nextReadNumber is 5,
        // nothing is under way; if it is 6, read 5 is still out and the wait goes on.
        QTRY_COMPARE_WITH_TIMEOUT(reads.last().at(0).toULongLong() + 1, query.nextReadNumber(), 10000);
    }

    void whatAReaderThrowsIsReported() {
        QStringList reported;
        kelvanto::setDetachedFailureSink([&reported](const QString& message, const QString& source) {
            reported.append(source + QStringLiteral(": ") + message);
        });
        LiveQuery query(*m_client, QStringLiteral("groups"),
                        {{QStringLiteral("shared"), Value::boolean(true)}});
        // Sender and receiver share a thread, so the slot runs inside the emission and its
        // exception travels back into the query's read.
        connect(&query, &LiveQuery::read, this, [] { throw std::runtime_error("reader failed"); });
        query.start();
        QTRY_COMPARE_WITH_TIMEOUT(reported, QStringList{QStringLiteral("Cloud Firestore: reader failed")},
                                  10000);
    }
};

QTEST_GUILESS_MAIN(TstFirestoreLiveQuery)
#include "tst_firestore_live_query.moc"

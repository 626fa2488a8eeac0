/*
 * Sends the repositories' create-writes, and two deletes, through a real ApiClient to a fake
 * backend and checks how their failure is classed. A data row holds a type-erased call; the test
 * replays it against three backends in turn: one that holds the request, one that answers 503 and
 * one that refuses the connection. `through` turns a call on a repository into such a row value,
 * and `runWith` keeps that repository alive until the write ends. The verdict is isOutcomeUnknown
 * on the caught exception, which must hold for the held request alone.
 */
#include "await_task.h"
#include "fake_backend.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/error_log.h"
#include "features/contacts/data/person_repository.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/suggestions/data/suggestions_repository.h"

#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// One create-write, made through its repository.
using CreateWrite = std::function<QCoro::Task<void>(ApiClient&)>;

// Makes the repository, runs `call` on it and awaits the write, keeping the repository meanwhile.
template <typename Repo, typename F>
QCoro::Task<void> runWith(ApiClient* api, F call) {
    // A local of the coroutine lives in its frame until the awaited write ends. Returning
    // call(repo) straight from a lambda would destroy the repository while its task was still
    // suspended.
    Repo repo(*api);
    auto task = call(repo);
    (void)co_await std::move(task);
}

// Repo is named by the row and F deduced. Dropping the result in runWith lets writes with
// different return types share one column type.
template <typename Repo, typename F>
CreateWrite through(F call) {
    // runWith takes `call` by value, so its frame has its own copy and does not lean on this
    // closure.
    return [call](ApiClient& api) { return runWith<Repo>(&api, call); };
}

enum class Backend { takesAndNeverAnswers, answers503, refuses };

}  // namespace

// QTest::addColumn and QFETCH carry values through the meta-type system, so a column type has to
// be declared, and outside any namespace.
Q_DECLARE_METATYPE(CreateWrite)

// A create-write the backend took without answering may have been done: it must come back as an
// unknown outcome, never as a plain failure (a screen would say it failed, and a second send make
// two). A 503 or a refused connection is a failure known as such.
class TstUnansweredCreateWrites : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row, not before each backend: the three runs within a row share one
    // error log.
    void init() { ErrorLog::resetForTests(); }

    void outcomeIsUnknownOnlyWhenTakenAndUnanswered_data() {
        QTest::addColumn<CreateWrite>("write");
        // No backend here answers with success, so the ids and texts below need only be enough for
        // the write to be sent.
        const auto row = [](const char* name, CreateWrite write) { QTest::newRow(name) << write; };
        row("suggestion", through<SuggestionsRepository>([](SuggestionsRepository& r) {
                return r.create(testTicket(), QStringLiteral("Dark mode"));
            }));
        row("deal", through<PipelineRepository>([](PipelineRepository& r) {
                return r.createDeal(testTicket(), QStringLiteral("01234567"), QStringLiteral("Renewal"));
            }));
        row("deal activity", through<PipelineRepository>([](PipelineRepository& r) {
                NewDealActivity note;
                note.subject = QStringLiteral("Call back");
                return r.addActivity(testTicket(), 7, note);
            }));
        row("loose activity", through<PipelineRepository>([](PipelineRepository& r) {
                return r.addLooseActivity(testTicket(), ActivityType::call, QStringLiteral("Ring"),
                                          QStringLiteral("2026-12-18T10:00:00Z"), std::nullopt,
                                          QStringLiteral("a@example.com"));
            }));
        row("deal stage", through<PipelineRepository>([](PipelineRepository& r) {
                return r.createStage(testTicket(), QStringLiteral("Won back"));
            }));
        row("activity outcome", through<PipelineRepository>([](PipelineRepository& r) {
                return r.addOutcome(testTicket(), QStringLiteral("Left a message"));
            }));
        row("lead", through<LeadsRepository>([](LeadsRepository& r) {
                return r.createLead(testTicket(), QStringLiteral("Acme"), QStringLiteral("manual"));
            }));
        row("lead activity", through<LeadsRepository>([](LeadsRepository& r) {
                return r.addActivity(testTicket(), 3, QStringLiteral("note"),
                                     QStringLiteral("Met at the fair"));
            }));
        row("lead stage", through<LeadsRepository>([](LeadsRepository& r) {
                return r.createStage(testTicket(), QStringLiteral("Warm"));
            }));
        row("contact list", through<ContactListsRepository>([](ContactListsRepository& r) {
                return r.create(testTicket(), QStringLiteral("Spring mailing"));
            }));
        row("contact list member", through<ContactListsRepository>([](ContactListsRepository& r) {
                return r.addMember(testTicket(), 5, QStringLiteral("01234567"),
                                   QStringLiteral("a@example.com"));
            }));
        row("person's e-mail", through<PersonRepository>([](PersonRepository& r) {
                return r.addEmail(testTicket(), 11, QStringLiteral("b@example.com"));
            }));
        // Deletes go without a body, of which Qt never says it was sent.
        row("contact list deleted", through<ContactListsRepository>([](ContactListsRepository& r) {
                return r.deleteList(testTicket(), 5);
            }));
        row("contact list member removed", through<ContactListsRepository>([](ContactListsRepository& r) {
                return r.removeMember(testTicket(), 5, QStringLiteral("01234567"),
                                      QStringLiteral("a@example.com"));
            }));
    }

    void outcomeIsUnknownOnlyWhenTakenAndUnanswered() {
        QFETCH(CreateWrite, write);
        // Fake and client are made anew each time round, so a pause or an override cannot reach
        // the next case.
        for (const Backend backend : {Backend::takesAndNeverAnswers, Backend::answers503, Backend::refuses}) {
            FakeBackend fake;
            QVERIFY(fake.start());
            ApiClientOptions o;
            o.baseUrl = backend == Backend::refuses ? FakeBackend::refusedUrl() : fake.baseUrl();
            // Short, so the held request gives up well within the limit given to awaitTask below.
            o.receiveTimeout = 300ms;
            o.connectTimeout = 2s;
            ApiClient api(o);
            if (backend == Backend::takesAndNeverAnswers) fake.pause();
            if (backend == Backend::answers503)
                fake.setOverride(FakeReply::json(
                    QJsonObject{{QStringLiteral("message"), QStringLiteral("Service unavailable")}}, 503));
            // Keeps the exception past the catch block, so the checks can stand outside it; it
            // stays null when the write returns normally.
            std::exception_ptr error;
            try {
                awaitTask(write(api), 10000);
            } catch (...) {
                error = std::current_exception();
            }
            QVERIFY2(error, "the write did not fail");
            if (backend == Backend::takesAndNeverAnswers) {
                // The server has it: the outcome is not known.
                QVERIFY(!fake.requests().isEmpty());
                // Rows carry no method here; this rules out a hanging read and accepts POST and
                // DELETE alike.
                QVERIFY(fake.requests().constFirst().method != QByteArray("GET"));
                QVERIFY2(isOutcomeUnknown(error), "an unanswered write was reported as failed");
            } else {
                // A 503 is an answer, and a refused connection never carried the request, so
                // neither leaves a doubt.
                QVERIFY2(!isOutcomeUnknown(error), "a known failure was reported as unknown");
            }
        }
    }
};

QTEST_MAIN(TstUnansweredCreateWrites)
#include "tst_unanswered_create_writes.moc"

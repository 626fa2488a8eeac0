// Every write the program sends, through its repository or service, when the backend takes it and
// never answers (it may have been done: an unknown outcome) and when the backend refuses it (a
// failure known as such). Each write is one row per case, named "Class::function, no answer" and
// "Class::function, refused"; scripts/check-write-failures.py looks for each write's name here.
#include "await_task.h"
#include "fake_backend.h"
#include "screen_writes_env.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/settings/app_settings_service.h"
#include "core/nav/navigator.h"
#include "features/admin/admin_services.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/enquiries/enquiry_inbox_screen.h"
#include "features/admin/enquiries/enquiry_mailbox_screen.h"
#include "features/admin/data/qualification_repository.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/company_merge_repository.h"
#include "features/company/data/contact_models.h"
#include "features/company/edit_unverified_company_sheet.h"
#include "features/company/unverified_company.h"
#include "features/contacts/data/person_repository.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/segments/data/segments_repository.h"
#include "features/suggestions/data/suggestions_repository.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// One write as a row holds it: the method it must reach the backend with, and the call.
struct SentWrite {
    // Compared with the method the fake backend recorded, so a row also fails when the wrong
    // request went out.
    QByteArray method;
    // Takes the client by reference: the client must outlive the returned task. runAgainst ensures
    // that by awaiting the task while its own client is in scope.
    std::function<QCoro::Task<void>(ApiClient&)> run;
};

// Makes the repository on the client, calls `call` on it and awaits the write, keeping the
// repository meanwhile.
template <typename Repo, typename F>
QCoro::Task<void> awaitOn(ApiClient* api, F call) {
    // Lives in the coroutine frame, so it is still there when the suspended write resumes.
    // Anything that can be built from an ApiClient fits, AppSettingsService included.
    Repo repo(*api);
    // The result is discarded after the await; a row is judged by the exception that comes out,
    // not by what the write returns.
    auto task = call(repo);
    (void)co_await std::move(task);
}

// With `none` the request is taken and held, which must give an unknown outcome. The other two
// must give a known failure: one is an answer, the other never let the request through.
enum class WriteAnswer { none, status503, connectionRefused };

// At namespace scope, so the row lambdas can use these without capturing them. The lambdas run
// long after the _data function has returned.
const QString kWriteNumber = QStringLiteral("01234567");
const QString kWriteEmail = QStringLiteral("a@example.com");

// A contact waiting in the local copy, so the bulk upload has something to send.
void keepOneContactLocally() {
    // Has to run within the write's own call, not while the rows are being built: init() empties
    // the boxes before each row and would wipe the contact again. A refused row calls it twice,
    // which puts the same record under the same key.
    CompanyContacts record;
    CompanyContact contact;
    contact.email = kWriteEmail;
    record.contacts.append(contact);
    HiveBoxes::hunterContactsBox().put(
        kWriteNumber, QVariantMap{{QStringLiteral("companyNumber"), kWriteNumber}, {QStringLiteral("result"), record.toMap()}});
}

// A screen that sends its own request, in a window with a navigator and a snack bar, on a client
// of the fake backend installed for the administration screens.
struct RequestScreenRig : ScreenWritesEnv {
    // Built on the base's `api` client, so it must not outlive it; the destructor below lets it go
    // before the base is torn down.
    std::unique_ptr<BackendCompanyRepository> companies;
    // What a row leaves open (a sheet), closed before the window goes.
    std::function<void()> finish;

    // The base has to start first, because it provides the client that the repository and the
    // admin services are given here. On failure nothing is installed.
    bool start() {
        if (!ScreenWritesEnv::start()) return false;
        companies = std::make_unique<BackendCompanyRepository>(*api);
        AdminServices services;
        services.api = api.get();
        AdminServices::install(services);
        return true;
    }
    // The order matters. `finish` still needs the window and the backend; the window goes next,
    // while the services and the repository its screens may use still exist; then the services are
    // emptied, so no pointer to the client stays installed once the base destroys it.
    ~RequestScreenRig() {
        if (finish) finish();
        window.reset();
        AdminServices::install({});
        companies.reset();
    }
    // Opens `screen` and waits for its first load.
    template <typename S, typename Signal>
    S* open(S* screen, Signal loaded) {
        // Connected before the push, so the first load cannot end unseen. wait() is satisfied by a
        // signal that comes while it waits, so null means no load ended within 8 seconds.
        QSignalSpy spy(screen, loaded);
        nav->push(screen);
        return spy.wait(8000) ? screen : nullptr;
    }
};

// One screen's own request: opens the screen on the rig, starts the action and gives the signal
// spy of its end (null when the screen did not open).
struct ScreenRequest {
    // Checked against the first request sent after beforeSending was called.
    QByteArray method;
    // The callee must open the screen first and call beforeSending just before the action. That
    // call makes the backend hold or refuse requests, so calling it earlier would spoil the
    // screen's own first load.
    std::function<std::unique_ptr<QSignalSpy>(RequestScreenRig&, std::function<void()> beforeSending)> start;
};

// The same message is served in the inbox list and handed to the actions, so an action concerns a
// message the screen has been given, here "m1".
QJsonObject inboxMessage() {
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")},
                       {QStringLiteral("subject"), QStringLiteral("Quote for office move")},
                       {QStringLiteral("fromAddress"), QStringLiteral("ann@shop.example")},
                       {QStringLiteral("receivedDateTime"), QStringLiteral("2026-03-09T08:15:00Z")},
                       {QStringLiteral("isRead"), true},
                       {QStringLiteral("processedHere"), false},
                       {QStringLiteral("looksLikeEnquiry"), true}};
}

// The route is set up before the screen is made, since the first load reads it; the list holds
// exactly one message.
EnquiryInboxScreen* openInbox(RequestScreenRig& rig) {
    rig.backend.onJson("GET", QStringLiteral("/mailbox/inbox"), QJsonArray{inboxMessage()});
    return rig.open(new EnquiryInboxScreen(), &EnquiryInboxScreen::loadFinished);
}

// The sheet for the details of an unverified company, opened over the rig's window.
EditUnverifiedCompanySheet* openUnverifiedCompanySheet(RequestScreenRig& rig) {
    // Shared between the coroutine and rig.finish, both of which go on after this function has
    // returned; a plain local would be gone by then.
    auto closed = std::make_shared<bool>(false);
    // What the coroutine needs comes in as parameters, which are copied into its frame. Captures
    // would belong to the temporary closure, which dies at the end of this statement while the
    // coroutine is still waiting for the sheet to close. The returned task is dropped on purpose:
    // a QCoro task starts at once and runs on without it.
    [](QWidget* context, CompanySheetDependencies deps, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        const QString name = QStringLiteral("Acme GmbH");
        const QString number = QStringLiteral("XX00000007");
        (void)co_await showEditUnverifiedCompanySheet(context, name, number, deps);
        *done = true;
    }(rig.window.get(), CompanySheetDependencies{rig.companies.get()}, closed);
    EditUnverifiedCompanySheet* sheet = nullptr;
    // The sheet is not handed back by the call that shows it, so it is looked for among the
    // top-level windows until one is visible.
    const auto shown = [&sheet] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<EditUnverifiedCompanySheet*>(w); s && s->isVisible()) sheet = s;
        return sheet != nullptr;
    };
    // The wait runs the event loop, which lets the sheet appear. Null makes the row fail as a
    // screen that did not open.
    if (!QTest::qWaitFor(shown, 5000)) return nullptr;
    // Runs from the rig's destructor, so the reference to the rig is still good. QPointer turns
    // null if the sheet has been deleted meanwhile, which may happen before the rig goes.
    rig.finish = [&rig, sheet = QPointer<EditUnverifiedCompanySheet>(sheet), closed] {
        // Requests still held by a paused backend are let go first. Then the sheet is closed, and
        // the wait gives the coroutine above up to 5 seconds to end before the window and the
        // repository it uses are destroyed.
        rig.backend.resume();
        if (sheet) sheet->reject();
        (void)QTest::qWaitFor([closed] { return *closed; }, 5000);
    };
    return sheet;
}

EnquiryMailboxScreen* openMailbox(RequestScreenRig& rig) {
    // Polling starts as switched on, so the row that calls setEnabledHere(false) asks for a real
    // change.
    rig.backend.onJson("GET", QStringLiteral("/mailbox/status"), QJsonObject{{QStringLiteral("pollEnabled"), true}});
    return rig.open(new EnquiryMailboxScreen(), &EnquiryMailboxScreen::loadFinished);
}

}  // namespace

// Both column types travel through QTest's meta-type system, so they are declared here, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(SentWrite)
Q_DECLARE_METATYPE(ScreenRequest)

// A write the backend took without answering may have been done: it comes back as an unknown
// outcome, so a screen never calls it failed. A 503 or a refused connection is a failure known as
// such. Writes kept in an outbox that sends them again (the import, the watch list, the groups'
// mirror, a company's contacts) are not here: they never reach a screen as failed.
class TstUnansweredEveryWrite : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed before the directory that holds its files is
    // removed.
    std::unique_ptr<BoxStore> m_store;

    // Turns one call into two data rows. Both copy the same SentWrite, so `call` must be copyable
    // and must own what it captures.
    template <typename Repo, typename F>
    static void row(const char* name, const char* method, F call) {
        const SentWrite write{QByteArray(method), [call](ApiClient& api) { return awaitOn<Repo>(&api, call); }};
        const QByteArray unanswered = QByteArray(name) + ", no answer";
        const QByteArray refused = QByteArray(name) + ", refused";
        // The values are streamed in the order of the addColumn calls: first the write, then
        // `unanswered`. "LeadsRepository::moveLead" thus gives one row with true and one with
        // false.
        QTest::newRow(unanswered.constData()) << write << true;
        QTest::newRow(refused.constData()) << write << false;
    }

    // Runs the write against the fake backend answering as `reply` says; gives what it threw.
    static std::exception_ptr runAgainst(const SentWrite& write, WriteAnswer reply, FakeBackend& fake) {
        // The client is new for each run, while the fake backend belongs to the caller, who reads
        // the recorded requests afterwards.
        ApiClientOptions o;
        // With a refused connection the client points away from `fake`, which therefore records
        // nothing.
        o.baseUrl = reply == WriteAnswer::connectionRefused ? FakeBackend::refusedUrl() : fake.baseUrl();
        // Both receive limits are shortened, so a write that keeps to the client's usual times
        // fails after about 300 ms. One that sets a longer time of its own is ended by the dropper
        // below.
        o.receiveTimeout = 300ms;
        o.bytesReceiveTimeout = 300ms;
        o.connectTimeout = 2s;
        ApiClient api(o);
        // Set before the write starts, so its very first request is held.
        if (reply == WriteAnswer::none) fake.pause();
        if (reply == WriteAnswer::status503)
            fake.setOverride(FakeReply::json(
                QJsonObject{{QStringLiteral("message"), QStringLiteral("Service unavailable")}}, 503));
        // Some writes wait minutes by design (an import, a recompute): once the request has waited
        // well past the client's usual time, the backend drops the connection instead of answering,
        // which leaves the outcome just as unknown.
        QElapsedTimer sinceArrival;
        // Context object for both connections. The fake backend outlives this function; when
        // `closer` goes, the connection to it goes too, before `sinceArrival`, which the lambda
        // refers to and which was declared earlier.
        QObject closer;
        // Each request that arrives restarts the clock, so the wait is counted from the latest
        // one.
        QObject::connect(&fake, &FakeBackend::requestReceived, &closer,
                         [&sinceArrival](const FakeRequest&) { sinceArrival.start(); });
        QTimer dropper;
        // The clock is looked at every 100 ms, so a connection is dropped roughly 1.5 to 1.6
        // seconds after the last request came in. A write that gave up at 300 ms is over long
        // before that.
        dropper.setInterval(100);
        QObject::connect(&dropper, &QTimer::timeout, &closer, [&] {
            // The timer is invalid until a first request has arrived, so a connection is not cut
            // before its request was received.
            if (!sinceArrival.isValid() || sinceArrival.elapsed() < 1500) return;
            // abort() closes at once and sends nothing. The sockets are found as children of the
            // fake backend, and a later tick also catches connections opened since.
            for (QTcpSocket* socket : fake.findChildren<QTcpSocket*>()) socket->abort();
        });
        // Not needed for the other answers: a 503 and a refused connection end the write by
        // themselves.
        if (reply == WriteAnswer::none) dropper.start();
        std::exception_ptr error;
        try {
            // The limit of 15000 lies far above the 1500 ms after which the dropper steps in.
            awaitTask(write.run(api), 15000);
        } catch (...) {
            error = std::current_exception();
        }
        // Null means that the write returned without throwing, which the callers treat as a test
        // failure.
        return error;
    }

private slots:
    // Preferences and boxes are put in the temporary directory before any row runs, so the tests
    // do not touch the user's own. The boxes must be open by then, since the contact upload row
    // writes to one.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        Preferences::useFile(m_dir.filePath(QStringLiteral("prefs.ini")));
        m_store = std::make_unique<BoxStore>(m_dir.filePath(QStringLiteral("boxes")));
        HiveBoxes::openAll(*m_store);
    }
    // HiveBoxes was opened on this store, so it lets go of it before the store is destroyed.
    void cleanupTestCase() {
        HiveBoxes::reset();
        m_store.reset();
        Preferences::useFile(QString());
    }
    // Runs before each row: what an earlier row put into a box, such as the contact for the bulk
    // upload, does not reach the next one.
    void init() {
        ErrorLog::resetForTests();
        for (const QString& name : HiveBoxes::names()) m_store->open(name).clear();
    }

    // Qt Test pairs a slot with the one of the same name ending in _data, so the names must be
    // changed together. Helpers such as `row` and `screenRow` stay out of the slots section, or
    // they would be taken for slots.
    void aWriteWithoutAnAnswerMayHaveArrived_data();
    void aWriteWithoutAnAnswerMayHaveArrived();
    void aScreensOwnRequestWithoutAnAnswerIsNotCalledFailed_data();
    void aScreensOwnRequestWithoutAnAnswerIsNotCalledFailed();

private:
    // The counterpart of `row` for screens: one action gives an unanswered and a refused row, and
    // both share copies of `start`.
    static void screenRow(const char* name, const char* method,
                          std::function<std::unique_ptr<QSignalSpy>(RequestScreenRig&, std::function<void()>)> start) {
        const ScreenRequest request{QByteArray(method), std::move(start)};
        const QByteArray unanswered = QByteArray(name) + ", no answer";
        const QByteArray refused = QByteArray(name) + ", refused";
        QTest::newRow(unanswered.constData()) << request << true;
        QTest::newRow(refused.constData()) << request << false;
    }
};

// Runs once, before the rows do, and sends nothing itself: the lambdas are merely stored. The ids
// and texts need only be enough for the request to go out, as no row ever gets a successful
// answer.
void TstUnansweredEveryWrite::aWriteWithoutAnAnswerMayHaveArrived_data() {
    QTest::addColumn<SentWrite>("write");
    QTest::addColumn<bool>("unanswered");
    // Locals of this function, so the lambdas below capture them by value; a reference would
    // dangle by the time the row runs.
    const QList<qint64> ids{3, 4};
    const QStringList domains{QStringLiteral("acme.example")};

    // ---- Administration ----
    using Admin = BackendAdminRepository;
    row<Admin>("BackendAdminRepository::authoriseUser", "POST", [](Admin& r) {
        return r.authoriseUser(testTicket(), kWriteEmail, QStringLiteral("user"), {});
    });
    row<Admin>("BackendAdminRepository::disableUser", "POST",
               [](Admin& r) { return r.disableUser(testTicket(), kWriteEmail); });
    row<Admin>("BackendAdminRepository::grantAdmin", "POST",
               [](Admin& r) { return r.grantAdmin(testTicket(), kWriteEmail); });
    row<Admin>("BackendAdminRepository::revokeAdmin", "POST",
               [](Admin& r) { return r.revokeAdmin(testTicket(), kWriteEmail); });
    using Rule = QualificationRepository;
    row<Rule>("QualificationRepository::save", "PUT",
              [](Rule& r) { return r.save(testTicket(), QualificationRule{}); });
    // Takes no write ticket but goes out as a POST, and the outcome of a POST left unanswered
    // counts as unknown like the others.
    row<Rule>("QualificationRepository::preview", "POST", [](Rule& r) { return r.preview(QualificationRule{}); });
    row<Rule>("QualificationRepository::apply", "POST", [](Rule& r) { return r.apply(testTicket()); });
    row<AppSettingsService>("AppSettingsService::set", "PUT", [](AppSettingsService& s) {
        return s.set(testTicket(), QStringLiteral("support_email"), kWriteEmail);
    });

    // ---- Pipeline ----
    using Deals = PipelineRepository;
    // Writes an empty JSON array, so the two imports below have a valid list of rows without a row
    // in it. It is captured by value, since it too is gone when the rows run.
    const auto noRows = [](QByteArray& out) { out.append("[]"); };
    row<Deals>("PipelineRepository::moveDeal", "POST",
               [](Deals& r) { return r.moveDeal(testTicket(), 7, 2); });
    row<Deals>("PipelineRepository::reorderDeals", "POST", [](Deals& r) {
        return r.reorderDeals(testTicket(), 2, {7, 8});
    });
    row<Deals>("PipelineRepository::createDeal", "POST",
               [](Deals& r) { return r.createDeal(testTicket(), kWriteNumber, QStringLiteral("Renewal")); });
    row<Deals>("PipelineRepository::demoteDeal", "POST",
               [](Deals& r) { return r.demoteDeal(testTicket(), 7); });
    row<Deals>("PipelineRepository::updateDeal", "PUT",
               [](Deals& r) { return r.updateDeal(testTicket(), 7, QStringLiteral("Renewal")); });
    row<Deals>("PipelineRepository::deleteDeal", "DELETE",
               [](Deals& r) { return r.deleteDeal(testTicket(), 7); });
    row<Deals>("PipelineRepository::clearAttention", "POST",
               [](Deals& r) { return r.clearAttention(testTicket(), 7); });
    row<Deals>("PipelineRepository::mergeDeal", "POST",
               [](Deals& r) { return r.mergeDeal(testTicket(), 7, 8, false); });
    row<Deals>("PipelineRepository::addLooseActivity", "POST", [](Deals& r) {
        return r.addLooseActivity(testTicket(), ActivityType::call, QStringLiteral("Ring"),
                                  QStringLiteral("2026-12-18T10:00:00Z"), std::nullopt, kWriteEmail);
    });
    // A default activity without a subject will do: the test looks at the method and the kind of
    // failure, not at the body.
    row<Deals>("PipelineRepository::addActivity", "POST",
               [](Deals& r) { return r.addActivity(testTicket(), 7, NewDealActivity{}); });
    row<Deals>("PipelineRepository::setActivityDone", "PUT",
               [](Deals& r) { return r.setActivityDone(testTicket(), 9); });
    row<Deals>("PipelineRepository::updateActivity", "PUT",
               [](Deals& r) { return r.updateActivity(testTicket(), 9, false); });
    row<Deals>("PipelineRepository::deleteActivity", "DELETE",
               [](Deals& r) { return r.deleteActivity(testTicket(), 9); });
    row<Deals>("PipelineRepository::addOutcome", "POST",
               [](Deals& r) { return r.addOutcome(testTicket(), QStringLiteral("Left a message")); });
    row<Deals>("PipelineRepository::updateOutcome", "PUT",
               [](Deals& r) { return r.updateOutcome(testTicket(), 5, QStringLiteral("Rang back")); });
    row<Deals>("PipelineRepository::createStage", "POST",
               [](Deals& r) { return r.createStage(testTicket(), QStringLiteral("Won back")); });
    row<Deals>("PipelineRepository::updateStage", "PUT",
               [](Deals& r) { return r.updateStage(testTicket(), 2, QStringLiteral("Quoted")); });
    row<Deals>("PipelineRepository::deleteStage", "DELETE",
               [](Deals& r) { return r.deleteStage(testTicket(), 2); });
    row<Deals>("PipelineRepository::reorderStages", "PUT", [](Deals& r) {
        return r.reorderStages(testTicket(), {2, 1});
    });
    row<Deals>("PipelineRepository::grantAccess", "POST", [](Deals& r) {
        return r.grantAccess(testTicket(), 7, QStringLiteral("u1"), QStringLiteral("edit"));
    });
    row<Deals>("PipelineRepository::revokeAccess", "DELETE",
               [](Deals& r) { return r.revokeAccess(testTicket(), 7, QStringLiteral("u1")); });
    row<Deals>("PipelineRepository::importDeals", "POST",
               [noRows](Deals& r) { return r.importDeals(testTicket(), QJsonObject(), noRows); });
    row<Deals>("PipelineRepository::importLeads", "POST",
               [noRows](Deals& r) { return r.importLeads(testTicket(), QJsonObject(), noRows); });
    row<Deals>("PipelineRepository::saveMapping", "POST", [](Deals& r) {
        return r.saveMapping(testTicket(), QStringLiteral("deals"), QStringLiteral("Usual"), QJsonObject());
    });
    // The two staging actions, match and discard, both go out as POST, so discarding is not
    // expected as a DELETE.
    row<Deals>("PipelineRepository::matchImportStaging", "POST",
               [](Deals& r) { return r.matchImportStaging(testTicket(), 4, kWriteNumber); });
    row<Deals>("PipelineRepository::discardImportStaging", "POST",
               [](Deals& r) { return r.discardImportStaging(testTicket(), 4); });
    row<Deals>("PipelineRepository::setLeadContactEmail", "PUT",
               [](Deals& r) { return r.setLeadContactEmail(testTicket(), 6, kWriteEmail); });
    row<Deals>("PipelineRepository::findLeadContactEmail", "POST",
               [](Deals& r) { return r.findLeadContactEmail(testTicket(), 6); });
    row<Deals>("PipelineRepository::promoteLeadContact", "POST",
               [](Deals& r) { return r.promoteLeadContact(testTicket(), 6); });
    row<Deals>("PipelineRepository::deleteLeadContact", "DELETE",
               [](Deals& r) { return r.deleteLeadContact(testTicket(), 6); });
    row<Deals>("PipelineRepository::createWorkflow", "POST", [](Deals& r) {
        return r.createWorkflow(testTicket(), QStringLiteral("Welcome"), WorkflowTrigger::dealCreated,
                                std::nullopt, std::nullopt, std::nullopt, {});
    });
    row<Deals>("PipelineRepository::updateWorkflow", "PUT", [](Deals& r) {
        return r.updateWorkflow(testTicket(), 3, QStringLiteral("Welcome"), WorkflowTrigger::dealCreated,
                                std::nullopt, std::nullopt, WorkflowConditions{}, {});
    });
    row<Deals>("PipelineRepository::toggleWorkflow", "POST",
               [](Deals& r) { return r.toggleWorkflow(testTicket(), 3, false); });
    row<Deals>("PipelineRepository::deleteWorkflow", "DELETE",
               [](Deals& r) { return r.deleteWorkflow(testTicket(), 3); });

    // ---- Leads ----
    using Leads = LeadsRepository;
    row<Leads>("LeadsRepository::createLead", "POST", [](Leads& r) {
        return r.createLead(testTicket(), QStringLiteral("Acme"), QStringLiteral("manual"));
    });
    row<Leads>("LeadsRepository::updateLead", "PUT", [](Leads& r) {
        return r.updateLead(testTicket(), 3, kWriteNumber, QStringLiteral("Acme Ltd"));
    });
    row<Leads>("LeadsRepository::deleteLead", "DELETE",
               [](Leads& r) { return r.deleteLead(testTicket(), 3); });
    row<Leads>("LeadsRepository::moveLead", "POST", [](Leads& r) { return r.moveLead(testTicket(), 3, 2); });
    row<Leads>("LeadsRepository::clearLeadAttention", "POST",
               [](Leads& r) { return r.clearLeadAttention(testTicket(), 3); });
    row<Leads>("LeadsRepository::snoozeLead", "POST", [](Leads& r) { return r.snoozeLead(testTicket(), 3); });
    row<Leads>("LeadsRepository::unsnoozeLead", "POST",
               [](Leads& r) { return r.unsnoozeLead(testTicket(), 3); });
    row<Leads>("LeadsRepository::archiveLead", "POST",
               [](Leads& r) { return r.archiveLead(testTicket(), 3); });
    row<Leads>("LeadsRepository::promoteLead", "POST",
               [](Leads& r) { return r.promoteLead(testTicket(), 3); });
    row<Leads>("LeadsRepository::mergeLead", "POST",
               [](Leads& r) { return r.mergeLead(testTicket(), 3, QStringLiteral("deal"), 7, false); });
    row<Leads>("LeadsRepository::addActivity", "POST", [](Leads& r) {
        return r.addActivity(testTicket(), 3, QStringLiteral("note"), QStringLiteral("Met at the fair"));
    });
    row<Leads>("LeadsRepository::deleteActivity", "DELETE",
               [](Leads& r) { return r.deleteActivity(testTicket(), 9); });
    row<Leads>("LeadsRepository::createStage", "POST",
               [](Leads& r) { return r.createStage(testTicket(), QStringLiteral("Warm")); });
    row<Leads>("LeadsRepository::updateStage", "PUT",
               [](Leads& r) { return r.updateStage(testTicket(), 2, QStringLiteral("Hot")); });
    row<Leads>("LeadsRepository::deleteStage", "DELETE",
               [](Leads& r) { return r.deleteStage(testTicket(), 2); });
    row<Leads>("LeadsRepository::reorderStages", "PUT", [](Leads& r) {
        return r.reorderStages(testTicket(), {2, 1});
    });
    row<Leads>("LeadsRepository::processSignal", "POST",
               [](Leads& r) { return r.processSignal(testTicket(), 5, QStringLiteral("dismiss")); });
    row<Leads>("LeadsRepository::reconcileMailshotLeads", "POST",
               [](Leads& r) { return r.reconcileMailshotLeads(testTicket()); });

    // ---- Segments, suggestions, engagement ----
    using Segments = SegmentsRepository;
    // Another POST without a ticket: nothing is saved under a name, but the row demands the same
    // treatment as for `create` below.
    row<Segments>("SegmentsRepository::preview", "POST", [](Segments& r) { return r.preview(5, QStringLiteral("all"), {}); });
    row<Segments>("SegmentsRepository::create", "POST", [](Segments& r) {
        return r.create(testTicket(), 5, QStringLiteral("all"), QStringLiteral("Openers"), {});
    });
    row<Segments>("SegmentsRepository::update", "PUT", [](Segments& r) {
        return r.update(testTicket(), 8, 5, QStringLiteral("all"), QStringLiteral("Openers"), {});
    });
    row<Segments>("SegmentsRepository::remove", "DELETE",
                  [](Segments& r) { return r.remove(testTicket(), 8); });
    using Ideas = SuggestionsRepository;
    row<Ideas>("SuggestionsRepository::create", "POST",
               [](Ideas& r) { return r.create(testTicket(), QStringLiteral("Dark mode")); });
    row<Ideas>("SuggestionsRepository::setStatus", "PUT",
               [](Ideas& r) { return r.setStatus(testTicket(), 4, SuggestionStatus::accepted); });
    using Engagement = EngagementRepository;
    // One event is given, so the list to be recorded is not empty; the second list is left empty.
    row<Engagement>("EngagementRepository::recordEvents", "POST", [](Engagement& r) {
        EmailEvent opened;
        opened.email = kWriteEmail;
        opened.event = QStringLiteral("open");
        return r.recordEvents(testTicket(), {opened}, {});
    });
    // A recompute may wait far longer than the 300 ms set in runAgainst; its unanswered row then
    // ends when the dropper cuts the connection.
    row<Engagement>("EngagementRepository::recomputeScores", "POST",
                    [](Engagement& r) { return r.recomputeScores(testTicket()); });

    // ---- Companies and contacts ----
    using Companies = BackendCompanyRepository;
    row<Companies>("BackendCompanyRepository::setActivityDone", "PUT",
                   [](Companies& r) { return r.setActivityDone(testTicket(), 9, true); });
    row<Companies>("BackendCompanyRepository::uploadAllContacts", "POST", [](Companies& r) {
        // Put in the box here, after init() has emptied it and just before the upload reads it.
        keepOneContactLocally();
        return r.uploadAllContacts(testTicket());
    });
    row<Companies>("BackendCompanyRepository::spendSurplusCredits", "POST",
                   [](Companies& r) { return r.spendSurplusCredits(testTicket()); });
    row<CompanyMergeRepository>("CompanyMergeRepository::merge", "POST", [](CompanyMergeRepository& r) {
        return r.merge(testTicket(), QStringLiteral("01234568"), kWriteNumber, false);
    });
    row<PersonRepository>("PersonRepository::addEmail", "POST",
                          [](PersonRepository& r) { return r.addEmail(testTicket(), 11, kWriteEmail); });

    // ---- Contact lists ----
    using Lists = ContactListsRepository;
    row<Lists>("ContactListsRepository::create", "POST",
               [](Lists& r) { return r.create(testTicket(), QStringLiteral("Spring mailing")); });
    row<Lists>("ContactListsRepository::rename", "PUT",
               [](Lists& r) { return r.rename(testTicket(), 5, QStringLiteral("Summer mailing")); });
    row<Lists>("ContactListsRepository::deleteList", "DELETE",
               [](Lists& r) { return r.deleteList(testTicket(), 5); });
    row<Lists>("ContactListsRepository::addMember", "POST",
               [](Lists& r) { return r.addMember(testTicket(), 5, kWriteNumber, kWriteEmail); });
    row<Lists>("ContactListsRepository::removeMember", "DELETE",
               [](Lists& r) { return r.removeMember(testTicket(), 5, kWriteNumber, kWriteEmail); });
    // Removing several members sends a list of them, so it is expected as a POST, unlike
    // removeMember above, which is a DELETE.
    row<Lists>("ContactListsRepository::bulkRemoveMembers", "POST", [](Lists& r) {
        ContactListMember member;
        member.companyNumber = kWriteNumber;
        member.email = kWriteEmail;
        return r.bulkRemoveMembers(testTicket(), 5, {member});
    });
    row<Lists>("ContactListsRepository::setListUnsubGroup", "PUT",
               [](Lists& r) { return r.setListUnsubGroup(testTicket(), 5, 2); });
    row<Lists>("ContactListsRepository::setFlags", "PUT", [](Lists& r) {
        return r.setFlags(testTicket(), kWriteNumber, kWriteEmail, true, std::nullopt);
    });
    // One entry with nothing but an address, so the import has a contact to send.
    row<Lists>("ContactListsRepository::importContacts", "POST", [](Lists& r) {
        ImportContactEntry entry;
        entry.email = kWriteEmail;
        return r.importContacts(testTicket(), {entry}, false, false, std::nullopt);
    });
    row<Lists>("ContactListsRepository::syncUnsubGroups", "POST",
               [](Lists& r) { return r.syncUnsubGroups(testTicket()); });

    // ---- The people importer ----
    using People = PersonImportRepository;
    // One staged person, so there is a row to upload; the list after it stays empty.
    row<People>("PersonImportRepository::uploadStaged", "POST", [](People& r) {
        PersonImportRow person;
        person.fullName = QStringLiteral("Sarah Jones");
        person.emailWork = kWriteEmail;
        return r.uploadStaged(testTicket(), {person}, {}, QStringLiteral("people.csv"));
    });
    row<People>("PersonImportRepository::reconcile", "POST",
                [](People& r) { return r.reconcile(testTicket()); });
    row<People>("PersonImportRepository::startPremap", "POST",
                [](People& r) { return r.startPremap(testTicket()); });
    row<People>("PersonImportRepository::cancelPremap", "POST",
                [](People& r) { return r.cancelPremap(testTicket()); });
    row<People>("PersonImportRepository::clearPremap", "POST",
                [](People& r) { return r.clearPremap(testTicket(), QStringLiteral("acme.example")); });
    // No ticket here either. `ids` holds 3 and 4, copied into the lambda.
    row<People>("PersonImportRepository::aggregate", "POST", [ids](People& r) { return r.aggregate(ids); });
    row<People>("PersonImportRepository::autoResolve", "POST",
                [domains](People& r) { return r.autoResolve(testTicket(), domains); });
    row<People>("PersonImportRepository::acceptDomain", "POST", [](People& r) {
        return r.acceptDomain(testTicket(), kWriteNumber, QStringLiteral("acme.example"));
    });
    row<People>("PersonImportRepository::unacceptDomain", "POST", [](People& r) {
        return r.unacceptDomain(testTicket(), kWriteNumber, QStringLiteral("acme.example"), false);
    });
    row<People>("PersonImportRepository::markNotFound", "POST",
                [domains](People& r) { return r.markNotFound(testTicket(), domains); });
    row<People>("PersonImportRepository::unmarkNotFound", "POST",
                [domains](People& r) { return r.unmarkNotFound(testTicket(), domains); });
    row<People>("PersonImportRepository::processBatch", "POST",
                [ids](People& r) { return r.processBatch(testTicket(), ids); });
    row<People>("PersonImportRepository::quickImport", "POST",
                [](People& r) { return r.quickImport(testTicket()); });
    row<People>("PersonImportRepository::quickImportAll", "POST",
                [ids](People& r) { return r.quickImportAll(testTicket(), ids); });
    row<People>("PersonImportRepository::setStatus", "POST",
                [ids](People& r) { return r.setStatus(testTicket(), ids, PersonImportStatus::skipped); });
    // Deletes rows by a list of ids and is expected as a POST, not a DELETE; the method given here
    // must follow the request, not the function's name.
    row<People>("PersonImportRepository::deleteRows", "POST",
                [ids](People& r) { return r.deleteRows(testTicket(), ids); });
    // Also sent as a POST without a ticket, so a check left unanswered is likewise expected to be
    // unknown, not failed.
    row<People>("PersonImportRepository::checkDomain", "POST", [](People& r) { return r.checkDomain(QStringLiteral("acme.example")); });
}

// An unanswered row makes one run and returns early. A refused row makes two, since a 503 and a
// refused connection fail in different ways but must be classed alike.
void TstUnansweredEveryWrite::aWriteWithoutAnAnswerMayHaveArrived() {
    QFETCH(SentWrite, write);
    QFETCH(bool, unanswered);
    if (unanswered) {
        FakeBackend fake;
        QVERIFY(fake.start());
        const std::exception_ptr error = runAgainst(write, WriteAnswer::none, fake);
        QVERIFY2(error, "the write did not fail");
        // The backend has it, with the write's method: the outcome is not known.
        QVERIFY(!fake.requests().isEmpty());
        // The backend was paused before the write began, so a write that got stuck on a GET of its
        // own first would fail this comparison instead of passing for the wrong reason.
        QCOMPARE(fake.requests().constLast().method, write.method);
        QVERIFY2(isOutcomeUnknown(error), "a write the backend took without answering was reported as failed");
        return;
    }
    // Each answer gets its own fake backend, so the 503 override and the recorded requests of the
    // first run do not carry over to the second.
    for (const WriteAnswer reply : {WriteAnswer::status503, WriteAnswer::connectionRefused}) {
        FakeBackend fake;
        QVERIFY(fake.start());
        const std::exception_ptr error = runAgainst(write, reply, fake);
        QVERIFY2(error, "the write did not fail");
        // Checked for the 503 alone: with a refused connection the fake backend has seen no
        // request, and there would be no last one to read.
        if (reply == WriteAnswer::status503) QCOMPARE(fake.requests().constLast().method, write.method);
        QVERIFY2(!isOutcomeUnknown(error), "a refused write was reported as maybe done");
    }
}

// The screens that send a request themselves: what they say when it goes unanswered is never that
// it failed, and a refusal says "Couldn’t …".
void TstUnansweredEveryWrite::aScreensOwnRequestWithoutAnAnswerIsNotCalledFailed_data() {
    // Unlike the repository rows, these go through the screen's own buttons or methods, and what
    // is judged is the text shown to the user. Each `start` keeps to one order: open, attach the
    // spy, call beforeSending, act.
    QTest::addColumn<ScreenRequest>("request");
    QTest::addColumn<bool>("unanswered");
    using Spy = std::unique_ptr<QSignalSpy>;
    screenRow("EnquiryMailboxScreen::switchCheck", "POST", [](RequestScreenRig& rig, std::function<void()> beforeSending) {
        EnquiryMailboxScreen* screen = openMailbox(rig);
        if (!screen) return Spy();
        // Attached before the action, so an end that comes while the action is still being called
        // is counted as well; the test looks at the count before it waits.
        auto done = std::make_unique<QSignalSpy>(screen, &EnquiryMailboxScreen::actionFinished);
        beforeSending();
        screen->setEnabledHere(false);
        return done;
    });
    screenRow("EnquiryInboxScreen::markUnread", "POST", [](RequestScreenRig& rig, std::function<void()> beforeSending) {
        EnquiryInboxScreen* screen = openInbox(rig);
        if (!screen) return Spy();
        auto done = std::make_unique<QSignalSpy>(screen, &EnquiryInboxScreen::actionFinished);
        beforeSending();
        // This only opens a question. The request goes out once the dialog is confirmed, by which
        // time the backend already holds or refuses requests.
        screen->handBack(inboxMessage());
        velmora::ConfirmDialog* ask = nullptr;
        // The search is repeated on each poll and leaves its latest find in `ask`. The dialog must
        // also be visible before its button is pressed.
        if (!QTest::qWaitFor([&] { return (ask = screen->findChild<velmora::ConfirmDialog*>()) && ask->isVisible(); }, 5000))
            return Spy();
        ask->confirmButton()->click();
        return done;
    });
    screenRow("EditUnverifiedCompanySheet::runSave", "PUT", [](RequestScreenRig& rig, std::function<void()> beforeSending) {
        EditUnverifiedCompanySheet* sheet = openUnverifiedCompanySheet(rig);
        if (!sheet) return Spy();
        // Typed before beforeSending takes its count, so a request set off by the typing itself
        // would not be taken for the save.
        QTest::keyClicks(sheet->websiteField(), QStringLiteral("acme.de"));
        auto done = std::make_unique<QSignalSpy>(sheet, &EditUnverifiedCompanySheet::saveFinished);
        beforeSending();
        // The click goes to the shown button, as a user's would; openUnverifiedCompanySheet has
        // already waited until the sheet is visible.
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        return done;
    });
    screenRow("EnquiryInboxScreen::reprocess", "POST", [](RequestScreenRig& rig, std::function<void()> beforeSending) {
        EnquiryInboxScreen* screen = openInbox(rig);
        if (!screen) return Spy();
        auto done = std::make_unique<QSignalSpy>(screen, &EnquiryInboxScreen::actionFinished);
        beforeSending();
        // Given the message directly, with no confirmation to wait for, unlike handBack above.
        screen->process(inboxMessage());
        return done;
    });
    screenRow("EnquiryMailboxScreen::poll", "POST", [](RequestScreenRig& rig, std::function<void()> beforeSending) {
        EnquiryMailboxScreen* screen = openMailbox(rig);
        if (!screen) return Spy();
        auto done = std::make_unique<QSignalSpy>(screen, &EnquiryMailboxScreen::actionFinished);
        beforeSending();
        // Shares the opening and the end signal with the first row, but asks for a poll at once
        // instead of changing the setting.
        screen->pollNow();
        return done;
    });
}

// Opens the screen against a working backend, lets the row spoil the backend at the right moment,
// waits for the action to end and reads the snack bar. The rig lives on the stack, so its
// destructor closes a sheet left open even when a check returns early.
void TstUnansweredEveryWrite::aScreensOwnRequestWithoutAnAnswerIsNotCalledFailed() {
    QFETCH(ScreenRequest, request);
    QFETCH(bool, unanswered);
    RequestScreenRig rig;
    QVERIFY(rig.start());
    // Index of the first request made after the switch. If opening the screen sent one GET,
    // `before` becomes 1 and the action's request is at(1).
    int before = 0;
    // Called by the row, once the screen has loaded. A refusal here is a 503 answer only; a
    // refused connection is not tried for screens.
    const auto beforeSending = [&rig, &before, unanswered] {
        before = int(rig.backend.requests().size());
        if (unanswered)
            rig.backend.pause();
        else
            rig.backend.setOverride(FakeReply::json(
                QJsonObject{{QStringLiteral("message"), QStringLiteral("Service unavailable")}}, 503));
    };
    // Declared after the rig, so the spy is destroyed before the screen it watches.
    const std::unique_ptr<QSignalSpy> done = request.start(rig, beforeSending);
    QVERIFY2(done, "the screen did not open or did not start its request");
    // wait() notices only signals that come from now on, so an action that ended within start() is
    // recognised by the count.
    QVERIFY(done->count() > 0 || done->wait(10000));
    // Guards the at() below, which needs an element at that index.
    QVERIFY(rig.backend.requests().size() > before);
    // The first new request, not the last one: a screen may read again after its action, which
    // would add further requests.
    QCOMPARE(rig.backend.requests().at(before).method, request.method);
    // Read as soon as the action reports its end, so a screen has to show its message before it
    // emits that signal.
    const QString said = rig.snack();
    if (unanswered)
        QVERIFY2(said.startsWith(QStringLiteral("No answer from the server in time")), qPrintable(said));
    else
        // Each screen keeps its own words for a refusal ("Couldn’t …", "Check failed: …").
        QVERIFY2(!said.isEmpty() && !said.startsWith(QStringLiteral("No answer")), qPrintable(said));
}

QTEST_MAIN(TstUnansweredEveryWrite)
#include "tst_unanswered_every_write.moc"

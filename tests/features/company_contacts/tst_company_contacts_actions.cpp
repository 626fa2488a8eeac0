// The actions of Company Contacts without a window: single flag and list changes that show at once
// and are put back on a refusal, new lists, the selection and the bulk runs.
#include "company_contacts_fixture.h"
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_detail.h"
#include "features/contacts_lists/company_contacts/company_contacts_controller.h"
#include "features/contacts_lists/data/contact_lists_repository.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// Lets a BulkFlag travel through QVariant as a test data column. The macro has to stand outside
// any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(BulkFlag)

namespace {

// The pointer leads into the controller's own list, so look the row up again after a change or a
// load instead of keeping it. It is null when nothing matches, and the companies must already be
// loaded because the list is dereferenced unchecked.
const CompanyContactRow* rowOf(const CompanyContactsController& c, const QString& number,
                               const QString& email) {
    for (const CompanyWithContacts& company : *c.companies())
        if (company.companyNumber == number)
            for (const CompanyContactRow& r : company.contacts)
                if (r.email == email) return &r;
    return nullptr;
}

// Takes the first argument of each emission, in order, so a test can compare all the messages at
// once and notice an unexpected extra one.
QStringList texts(const QSignalSpy& spy) {
    QStringList out;
    for (const QList<QVariant>& args : spy) out.append(args.at(0).toString());
    return out;
}

}  // namespace

// Drives the controller through a real repository and API client against the fake backend, then
// checks three things: the rows held in memory, the requests sent and the messages emitted. The
// backend, client and repository serve the whole run, while init builds and loads a new controller
// for each test. Tests replace routes after that load to make later calls fail or lag.
class TstCompanyContactsActions : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    // Each of these three is built on the one before it by reference. Members are destroyed in
    // reverse order, so this order keeps the controller from outliving what it uses.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<ContactListsRepository> m_repo;
    std::unique_ptr<CompanyContactsController> m_c;

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
        m_repo = std::make_unique<ContactListsRepository>(*m_api);
    }
    // Routes are reset first, because an earlier test may have left a refusal or a delay in place.
    void init() {
        m_backend.clearRoutes();
        serveCompanyContacts(m_backend);
        ErrorLog::resetForTests();
        m_c = std::make_unique<CompanyContactsController>(*m_repo);
        awaitTask(m_c->load());
        QVERIFY(!m_c->isLoading());
        QCOMPARE(m_c->companies()->size(), 3);
        // Drops the requests made by the load above, so that counts and positions in a test cover
        // its own actions alone.
        m_backend.clearRequests();
    }
    // Also runs after the test that has already destroyed the controller; resetting an empty
    // pointer does nothing.
    void cleanup() { m_c.reset(); }

    // Bob starts with target prospect on and validated off, so each row is a real change from the
    // loaded state.
    void aFlagShowsAtOnceAndARefusalPutsItBack_data() {
        QTest::addColumn<bool>("validated");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("value");
        QTest::addColumn<QJsonValue>("body");
        QTest::newRow("validated on")
            << true << u"bob@acme.co"_s << true
            << json(R"({"companyNumber": "SC100", "email": "bob@acme.co", "validated": true})");
        QTest::newRow("target prospect off")
            << false << u"bob@acme.co"_s << false
            << json(R"({"companyNumber": "SC100", "email": "bob@acme.co", "targetProspect": false})");
    }
    void aFlagShowsAtOnceAndARefusalPutsItBack() {
        QFETCH(bool, validated);
        QFETCH(QString, email);
        QFETCH(bool, value);
        QFETCH(QJsonValue, body);
        // Looks the row up on each call, so it sees the current state even if the controller has
        // replaced its rows.
        auto flagOf = [&] {
            const CompanyContactRow* r = rowOf(*m_c, u"SC100"_s, email);
            return validated ? r->validated : r->targetProspect;
        };
        QSignalSpy messages(m_c.get(), &CompanyContactsController::message);

        // Accepted: stays as set, nothing said.
        QCoro::Task<void> ok = validated ? m_c->setValidated(u"SC100"_s, email, value)
                                         : m_c->setTargetProspect(u"SC100"_s, email, value);
        // A QCoro task runs at once up to its first suspension, so the new value is already
        // visible here without the event loop having turned.
        QCOMPARE(flagOf(), value);  // before the backend has answered
        awaitTask(std::move(ok));
        QCOMPARE(flagOf(), value);
        QVERIFY(messages.isEmpty());
        QCOMPARE(m_backend.last().json(), body);

        // Refused: back to what it was, with the failure's full text.
        m_backend.onJson("PUT", u"/contact-lists/flags/set"_s, json(R"({"message": "Flags are resting"})"),
                         500);
        QCoro::Task<void> refused = validated ? m_c->setValidated(u"SC100"_s, email, !value)
                                              : m_c->setTargetProspect(u"SC100"_s, email, !value);
        // The opposite value has to show first; otherwise the check after the refusal could pass
        // without anything having been put back.
        QCOMPARE(flagOf(), !value);
        awaitTask(std::move(refused));
        QCOMPARE(flagOf(), value);
        // The server's own sentence is fitted into the message: "Flags are resting" gets a small
        // first letter and a full stop after the fixed lead-in.
        QCOMPARE(texts(messages), QStringList{u"Couldn’t update: flags are resting."_s});
    }

    void aListTheContactIsInIsLeftOtherwiseJoined() {
        // Ann is in list 1: DELETE with the query.
        QCoro::Task<void> leave = m_c->toggleList(u"SC100"_s, u"ann@acme.co"_s, 1);
        // The row changes before the answer arrives, as with the flags.
        QCOMPARE(rowOf(*m_c, u"SC100"_s, u"ann@acme.co"_s)->listIds, QList<qint64>{});
        awaitTask(std::move(leave));
        QCOMPARE(m_backend.last().method, QByteArray("DELETE"));
        QCOMPARE(m_backend.last().path, u"/contact-lists/1/members"_s);
        // The contact is named in the query when leaving a list, but in the JSON body when joining
        // one.
        QCOMPARE(m_backend.last().queryValue(u"companyNumber"_s), u"SC100"_s);
        QCOMPARE(m_backend.last().queryValue(u"email"_s), u"ann@acme.co"_s);

        // Dee is not in list 3: POST, appended at the end.
        awaitTask(m_c->toggleList(u"SC200"_s, u"dee@bolt.co"_s, 3));
        QCOMPARE(m_backend.last().method, QByteArray("POST"));
        QCOMPARE(m_backend.last().json(), json(R"({"companyNumber": "SC200", "email": "dee@bolt.co"})"));
        QCOMPARE(rowOf(*m_c, u"SC200"_s, u"dee@bolt.co"_s)->listIds, (QList<qint64>{2, 9, 3}));

        // Refused: undone, with its own words.
        QSignalSpy messages(m_c.get(), &CompanyContactsController::message);
        m_backend.onJson("DELETE", u"/contact-lists/*/members"_s, json(R"({"message": "No"})"), 500);
        awaitTask(m_c->toggleList(u"SC200"_s, u"dee@bolt.co"_s, 2));
        // Undoing a leave appends the id instead of restoring its place: {2, 9, 3} loses 2, giving
        // {9, 3}, and the refusal makes it {9, 3, 2}. Membership is right again, but the order of
        // listIds can't be relied on.
        QCOMPARE(rowOf(*m_c, u"SC200"_s, u"dee@bolt.co"_s)->listIds, (QList<qint64>{9, 3, 2}));
        QCOMPARE(texts(messages), QStringList{u"Couldn’t update list: no."_s});
        // Dee's list 9 is not among the lists sent, so a name is made from its id.
        QCOMPARE(m_c->listName(9), u"List 9"_s);  // a deleted list
    }

    void aNewListIsCreatedJoinedAndShown() {
        // The name is trimmed before anything is sent, so blanks alone must cause no request at
        // all.
        awaitTask(m_c->createListThenAdd(u"SC100"_s, u"bob@acme.co"_s, u"   "_s));
        QVERIFY(m_backend.requests().isEmpty());

        m_backend.onJson("POST", u"/contact-lists"_s, json(R"({"listId": 7})"));
        // The create reply carries only an id, so the lists are read again to learn the name. The
        // replaced GET reply includes list 7 for that reason.
        QJsonObject lists = contactListsReply();
        QJsonArray items = lists[u"lists"_s].toArray();
        items.append(json(R"({"listId": 7, "name": "Hot leads"})"));
        lists[u"lists"_s] = items;
        m_backend.onJson("GET", u"/contact-lists"_s, lists);
        awaitTask(m_c->createListThenAdd(u"SC100"_s, u"bob@acme.co"_s, u"  Hot leads "_s));
        // The order matters: create, join, then re-read. The join needs the id 7 from the first
        // reply in its path, and the re-read comes last.
        QCOMPARE(m_backend.requests().size(), 3);
        QCOMPARE(m_backend.requests()[0].json(), json(R"({"name": "Hot leads"})"));
        QCOMPARE(m_backend.requests()[1].path, u"/contact-lists/7/members"_s);
        QCOMPARE(m_backend.requests()[2].path, u"/contact-lists"_s);
        QCOMPARE(rowOf(*m_c, u"SC100"_s, u"bob@acme.co"_s)->listIds, QList<qint64>{7});
        QCOMPARE(m_c->listName(7), u"Hot leads"_s);
    }

    // The lists route still serves the three original lists, so id 8 is not found after creation.
    // The result is then built from that id and the trimmed name, so the caller still gets a
    // usable list.
    void aPickSheetListFallsBackToItsIdAndName() {
        m_backend.onJson("POST", u"/contact-lists"_s, json(R"({"listId": 8})"));
        const std::optional<ContactList> made = awaitTask(m_c->createList(u" New one "_s));
        QVERIFY(made);
        QCOMPARE(*made, ContactList::withId(8, u"New one"_s));  // not in the lists the backend sent
        // A blank name gives no list, which the caller has to tell apart from a new one.
        QCOMPARE(awaitTask(m_c->createList(u"  "_s)), std::nullopt);
    }

    void bulkFlagsStopAtTheFirstFailure() {
        // Keys are company number, bar, address. The third address holds a bar itself, so the run
        // also tests that such a key is taken apart correctly.
        const QStringList keys{u"SC100|ann@acme.co"_s, u"SC100|bob@acme.co"_s, u"SC100|cy|x@acme.co"_s,
                               u"SC200|dee@bolt.co"_s, u"SC200|eve@bolt.co"_s};
        m_c->toggleSelecting();
        for (const QString& k : keys) m_c->setSelected(k, true);
        int calls = 0;
        m_backend.handle("PUT", u"/contact-lists/flags/set"_s, [&calls](const FakeRequest&) {
            // The first two calls succeed and the third is refused, which leaves two contacts
            // never tried.
            return ++calls == 3 ? FakeReply::json(json(R"({"message": "Busy"})"), 500)
                                : FakeReply::json(QJsonObject{});
        });
        QSignalSpy messages(m_c.get(), &CompanyContactsController::message);
        awaitTask(m_c->bulkSetFlags(BulkFlag::markValidated));
        const QList<FakeRequest> sent = m_backend.requestsTo("PUT", u"/contact-lists/flags/set"_s);
        // Three requests for five contacts show that the run stopped at the refusal.
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[2].json(),
                 json(R"({"companyNumber": "SC100", "email": "cy|x@acme.co", "validated": true})"));
        // "Not saved" counts the refused contact and those never sent: 5 selected, 2 saved, 3 not.
        QCOMPARE(texts(messages), QStringList{u"Couldn’t finish: busy. 2 contacts saved, 3 not saved."_s});
        // The refused one and those after it stay selected for another press; the screen reads
        // what the server holds.
        QVERIFY(m_c->isSelecting());
        QCOMPARE(m_c->selection(), keys.mid(2));
        // One reload, counted from zero because init cleared the earlier requests.
        QCOMPARE(m_backend.count("GET", u"/contact-lists/company-contacts"_s), 1);
    }

    // The rows cover the three flag choices that the failure test above does not use. Each pairs
    // the summary with the body, because the two clearing actions differ from the setting ones in
    // both wording and value.
    void bulkSummaries_data() {
        QTest::addColumn<BulkFlag>("flag");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QJsonValue>("body");
        QTest::newRow("one contact: singular")
            << BulkFlag::markTarget << u"Set Target prospect on 1 contact."_s
            << json(R"({"companyNumber": "SC200", "email": "eve@bolt.co", "targetProspect": true})");
        QTest::newRow("clear target prospect")
            << BulkFlag::clearTarget << u"Set cleared Target prospect on 1 contact."_s
            << json(R"({"companyNumber": "SC200", "email": "eve@bolt.co", "targetProspect": false})");
        QTest::newRow("clear validated")
            << BulkFlag::clearValidated << u"Set cleared Validated on 1 contact."_s
            << json(R"({"companyNumber": "SC200", "email": "eve@bolt.co", "validated": false})");
    }
    void bulkSummaries() {
        QFETCH(BulkFlag, flag);
        QFETCH(QString, summary);
        QFETCH(QJsonValue, body);
        m_c->toggleSelecting();
        m_c->setSelected(u"SC200|eve@bolt.co"_s, true);
        QSignalSpy messages(m_c.get(), &CompanyContactsController::message);
        awaitTask(m_c->bulkSetFlags(flag));
        // Exactly one message is expected for the run, with "contact" in the singular for a count
        // of one.
        QCOMPARE(texts(messages), QStringList{summary});
        QCOMPARE(m_backend.requestsTo("PUT", u"/contact-lists/flags/set"_s).at(0).json(), body);
    }

    void bulkAddSendsHiddenSelectedContactsToo() {
        m_c->toggleSelecting();
        m_c->setSelected(u"SC200|eve@bolt.co"_s, true);
        // Eve is selected before Cy although her company comes later in the data, so the requests
        // below show which order is followed.
        m_c->setSelected(u"SC100|cy|x@acme.co"_s, true);
        // A filter now hides Eve; she is still counted and sent.
        m_c->setFilter(CompanyContactsFilter().withQuery(u"acme"_s));
        // The filter changes what is shown, not what is selected; both keys survive it.
        QCOMPARE(m_c->selection().size(), 2);
        QSignalSpy messages(m_c.get(), &CompanyContactsController::message);
        awaitTask(m_c->bulkAddToList(ContactList::withId(3, u"Trade show"_s)));
        const QList<FakeRequest> sent = m_backend.requestsTo("POST", u"/contact-lists/3/members"_s);
        QCOMPARE(sent.size(), 2);
        // Contacts are sent in the order they were selected, not in the order of the companies.
        QCOMPARE(sent[0].json(), json(R"({"companyNumber": "SC200", "email": "eve@bolt.co"})"));
        QCOMPARE(sent[1].json(), json(R"({"companyNumber": "SC100", "email": "cy|x@acme.co"})"));
        QCOMPARE(texts(messages), QStringList{u"Added 2 contacts to “Trade show”."_s});
        // A run that finishes without a failure leaves selection mode, unlike the stopped run,
        // which stays in it for a retry.
        QVERIFY(!m_c->isSelecting());
    }

    void theCardBoxSelectsAllOrClearsAll() {
        const QStringList shown{u"SC100|ann@acme.co"_s, u"SC100|bob@acme.co"_s, u"SC100|cy|x@acme.co"_s};
        m_c->toggleSelecting();
        m_c->setSelected(shown[0], true);
        m_c->setSelected(shown[2], true);
        // The state has three values: true when all the given keys are selected, false when none
        // are, and no value when only some are.
        QCOMPARE(m_c->selectionState(shown), std::nullopt);  // dashed
        m_c->toggleAll(shown);
        QCOMPARE(m_c->selectionState(shown), std::optional<bool>(true));
        // From a partial selection the toggle adds what is missing and keeps the rest, so the
        // second contact ends up last.
        QCOMPARE(m_c->selection(), (QStringList{shown[0], shown[2], shown[1]}));
        // Only a full selection is cleared by the toggle; a partial one is completed first.
        m_c->toggleAll(shown);
        QCOMPARE(m_c->selectionState(shown), std::optional<bool>(false));
        QVERIFY(m_c->selection().isEmpty());
        // An empty card counts as unselected, though "all of none" could also be read as true.
        QCOMPARE(m_c->selectionState({}), std::optional<bool>(false));
    }

    // The key is split at its first bar: "SC1|a|b@x" gives "SC1" and "a|b@x". This works as long
    // as the company number itself holds no bar.
    void anAddressHoldingABarComesBackWhole() {
        const ContactRef ref =
            CompanyContactsController::refOf(CompanyContactsController::keyOf(u"SC1"_s, u"a|b@x"_s));
        QCOMPARE(ref, (ContactRef{u"SC1"_s, u"a|b@x"_s}));
    }

    void leavingDuringABulkRunSaysNothing() {
        m_c->toggleSelecting();
        m_c->setSelected(u"SC100|ann@acme.co"_s, true);
        m_c->setSelected(u"SC100|bob@acme.co"_s, true);
        // The delay holds back the first answer long enough for the controller to be destroyed
        // while the run is waiting for it.
        m_backend.on("PUT", u"/contact-lists/flags/set"_s,
                     FakeReply::json(QJsonObject{}).after(std::chrono::milliseconds(150)));
        QSignalSpy requests(&m_backend, &FakeBackend::requestReceived);
        QCoro::Task<void> run = m_c->bulkSetFlags(BulkFlag::markValidated);
        // Waits until the first request has reached the backend, so the run is truly under way
        // when the controller goes.
        QVERIFY(requests.wait());
        m_c.reset();  // the screen goes away mid-run
        // The task outlives its controller and must still finish. After the wait it has to notice
        // that the controller is gone before touching any of its members.
        awaitTask(std::move(run));
        // Two contacts were selected, so a count of one shows that the second was never sent.
        QCOMPARE(m_backend.count("PUT", u"/contact-lists/flags/set"_s), 1);  // the run stopped
    }

    void onlyTheLatestLoadIsApplied() {
        QJsonObject slow = companyContactsReply();
        // An empty company list makes the two replies easy to tell apart: 0 companies against 3.
        slow[u"companies"_s] = QJsonArray{};
        m_backend.on("GET", u"/contact-lists/company-contacts"_s,
                     FakeReply::json(slow).after(std::chrono::milliseconds(300)));
        QCoro::Task<void> older = m_c->load();
        m_backend.onJson("GET", u"/contact-lists/company-contacts"_s, companyContactsReply());
        QCoro::Task<void> newer = m_c->load();
        awaitTask(std::move(newer));
        // The older load is also run to its end, so anything it brings has had its chance to
        // overwrite the newer data before the checks.
        awaitTask(std::move(older));
        QCOMPARE(m_c->companies()->size(), 3);
        // Two overlapping loads must still leave the loading flag off once both have ended.
        QVERIFY(!m_c->isLoading());
    }

    void aFailedLoadKeepsTheDataBehindTheError() {
        // Only the lists request fails; the companies route still answers. One failing part is
        // enough to make the whole load report an error.
        m_backend.onJson("GET", u"/contact-lists"_s, json(R"({"message": "Down"})"), 503);
        awaitTask(m_c->load());
        QVERIFY(m_c->error());
        QCOMPARE(failureDetail(m_c->error()), u"down"_s);
        // The companies from the load in init are still there, so a screen can go on showing them
        // with the error.
        QVERIFY(m_c->companies());
    }
};

QTEST_MAIN(TstCompanyContactsActions)
#include "tst_company_contacts_actions.moc"

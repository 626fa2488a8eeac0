// The sales screens' writes as a user makes them while the backend hangs and while it refuses:
// left unanswered, a write is said to have maybe been done, what it showed stays (a queue row
// marked and not pressable again), and the server's truth shows once it answers, without a
// Refresh; refused, it says "Couldn’t …" in plain words and takes the change back.
#include "screen_writes_env.h"

#include "core/nav/app_destination.h"
#include "core/nav/destination_screens.h"
#include "core/nav/nav_icon.h"
#include "core/nav/sectioned_rail.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/stage_progress_bar.h"
#include "core/widgets/state_view.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/leads/board/lead_stage_admin_screen.h"
#include "features/pipeline/activities/activities_screen.h"
#include "features/pipeline/activities/activity_agenda_view.h"
#include "features/pipeline/activities/activity_filter_bar.h"
#include "features/pipeline/activities/activity_outcome_sheet.h"
#include "features/pipeline/activities/overdue_activity_badge.h"
#include "features/pipeline/board/stage_admin_screen.h"
#include "features/pipeline/deal_import/deal_staging_screen.h"
#include "features/pipeline/deal_import/lead_contact_rows.h"
#include "features/pipeline/deal_import/lead_contacts_screen.h"
#include "features/pipeline/deal_import/staging_rows.h"
#include "features/pipeline/deal_page/deal_detail_screen.h"
#include "features/pipeline/pipeline_queue_services.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/dialogs.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// How the backend meets the write under test.
enum class Trouble { hangs, refuses };

// What the backend holds for a queue, and whether it refuses its writes.
struct QueueServer {
    // Handlers capture this through a shared_ptr and read it at each request, so a change made by
    // a write shows in the next read without registering the route again.
    QJsonArray rows;
    // Looked up when a request arrives, not when the route is registered, so a test may open its
    // page first and set this just before the press.
    bool refuse = false;
};

// Answers 409 with the reason as `message`. The tests expect it after a colon as the end of a
// sentence: "That row is locked." is awaited as "Couldn’t map: that row is locked.", with its
// first letter made small.
FakeReply refusal(const QString& reason) {
    return FakeReply::json(QJsonObject{{u"message"_s, reason}}, 409);
}

// Does `apply` when the server receives a write to `route`, answered or not: a write whose answer
// never came was done all the same.
void onReceipt(ScreenWritesEnv& env, const QByteArray& method, const QString& route,
               std::function<void(const FakeRequest&)> apply) {
    // The backend is both sender and context, so the connection ends with it and nothing carries
    // over into the next test's environment. `apply` runs once per matching request: a write sent
    // twice is applied twice.
    QObject::connect(&env.backend, &FakeBackend::requestReceived, &env.backend,
                     [method, route, apply](const FakeRequest& r) {
                         // Both method and path must match, because the page's own reads come
                         // through the same signal and must not change what the server holds.
                         if (r.method == method && FakeBackend::routeMatches(route, r.path)) apply(r);
                     });
}

// A write route that changes what the server holds with `apply`, or refuses with `reason`.
void serveWrite(ScreenWritesEnv& env, std::shared_ptr<QueueServer> server, const QByteArray& method,
                const QString& route, const QString& reason, std::function<void(QJsonArray&)> apply,
                QJsonObject reply = {}) {
    // The change is made on receipt and kept apart from the reply below, so a paused backend can
    // hold the new truth while the client still waits. With `refuse` set the rows stay as they
    // were.
    onReceipt(env, method, route, [server, apply](const FakeRequest&) {
        if (!server->refuse) apply(server->rows);
    });
    // This half only words the answer and leaves the rows alone; changing them here as well would
    // apply the write twice once an answer goes out.
    env.backend.handle(method, route, [server, reason, reply](const FakeRequest&) {
        return server->refuse ? refusal(reason) : FakeReply::json(reply);
    });
}

// Takes its own copy of the rows, so the caller must assign the result back. Each row whose `key`
// equals `id` goes; with ids 1 and 2 and `id` 1, the result holds just row 2. A row lacking the
// key reads as 0, so 0 is no usable id.
QJsonArray without(QJsonArray rows, const QString& key, qint64 id) {
    // Runs from the end because removeAt shifts the later rows down; going forwards would skip the
    // row after a removed one.
    for (qsizetype i = rows.size() - 1; i >= 0; --i)
        if (rows.at(i).toObject().value(key).toInteger() == id) rows.removeAt(i);
    return rows;
}

// Returns a copy of the rows with `field` set in those whose `key` equals `id`. The field need not
// exist yet: contact 2 is served without an email and gains one this way. An id that matches
// nothing gives the rows back unchanged.
QJsonArray changed(QJsonArray rows, const QString& key, qint64 id, const QString& field,
                   const QJsonValue& value) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // toObject gives a copy, so editing `row` does not touch the array until replace puts it
        // back.
        QJsonObject row = rows.at(i).toObject();
        if (row.value(key).toInteger() != id) continue;
        row.insert(field, value);
        rows.replace(i, row);
    }
    return rows;
}

// The visible top-level widget named `name` (a sheet, a menu), or none.
QWidget* topLevelNamed(const QString& name) {
    // Visibility is checked as well as the name, since a closed sheet can live on hidden until it
    // is deleted and would otherwise count as open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name) return w;
    return nullptr;
}

// Finds whichever menu is visible, without asking whose it is. A menu left open by an earlier step
// would be taken for the new one, which is why chooseInMenu closes its menu when done.
QMenu* openMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) return menu;
    return nullptr;
}

// ---- The review queues ----

// One change of a queue row, as its buttons send it.
struct QueueRow {
    // Compared as the whole text of the snack, so wording and punctuation must match exactly. The
    // test also waits for this same text to go once the server has answered.
    QString unanswered;  // said when no answer comes
    QString refused;     // said when the server refuses
    // Together with `route` this picks out the write among the recorded requests; the test demands
    // a count of exactly 1, before and after the second press.
    QByteArray method;   // the write
    QString route;
    // The id the page marks while the write is in doubt. The test also puts it on the page as the
    // property "rowUnderTest", where the lead contact presses look for it.
    qint64 rowId = 0;
    // Registers the routes, fills the server's rows and pushes the page, in that order, since the
    // page reads as soon as it is shown. Null when the first load does not finish in time.
    std::function<QueuePage*(ScreenWritesEnv&, std::shared_ptr<QueueServer>)> open;
    // Presses the row's button and answers what it asks; false when the control is not there.
    std::function<bool(QueuePage*)> press;
    // Presses the row's button again: on a marked row nothing opens.
    std::function<void(QueuePage*)> pressAgain;
    // The page shows the row as the server first held it; the page shows the server's truth.
    std::function<bool(QueuePage*)> shownBefore;
    // Must be false while `shownBefore` is true. Otherwise the wait after the server resumes would
    // pass at once, without the page having read anything.
    std::function<bool(QueuePage*)> truth;
};

// Pushes a page and hands it back once its first load is over, or null after five seconds. `Page`
// must be the concrete class, as the signal is named through it, so the load can be awaited before
// the page is treated as a QueuePage or QWidget.
template <typename Page>
Page* pushLoaded(ScreenWritesEnv& env, Page* page) {
    // The spy is set up before the push so it is listening when the load starts. wait() counts
    // only emissions that come after it begins, so this relies on the load finishing later, from
    // the event loop.
    QSignalSpy loaded(page, &Page::loadFinished);
    env.nav->push(page);
    return loaded.wait(5000) ? page : nullptr;
}

// ---- Deals to review ----

QJsonArray stagingRows() {
    // Row 1 is the one mapped or discarded. Row 2 must survive, so a page that merely went empty
    // does not pass for one showing the truth.
    return {QJsonObject{
                {u"stgId"_s, 1}, {u"title"_s, u"Cold store fit-out"_s}, {u"organisation"_s, u"Moorside"_s}},
            QJsonObject{{u"stgId"_s, 2}, {u"title"_s, u"Chiller"_s}, {u"organisation"_s, u"Quayside"_s}}};
}

// The ids in the order the screen holds them; the callers compare whole lists, so order matters
// too. The cast is unchecked: `page` must come from openStaging.
QList<qint64> stagingIds(QueuePage* page) {
    QList<qint64> ids;
    for (const DealImportStagingRow& r : static_cast<DealStagingScreen*>(page)->rows()) ids << r.stgId;
    return ids;
}

// `row` is a position in the list, not a stgId: position 0 holds stgId 1 for as long as that row
// is kept first. The buttons are found by asking the delegate for their rectangles within the row,
// and the click goes to the viewport, whose coordinates visualRect uses.
void clickStaging(QueuePage* page, int row, bool discard) {
    auto* s = static_cast<DealStagingScreen*>(page);
    const QRect r = s->list()->visualRect(s->model()->index(row));
    const QRect target =
        discard ? StagingRowDelegate::discardButtonRect(r) : StagingRowDelegate::mapButtonRect(r);
    QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, target.center());
}

// Shared by the map and discard cases. They register their write before calling this, so the page
// never runs against a server without it.
QueuePage* openStaging(ScreenWritesEnv& env, std::shared_ptr<QueueServer> server) {
    server->rows = stagingRows();
    env.backend.handle("GET", u"/deals/import-staging"_s, [server](const FakeRequest&) {
        return FakeReply::json(QJsonObject{{u"rows"_s, server->rows}});
    });
    env.backend.onJson(
        "GET", u"/contact-lists/company-contacts"_s,
        QJsonObject{{u"companies"_s, QJsonArray{QJsonObject{{u"companyNumber"_s, u"04567890"_s},
                                                            {u"companyName"_s, u"Pennine Foods"_s}}}}});
    return pushLoaded(env, new DealStagingScreen(PipelineQueueServices{env.api.get(), env.lists.get()}));
}

// Mapping takes two steps: the row's button opens a sheet of companies, and choosing one there
// sends the write. The row counts as kept while both ids are listed and as settled once just 2 is
// left.
QueueRow mapStagingRow() {
    QueueRow q;
    q.unanswered = u"No answer from the server in time: the row may have been mapped."_s;
    q.refused = u"Couldn’t map: that row is locked."_s;
    q.method = "POST";
    q.route = u"/deals/import-staging/1/match"_s;
    q.rowId = 1;
    // The route is captured by value because the lambda outlives this function's local `q`; a
    // reference to `q` would dangle by the time the test calls `open`.
    q.open = [route = q.route](ScreenWritesEnv& env, std::shared_ptr<QueueServer> server) {
        // A map makes the deal and takes the row off the queue.
        serveWrite(
            env, server, "POST", route, u"That row is locked."_s,
            [](QJsonArray& rows) { rows = without(rows, u"stgId"_s, 1); }, QJsonObject{{u"dealId"_s, 99}});
        return openStaging(env, server);
    };
    q.press = [](QueuePage* page) {
        clickStaging(page, 0, false);
        // The sheet may not be up when the click returns, so it is waited for. False here makes
        // the test fail at the press itself instead of later, at a missing message.
        if (!QTest::qWaitFor([] { return topLevelNamed(u"companyPickerSheet"_s) != nullptr; }, 5000))
            return false;
        auto* list = topLevelNamed(u"companyPickerSheet"_s)->findChild<QListWidget*>(u"companyList"_s);
        // An empty list has no item 0 to click; saying so now keeps a null item out of
        // visualItemRect.
        if (!list || list->count() == 0) return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        return true;
    };
    // Position 0 is still stgId 1 here, as the row is kept while its write is unanswered. The test
    // then checks that no picker sheet came up.
    q.pressAgain = [](QueuePage* page) { clickStaging(page, 0, false); };
    q.shownBefore = [](QueuePage* page) { return stagingIds(page) == QList<qint64>{1, 2}; };
    q.truth = [](QueuePage* page) { return stagingIds(page) == QList<qint64>{2}; };
    return q;
}

// Like the map case, but the press is confirmed with a yes or no question instead of a choice from
// a sheet. It is served by the same two rows and settles to the same list, {2}.
QueueRow discardStagingRow() {
    QueueRow q;
    q.unanswered = u"No answer from the server in time: the row may have been discarded."_s;
    q.refused = u"Couldn’t discard: that row is locked."_s;
    q.method = "POST";
    q.route = u"/deals/import-staging/1/discard"_s;
    q.rowId = 1;
    q.open = [route = q.route](ScreenWritesEnv& env, std::shared_ptr<QueueServer> server) {
        serveWrite(env, server, "POST", route, u"That row is locked."_s,
                   [](QJsonArray& rows) { rows = without(rows, u"stgId"_s, 1); });
        return openStaging(env, server);
    };
    q.press = [](QueuePage* page) {
        // The answer is laid down before the click, so the question finds it waiting and no dialog
        // has to be worked by hand.
        velmora::DialogAnswers::setNextAnswer(true);
        clickStaging(page, 0, true);
        return true;
    };
    q.pressAgain = [](QueuePage* page) {
        // A yes is set even though no question should come. If the marked row did ask again, it
        // would be confirmed and send a second write, which the request count would catch. An
        // answer nobody took is cleared in cleanup.
        velmora::DialogAnswers::setNextAnswer(true);
        clickStaging(page, 0, true);
    };
    q.shownBefore = [](QueuePage* page) { return stagingIds(page) == QList<qint64>{1, 2}; };
    q.truth = [](QueuePage* page) { return stagingIds(page) == QList<qint64>{2}; };
    return q;
}

// ---- Lead contacts ----

QJsonArray leadContactRows() {
    // The cases lean on these details: contact 2 has no email, so saving one is a visible change,
    // and contact 1 is "matched", so it does not start out promoted.
    return {QJsonObject{{u"leadContactId"_s, 1},
                        {u"fullName"_s, u"Tom Ashby"_s},
                        {u"companyNumber"_s, u"03982211"_s},
                        {u"companyName"_s, u"Malvern Hills Brewery PLC"_s},
                        {u"email"_s, u"tom@malvern.example"_s},
                        {u"status"_s, u"matched"_s}},
            QJsonObject{{u"leadContactId"_s, 2},
                        {u"fullName"_s, u"Ann Lee"_s},
                        {u"companyNumber"_s, u"09876543"_s},
                        {u"companyName"_s, u"Lee Holdings Ltd"_s},
                        {u"status"_s, u"matched"_s}}};
}

// Looks in the screen's own contacts, not in the list model, and returns a copy, so the result
// stays valid if the page reads again meanwhile.
std::optional<LeadContact> leadContact(QueuePage* page, qint64 id) {
    for (const LeadContact& c : static_cast<LeadContactsScreen*>(page)->contacts())
        if (c.leadContactId == id) return c;
    return std::nullopt;
}

// The contact's position in the list model, which is what visualRect needs. It is -1 when the
// contact is not listed, and that makes an invalid index with no place to click, so callers must
// ask for a contact that is shown.
int shownRowOf(QueuePage* page, qint64 id) {
    const QList<LeadContact>& shown = static_cast<LeadContactsScreen*>(page)->model()->contacts();
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i].leadContactId == id) return i;
    return -1;
}

// Finds the row by contact id at each click, so it still hits the right contact if a reread has
// moved the rows.
void clickContactMenu(QueuePage* page, qint64 id) {
    auto* s = static_cast<LeadContactsScreen*>(page);
    const QRect r = s->list()->visualRect(s->model()->index(shownRowOf(page, id)));
    QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {},
                      LeadContactDelegate::trailingButtonRect(r).center());
}

// Chooses `entry` in the menu of contact `id`, as a click on its ⋮ opens it.
bool chooseInMenu(QueuePage* page, qint64 id, const QString& entry) {
    clickContactMenu(page, id);
    if (!QTest::qWaitFor([] { return openMenu() != nullptr; }, 5000)) return false;
    QMenu* menu = openMenu();
    // `entry` is the action's object name, such as "delete" or "email", not the text the user
    // reads. A missing or disabled entry is reported as false, which fails the press.
    QAction* action = menu->findChild<QAction*>(entry);
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    // trigger() runs the action without closing the menu, as a real click would have. Left open,
    // it would be found by the later check that a marked row opens no menu.
    menu->close();
    return true;
}

// The part the three lead contact cases share: opening the screen and pressing through the ⋮ menu.
// Texts, method, route, row id and both checks are left empty for the caller, who must also wrap
// `open` to register the write.
QueueRow leadContactRow(const QString& entry) {
    QueueRow q;
    q.open = [](ScreenWritesEnv& env, std::shared_ptr<QueueServer> server) {
        server->rows = leadContactRows();
        env.backend.handle("GET", u"/deals/lead-contacts"_s, [server](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"leadContacts"_s, server->rows}});
        });
        return pushLoaded(env, new LeadContactsScreen(PipelineQueueServices{env.api.get(), env.lists.get()}));
    };
    q.pressAgain = [](QueuePage* page) {
        // Only the menu button is clicked, with no entry chosen, since the test asks whether a
        // menu opens at all. The id is read from the page at this moment because it is not yet
        // known when the lambda is made.
        clickContactMenu(page, page->property("rowUnderTest").toLongLong());
    };
    q.press = [entry](QueuePage* page) {
        // Of the entries used here, the email one is followed by a request for text. It is
        // answered ahead with the very address the server will store, so what the page keeps and
        // what it later reads can be compared.
        if (entry == u"email"_s) velmora::DialogAnswers::setNextAnswer(u"ann@lee.example"_s);
        return chooseInMenu(page, page->property("rowUnderTest").toLongLong(), entry);
    };
    return q;
}

// The contact is kept, marked, until the server's list arrives without it; an unanswered delete
// does not hide the row.
QueueRow deleteLeadContact() {
    QueueRow q = leadContactRow(u"delete"_s);
    q.unanswered = u"No answer from the server in time: the contact may have been deleted."_s;
    q.refused = u"Couldn’t delete: the contact is locked."_s;
    q.method = "DELETE";
    q.route = u"/deals/lead-contacts/1"_s;
    q.rowId = 1;
    // Copied out before `q.open` is replaced, because the new function has to call the old one.
    const auto open = q.open;
    q.open = [open, route = q.route](ScreenWritesEnv& env, std::shared_ptr<QueueServer> server) {
        serveWrite(env, server, "DELETE", route, u"The contact is locked."_s,
                   [](QJsonArray& rows) { rows = without(rows, u"leadContactId"_s, 1); });
        return open(env, server);
    };
    q.shownBefore = [](QueuePage* page) { return leadContact(page, 1).has_value(); };
    // Contact 2 must still be there, so a list emptied by a failed read is not mistaken for the
    // finished delete.
    q.truth = [](QueuePage* page) { return !leadContact(page, 1) && leadContact(page, 2); };
    return q;
}

QueueRow saveLeadContactEmail() {
    QueueRow q = leadContactRow(u"email"_s);
    q.unanswered = u"No answer from the server in time: the email may have been saved."_s;
    q.refused = u"Couldn’t save email: that address is on another contact."_s;
    q.method = "PUT";
    q.route = u"/deals/lead-contacts/2/email"_s;
    q.rowId = 2;
    const auto open = q.open;
    q.open = [open, route = q.route](ScreenWritesEnv& env, std::shared_ptr<QueueServer> server) {
        serveWrite(env, server, "PUT", route, u"That address is on another contact."_s, [](QJsonArray& rows) {
            rows = changed(rows, u"leadContactId"_s, 2, u"email"_s, u"ann@lee.example"_s);
        });
        return open(env, server);
    };
    q.shownBefore = [](QueuePage* page) {
        const std::optional<LeadContact> ann = leadContact(page, 2);
        // Checks for the missing email and not just the contact: while the write is in doubt, the
        // page must not show the new address as if it were saved.
        return ann && !ann->email;
    };
    q.truth = [](QueuePage* page) {
        const std::optional<LeadContact> ann = leadContact(page, 2);
        return ann && ann->email == u"ann@lee.example"_s;
    };
    return q;
}

// Promoting leaves the contact in the queue and turns its status to "promoted", so both checks
// look at isPromoted. The reason is served here without a full stop, yet the awaited sentence ends
// in one: the message gets its stop even when the server leaves it out.
QueueRow promoteLeadContact() {
    QueueRow q = leadContactRow(u"promote"_s);
    q.unanswered = u"No answer from the server in time: Tom Ashby may have been promoted."_s;
    q.refused = u"Couldn’t promote Tom Ashby: no email on this contact."_s;
    q.method = "POST";
    q.route = u"/deals/lead-contacts/1/promote"_s;
    q.rowId = 1;
    const auto open = q.open;
    q.open = [open, route = q.route](ScreenWritesEnv& env, std::shared_ptr<QueueServer> server) {
        serveWrite(env, server, "POST", route, u"No email on this contact"_s, [](QJsonArray& rows) {
            rows = changed(rows, u"leadContactId"_s, 1, u"status"_s, u"promoted"_s);
        });
        return open(env, server);
    };
    q.shownBefore = [](QueuePage* page) {
        const std::optional<LeadContact> tom = leadContact(page, 1);
        return tom && !tom->isPromoted();
    };
    q.truth = [](QueuePage* page) {
        const std::optional<LeadContact> tom = leadContact(page, 1);
        return tom && tom->isPromoted();
    };
    return q;
}

using QueueRowMaker = std::function<QueueRow()>;

// ---- Stage admin ----

QJsonArray threeStages() {
    // Stage 30 is the one deleted; 10 and 20 must stay, in this order.
    return {QJsonObject{{u"stageId"_s, 10}, {u"name"_s, u"Lead"_s}, {u"active"_s, true}},
            QJsonObject{{u"stageId"_s, 20}, {u"name"_s, u"Qualified"_s}, {u"active"_s, true}},
            QJsonObject{{u"stageId"_s, 30}, {u"name"_s, u"Old"_s}, {u"active"_s, true}}};
}

// One of the two stage admin screens, deleting stage 30.
struct StageAdmin {
    QString route;  // the stages' read
    // These functions hide which of the two screen classes is in use. Each casts the widget back
    // to its own class, so they must be given the widget that this same `open` returned.
    std::function<QWidget*(ScreenWritesEnv&)> open;
    // False when the stage has no menu or the menu no "Delete", so the test stops there instead of
    // waiting for a message.
    std::function<bool(QWidget*)> deleteOld;
    std::function<QList<qint64>(QWidget*)> ids;
    std::function<StateView*(QWidget*)> view;
};

// One template serves both screens, as each has stages() with a stageId in its items. The ids keep
// the screen's order.
template <typename Screen>
QList<qint64> stageIds(QWidget* w) {
    QList<qint64> ids;
    for (const auto& s : static_cast<Screen*>(w)->stages()) ids << s.stageId;
    return ids;
}

// Chooses "Delete" in a stage's menu.
bool chooseDelete(QMenu* menu) {
    // Lets callers pass the result of menuFor straight in; a stage without a menu becomes a failed
    // press, not a crash.
    if (!menu) return false;
    for (QAction* a : menu->actions())
        if (a->text() == u"Delete"_s) {
            a->trigger();
            return true;
        }
    return false;
}

// The deal board's screen asks before deleting, so a yes is set ahead of choosing the entry.
StageAdmin dealStages() {
    StageAdmin a;
    a.route = u"/deals/stages"_s;
    a.open = [](ScreenWritesEnv& env) -> QWidget* {
        return pushLoaded(env, new StageAdminScreen(env.api.get()));
    };
    a.deleteOld = [](QWidget* w) {
        velmora::DialogAnswers::setNextAnswer(true);  // "Delete stage?"
        return chooseDelete(static_cast<StageAdminScreen*>(w)->menuFor(30));
    };
    a.ids = stageIds<StageAdminScreen>;
    a.view = [](QWidget* w) { return static_cast<StageAdminScreen*>(w)->stateView(); };
    return a;
}

StageAdmin leadStages() {
    StageAdmin a;
    a.route = u"/leads/stages"_s;
    a.open = [](ScreenWritesEnv& env) -> QWidget* {
        return pushLoaded(env, new LeadStageAdminScreen(*env.api));
    };
    // No answer is laid down here, unlike for the deal stages: choosing the entry is the whole
    // press.
    a.deleteOld = [](QWidget* w) { return chooseDelete(static_cast<LeadStageAdminScreen*>(w)->menuFor(30)); };
    a.ids = stageIds<LeadStageAdminScreen>;
    a.view = [](QWidget* w) { return static_cast<LeadStageAdminScreen*>(w)->stateView(); };
    return a;
}

using StageAdminMaker = std::function<StageAdmin()>;

// ---- Activities ----

QJsonObject agendaRow(qint64 id, const QString& type, const QString& dueAt) {
    // The title is made from the id, so activity 3 reads "Deal 3". Callers pass due times in 2020
    // or 2099, so whether a row is overdue does not hang on the day the tests run.
    return {{u"activityId"_s, id},
            {u"type"_s, type},
            {u"dueAt"_s, dueAt},
            {u"dealTitle"_s, u"Deal %1"_s.arg(id)}};
}

// Not each model row need be an activity: activityAt gives null for the others, and they are
// passed over. The result is the activities' order on screen, not their row numbers.
QList<qint64> agendaIds(ActivitiesScreen* s) {
    QList<qint64> ids;
    ActivityAgendaModel* m = s->agendaView()->agendaModel();
    for (int r = 0; r < m->rowCount(); ++r)
        if (const AgendaActivity* a = m->activityAt(r)) ids << a->activity.activityId;
    return ids;
}

void clickDoneCircle(ActivitiesScreen* s, qint64 id) {
    ActivityAgendaView* v = s->agendaView();
    ActivityAgendaModel* m = v->agendaModel();
    for (int r = 0; r < m->rowCount(); ++r)
        if (const AgendaActivity* a = m->activityAt(r); a && a->activity.activityId == id) {
            // A row outside the viewport cannot be clicked, so it is brought into view before its
            // circle's rectangle is asked for. An id that is not in the agenda clicks nothing, and
            // the test then fails waiting for the sheet.
            v->scrollTo(v->model()->index(r, 0));
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->circleRectOf(r).center());
            return;
        }
}

}  // namespace

// QtTest carries data columns in QVariant, which needs these types declared. The macro must stand
// at global scope, so it comes after the unnamed namespace and before the class that uses the
// types.
Q_DECLARE_METATYPE(QueueRowMaker)
Q_DECLARE_METATYPE(StageAdminMaker)
Q_DECLARE_METATYPE(Trouble)

class TstRunnerSales : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenWritesEnv> env;

    // Waits until the write has been received (and, when hanging, left unanswered by the client).
    void awaitSaid(const QString& text) { QTRY_COMPARE_WITH_TIMEOUT(env->snack(), text, 8000); }

private slots:
    // Runs before each data row, so each gets its own backend, window and request log; counts such
    // as "exactly 1" rely on that.
    void init() {
        velmora::DialogAnswers::clear();
        // Reads after an unanswered write try again soon in these tests; they run until answered.
        RereadWhenBack::setDelays(100ms, 200ms);
        env = std::make_unique<ScreenWritesEnv>();
        QVERIFY(env->start());
    }
    void cleanup() {
        // A check that fails returns from the test midway, possibly with the backend still paused,
        // so it is resumed here before being torn down. The calls that follow reset static state,
        // which would otherwise leak into the next test.
        if (env) env->backend.resume();
        env.reset();
        velmora::DialogAnswers::clear();
        DestinationScreens::clear();
        RereadWhenBack::resetDelaysForTests();
    }

    // A queue row's change left unanswered may have been done (a map makes a deal): the row stays
    // marked and takes no second press, and the queue is read again once the server answers.
    // Refused, the words are plain and the row can be pressed again.
    void aQueueRowsChangeGoesThroughTheRunner_data() {
        // The column holds the maker, not a finished QueueRow, so each run builds its own. Five
        // changes with two troubles each give ten runs, named like "deals to review: map,
        // refused".
        QTest::addColumn<QueueRowMaker>("make");
        QTest::addColumn<Trouble>("trouble");
        const QList<std::pair<const char*, QueueRowMaker>> rows{
            {"deals to review: map", mapStagingRow},
            {"deals to review: discard", discardStagingRow},
            {"lead contacts: delete", deleteLeadContact},
            {"lead contacts: save email", saveLeadContactEmail},
            {"lead contacts: promote", promoteLeadContact},
        };
        for (const auto& [name, make] : rows) {
            QTest::addRow("%s, no answer", name) << make << Trouble::hangs;
            QTest::addRow("%s, refused", name) << make << Trouble::refuses;
        }
    }
    void aQueueRowsChangeGoesThroughTheRunner() {
        QFETCH(QueueRowMaker, make);
        QFETCH(Trouble, trouble);
        const QueueRow row = make();
        auto server = std::make_shared<QueueServer>();
        // A QPointer turns null if the page is deleted along the way. It is also null when the
        // load timed out, which the next line reports.
        QPointer<QueuePage> page = row.open(*env, server);
        QVERIFY(page);
        // Must come before any press: the lead contact functions read the id from here and would
        // look for contact 0 without it.
        page->setProperty("rowUnderTest", row.rowId);
        QVERIFY(row.shownBefore(page));

        if (trouble == Trouble::refuses) {
            server->refuse = true;
            // The backend is not paused in this branch, so the 409 really reaches the client; a
            // pause would turn the refusal into silence.
            QVERIFY(row.press(page));
            awaitSaid(row.refused);
            // A failed comparison inside awaitSaid returns only from that helper, so this line
            // still runs, and prints the snack if an exception's name got into it.
            QVERIFY2(!env->snack().contains(u"Exception"_s), qPrintable(env->snack()));
            // Taken back: nothing changed on the page and the row can be pressed again.
            QTRY_VERIFY(!page->isMarked(row.rowId));
            QVERIFY(row.shownBefore(page));
            return;
        }

        // Paused only now, because the page's first load needed answers.
        env->backend.pause();
        QVERIFY(row.press(page));
        awaitSaid(row.unanswered);
        // The write did arrive and was applied on receipt; only its answer is missing. From here
        // on the server's rows and the page's rows differ.
        QCOMPARE(env->backend.count(row.method, row.route), 1);
        // Kept: the row stays as it was, marked, and a second press sends nothing.
        QVERIFY(page->isMarked(row.rowId));
        QVERIFY(row.shownBefore(page));
        QCOMPARE(page->stateView()->face(), StateFace::content);
        row.pressAgain(page);
        // Gives a sheet or menu that opens from the event loop the chance to appear, so the check
        // below is not passed merely by looking too early.
        QCoreApplication::processEvents();
        QVERIFY2(!topLevelNamed(u"companyPickerSheet"_s) && !openMenu(), "a marked row opened its choices");
        QCOMPARE(env->backend.count(row.method, row.route), 1);
        // While the server is silent its reads go unanswered too: the page keeps what it shows.
        const int readsBefore = int(env->backend.requests().size());
        // Counts requests of any kind, so one more means the page has tried to read again on its
        // own. The short delays set in init bring that well within the five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(env->backend.requests().size() > readsBefore, 5000);
        QVERIFY(row.shownBefore(page));
        QCOMPARE(page->stateView()->face(), StateFace::content);

        // The server answers: what it made of the write shows, without a Refresh, and the words
        // that said it may have been done go.
        env->backend.resume();
        // Nothing is clicked between the resume and this check, so the change can only have come
        // from the page's own rereading.
        QTRY_VERIFY2_WITH_TIMEOUT(row.truth(page), "the page did not show the server's truth", 8000);
        QVERIFY(!page->isMarked(row.rowId));
        QTRY_VERIFY(!shownSnack(row.unanswered));
    }

    // The deal page's stage move: unanswered it stays shown and the page reads the deal again
    // once the server answers; only a refusal takes it back.
    void theDealPagesStageMoveGoesThroughTheRunner_data() {
        QTest::addColumn<Trouble>("trouble");
        QTest::newRow("no answer") << Trouble::hangs;
        QTest::newRow("refused") << Trouble::refuses;
    }
    // `deal` is the server's copy and is read at each request. The test follows the stage in two
    // places, the page's deal and the progress bar, which must agree at each point.
    void theDealPagesStageMoveGoesThroughTheRunner() {
        QFETCH(Trouble, trouble);
        auto deal = std::make_shared<QJsonObject>(QJsonObject{{u"dealId"_s, 7},
                                                              {u"stageId"_s, 20},
                                                              {u"title"_s, u"Acme renewal"_s},
                                                              {u"companyNumber"_s, u"01234567"_s},
                                                              {u"companyName"_s, u"Acme Ltd"_s},
                                                              {u"status"_s, u"open"_s}});
        env->backend.handle("GET", u"/deals/7/detail"_s, [deal](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"deal"_s, *deal}});
        });
        env->backend.onJson("GET", u"/deals/7/activities"_s, QJsonObject{{u"activities"_s, QJsonArray{}}});
        env->backend.onJson(
            "GET", u"/deals/stages"_s,
            QJsonObject{
                {u"stages"_s, QJsonArray{QJsonObject{{u"stageId"_s, 10}, {u"name"_s, u"Lead"_s}},
                                         QJsonObject{{u"stageId"_s, 20}, {u"name"_s, u"Qualified"_s}},
                                         QJsonObject{{u"stageId"_s, 30}, {u"name"_s, u"Proposal"_s}}}}});
        const bool refuse = trouble == Trouble::refuses;
        onReceipt(*env, "POST", u"/deals/7/move"_s, [deal, refuse](const FakeRequest& r) {
            if (refuse) return;
            // Takes the stage from the request's body, so the 30 read back later also shows that
            // the write carried the right stage.
            deal->insert(u"stageId"_s, r.json().toObject().value(u"stageId"_s));
            // Meanwhile a colleague renamed it: the page shows that too once it reads again.
            deal->insert(u"title"_s, u"Acme renewal 2027"_s);
        });
        env->backend.handle("POST", u"/deals/7/move"_s, [refuse](const FakeRequest&) {
            return refuse ? refusal(u"That deal is locked."_s) : FakeReply::json(QJsonObject{});
        });
        // The page opens with a deal taken from the same JSON the server holds, so it starts at
        // stage 20 on both sides.
        Deal opening = Deal::fromJson(*deal);
        QPointer<DealDetailScreen> page =
            pushLoaded(*env, new DealDetailScreen(opening, {env->api.get(), nullptr}));
        QVERIFY(page);
        StageProgressBar* bar = page->stageBar();
        QTRY_VERIFY(bar->stepButton(2) && bar->stepButton(2)->isVisible());
        // Positions count from 0 along the stages 10, 20, 30: stage 20 is position 1, and the step
        // clicked below, position 2, is stage 30.
        QCOMPARE(bar->currentPosition(), std::optional<int>(1));

        // The pause waits until the stages are on the bar, since without answers there would be no
        // step to click.
        if (!refuse) env->backend.pause();
        QTest::mouseClick(bar->stepButton(2), Qt::LeftButton);
        if (refuse) {
            awaitSaid(u"Couldn’t move the deal: that deal is locked."_s);
            QCOMPARE(page->deal().stageId, 20);
            QCOMPARE(page->stageBar()->currentPosition(), std::optional<int>(1));
            return;
        }
        awaitSaid(u"No answer from the server in time: the deal may have been moved."_s);
        // Kept: the move stays shown while the server is silent, its reads too.
        QCOMPARE(page->deal().stageId, 30);
        QCOMPARE(page->stageBar()->currentPosition(), std::optional<int>(2));
        // Taken after the message, so the wait below is met only by a detail read sent while the
        // server is silent.
        const int readsBefore = env->backend.count("GET", u"/deals/7/detail"_s);
        QTRY_VERIFY_WITH_TIMEOUT(env->backend.count("GET", u"/deals/7/detail"_s) > readsBefore, 5000);
        QCOMPARE(page->deal().stageId, 30);
        QVERIFY(!page->hasLoadError());

        env->backend.resume();
        // The title is the proof of a fresh read. Stage 30 was already on show before the server
        // answered, so it alone would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(page->deal().title, u"Acme renewal 2027"_s, 8000);
        QCOMPARE(page->deal().stageId, 30);
        QCOMPARE(page->stageBar()->currentPosition(), std::optional<int>(2));
    }

    // Deleting a stage goes through the runner on both boards' stage screens: gone at once, back
    // with plain words when refused; unanswered, kept gone while the server is silent and the
    // list read again once it answers.
    void aStageDeleteGoesThroughTheRunner_data() {
        QTest::addColumn<StageAdminMaker>("make");
        QTest::addColumn<Trouble>("trouble");
        // Both boards run the same test body; the differences between their screens lie in the
        // StageAdmin each maker returns.
        for (const auto& [name, make] : QList<std::pair<const char*, StageAdminMaker>>{
                 {"deal stages", dealStages}, {"lead stages", leadStages}}) {
            QTest::addRow("%s, no answer", name) << make << Trouble::hangs;
            QTest::addRow("%s, refused", name) << make << Trouble::refuses;
        }
    }
    void aStageDeleteGoesThroughTheRunner() {
        QFETCH(StageAdminMaker, make);
        QFETCH(Trouble, trouble);
        const StageAdmin admin = make();
        auto server = std::make_shared<QueueServer>();
        server->rows = threeStages();
        // Set before the screen opens, which does no harm: only the delete looks at it, and the
        // stages' read is answered either way.
        server->refuse = trouble == Trouble::refuses;
        env->backend.handle("GET", admin.route, [server](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"stages"_s, server->rows}});
        });
        serveWrite(
            *env, server, "DELETE", admin.route + u"/30"_s, u"It still holds deals."_s, [](QJsonArray& rows) {
                // The delete and the colleague's new stage come together, so the list after a
                // reread is 10, 20, 40. That differs from the 10, 20 shown meanwhile, and so tells
                // a real read from a list merely kept.
                rows = without(rows, u"stageId"_s, 30);
                // A colleague added a stage meanwhile.
                rows.append(QJsonObject{{u"stageId"_s, 40}, {u"name"_s, u"Won"_s}, {u"active"_s, true}});
            });
        QPointer<QWidget> screen = admin.open(*env);
        QVERIFY(screen);
        QCOMPARE(admin.ids(screen), (QList<qint64>{10, 20, 30}));

        if (!server->refuse) env->backend.pause();
        QVERIFY(admin.deleteOld(screen));
        if (server->refuse) {
            awaitSaid(u"Couldn’t delete the stage: it still holds deals."_s);
            // Stage 30 must be back in its old place, not added at the end or left out.
            QCOMPARE(admin.ids(screen), (QList<qint64>{10, 20, 30}));
            return;
        }
        awaitSaid(u"No answer from the server in time: the stage may have been deleted."_s);
        QCOMPARE(admin.ids(screen), (QList<qint64>{10, 20}));
        // No reload at once: the list stays as shown while the server is silent.
        const int readsBefore = env->backend.count("GET", admin.route);
        QTRY_VERIFY_WITH_TIMEOUT(env->backend.count("GET", admin.route) > readsBefore, 5000);
        QCOMPARE(admin.view(screen)->face(), StateFace::content);
        QCOMPARE(admin.ids(screen), (QList<qint64>{10, 20}));

        env->backend.resume();
        QTRY_COMPARE_WITH_TIMEOUT(admin.ids(screen), (QList<qint64>{10, 20, 40}), 8000);
        QTRY_VERIFY(!shownSnack(u"No answer from the server in time: the stage may have been deleted."_s));
    }

    // An activity marked done stays done (and off the rail's overdue count) when no answer
    // comes; the agenda and the count are read again once the server answers. Refused, both come
    // back.
    void anActivityMarkedDoneGoesThroughTheRunner_data() {
        QTest::addColumn<Trouble>("trouble");
        QTest::newRow("no answer") << Trouble::hangs;
        QTest::newRow("refused") << Trouble::refuses;
    }
    void anActivityMarkedDoneGoesThroughTheRunner() {
        QFETCH(Trouble, trouble);
        const bool refuse = trouble == Trouble::refuses;
        // The server's side of the agenda. The count is a field of its own, not worked out from
        // the rows: activity 1 leaves and the overdue activity 3 arrives, so it is 1 before and 1
        // after.
        struct Agenda {
            QJsonArray rows;
            int overdue = 1;
        };
        auto agenda = std::make_shared<Agenda>();
        agenda->rows = {agendaRow(1, u"call"_s, u"2020-01-06T09:00:00Z"_s),
                        agendaRow(2, u"task"_s, u"2099-01-06T09:00:00Z"_s)};
        env->backend.handle("GET", u"/deals/activities/agenda"_s, [agenda](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"activities"_s, agenda->rows}});
        });
        env->backend.handle("GET", u"/deals/activities/overdue-count"_s, [agenda](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"count"_s, agenda->overdue}});
        });
        env->backend.onJson(
            "GET", u"/deals/activity-outcomes"_s,
            QJsonObject{{u"outcomes"_s,
                         QJsonArray{QJsonObject{{u"outcomeId"_s, 7}, {u"name"_s, u"Spoke to them"_s}}}}});
        onReceipt(*env, "PUT", u"/deals/activities/1"_s, [agenda, refuse](const FakeRequest&) {
            if (refuse) return;
            agenda->rows = without(agenda->rows, u"activityId"_s, 1);
            // A colleague gave the user another overdue call meanwhile.
            agenda->rows.append(agendaRow(3, u"call"_s, u"2020-01-07T09:00:00Z"_s));
        });
        env->backend.handle("PUT", u"/deals/activities/1"_s, [refuse](const FakeRequest&) {
            return refuse ? refusal(u"Not yours."_s) : FakeReply::json(QJsonObject{});
        });
        OverdueActivityBadge::install(env->api.get());
        // Asks for the sections with a test that says yes to each, so the activities icon is not
        // left out. The rail lives on the stack and is gone when the test returns, before cleanup
        // takes the environment down.
        SectionedRail rail(AppDestination::activities, visibleSections([](const QString&) { return true; }),
                           true, nullptr);
        rail.show();
        NavIcon* icon = nullptr;
        for (NavIcon* i : rail.findChildren<NavIcon*>())
            if (i->destination() == AppDestination::activities) icon = i;
        QVERIFY(icon);
        // The starting count has to be seen first; otherwise the 0 expected later could be a badge
        // that never loaded.
        QTRY_COMPARE(icon->badgeCount(), 1);

        auto* screen = new ActivitiesScreen(env->api.get(), *env->auth);
        // pushLoaded cannot be used here: this screen's loadFinished is on its controller, not on
        // the page itself.
        QSignalSpy loaded(&screen->controller(), &ActivitiesController::loadFinished);
        env->nav->push(screen);
        QVERIFY(loaded.wait(5000));
        QTRY_VERIFY(screen->agendaView());
        QCOMPARE(agendaIds(screen), (QList<qint64>{1, 2}));

        clickDoneCircle(screen, 1);
        QTRY_VERIFY(topLevelNamed(u"outcomeSheet"_s));
        auto* sheet = qobject_cast<ActivityOutcomeSheet*>(topLevelNamed(u"outcomeSheet"_s));
        // The sheet fetches its outcomes, so it must finish before the backend is paused; silent
        // any earlier, it would have no chip to press.
        QTRY_VERIFY(!sheet->isLoading());
        if (!refuse) env->backend.pause();
        QTest::mouseClick(sheet->outcomeChips().first(), Qt::LeftButton);
        if (refuse) {
            awaitSaid(u"Couldn’t mark the activity done: not yours."_s);
            QCOMPARE(agendaIds(screen), (QList<qint64>{1, 2}));
            QCOMPARE(icon->badgeCount(), 1);
            return;
        }
        awaitSaid(u"No answer from the server in time: the activity may have been marked done."_s);
        // Kept done: off the to-do list and off the rail's count, while the server is silent.
        QCOMPARE(agendaIds(screen), (QList<qint64>{2}));
        // The server's own count is still 1, so the 0 comes from the client taking the finished
        // activity off by itself.
        QCOMPARE(icon->badgeCount(), 0);
        const int readsBefore = env->backend.count("GET", u"/deals/activities/agenda"_s);
        QTRY_VERIFY_WITH_TIMEOUT(env->backend.count("GET", u"/deals/activities/agenda"_s) > readsBefore,
                                 5000);
        QCOMPARE(agendaIds(screen), (QList<qint64>{2}));
        QCOMPARE(screen->stateView()->face(), StateFace::content);

        agenda->overdue = 1;  // the colleague's call
        env->backend.resume();
        // Activity 3 was appended after 2 on the server but is due in 2020, so it comes first: the
        // agenda goes by due time, not by the order received.
        QTRY_COMPARE_WITH_TIMEOUT(agendaIds(screen), (QList<qint64>{3, 2}), 8000);
        QTRY_COMPARE(icon->badgeCount(), 1);
    }

    // On a window 700 pixels wide every filter chip of the Activities screen is on screen, the
    // type chips after the seven periods included.
    void theActivityChipsStayInReachOnANarrowWindow() {
        env->backend.onJson(
            "GET", u"/deals/activities/agenda"_s,
            QJsonObject{{u"activities"_s, QJsonArray{agendaRow(1, u"call"_s, u"2099-01-06T09:00:00Z"_s)}}});
        // Narrowed before the screen is pushed, so the chips are laid out for this width from the
        // start.
        env->window->resize(700, 700);
        auto* screen = new ActivitiesScreen(env->api.get(), *env->auth);
        QSignalSpy loaded(&screen->controller(), &ActivitiesController::loadFinished);
        env->nav->push(screen);
        QVERIFY(loaded.wait(5000));
        QTRY_VERIFY(screen->filterBar() && screen->filterBar()->isVisible());
        ActivityFilterBar* bar = screen->filterBar();
        // Type chips and period chips go into one list and get the same check: four of the first
        // kind and one for each period.
        QList<QPushButton*> chips{bar->allTypesChip(), bar->typeChip(ActivityType::call),
                                  bar->typeChip(ActivityType::meeting), bar->typeChip(ActivityType::task)};
        for (ActivityPeriod p : allActivityPeriods()) chips << bar->periodChip(p);
        const QRect window = env->window->rect();
        for (QPushButton* chip : chips) {
            QTRY_VERIFY(chip->isVisible());
            // isVisible is true even for a chip scrolled or clipped out of sight, so its rectangle
            // is moved into the window's coordinates and must lie wholly inside. A chip cut off at
            // the right edge fails.
            const QRect at(chip->mapTo(env->window.get(), QPoint(0, 0)), chip->size());
            QVERIFY2(window.contains(at), qPrintable(chip->text() + u" is off screen"_s));
        }
        // A type chip filters as before.
        QTest::mouseClick(bar->typeChip(ActivityType::meeting), Qt::LeftButton);
        QCOMPARE(screen->controller().typeFilter(), std::optional<QString>(u"meeting"_s));
    }
};

QTEST_MAIN(TstRunnerSales)
#include "tst_runner_sales.moc"

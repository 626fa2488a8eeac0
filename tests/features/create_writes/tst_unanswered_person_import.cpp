// The writes of the Global Contact List, its quick import and To Process when the backend takes one
// and never answers, and when it refuses one. Unanswered, a write may have been done: it is not
// called failed, what the screen showed stays (the change shown at once, a To Process row marked
// as sent, offering no second "Add lead"), and once the server answers again the screen shows what
// it holds without a manual refresh. Refused, the screen says "Couldn't …" in plain words and shows
// what it showed before.
#include "await_task.h"
#include "screen_writes_env.h"

#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/spawn.h"
#include "core/health/backend_health_service.h"
#include "core/nav/destination_screens.h"
#include "core/nav/nav_icon.h"
#include "core/nav/navigator.h"
#include "core/nav/shell_services.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/state_view_recovery.h"
#include "features/leads/to_process/signal_count_badge.h"
#include "features/leads/to_process/signal_list.h"
#include "features/leads/to_process/signals_screen.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/person_import/global_contacts/master_contacts_controller.h"
#include "features/person_import/global_contacts/master_contacts_screen.h"
#include "features/person_import/process_batch/process_batch_screen.h"
#include "features/person_import/quick_import/quick_import_all_screen.h"
#include "velmora_design/dialogs.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The screens here wait on the client's health check hearing the server again.
struct PersonImportEnv : ScreenWritesEnv {
    // Built by start() from *api, so it is null until the base environment has started, and the
    // openers below dereference it.
    std::unique_ptr<PersonImportRepository> people;
    // Returns false when the base environment does not start, which init() turns into a failed
    // test before a screen is opened. The stubs are registered here so that they are in place
    // before the first screen sends its opening requests.
    bool start() {
        if (!ScreenWritesEnv::start(std::chrono::milliseconds(400))) return false;
        people = std::make_unique<PersonImportRepository>(*api);
        // What the Global Contact List reads besides its listing when it opens.
        backend.onJson("POST", u"/person-import/reconcile"_s,
                       QJsonObject{{u"backfilled"_s, 0}, {u"repaired"_s, 0}});
        // The auto-map case later registers its own handler for this same GET path, and counts on
        // that one being used from then on. The other cases keep this idle answer.
        backend.onJson("GET", u"/person-import/premap/status"_s, QJsonObject{{u"running"_s, false}});
        return true;
    }
    // The screens in the window were built with references to *people, so the window has to go
    // first. Left to the default order, people, a member of this derived struct, would be
    // destroyed before the window held by the base, and the screens would outlive their
    // repository. The base's members, such as the client, are still alive while this body runs.
    ~PersonImportEnv() {
        window.reset();
        people.reset();
    }
};

// One write as a screen sends it, with what the screen reads before it and once it has arrived.
struct UnansweredWrite {
    QString unanswered;  // what the screen says when no answer comes
    QString refused;     // how what it says begins when the server refuses it
    // Used twice by the test: the refusal run puts a 409 on this path, and the silent run counts
    // the POSTs to it to prove that just one was sent.
    QString writePath;   // where the write goes (POST)
    QString readPath;    // what the screen reads
    // Together with readPath it selects the handler that serves before and after. GET suits the
    // plain lists; the batch wizard's roll-up is read by POST and overrides it.
    QByteArray readMethod = "GET";
    QJsonObject before;  // served before the write
    // Swapped in while the backend is still paused, just ahead of resume(), so a read answered
    // after the silence gets this and not the earlier state.
    QJsonObject after;   // served once the write has arrived
    // Returns the screen once its first data is there, or null when that does not come within five
    // seconds, which the test reports as a failure. It may also do set-up writes of its own, as
    // the undo in the batch wizard does.
    std::function<QWidget*(PersonImportEnv&)> open;
    // Starts the write and returns without waiting for its end, because the test has to look at
    // the screen while the answer is still outstanding.
    std::function<void(PersonImportEnv&, QWidget*)> send;
    // What the screen shows before the write, and after a refusal.
    std::function<bool(QWidget*)> asBefore;
    // What it shows while no answer comes: what the user did stays, not offered again.
    std::function<bool(QWidget*)> meanwhile;
    // What it shows once it has read the server again by itself.
    std::function<bool(QWidget*)> afterwards;
};

// ---- The Global Contact List ----

QJsonObject stagedPerson(qint64 id, const QString& email, const QString& kind = {},
                         const QString& status = {}) {
    // The name is made from the id, so id 1 gives "Person 1", the name the restore message is
    // later expected to contain. Both email fields get the same address.
    QJsonObject o{{u"id"_s, id},
                  {u"emailKey"_s, email},
                  {u"emailWork"_s, email},
                  {u"fullName"_s, u"Person %1"_s.arg(id)},
                  {u"organisation"_s, u"Acme Ltd"_s}};
    // Leaving the key out stands for a staged person: the cases that pass no status expect the row
    // to read back as PersonImportStatus::staged.
    if (!status.isEmpty()) o.insert(u"status"_s, status);
    // Without a kind none of the three premap fields is sent, and the row counts as not premapped.
    // With "suggested" the cases expect isSuggested(), with "committed" isAutoLinked().
    if (!kind.isEmpty()) {
        o.insert(u"premapKind"_s, kind);
        o.insert(u"premapCompany"_s, u"01234567"_s);
        o.insert(u"premapName"_s, u"Acme Holdings Ltd"_s);
    }
    return o;
}

QJsonObject listing(const QList<QJsonObject>& people) {
    QJsonArray rows;
    for (const QJsonObject& p : people) rows.append(p);
    return {{u"rows"_s, rows}};
}

// The cast is unchecked, so it may be used only on a widget that openContacts() returned. The
// cases that call it all open their screen that way.
MasterContactsScreen* contactsOf(QWidget* w) {
    return static_cast<MasterContactsScreen*>(w);
}

// The staged person `id` as the Global Contact List holds it, when its listing is on show.
std::optional<StagedPerson> shownPerson(QWidget* w, qint64 id) {
    const MasterContactsController* c = contactsOf(w)->controller();
    // An error and a listing not yet read give the same empty result as a missing person. A check
    // that somebody is gone therefore proves little alone; deleteSelected() pairs it with a person
    // who must still be there.
    if (c->error() || !c->listing()) return std::nullopt;
    for (const StagedPerson& p : c->listing()->rows)
        if (p.id == id) return p;
    return std::nullopt;
}

// Waits for the listing and not just for the widget, since the senders take person 1 out of that
// listing. On a timeout it returns null.
QWidget* openContacts(PersonImportEnv& env) {
    auto* screen = new MasterContactsScreen(*env.people, *env.lists);
    env.nav->push(screen);
    return QTest::qWaitFor([screen] { return screen->controller()->listing().has_value(); }, 5000) ? screen
                                                                                                   : nullptr;
}

// False when the person is not on show, whatever the predicate is. A negative test such as "not
// premapped" thus still demands that the row exists, and an emptied or failed list cannot pass for
// a cleared suggestion.
bool personIs(QWidget* w, qint64 id, const std::function<bool(const StagedPerson&)>& is) {
    const std::optional<StagedPerson> p = shownPerson(w, id);
    return p && is(*p);
}

UnansweredWrite acceptSuggestion() {
    UnansweredWrite w;
    w.unanswered = mayHaveBeenText(u"the suggestion"_s, u"accepted"_s);
    w.refused = u"Couldn’t accept: "_s;
    w.writePath = u"/person-import/accept-domain"_s;
    w.readPath = u"/person-import"_s;
    w.before = listing({stagedPerson(1, u"ann@acme.com"_s, u"suggested"_s)});
    // The same person with "committed" in place of "suggested": the link did reach the server
    // although its answer never came.
    w.after = listing({stagedPerson(1, u"ann@acme.com"_s, u"committed"_s)});
    w.open = openContacts;
    w.send = [](PersonImportEnv&, QWidget* s) {
        // The dereference relies on the test having just seen asBefore() hold, which means that
        // person 1 is on show. spawn() lets the task run on while the test continues.
        spawn(contactsOf(s)->controller()->acceptSuggestion(*shownPerson(s, 1)), u"test"_s);
    };
    const auto suggested = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.isSuggested(); });
    };
    w.asBefore = suggested;
    // Shown linked at once, and kept so.
    w.meanwhile = [](QWidget* s) {
        // The backend is paused at this point and has served nothing but "suggested", so a linked
        // row can come only from the change the controller made itself.
        return personIs(s, 1, [](const StagedPerson& p) { return p.isAutoLinked(); });
    };
    w.afterwards = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.isAutoLinked(); });
    };
    return w;
}

UnansweredWrite rejectSuggestion() {
    // Starts from the accept case and keeps its read path, first listing, opener and asBefore;
    // what differs is replaced below. A change to those parts of acceptSuggestion() therefore
    // changes this case too.
    UnansweredWrite w = acceptSuggestion();
    w.unanswered = mayHaveBeenText(u"the suggestion"_s, u"rejected"_s);
    w.refused = u"Couldn’t reject: "_s;
    w.writePath = u"/person-import/premap/clear"_s;
    // No kind is passed, so the listing holds person 1 without premap fields: the suggestion is
    // gone while the person stays.
    w.after = listing({stagedPerson(1, u"ann@acme.com"_s)});
    w.send = [](PersonImportEnv&, QWidget* s) {
        spawn(contactsOf(s)->controller()->rejectSuggestion(*shownPerson(s, 1)), u"test"_s);
    };
    w.meanwhile = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return !p.isPremapped(); });
    };
    w.afterwards = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return !p.isPremapped(); });
    };
    return w;
}

// Starts where an accepted suggestion ends, with a committed link. The undo is expected to leave
// the person with no mapping at all, not to bring back the suggestion, hence the check on
// isPremapped().
UnansweredWrite undoAutoLink() {
    UnansweredWrite w;
    w.unanswered = mayHaveBeenText(u"the link"_s, u"undone"_s);
    w.refused = u"Couldn’t undo: "_s;
    w.writePath = u"/person-import/unaccept-domain"_s;
    w.readPath = u"/person-import"_s;
    w.before = listing({stagedPerson(1, u"ann@acme.com"_s, u"committed"_s)});
    w.after = listing({stagedPerson(1, u"ann@acme.com"_s)});
    w.open = openContacts;
    w.send = [](PersonImportEnv&, QWidget* s) {
        spawn(contactsOf(s)->controller()->undoAutoLink(*shownPerson(s, 1)), u"test"_s);
    };
    const auto linked = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.isAutoLinked(); });
    };
    w.asBefore = linked;
    w.meanwhile = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return !p.isPremapped(); });
    };
    w.afterwards = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return !p.isPremapped(); });
    };
    return w;
}

UnansweredWrite restoreOne() {
    UnansweredWrite w;
    w.unanswered = mayHaveBeenText(u"Person 1"_s, u"restored to staged"_s);
    w.refused = u"Couldn’t restore: "_s;
    w.writePath = u"/person-import/set-status"_s;
    w.readPath = u"/person-import"_s;
    // The empty kind keeps the person unmapped, so the status is the one thing that differs
    // between this listing and the one served afterwards, which leaves it out and so reads as
    // staged.
    w.before = listing({stagedPerson(1, u"ann@acme.com"_s, {}, u"excluded"_s)});
    w.after = listing({stagedPerson(1, u"ann@acme.com"_s)});
    w.open = openContacts;
    w.send = [](PersonImportEnv&, QWidget* s) {
        spawn(contactsOf(s)->controller()->restoreOne(*shownPerson(s, 1)), u"test"_s);
    };
    const auto excluded = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.status == PersonImportStatus::excluded; });
    };
    w.asBefore = excluded;
    w.meanwhile = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.status == PersonImportStatus::staged; });
    };
    w.afterwards = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.status == PersonImportStatus::staged; });
    };
    return w;
}

UnansweredWrite startAutoMap() {
    UnansweredWrite w;
    w.unanswered = mayHaveBeenText(u"the auto-map"_s, u"started"_s);
    w.refused = u"Auto-map failed: "_s;
    w.writePath = u"/person-import/premap"_s;
    // What changes here is the state of the run and not a row, so the served state goes on the
    // status path instead of the listing.
    w.readPath = u"/person-import/premap/status"_s;
    w.before = QJsonObject{{u"running"_s, false}};
    // The total of 3 is checked in afterwards(). The screen can have that number only from this
    // answer, so the check shows that the status was really read again and not merely assumed to
    // be running.
    w.after = QJsonObject{{u"running"_s, true}, {u"total"_s, 3}, {u"done"_s, 1}};
    w.open = openContacts;
    w.send = [](PersonImportEnv&, QWidget* s) {
        spawn(contactsOf(s)->controller()->startPremap(), u"test"_s);
    };
    const auto idle = [](QWidget* s) {
        const MasterContactsController* c = contactsOf(s)->controller();
        return !c->premapBusy() && !c->isPolling();
    };
    w.asBefore = idle;
    // Unlike accepting a suggestion, starting the run shows nothing ahead of the answer: while it
    // is unknown, the screen must be neither busy nor polling.
    w.meanwhile = idle;
    // It did start: the run is followed as any other.
    w.afterwards = [](QWidget* s) {
        const MasterContactsController* c = contactsOf(s)->controller();
        return c->premapBusy() && c->isPolling() && c->premapJob() && c->premapJob()->total == 3;
    };
    return w;
}

UnansweredWrite uploadPeople() {
    UnansweredWrite w;
    w.unanswered = mayHaveBeenText(u"the upload of “people.csv”"_s, u"saved"_s);
    w.refused = u"Upload failed: "_s;
    w.writePath = u"/person-import/upload"_s;
    w.readPath = u"/person-import"_s;
    w.before = listing({stagedPerson(1, u"ann@acme.com"_s)});
    // Bob appears here with id 2, which the uploaded row does not carry. The lookup by id can find
    // him only once this listing has been read.
    w.after = listing({stagedPerson(1, u"ann@acme.com"_s), stagedPerson(2, u"bob@beta.org"_s)});
    w.open = openContacts;
    w.send = [](PersonImportEnv&, QWidget* s) {
        PersonImportRow row;
        row.fullName = u"Bob"_s;
        row.emailWork = u"bob@beta.org"_s;
        spawn(contactsOf(s)->controller()->uploadPeople({row}, u"people.csv"_s), u"test"_s);
    };
    const auto one = [](QWidget* s) { return shownPerson(s, 1) && !shownPerson(s, 2); };
    w.asBefore = one;
    // The uploaded row is not shown ahead of the server's word. Ann alone remains, as before the
    // write, and the message tells the user that the upload may have been saved.
    w.meanwhile = one;
    w.afterwards = [](QWidget* s) { return shownPerson(s, 1) && shownPerson(s, 2); };
    return w;
}

// An engaged optional holding a blank reason, which differs from std::nullopt: the question counts
// as answered, and the case expects the write to be sent.
QCoro::Task<std::optional<QString>> noReason(QString) {
    co_return QString();
}

UnansweredWrite suppressSelected() {
    UnansweredWrite w;
    // The three counts add up to the selection. With one person selected and the request sent but
    // unanswered, that is 0 done, 1 in doubt and 0 not sent.
    w.unanswered =
        u"No answer from the server in time: 0 addresses suppressed, 1 may have been suppressed, 0 not sent."_s;
    w.refused = u"Couldn’t finish: "_s;
    w.writePath = u"/person-import/suppress"_s;
    w.readPath = u"/person-import"_s;
    w.before = listing({stagedPerson(1, u"ann@acme.com"_s)});
    w.after = listing({stagedPerson(1, u"ann@acme.com"_s, {}, u"suppressed"_s)});
    w.open = openContacts;
    w.send = [](PersonImportEnv&, QWidget* s) {
        MasterContactsController* c = contactsOf(s)->controller();
        // The answer to the question has to be installed before suppressSelected() starts, and
        // selection mode is turned on before person 1 is ticked, so that the task finds exactly
        // one person selected.
        c->setSuppressAsk(noReason);
        c->toggleSelectionMode();
        c->setSelected(1, true);
        spawn(c->suppressSelected(), u"test"_s);
    };
    const auto staged = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.status == PersonImportStatus::staged; });
    };
    w.asBefore = staged;
    w.meanwhile = [](QWidget* s) {
        return personIs(s, 1,
                        [](const StagedPerson& p) { return p.status == PersonImportStatus::suppressed; });
    };
    w.afterwards = [](QWidget* s) {
        return personIs(s, 1,
                        [](const StagedPerson& p) { return p.status == PersonImportStatus::suppressed; });
    };
    return w;
}

// The backend to fall silent once the quick import's preview (a read) is answered.
FakeBackend* silentAfterPreview = nullptr;

// Called by quickImport() between its preview and the import itself, which makes it the place to
// cut the server off: the preview has been answered by now, and the next request meets silence. In
// the refusal run the pointer is null and the backend goes on answering. A default choice is
// returned, with no list filled in.
QCoro::Task<std::optional<QuickImportListChoice>> noList(qint64) {
    if (silentAfterPreview) silentAfterPreview->pause();
    co_return QuickImportListChoice{};
}

UnansweredWrite quickImport() {
    UnansweredWrite w;
    w.unanswered = mayHaveBeenText(u"the quick import"_s, u"done"_s);
    w.refused = u"Quick import failed: "_s;
    w.writePath = u"/person-import/quick-import"_s;
    w.readPath = u"/person-import"_s;
    w.before = listing({stagedPerson(1, u"ann@acme.com"_s)});
    w.after = listing({stagedPerson(1, u"ann@acme.com"_s, {}, u"processed"_s)});
    w.open = [](PersonImportEnv& env) {
        // One matched person, in line with the single row of the listing. Registered before the
        // screen opens, as the test itself only serves the listing and the write.
        env.backend.onJson("GET", u"/person-import/quick-import/preview"_s, QJsonObject{{u"matched"_s, 1}});
        return openContacts(env);
    };
    w.send = [](PersonImportEnv& env, QWidget* s) {
        MasterContactsController* c = contactsOf(s)->controller();
        // The preview before it is a read: only the import itself goes unanswered.
        silentAfterPreview = env.backend.isPaused() ? &env.backend : nullptr;
        // In the silent run the test has paused the backend before calling send, which would leave
        // the preview unanswered as well. Whether it was paused is remembered first, and noList()
        // pauses it again at the right moment.
        env.backend.resume();
        c->setListPick(noList);
        spawn(c->quickImport(), u"test"_s);
    };
    const auto staged = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.status == PersonImportStatus::staged; });
    };
    w.asBefore = staged;
    // The import is not shown ahead of its answer, so person 1 stays staged during the silence and
    // becomes processed only when the listing is read again.
    w.meanwhile = staged;
    w.afterwards = [](QWidget* s) {
        return personIs(s, 1,
                        [](const StagedPerson& p) { return p.status == PersonImportStatus::processed; });
    };
    return w;
}

QCoro::Task<bool> sayYesToDelete(int) {
    co_return true;
}

UnansweredWrite markDoNotProcess() {
    UnansweredWrite w;
    // Built like the suppress message, with 0 + 1 + 0 making up the one selected person. The
    // phrase for the action appears twice, once for what is done and once for what is in doubt.
    w.unanswered =
        u"No answer from the server in time: 0 people marked “do not process”, 1 may have been "
        u"marked “do not process”, 0 not sent."_s;
    w.refused = u"Couldn’t finish: "_s;
    // The same endpoint as restoreOne(), used in the other direction: there an excluded person
    // becomes staged, here a staged one becomes excluded.
    w.writePath = u"/person-import/set-status"_s;
    w.readPath = u"/person-import"_s;
    w.before = listing({stagedPerson(1, u"ann@acme.com"_s)});
    w.after = listing({stagedPerson(1, u"ann@acme.com"_s, {}, u"excluded"_s)});
    w.open = openContacts;
    w.send = [](PersonImportEnv&, QWidget* s) {
        MasterContactsController* c = contactsOf(s)->controller();
        c->toggleSelectionMode();
        c->setSelected(1, true);
        spawn(c->setSelectedStatus(PersonImportStatus::excluded), u"test"_s);
    };
    const auto staged = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.status == PersonImportStatus::staged; });
    };
    w.asBefore = staged;
    w.meanwhile = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.status == PersonImportStatus::excluded; });
    };
    w.afterwards = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.status == PersonImportStatus::excluded; });
    };
    return w;
}

UnansweredWrite deleteSelected() {
    UnansweredWrite w;
    w.unanswered =
        u"No answer from the server in time: 0 records deleted, 1 may have been deleted, 0 not sent."_s;
    w.refused = u"Couldn’t finish: "_s;
    w.writePath = u"/person-import/delete"_s;
    w.readPath = u"/person-import"_s;
    // Bob is there to be left alone. His row proves that the list is loaded whenever Ann is found
    // missing, and that just the selected person was removed.
    w.before = listing({stagedPerson(1, u"ann@acme.com"_s), stagedPerson(2, u"bob@beta.org"_s)});
    w.after = listing({stagedPerson(2, u"bob@beta.org"_s)});
    w.open = openContacts;
    w.send = [](PersonImportEnv&, QWidget* s) {
        MasterContactsController* c = contactsOf(s)->controller();
        c->setDeleteAsk(sayYesToDelete);
        c->toggleSelectionMode();
        c->setSelected(1, true);
        spawn(c->deleteSelected(), u"test"_s);
    };
    const auto both = [](QWidget* s) { return shownPerson(s, 1) && shownPerson(s, 2); };
    w.asBefore = both;
    // Ann's row goes at once, before any answer. A refusal has to bring her back, which the
    // refusal run checks through asBefore().
    w.meanwhile = [](QWidget* s) { return !shownPerson(s, 1) && shownPerson(s, 2); };
    w.afterwards = [](QWidget* s) { return !shownPerson(s, 1) && shownPerson(s, 2); };
    return w;
}

// ---- The batch wizard ----

ProcessBatchController* wizardOf(QWidget* w) {
    // Unchecked, like contactsOf(): valid only for the screens that the two wizard cases open
    // themselves.
    return static_cast<ProcessBatchScreen*>(w)->controller();
}

// An engaged false, not std::nullopt: the undo's question gets an answer, and the undo goes ahead.
QCoro::Task<std::optional<bool>> keepWatching(QString, QString, bool) {
    co_return false;
}

UnansweredWrite undoDomainMatch() {
    UnansweredWrite w;
    w.unanswered = mayHaveBeenText(u"the undo"_s, u"done"_s);
    w.refused = u"Couldn’t undo: "_s;
    w.writePath = u"/person-import/unaccept-domain"_s;
    w.readPath = u"/person-import/aggregate"_s;
    // The roll-up is fetched by POST. With the default GET the handler would be registered for a
    // request the wizard does not make, and the served state would not reach it.
    w.readMethod = "POST";
    // acme.com was linked in this wizard; the roll-up the server gives once the undo arrived
    // leaves it without a company again, as it was.
    w.before = QJsonObject{{u"unmatched"_s, QJsonArray{QJsonObject{{u"domain"_s, u"acme.com"_s},
                                                                   {u"searchTerm"_s, u"acme"_s},
                                                                   {u"contactCount"_s, 1}}}},
                           {u"totalContacts"_s, 1}};
    // The roll-up is equal before and after, so it cannot show the difference by itself. The
    // checks look at the wizard's own accepted() map instead, which must not regain acme.com after
    // the new read.
    w.after = w.before;
    w.open = [](PersonImportEnv& env) -> QWidget* {
        // Needed by the acceptance a few lines below, which is part of the set-up. It has a path
        // of its own, so it does not add to the count of undo requests that the test checks.
        env.backend.onJson("POST", u"/person-import/accept-domain"_s, QJsonObject{{u"watchAdded"_s, false}});
        auto* screen = new ProcessBatchScreen({1}, *env.people, *env.lists);
        env.nav->push(screen);
        ProcessBatchController* c = screen->controller();
        if (!QTest::qWaitFor([c] { return c->aggregate().has_value(); }, 5000)) return nullptr;
        c->setUndoAsk(keepWatching);
        ChCandidate candidate;
        candidate.companyNumber = u"01234567"_s;
        candidate.title = u"ACME LTD"_s;
        // Waits for the link to be complete before the screen is handed over. asBefore() expects
        // acme.com among the accepted domains, and the undo needs something to undo.
        awaitTask(c->acceptCandidate(u"acme.com"_s, candidate));
        return screen;
    };
    w.send = [](PersonImportEnv&, QWidget* s) { spawn(wizardOf(s)->undo(u"acme.com"_s), u"test"_s); };
    const auto linked = [](QWidget* s) { return wizardOf(s)->accepted().contains(u"acme.com"_s); };
    w.asBefore = linked;
    w.meanwhile = [](QWidget* s) { return !wizardOf(s)->accepted().contains(u"acme.com"_s); };
    w.afterwards = [](QWidget* s) { return !wizardOf(s)->accepted().contains(u"acme.com"_s); };
    return w;
}

QCoro::Task<std::optional<QString>> nameTheList() {
    co_return u"Spring mailing"_s;
}

UnansweredWrite createListInWizard() {
    UnansweredWrite w;
    w.unanswered = mayHaveBeenText(u"the list “Spring mailing”"_s, u"created"_s);
    w.refused = u"Couldn’t create the list: "_s;
    w.writePath = u"/contact-lists"_s;
    // Reading the lists and creating one share this path and differ only in the method, so the 409
    // put on POST in the refusal run leaves the GET answers as they are.
    w.readPath = u"/contact-lists"_s;
    w.before = QJsonObject{{u"lists"_s, QJsonArray{}}};
    // The id 9 exists only in this answer. When the wizard later holds 9 as its chosen list, it
    // must have read the lists again and found the one it tried to create.
    w.after = QJsonObject{
        {u"lists"_s, QJsonArray{QJsonObject{{u"listId"_s, 9}, {u"name"_s, u"Spring mailing"_s}}}}};
    w.open = [](PersonImportEnv& env) -> QWidget* {
        auto* screen = new ProcessBatchScreen({1}, *env.people, *env.lists);
        env.nav->push(screen);
        ProcessBatchController* c = screen->controller();
        if (!QTest::qWaitFor([c] { return c->aggregate().has_value(); }, 5000)) return nullptr;
        c->forward();  // no domain to match: on to the lists
        c->setNameAsk(nameTheList);
        // The checks dereference lists() without testing it, so the screen is not handed over
        // until the lists have been read, even though the answer is an empty array.
        return QTest::qWaitFor([c] { return c->lists().has_value(); }, 5000) ? screen : nullptr;
    };
    w.send = [](PersonImportEnv&, QWidget* s) { spawn(wizardOf(s)->createList(), u"test"_s); };
    const auto none = [](QWidget* s) {
        return wizardOf(s)->lists()->isEmpty() && !wizardOf(s)->chosenList();
    };
    w.asBefore = none;
    w.meanwhile = none;
    // The list was made: it is read and chosen, not made a second time.
    w.afterwards = [](QWidget* s) { return wizardOf(s)->chosenList() == 9; };
    return w;
}

// ---- Quick import to All Contacts ----

QJsonObject quickMapping(const QList<qint64>& ids) {
    // An empty id list gives an empty report and not a missing one, so the screen can tell "nobody
    // left to import" from "not read yet".
    QJsonArray report;
    for (qint64 id : ids)
        report.append(QJsonObject{{u"id"_s, id},
                                  {u"email"_s, u"p%1@acme.com"_s.arg(id)},
                                  {u"companyNumber"_s, u"01234567"_s},
                                  {u"companyName"_s, u"Acme Ltd"_s}});
    return {{u"report"_s, report}};
}

QuickImportAllScreen* quickOf(QWidget* w) {
    return static_cast<QuickImportAllScreen*>(w);
}

// Found by object name, so renaming the button in the screen breaks this case. The result is not
// tested for null before use.
QPushButton* confirmOf(QWidget* w) {
    return w->findChild<QPushButton*>(u"confirmButton"_s);
}

UnansweredWrite quickImportAll() {
    UnansweredWrite w;
    w.unanswered = mayHaveBeenText(u"the import"_s, u"done"_s);
    w.refused = u"Import failed: "_s;
    w.writePath = u"/person-import/quick-import-all"_s;
    w.readPath = u"/person-import/quick-import-all/mapping"_s;
    w.before = quickMapping({1, 2});
    w.after = quickMapping({});  // both were imported
    w.open = [](PersonImportEnv& env) -> QWidget* {
        // The signal is connected before the screen is pushed and its value kept as a dynamic
        // property, where afterwards() can find it. Until finished is emitted the property is
        // unset and reads as false.
        auto* screen = new QuickImportAllScreen(*env.people);
        QObject::connect(screen, &QuickImportAllScreen::finished, screen,
                         [screen](bool imported) { screen->setProperty("imported", imported); });
        env.nav->push(screen);
        return QTest::qWaitFor([screen] { return screen->rows().has_value(); }, 5000) ? screen : nullptr;
    };
    // Goes through the button and not a method, so the case also covers its enabled state:
    // asBefore() requires it enabled before the click and again after a refusal.
    w.send = [](PersonImportEnv&, QWidget* s) { QTest::mouseClick(confirmOf(s), Qt::LeftButton); };
    w.asBefore = [](QWidget* s) { return quickOf(s)->rows()->size() == 2 && confirmOf(s)->isEnabled(); };
    // The rows stay, and Confirm does not offer the same import again.
    w.meanwhile = [](QWidget* s) { return quickOf(s)->rows()->size() == 2 && !confirmOf(s)->isEnabled(); };
    // The people imported are gone, and the list it returns to is told to read again.
    w.afterwards = [](QWidget* s) {
        return quickOf(s)->rows() && quickOf(s)->rows()->isEmpty() && s->property("imported").toBool();
    };
    return w;
}

// ---- To Process ----

QJsonObject leadSignals(const QList<qint64>& ids) {
    QJsonArray list;
    for (qint64 id : ids)
        list.append(
            QJsonObject{{u"signalId"_s, id}, {u"email"_s, u"s%1@acme.com"_s.arg(id)}, {u"openCount"_s, 3}});
    return {{u"signals"_s, list}};
}

SignalsScreen* signalsOf(QWidget* w) {
    return static_cast<SignalsScreen*>(w);
}

UnansweredWrite processSignal(const QString& action) {
    UnansweredWrite w;
    // The action selects the wording as well as the request: "dismiss" expects "dismissed", and
    // anything else, here "create", expects "added to leads".
    w.unanswered =
        mayHaveBeenText(u"s1@acme.com"_s, action == u"dismiss"_s ? u"dismissed"_s : u"added to leads"_s);
    w.refused = u"Couldn’t process: "_s;
    // The signal's id is part of the path, so the request count covers signal 1 alone and would
    // show a second send for the same row.
    w.writePath = u"/leads/signals/1/process"_s;
    w.readPath = u"/leads/signals"_s;
    w.before = leadSignals({1, 2});
    w.after = leadSignals({2});
    w.open = [](PersonImportEnv& env) -> QWidget* {
        auto* screen = new SignalsScreen(*env.auth, *env.api);
        // The spy must exist before the push that starts the load. wait() looks for an emission
        // that comes after it is called, so this relies on the load finishing through the event
        // loop and not inside push().
        QSignalSpy loaded(screen, &SignalsScreen::loadFinished);
        env.nav->push(screen);
        return loaded.wait(5000) ? screen : nullptr;
    };
    // The action is captured by value because the lambda is called long after processSignal() has
    // returned.
    w.send = [action](PersonImportEnv&, QWidget* s) { signalsOf(s)->process(1, action); };
    w.asBefore = [](QWidget* s) {
        auto* screen = signalsOf(s);
        return !screen->rowTexts(1).isEmpty() && screen->rowWaiting(1).isEmpty() && !screen->isBusy();
    };
    // The row stays, marked as sent; pressing it again sends nothing (a second "Add lead" would
    // make a second lead), while the other rows can be processed.
    w.meanwhile = [action](QWidget* s) {
        // This check acts as well as looks: it presses the action again on the waiting row. It
        // must therefore run while the backend is silent and ahead of the request count, which
        // fails if the second press sent anything.
        auto* screen = signalsOf(s);
        if (screen->rowTexts(1).isEmpty() || screen->rowWaiting(1) != SignalListModel::waitingNote())
            return false;
        screen->process(1, action);
        return !screen->isBusy();
    };
    // Signal 2 has to be there, and unmarked, for this to hold, so a list that is merely empty or
    // failed does not pass for signal 1 having been processed.
    w.afterwards = [](QWidget* s) {
        auto* screen = signalsOf(s);
        return screen->rowTexts(1).isEmpty() && !screen->rowTexts(2).isEmpty() &&
               screen->rowWaiting(2).isEmpty();
    };
    return w;
}

using UnansweredWriteMaker = std::function<UnansweredWrite()>;

}  // namespace

// Lets the maker travel as a column of test data. The macro specialises a Qt template and so
// stands outside the unnamed namespace.
Q_DECLARE_METATYPE(UnansweredWriteMaker)

class TstUnansweredPersonImport : public QObject {
    Q_OBJECT

    std::unique_ptr<PersonImportEnv> env;

private slots:
    void init() {
        velmora::DialogAnswers::clear();
        env = std::make_unique<PersonImportEnv>();
        QVERIFY(env->start());
    }
    // Runs after each row, passed or failed, and undoes what is shared by the whole process. The
    // pause pointer refers to a backend inside env, so it is cleared before env goes, and the
    // services are emptied because they point to a health service local to the test.
    void cleanup() {
        velmora::DialogAnswers::clear();
        silentAfterPreview = nullptr;
        env.reset();
        ShellServices::set({});
        RereadWhenBack::resetDelaysForTests();
    }

    // The table holds makers and not finished writes, so a case is built inside its own run, after
    // init(). The second column chooses the ending: false leaves the write without an answer, true
    // has it refused.
    void aWriteLeftUnansweredStaysUntilTheServerAnswersAgain_data() {
        QTest::addColumn<UnansweredWriteMaker>("make");
        QTest::addColumn<bool>("answered");
        const QList<std::pair<const char*, UnansweredWriteMaker>> writes{
            {"accept an auto-map suggestion", acceptSuggestion},
            {"reject an auto-map suggestion", rejectSuggestion},
            {"undo an auto-link", undoAutoLink},
            {"start the auto-map", startAutoMap},
            {"restore a person to staged", restoreOne},
            {"upload people", uploadPeople},
            {"mark the selected people do not process", markDoNotProcess},
            {"suppress the selected people", suppressSelected},
            {"delete the selected people", deleteSelected},
            {"quick import the matched people", quickImport},
            {"quick import to All Contacts", quickImportAll},
            {"undo a domain match in the batch wizard", undoDomainMatch},
            {"create a contact list in the batch wizard", createListInWizard},
            {"dismiss a signal", [] { return processSignal(u"dismiss"_s); }},
            {"add a signal as a lead", [] { return processSignal(u"create"_s); }},
        };
        // Two rows for each of the fifteen writes, thirty in all, so both endings are checked for
        // a newly added write without further work.
        for (const auto& [name, make] : writes) {
            QTest::addRow("%s, no answer", name) << make << false;
            QTest::addRow("%s, refused", name) << make << true;
        }
    }
    // Both runs open the screen on the before state. The refused one ends once the reason is shown
    // and the old state is back. The silent one goes on through the unanswered write, a server
    // known to be down, and its return with the after state, each stage being checked before the
    // next begins.
    void aWriteLeftUnansweredStaysUntilTheServerAnswersAgain() {
        QFETCH(UnansweredWriteMaker, make);
        QFETCH(bool, answered);
        // Only the health check brings the screen back: its own wait is an hour.
        RereadWhenBack::setDelays(1h, 1h);
        setStateViewRecoveryDelays(1h, 1h);
        // With intervals of an hour no check of its own falls within the test. It looks when
        // check() is called or when the silence of a request prompts it, which keeps the moment of
        // recovery in the test's hands.
        BackendHealthService health(*env->api, BackendHealthService::Intervals{1h, 1h});
        ShellServices::set(ShellServices{&health, nullptr, nullptr});
        env->backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        const UnansweredWrite write = make();
        // Shared with the handler, which reads it at each request. Assigning to it later changes
        // what the server holds without registering anything anew, and the copy in the handler
        // keeps it alive after this function returns.
        auto served = std::make_shared<QJsonObject>(write.before);
        env->backend.handle(write.readMethod, write.readPath,
                            [served](const FakeRequest&) { return FakeReply::json(*served); });
        // A guarded pointer, so a screen that failed to open or was destroyed reads as null.
        QPointer<QWidget> screen = write.open(*env);
        QVERIFY(screen);
        QTRY_VERIFY(write.asBefore(screen));
        QTest::qWait(50);  // the screen's own first reads

        if (answered) {
            // Registered after the screen has opened, so the set-up is not affected. A 409 is an
            // answer: the write is known not to have been done, and the message may say so.
            env->backend.onJson("POST", write.writePath, QJsonObject{{u"message"_s, u"Refused."_s}}, 409);
            write.send(*env, screen);
            QTRY_VERIFY2_WITH_TIMEOUT(env->snack().startsWith(write.refused), qPrintable(env->snack()), 8000);
            // The server's own reason, said in plain words.
            QVERIFY2(env->snack().contains(u"refused."_s, Qt::CaseInsensitive), qPrintable(env->snack()));
            // Nothing is left as if it had been done.
            QTRY_VERIFY2(write.asBefore(screen), "the screen does not show what it showed before");
            return;
        }
        // Paused before the write is sent, so the request leaves the client and gets no reply.
        // Pausing later could let an answer through and turn this into an ordinary success.
        env->backend.pause();
        write.send(*env, screen);
        QTRY_COMPARE_WITH_TIMEOUT(env->snack(), write.unanswered, 8000);
        QVERIFY(shownSnack(write.unanswered));
        // The message about a write in doubt has to offer a visible close button, so the user can
        // dismiss it.
        QVERIFY(shownSnack(write.unanswered)->findChild<QToolButton*>(u"velmoraSnackClose"_s)->isVisible());
        // The server is still silent (the health check hears nothing twice): what the screen
        // showed stays.
        awaitTask(health.check());
        awaitTask(health.check());
        QTRY_COMPARE_WITH_TIMEOUT(health.state(), BackendHealth::down,
                                  5000);  // the write's own silence had it look too
        QVERIFY2(write.meanwhile(screen), "what the screen showed did not stay");
        // The doubt must not lead to a second attempt, neither by the client itself nor by the
        // repeated press in the To Process case. A resend could do the same write twice.
        QCOMPARE(env->backend.requestsTo("POST", write.writePath).size(), 1);

        // It did arrive: once the server answers, the screen shows so by itself.
        *served = write.after;
        // Comes after the served state was replaced. In the other order a read answered straight
        // away could still bring the old state and leave the screen with it.
        env->backend.resume();
        awaitTask(health.check());
        // The other ways back wait an hour, so a change within five seconds is owed to the health
        // check having heard the server again.
        QTRY_VERIFY2_WITH_TIMEOUT(write.afterwards(screen), "the screen did not read the server again", 5000);
    }

    // The rail's count of To Process is read again with the list once the server answers: a
    // signal added as a lead without an answer is no longer counted once it did arrive.
    void theRailCountsWhatTheServerHoldsOnceItAnswers() {
        RereadWhenBack::setDelays(1h, 1h);
        setStateViewRecoveryDelays(1h, 1h);
        BackendHealthService health(*env->api, BackendHealthService::Intervals{1h, 1h});
        ShellServices::set(ShellServices{&health, nullptr, nullptr});
        env->backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        const UnansweredWrite write = processSignal(u"create"_s);
        auto served = std::make_shared<QJsonObject>(write.before);
        // Kept apart from the served list because the badge has a request of its own. Both must be
        // changed together to describe one server state: two signals and a count of 2, then one
        // signal and a count of 1.
        auto count = std::make_shared<int>(2);
        env->backend.handle("GET", write.readPath,
                            [served](const FakeRequest&) { return FakeReply::json(*served); });
        env->backend.handle("GET", u"/leads/signals/count"_s, [count](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"count"_s, *count}});
        });
        // The registry is shared by the process, so it is emptied before the badge is installed,
        // and the guard empties it again on leaving, also when a check fails and returns early.
        DestinationScreens::clear();
        const auto unset = qScopeGuard([] { DestinationScreens::clear(); });
        SignalCountBadge::install(QPointer<ApiClient>(env->api.get()));
        // The window is its parent and will delete it, hence the bare new. It is made after the
        // badge has been installed, so the first count it shows is the served 2.
        auto* icon = new NavIcon(AppDestination::leadSignals, 22, env->window.get());
        icon->show();
        QTRY_COMPARE(icon->badgeCount(), 2);
        QPointer<QWidget> screen = write.open(*env);
        QVERIFY(screen);

        env->backend.pause();
        write.send(*env, screen);
        QTRY_COMPARE_WITH_TIMEOUT(env->snack(), write.unanswered, 8000);
        awaitTask(health.check());
        awaitTask(health.check());
        QTRY_COMPARE_WITH_TIMEOUT(health.state(), BackendHealth::down,
                                  5000);  // the write's own silence had it look too
        // While the write is in doubt the signal is still counted. Taking it off early would claim
        // that the lead had been added.
        QCOMPARE(icon->badgeCount(), 2);

        *served = write.after;
        *count = 1;
        env->backend.resume();
        awaitTask(health.check());
        QTRY_VERIFY_WITH_TIMEOUT(write.afterwards(screen), 5000);
        // Checked after the list has been seen to change, and given time of its own, since the
        // count arrives by a separate request.
        QTRY_COMPARE(icon->badgeCount(), 1);
    }
};

QTEST_MAIN(TstUnansweredPersonImport)
#include "tst_unanswered_person_import.moc"

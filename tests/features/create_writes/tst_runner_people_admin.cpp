// The writes of the Global Contact List, the batch wizard and the administration tools, pressed on
// their screens while the backend stops at the write (it took it and answers nothing more until it
// is well again) and while it refuses it. Unanswered, the screen says the change may have been
// made, keeps what it showed, and shows the server's truth once it answers, with no Refresh.
// Refused, it says "Couldn't …" in plain words and takes the change back. Also: the merge
// question fits a narrow window, and an upload says which rows it skipped.
#include "await_task.h"
#include "fake_file_picker.h"
#include "screen_writes_env.h"

#include "core/api/outcome_unknown.h"
#include "core/health/backend_health_service.h"
#include "core/nav/shell_services.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/state_view_recovery.h"
#include "features/admin/accounts/authorise_dialog.h"
#include "features/admin/accounts/authorise_users_screen.h"
#include "features/admin/admin_services.h"
#include "features/admin/duplicates/duplicate_companies_screen.h"
#include "features/admin/duplicates/duplicate_pair_delegate.h"
#include "features/admin/duplicates/merge_confirm_dialog.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/person_import/global_contacts/master_contacts_screen.h"
#include "features/person_import/process_batch/process_batch_screen.h"
#include "features/person_import/widgets/staged_people_model.h"
#include "features/person_import/widgets/staged_person_delegate.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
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

// Named, not anonymous: the folder's tests are built together, and their helpers share names.
namespace runner_people_admin {

struct RunnerEnv : ScreenWritesEnv {
    std::unique_ptr<PersonImportRepository> people;
    std::unique_ptr<BackendHealthService> health;
    bool start() {
        if (!ScreenWritesEnv::start(std::chrono::milliseconds(400))) return false;
        people = std::make_unique<PersonImportRepository>(*api);
        AdminServices services;
        services.api = api.get();
        AdminServices::install(services);
        // Only the health check brings a screen back here: its own waits are an hour.
        RereadWhenBack::setDelays(1h, 1h);
        setStateViewRecoveryDelays(1h, 1h);
        health = std::make_unique<BackendHealthService>(*api, BackendHealthService::Intervals{1h, 1h});
        ShellServices::set(ShellServices{health.get(), nullptr, nullptr});
        backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        // What the Global Contact List reads besides its listing when it opens.
        backend.onJson("POST", u"/person-import/reconcile"_s,
                       QJsonObject{{u"backfilled"_s, 0}, {u"repaired"_s, 0}});
        backend.onJson("GET", u"/person-import/premap/status"_s, QJsonObject{{u"running"_s, false}});
        return true;
    }
    // The health check hears nothing (twice, so the server counts as down).
    void silent() {
        awaitTask(health->check());
        awaitTask(health->check());
    }
    // The server answers again, and the health check hears it.
    void answerAgain() {
        backend.resume();
        awaitTask(health->check());
    }
    ~RunnerEnv() {
        window.reset();
        ShellServices::set({});
        health.reset();
        people.reset();
        AdminServices::install({});
        RereadWhenBack::resetDelaysForTests();
    }
};

// What the server holds: before the write, or once it has arrived.
using Served = std::shared_ptr<bool>;

// One write as a user makes it on its screen.
struct RunnerRow {
    QString writePath;  // POST
    // Whether a request to writePath is the write itself (the merge's dry run goes there too).
    std::function<bool(const FakeRequest&)> isTheWrite = [](const FakeRequest&) { return true; };
    // The answer to a request to writePath that is not the write.
    std::function<FakeReply(const FakeRequest&)> otherwise;
    QString unanswered;                             // the words when no answer comes
    QString refusedStart;                           // how the words begin when the server refuses it
    std::function<void(RunnerEnv&, Served)> serve;  // the reads, answered as the server holds it
    std::function<QWidget*(RunnerEnv&)> open;
    std::function<void(RunnerEnv&, QWidget*)> act;  // the user's clicks
    std::function<bool(QWidget*)> asBefore;         // before, and once a refusal was taken back
    std::function<bool(QWidget*)> shownAtOnce;      // while no answer comes: kept
    std::function<bool(QWidget*)> afterwards;       // the server's truth, read by itself
};

// ---- The Global Contact List ----

QJsonObject stagedPerson(qint64 id, const QString& email, const QString& kind = {},
                         const QString& status = {}) {
    QJsonObject o{{u"id"_s, id},
                  {u"emailKey"_s, email},
                  {u"emailWork"_s, email},
                  {u"fullName"_s, u"Person %1"_s.arg(id)},
                  {u"organisation"_s, u"Org %1"_s.arg(id)}};
    if (!status.isEmpty()) o.insert(u"status"_s, status);
    if (!kind.isEmpty()) {
        o.insert(u"premapKind"_s, kind);
        o.insert(u"premapCompany"_s, u"0123456%1"_s.arg(id));
        o.insert(u"premapName"_s, u"COMPANY %1 LTD"_s.arg(id));
    }
    return o;
}

QJsonObject listing(const QList<QJsonObject>& people, const QJsonObject& counts) {
    QJsonArray rows;
    for (const QJsonObject& p : people) rows.append(p);
    return {{u"rows"_s, rows}, {u"counts"_s, counts}};
}

MasterContactsScreen* contactsOf(QWidget* w) {
    return static_cast<MasterContactsScreen*>(w);
}

std::optional<StagedPerson> shownPerson(QWidget* w, qint64 id) {
    const MasterContactsController* c = contactsOf(w)->controller();
    if (!c->listing()) return std::nullopt;
    for (const StagedPerson& p : c->listing()->rows)
        if (p.id == id) return p;
    return std::nullopt;
}

bool personIs(QWidget* w, qint64 id, const std::function<bool(const StagedPerson&)>& is) {
    const std::optional<StagedPerson> p = shownPerson(w, id);
    return p && is(*p);
}

// The chip's text as shown: "All (3)".
QString chipText(QWidget* w, const QString& label) {
    auto* chip = w->findChild<velmora::Chip*>(u"chip_"_s + label);
    return chip && chip->isVisible() ? chip->text() : QString();
}

int rowOfPerson(QWidget* w, qint64 id) {
    MasterContactsScreen* s = contactsOf(w);
    for (int row = 0; row < s->model()->rowCount(); ++row)
        if (s->model()->kindAt(row) == StagedPeopleModel::Kind::person &&
            s->controller()->listing()->rows[s->model()->personAt(row)].id == id)
            return row;
    return -1;
}

// Clicks the part `action` of person `id`'s row, as painted.
void clickPerson(QWidget* w, qint64 id, StagedPersonDelegate::Action action) {
    MasterContactsScreen* s = contactsOf(w);
    const int row = rowOfPerson(w, id);
    QVERIFY2(row >= 0, "the person is not on show");
    const QModelIndex index = s->model()->index(row);
    s->listView()->scrollTo(index);
    const QRect rect = s->listView()->visualRect(index);
    for (const auto& [a, at] : s->delegate()->hitAreas(index, rect))
        if (a == action) {
            QTest::mouseClick(s->listView()->viewport(), Qt::LeftButton, {}, at.center());
            return;
        }
    QFAIL("the row shows no such button");
}

void chooseInMoreMenu(QWidget* w, const QString& label) {
    auto* menu = w->findChild<QMenu*>(u"moreMenu"_s);
    QVERIFY(menu);
    for (QAction* a : menu->actions())
        if (a->text() == label) {
            a->trigger();
            return;
        }
    QFAIL("no such entry in the menu");
}

QWidget* openContacts(RunnerEnv& env) {
    auto* screen = new MasterContactsScreen(*env.people, *env.lists);
    env.nav->push(screen);
    return QTest::qWaitFor([screen] { return screen->controller()->listing().has_value(); }, 5000) ? screen
                                                                                                   : nullptr;
}

// The listing as the server holds it, before and after; the counts come with it.
std::function<void(RunnerEnv&, Served)> servesListing(QJsonObject before, QJsonObject after) {
    return [before, after](RunnerEnv& env, Served arrived) {
        env.backend.handle("GET", u"/person-import"_s, [before, after, arrived](const FakeRequest&) {
            return FakeReply::json(*arrived ? after : before);
        });
    };
}

RunnerRow acceptOnARow() {
    RunnerRow r;
    r.writePath = u"/person-import/accept-domain"_s;
    r.unanswered = mayHaveBeenText(u"the suggestion"_s, u"accepted"_s);
    r.refusedStart = u"Couldn’t accept: "_s;
    // Once it arrived, the server links the domain; its counts have moved on meanwhile.
    r.serve = servesListing(listing({stagedPerson(1, u"ann@acme.com"_s, u"suggested"_s)}, {{u"staged"_s, 1}}),
                            listing({stagedPerson(1, u"ann@acme.com"_s, u"committed"_s)},
                                    {{u"staged"_s, 1}, {u"processed"_s, 2}}));
    r.open = openContacts;
    r.act = [](RunnerEnv&, QWidget* s) { clickPerson(s, 1, StagedPersonDelegate::Action::accept); };
    r.asBefore = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.isSuggested(); }) &&
               chipText(s, u"To review"_s) == u"To review (1)"_s;
    };
    r.shownAtOnce = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.isAutoLinked(); }) &&
               chipText(s, u"Auto-linked"_s) == u"Auto-linked (1)"_s && chipText(s, u"To review"_s).isEmpty();
    };
    r.afterwards = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return p.isAutoLinked(); }) &&
               chipText(s, u"All"_s) == u"All (3)"_s;
    };
    return r;
}

RunnerRow rejectOnARow() {
    RunnerRow r = acceptOnARow();
    r.writePath = u"/person-import/premap/clear"_s;
    r.unanswered = mayHaveBeenText(u"the suggestion"_s, u"rejected"_s);
    r.refusedStart = u"Couldn’t reject: "_s;
    r.serve =
        servesListing(listing({stagedPerson(1, u"ann@acme.com"_s, u"suggested"_s)}, {{u"staged"_s, 1}}),
                      listing({stagedPerson(1, u"ann@acme.com"_s)}, {{u"staged"_s, 1}, {u"processed"_s, 2}}));
    r.act = [](RunnerEnv&, QWidget* s) { clickPerson(s, 1, StagedPersonDelegate::Action::reject); };
    r.shownAtOnce = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return !p.isPremapped(); }) &&
               chipText(s, u"To review"_s).isEmpty();
    };
    r.afterwards = [](QWidget* s) {
        return personIs(s, 1, [](const StagedPerson& p) { return !p.isPremapped(); }) &&
               chipText(s, u"All"_s) == u"All (3)"_s;
    };
    return r;
}

// Two people selected and marked "do not process": one write each. The first is taken and left
// unanswered; the second is never sent, so it goes back and stays selected.
RunnerRow markSelectedDoNotProcess() {
    RunnerRow r;
    r.writePath = u"/person-import/set-status"_s;
    r.unanswered =
        u"No answer from the server in time: 0 people marked “do not process”, 1 may have been "
        u"marked “do not process”, 1 not sent."_s;
    r.refusedStart = u"Couldn’t finish: "_s;
    r.serve = servesListing(
        listing({stagedPerson(1, u"ann@acme.com"_s), stagedPerson(2, u"bob@beta.org"_s)}, {{u"staged"_s, 2}}),
        listing({stagedPerson(1, u"ann@acme.com"_s, {}, u"excluded"_s), stagedPerson(2, u"bob@beta.org"_s)},
                {{u"staged"_s, 1}, {u"excluded"_s, 1}}));
    r.open = openContacts;
    r.act = [](RunnerEnv&, QWidget* s) {
        s->findChild<QToolButton*>(u"selectButton"_s)->click();
        clickPerson(s, 1, StagedPersonDelegate::Action::tickPerson);
        clickPerson(s, 2, StagedPersonDelegate::Action::tickPerson);
        QTRY_COMPARE(contactsOf(s)->controller()->selectedIds().size(), 2);
        chooseInMoreMenu(s, u"Mark “do not process”"_s);
    };
    const auto staged = [](QWidget* s, qint64 id) {
        return personIs(s, id, [](const StagedPerson& p) { return p.status == PersonImportStatus::staged; });
    };
    const auto excluded = [](QWidget* s, qint64 id) {
        return personIs(s, id,
                        [](const StagedPerson& p) { return p.status == PersonImportStatus::excluded; });
    };
    r.asBefore = [staged](QWidget* s) {
        return staged(s, 1) && staged(s, 2) && chipText(s, u"Staged"_s) == u"Staged (2)"_s &&
               chipText(s, u"Do not process"_s).isEmpty();
    };
    // The one that may have been saved stays marked (and counted); the one not sent went back and
    // is still selected, to send again.
    r.shownAtOnce = [staged, excluded](QWidget* s) {
        const MasterContactsController* c = contactsOf(s)->controller();
        return excluded(s, 1) && staged(s, 2) &&
               chipText(s, u"Do not process"_s) == u"Do not process (1)"_s &&
               chipText(s, u"Staged"_s) == u"Staged (1)"_s && c->selectedIds() == QList<qint64>{2};
    };
    r.afterwards = [staged, excluded](QWidget* s) {
        return excluded(s, 1) && staged(s, 2) &&
               chipText(s, u"Do not process"_s) == u"Do not process (1)"_s &&
               chipText(s, u"All"_s) == u"All (2)"_s;
    };
    return r;
}

// ---- The batch wizard ----

ProcessBatchScreen* wizardOf(QWidget* w) {
    return static_cast<ProcessBatchScreen*>(w);
}

RunnerRow processTheBatch() {
    RunnerRow r;
    r.writePath = u"/person-import/process"_s;
    r.unanswered = mayHaveBeenText(u"the batch"_s, u"processed"_s);
    r.refusedStart = u"Processing failed: "_s;
    r.serve = [](RunnerEnv& env, Served arrived) {
        env.backend.onJson(
            "POST", u"/person-import/aggregate"_s,
            QJsonObject{{u"matched"_s, QJsonArray{QJsonObject{{u"domain"_s, u"acme.com"_s},
                                                              {u"companyNumber"_s, u"01234567"_s},
                                                              {u"companyName"_s, u"ACME LTD"_s},
                                                              {u"contactCount"_s, 1}}}},
                        {u"unmatched"_s, QJsonArray()},
                        {u"totalContacts"_s, 1}});
        env.backend.onJson("GET", u"/contact-lists"_s, QJsonObject{{u"lists"_s, QJsonArray()}});
        QJsonObject done = stagedPerson(1, u"ann@acme.com"_s, {}, u"processed"_s);
        done.insert(u"companyNumber"_s, u"01234567"_s);
        servesListing(listing({stagedPerson(1, u"ann@acme.com"_s)}, {{u"staged"_s, 1}}),
                      listing({done}, {{u"processed"_s, 1}}))(env, arrived);
    };
    r.open = [](RunnerEnv& env) -> QWidget* {
        auto* screen = new ProcessBatchScreen({1}, *env.people, *env.lists);
        env.nav->push(screen);
        ProcessBatchController* c = screen->controller();
        if (!QTest::qWaitFor([c] { return c->aggregate().has_value(); }, 5000)) return nullptr;
        screen->primaryButton()->click();  // "Choose list": every domain matches
        return QTest::qWaitFor([c] { return c->lists().has_value(); }, 5000) ? screen : nullptr;
    };
    r.act = [](RunnerEnv&, QWidget* s) { wizardOf(s)->primaryButton()->click(); };
    r.asBefore = [](QWidget* s) {
        ProcessBatchScreen* w = wizardOf(s);
        return w->controller()->step() == ProcessBatchController::listStep &&
               w->primaryButton()->text() == u"Process batch"_s && w->primaryButton()->isEnabled();
    };
    // It may have been processed: the step stays busy, offering no second run.
    r.shownAtOnce = [](QWidget* s) {
        ProcessBatchScreen* w = wizardOf(s);
        return w->controller()->step() == ProcessBatchController::listStep &&
               w->primaryButton()->text() == u"Processing…"_s && !w->primaryButton()->isEnabled();
    };
    r.afterwards = [](QWidget* s) {
        auto* line = s->findChild<QLabel*>(u"resultLine"_s);
        return wizardOf(s)->controller()->step() == ProcessBatchController::doneStep && line &&
               line->isVisible() &&
               line->text() == u"1 processed · 1 matched to a company · 0 without a match."_s;
    };
    return r;
}

// ---- Authorise users ----

QJsonObject appUser(const QString& email, const QString& status, const QString& role = {}) {
    QJsonObject o{{u"uid"_s, email.section(u'@', 0, 0)}, {u"email"_s, email}, {u"status"_s, status}};
    if (!role.isEmpty()) o.insert(u"role"_s, role);
    return o;
}

QString subtitleOf(QWidget* s, const QString& title) {
    QWidget* row = static_cast<AuthoriseUsersScreen*>(s)->row(title);
    auto* label = row ? row->findChild<QLabel*>(u"userSubtitle"_s) : nullptr;
    return label ? label->text() : QString();
}

RunnerRow authoriseAUser() {
    RunnerRow r;
    r.writePath = u"/admin/users/authorise"_s;
    r.unanswered = mayHaveBeenText(u"new@x.io"_s, u"authorised"_s);
    r.refusedStart = u"Couldn’t authorise new@x.io: "_s;
    r.serve = [](RunnerEnv& env, Served arrived) {
        env.backend.handle("GET", u"/admin/users"_s, [arrived](const FakeRequest&) {
            // Someone else signed up meanwhile: only a read shows them.
            return FakeReply::json(QJsonObject{
                {u"users"_s, *arrived ? QJsonArray{appUser(u"new@x.io"_s, u"authorised"_s, u"marketing"_s),
                                                   appUser(u"late@x.io"_s, u"pending"_s)}
                                      : QJsonArray{appUser(u"new@x.io"_s, u"pending"_s)}}});
        });
    };
    r.open = [](RunnerEnv& env) -> QWidget* {
        auto* screen = new AuthoriseUsersScreen(*env.auth);
        QSignalSpy loaded(screen, &AuthoriseUsersScreen::loadFinished);
        env.nav->push(screen);
        return loaded.wait(5000) ? screen : nullptr;
    };
    r.act = [](RunnerEnv&, QWidget* s) {
        static_cast<AuthoriseUsersScreen*>(s)
            ->row(u"new@x.io"_s)
            ->findChild<QPushButton*>(u"authoriseButton"_s)
            ->click();
        AuthoriseDialog* dialog = nullptr;
        QTRY_VERIFY([&dialog] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<AuthoriseDialog*>(w); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        }());
        dialog->authoriseButton()->click();
    };
    r.asBefore = [](QWidget* s) { return subtitleOf(s, u"new@x.io"_s).startsWith(u"Pending"_s); };
    r.shownAtOnce = [](QWidget* s) { return subtitleOf(s, u"new@x.io"_s).startsWith(u"Authorised"_s); };
    r.afterwards = [](QWidget* s) {
        return subtitleOf(s, u"new@x.io"_s).startsWith(u"Authorised"_s) &&
               subtitleOf(s, u"late@x.io"_s).startsWith(u"Pending"_s);
    };
    return r;
}

// ---- Duplicate companies ----

QJsonObject mergePair(const QString& from, const QString& to) {
    return {{u"fromNumber"_s, from},
            {u"fromName"_s, QString(u"Dup "_s + from)},
            {u"fromContacts"_s, 1},
            {u"toNumber"_s, to},
            {u"toName"_s, QString(u"Real "_s + to)},
            {u"toContacts"_s, 4},
            {u"score"_s, 90},
            {u"confidence"_s, u"high"_s},
            {u"reasons"_s, QJsonArray{u"Same domain"_s}},
            {u"sharedEmails"_s, QJsonArray()},
            {u"sharedDomains"_s, QJsonArray()}};
}

QJsonObject mergeReply(const QString& loser, const QString& winner) {
    return {{u"loser"_s, loser},
            {u"winner"_s, winner},
            {u"loserName"_s, QString(u"Dup "_s + loser)},
            {u"winnerName"_s, QString(u"Real "_s + winner)},
            {u"dryRun"_s, false},
            {u"moved"_s, QJsonObject{{u"deal"_s, 2}}}};
}

DuplicateCompaniesScreen* duplicatesOf(QWidget* w) {
    return static_cast<DuplicateCompaniesScreen*>(w);
}

QStringList shownPairs(QWidget* w) {
    QStringList out;
    DuplicateCompaniesScreen* s = duplicatesOf(w);
    for (int r = 0; r < s->model()->rowCount(); ++r)
        out.append(s->model()->index(r).data(DuplicatePairsModel::FromNumberRole).toString());
    return out;
}

void clickMerge(QWidget* w, const QString& from) {
    DuplicateCompaniesScreen* s = duplicatesOf(w);
    const int row = int(shownPairs(w).indexOf(from));
    QVERIFY(row >= 0);
    const QModelIndex index = s->model()->index(row);
    s->listView()->scrollTo(index);
    const QRect at = s->delegate()->actionRect(index, s->listView()->visualRect(index),
                                               DuplicatePairDelegate::Action::merge);
    QVERIFY(!at.isEmpty());
    QTest::mouseClick(s->listView()->viewport(), Qt::LeftButton, {}, at.center());
}

QWidget* openDuplicates(RunnerEnv& env) {
    auto* screen = new DuplicateCompaniesScreen();
    QSignalSpy loaded(screen->controller(), &DuplicateCompaniesController::loadFinished);
    env.nav->push(screen);
    return loaded.wait(5000) ? screen : nullptr;
}

RunnerRow mergeAPair() {
    RunnerRow r;
    r.writePath = u"/companies/merge"_s;
    r.isTheWrite = [](const FakeRequest& q) { return !q.json().toObject()[u"dryRun"_s].toBool(); };
    r.otherwise = [](const FakeRequest& q) {
        const QJsonObject body = q.json().toObject();
        QJsonObject reply = mergeReply(body[u"loser"_s].toString(), body[u"winner"_s].toString());
        reply[u"dryRun"_s] = true;
        return FakeReply::json(reply);
    };
    r.unanswered = mayHaveBeenText(u"the merge"_s, u"made"_s);
    r.refusedStart = u"Couldn’t merge: "_s;
    r.serve = [](RunnerEnv& env, Served arrived) {
        env.backend.handle("GET", u"/companies/merge-suggestions"_s, [arrived](const FakeRequest&) {
            // Merged, the pair is no longer suggested; a new one was found meanwhile.
            return FakeReply::json(QJsonObject{
                {u"suggestions"_s, *arrived ? QJsonArray{mergePair(u"XX00000002"_s, u"02345678"_s),
                                                         mergePair(u"XX00000009"_s, u"09876543"_s)}
                                            : QJsonArray{mergePair(u"XX00000001"_s, u"01234567"_s),
                                                         mergePair(u"XX00000002"_s, u"02345678"_s)}}});
        });
    };
    r.open = openDuplicates;
    r.act = [](RunnerEnv&, QWidget* s) {
        velmora::DialogAnswers::setNextAnswer(true);  // "Merge" on the question
        clickMerge(s, u"XX00000001"_s);
    };
    r.asBefore = [](QWidget* s) {
        return shownPairs(s) == QStringList{u"XX00000001"_s, u"XX00000002"_s} &&
               !duplicatesOf(s)->controller()->isBusy(u"XX00000001"_s);
    };
    r.shownAtOnce = [](QWidget* s) { return shownPairs(s) == QStringList{u"XX00000002"_s}; };
    r.afterwards = [](QWidget* s) { return shownPairs(s) == QStringList{u"XX00000002"_s, u"XX00000009"_s}; };
    return r;
}

using RowMaker = std::function<RunnerRow()>;

}  // namespace runner_people_admin

Q_DECLARE_METATYPE(runner_people_admin::RowMaker)

namespace runner_people_admin {

class TstRunnerPeopleAdmin : public QObject {
    Q_OBJECT

    std::unique_ptr<RunnerEnv> env;

private slots:
    void init() {
        velmora::DialogAnswers::clear();
        env = std::make_unique<RunnerEnv>();
        QVERIFY(env->start());
    }
    void cleanup() {
        velmora::DialogAnswers::clear();
        FilePicker::install(nullptr);
        env.reset();
    }

    void aWriteKeepsWhatItShowedAndShowsTheServersTruth_data() {
        QTest::addColumn<RowMaker>("make");
        QTest::addColumn<bool>("refused");
        const QList<std::pair<const char*, RowMaker>> rows{
            {"Global Contact List: Accept on a row", acceptOnARow},
            {"Global Contact List: Reject on a row", rejectOnARow},
            {"Global Contact List: two people marked do not process (the counts)", markSelectedDoNotProcess},
            {"batch wizard: Process batch on step 3", processTheBatch},
            {"authorise users: Authorise", authoriseAUser},
            {"duplicate companies: Merge", mergeAPair},
        };
        for (const auto& [name, make] : rows) {
            QTest::addRow("%s, no answer", name) << make << false;
            QTest::addRow("%s, refused", name) << make << true;
        }
    }
    void aWriteKeepsWhatItShowedAndShowsTheServersTruth() {
        QFETCH(RowMaker, make);
        QFETCH(bool, refused);
        const RunnerRow row = make();
        Served arrived = std::make_shared<bool>(false);
        row.serve(*env, arrived);
        // The write: refused, or taken (the server does it) and then nothing more is answered
        // until the backend is well again.
        FakeBackend* backend = &env->backend;
        env->backend.handle("POST", row.writePath, [row, arrived, refused, backend](const FakeRequest& q) {
            if (!row.isTheWrite(q)) return row.otherwise(q);
            if (refused) return FakeReply::json(QJsonObject{{u"message"_s, u"Refused."_s}}, 409);
            *arrived = true;
            backend->pause();
            FakeReply hanging = FakeReply::json(QJsonObject());
            hanging.hang = true;
            return hanging;
        });
        QPointer<QWidget> screen = row.open(*env);
        QVERIFY(screen);
        QTRY_VERIFY2(row.asBefore(screen), "the screen does not show the server's state before the write");
        QTest::qWait(50);  // the screen's own first reads

        row.act(*env, screen);
        if (QTest::currentTestFailed()) return;
        if (refused) {
            QTRY_VERIFY2_WITH_TIMEOUT(env->snack().startsWith(row.refusedStart), qPrintable(env->snack()),
                                      8000);
            // In plain words, the server's own reason.
            QVERIFY2(env->snack().contains(u"refused"_s, Qt::CaseInsensitive), qPrintable(env->snack()));
            QVERIFY2(!env->snack().contains(u"ApiException"_s), qPrintable(env->snack()));
            QTRY_VERIFY2(row.asBefore(screen), "a refused change was not taken back");
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(env->snack(), row.unanswered, 8000);
        QVERIFY(*arrived);
        env->silent();
        QTRY_COMPARE_WITH_TIMEOUT(env->health->state(), BackendHealth::down, 5000);
        QVERIFY2(row.shownAtOnce(screen), "what the screen showed was not kept while no answer came");
        QCOMPARE(env->backend.count("POST", row.writePath), row.writePath == u"/companies/merge"_s ? 2 : 1);

        // It did arrive: once the server answers, the screen shows its truth by itself, and the
        // words that it may have been done go.
        env->answerAgain();
        QTRY_VERIFY2_WITH_TIMEOUT(row.afterwards(screen), "the screen did not show the server's truth", 5000);
        QTRY_VERIFY2(!shownSnack(row.unanswered), "the lasting message stayed after the truth was shown");
    }

    // The merge question grows out of the small dialog that opened while the dry run was asked
    // for: on a 700 px window it stays inside the window, not hanging past its right edge.
    void theMergeQuestionFitsANarrowWindow_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("Light at 700 px") << int(velmora::VelmoraThemeMode::light);
        QTest::newRow("High Contrast at 700 px") << int(velmora::VelmoraThemeMode::highContrast);
    }
    void theMergeQuestionFitsANarrowWindow() {
        QFETCH(int, mode);
        velmora::VelmoraThemeService& themes = velmora::VelmoraThemeService::instance();
        const velmora::VelmoraThemeMode before = themes.mode();
        themes.setMode(velmora::VelmoraThemeMode(mode));
        env->window->resize(700, 800);
        QTRY_COMPARE(env->window->width(), 700);
        env->backend.onJson(
            "GET", u"/companies/merge-suggestions"_s,
            QJsonObject{{u"suggestions"_s, QJsonArray{mergePair(u"XX00000001"_s, u"01234567"_s)}}});
        env->backend.handle("POST", u"/companies/merge"_s, [](const FakeRequest& q) {
            const QJsonObject body = q.json().toObject();
            QJsonObject reply = mergeReply(body[u"loser"_s].toString(), body[u"winner"_s].toString());
            reply[u"dryRun"_s] = true;
            reply[u"loserName"_s] = u"Northern Lights Renewable Energy Consultancy Services (Holdings) Ltd"_s;
            reply[u"winnerName"_s] =
                u"NORTHERN LIGHTS RENEWABLE ENERGY CONSULTANCY SERVICES (HOLDINGS) LIMITED"_s;
            return FakeReply::json(reply).after(200ms);
        });
        QWidget* screen = openDuplicates(*env);
        QVERIFY(screen);
        clickMerge(screen, u"XX00000001"_s);
        MergeCheckingDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = screen->findChild<MergeCheckingDialog*>()) && dialog->isVisible() &&
                    !dialog->isChecking());
        const QRect window = env->window->frameGeometry();
        const auto fits = [&] { return window.contains(dialog->frameGeometry()); };
        (void)QTest::qWaitFor(fits, 2000);
        const QRect shown = dialog->frameGeometry();
        dialog->reject();
        themes.setMode(before);
        QVERIFY2(shown.right() <= window.right(),
                 qPrintable(u"the question hangs %1 px past the window's right edge"_s.arg(shown.right() -
                                                                                           window.right())));
        QVERIFY2(window.contains(shown), "the question is not inside the window");
    }

    // Rows of a people sheet without an e-mail address are not sent: the upload says how many
    // were skipped and why. A blank line is no one.
    void anUploadSaysWhichRowsItSkipped() {
        env->backend.onJson("GET", u"/person-import"_s,
                            listing({stagedPerson(1, u"ann@acme.com"_s)}, {{u"staged"_s, 1}}));
        env->backend.onJson("POST", u"/person-import/upload"_s,
                            QJsonObject{{u"inserted"_s, 2}, {u"updated"_s, 0}});
        auto* picker = FakeFilePicker::install();
        const QByteArray csv =
            "Full Name,Organisation,Email\r\n"
            "Ann,Acme,ann@acme.com\r\n"
            "No Address,Acme,\r\n"
            ",,\r\n"
            "Bob,Beta,bob@beta.org\r\n"
            "Cy,Gamma,  \r\n"
            "Di,Delta,\r\n";
        picker->nextFile = PickedFile{u"people.csv"_s, {}, csv};
        QWidget* screen = openContacts(*env);
        QVERIFY(screen);
        screen->findChild<QToolButton*>(u"uploadButton"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            env->snack(),
            u"Uploaded “people.csv”: 2 new, 0 updated. 3 rows without an e-mail address "
            u"were skipped."_s,
            5000);
        const QJsonArray sent =
            env->backend.requestsTo("POST", u"/person-import/upload"_s).first().json()[u"rows"_s].toArray();
        QCOMPARE(sent.size(), 2);
    }
};

}  // namespace runner_people_admin

QTEST_MAIN(runner_people_admin::TstRunnerPeopleAdmin)
#include "tst_runner_people_admin.moc"

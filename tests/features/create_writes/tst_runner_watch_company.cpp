// The company page's and the watch list's writes, pressed on their screens, when the backend
// gives no answer and when it refuses. Unanswered: "may have been …", what the user did stays on
// show while the server is silent, and once the health check hears the server the screen sends
// what waits and shows what the server then holds, with no refresh. Refused: "Couldn’t …" in plain
// words and the change taken back.
#include "await_task.h"
#include "screen_writes_env.h"

#include "core/api/outcome_unknown.h"
#include "core/cache/hive_boxes.h"
#include "core/health/backend_health_service.h"
#include "core/nav/navigator.h"
#include "core/nav/shell_services.h"
#include "core/util/clock.h"
#include "core/widgets/reread_when_back.h"
#include "features/company/company_detail_screen.h"
#include "features/company/company_page_controller.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/widgets/notes_card.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/watchlist_controller.h"
#include "features/watchlist/watchlist_screen.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kNumber = u"09876543"_s;
const QString kName = u"Harbour Lane Analytics Ltd"_s;

struct RunnerEnv : ScreenWritesEnv {
    std::unique_ptr<BoxStore> store;
    std::unique_ptr<BackendCompanyRepository> companies;
    std::unique_ptr<BackendOracleWatchlistRepository> watchlist;
    std::unique_ptr<BackendOracleImportRepository> imports;
    QStringList said;  // every message the snack bar has shown
    bool start() {
        if (!ScreenWritesEnv::start(std::chrono::milliseconds(400))) return false;
        store = std::make_unique<BoxStore>(dir.filePath(u"boxes"_s));
        HiveBoxes::openAll(*store);
        companies = std::make_unique<BackendCompanyRepository>(*api);
        watchlist = std::make_unique<BackendOracleWatchlistRepository>(*api);
        imports = std::make_unique<BackendOracleImportRepository>(*api);
        velmora::DialogAnswers::clear();
        // Nothing of an older version's to upload first.
        Preferences::setBool(LocalToOracleMigration::kWatchlistFlag, true);
        Preferences::setBool(LocalToOracleMigration::kContactsFlag, true);
        QObject::connect(velmora::SnackBarHost::find(window.get()), &velmora::SnackBarHost::messageShown,
                         window.get(), [this](const QString& text) { said.append(text); });
        return true;
    }
    ~RunnerEnv() {
        window.reset();
        imports.reset();
        watchlist.reset();
        companies.reset();
        HiveBoxes::reset();
        store.reset();
        velmora::DialogAnswers::clear();
    }
};

QJsonObject watchedJson(bool validated, const QString& notes) {
    QJsonObject o{{u"company_number"_s, kNumber},
                  {u"company_name"_s, kName},
                  {u"company_status"_s, u"active"_s},
                  {u"added_at"_s, u"2026-01-01T09:00:00Z"_s},
                  {u"last_refreshed"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                  {u"validated"_s, validated}};
    if (!notes.isEmpty()) o.insert(u"notes"_s, notes);
    return o;
}

// The register's answers for the company, its contacts as `contacts` holds them (the writes change
// them), and a watch list of it (watched or not).
void serveCompany(RunnerEnv& env, const std::shared_ptr<QJsonArray>& contacts, bool watched) {
    const QString base = u"/companies/"_s + kNumber;
    env.backend.onJson("GET", base,
                       QJsonObject{{u"company_number"_s, kNumber},
                                   {u"company_name"_s, kName},
                                   {u"company_status"_s, u"active"_s},
                                   {u"type"_s, u"ltd"_s}});
    env.backend.onJson("GET", base + u"/officers"_s, QJsonObject{{u"items"_s, QJsonArray()}});
    env.backend.onJson("GET", base + u"/filing-history"_s, QJsonObject{{u"items"_s, QJsonArray()}});
    env.backend.onJson("GET", base + u"/accounts-summary"_s, QJsonObject{{u"available"_s, false}});
    env.backend.handle("GET", base + u"/contacts"_s, [contacts](const FakeRequest&) {
        return FakeReply::json(QJsonObject{{u"contacts"_s, *contacts}});
    });
    env.backend.handle("PUT", u"/companies/*/contacts"_s, [contacts](const FakeRequest& r) {
        *contacts = r.json().toObject().value(u"contacts"_s).toArray();
        return FakeReply::json(QJsonObject{});
    });
    env.backend.onJson("GET", u"/contact-lists/for-company/"_s + kNumber,
                       QJsonObject{{u"lists"_s, QJsonObject{}}});
    env.backend.onJson("GET", u"/watchlist"_s,
                       watched ? QJsonArray{watchedJson(false, u"Ring on Mondays"_s)} : QJsonArray());
    // The tick's answer carries who ticked it: what the server holds, not what the page guessed.
    env.backend.onJson("PUT", u"/watchlist/*/validated"_s,
                       QJsonObject{{u"validated"_s, true},
                                   {u"validated_at"_s, u"2026-03-02T10:00:00Z"_s},
                                   {u"validated_by"_s, u"sam@kelvanto.test"_s}});
    if (watched) {
        WatchedCompany c(kNumber, kName, QDateTime(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc()));
        c.notes = u"Ring on Mondays"_s;
        HiveBoxes::watchlistBox().put(kNumber, c.toMap());
    }
}

CompanyDetailScreen* openPage(RunnerEnv& env, const std::shared_ptr<QJsonArray>& contacts, bool watched) {
    serveCompany(env, contacts, watched);
    CompanyPageDependencies deps;
    deps.companies = env.companies.get();
    deps.watchlist = env.watchlist.get();
    deps.contactLists = env.lists.get();
    auto* screen = new CompanyDetailScreen(deps, kNumber, false);
    QSignalSpy loaded(screen, &CompanyDetailScreen::loadFinished);
    env.nav->push(screen);
    if (!loaded.wait(30000)) return nullptr;
    // The page reads the watch list once (the box has not taken it in this run): that read ends first.
    if (!QTest::qWaitFor([&env] { return env.watchlist->hasReadList(); }, 30000)) return nullptr;
    return screen;
}

CompanyDetailScreen* page(QObject* o) {
    return static_cast<CompanyDetailScreen*>(o);
}

NotesCard* notesOf(QObject* o) {
    return qobject_cast<NotesCard*>(page(o)->card(u"notesCard"_s));
}

QAbstractButton* validatedSwitch(QObject* o) {
    return page(o)->findChild<QAbstractButton*>(u"validatedSwitch"_s);
}

bool hasContact(QObject* o, const QString& email) {
    const std::optional<CompanyContacts>& held = page(o)->controller()->contacts();
    if (!held) return false;
    for (const CompanyContact& c : held->contacts)
        if (c.email == email) return true;
    return false;
}

// One write of a screen, as the table presses it.
struct RunnerWrite {
    QString unanswered;  // the whole message when no answer came
    QString waiting;     // the whole message when the server was busy: it waits to be sent
    QString refused;     // how the message starts when refused
    QByteArray method;
    QString route;
    bool watched = true;  // the company is on the watch list to begin with
    std::function<QObject*(RunnerEnv&, const std::shared_ptr<QJsonArray>&)> open;
    std::function<void(RunnerEnv&, QObject*)> send;
    std::function<bool(QObject*)> shown;   // what the user did is on show
    std::function<bool(QObject*)> before;  // what was there before is on show
    // What the server holds once it answers, shown by the screen (defaults to `shown`).
    std::function<bool(QObject*)> truth;
    // Closes what a refusal leaves open for another try.
    std::function<void(QObject*)> afterRefusal;
};

RunnerWrite companyNote() {
    RunnerWrite w;
    w.unanswered = mayHaveBeenText(u"the note"_s, u"saved"_s);
    w.waiting = waitsToBeSentText(u"the note"_s, u"saved"_s, u"busy"_s);
    w.refused = u"Couldn’t save the note: "_s;
    w.method = "PUT";
    w.route = u"/watchlist/*"_s;
    w.open = [](RunnerEnv& env, const std::shared_ptr<QJsonArray>& contacts) -> QObject* {
        return openPage(env, contacts, true);
    };
    w.send = [](RunnerEnv&, QObject* o) {
        velmora::DialogAnswers::setNextAnswer(u"Call after Easter"_s);
        QTest::mouseClick(notesOf(o)->editButton(), Qt::LeftButton);
    };
    w.shown = [](QObject* o) { return notesOf(o)->textLabel()->text() == u"Call after Easter"_s; };
    w.before = [](QObject* o) { return notesOf(o)->textLabel()->text() == u"Ring on Mondays"_s; };
    w.afterRefusal = [](QObject* o) {
        // What was typed is offered again: cancelled here.
        NotesEditDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = page(o)->findChild<NotesEditDialog*>()) && dialog->isVisible());
        QCOMPARE(dialog->field()->toPlainText(), u"Call after Easter"_s);
        dialog->cancelButton()->click();
    };
    return w;
}

RunnerWrite companyTick() {
    RunnerWrite w;
    w.unanswered = mayHaveBeenText(u"the validation"_s, u"saved"_s);
    w.waiting = waitsToBeSentText(u"the validation"_s, u"saved"_s, u"busy"_s);
    w.refused = u"Couldn’t update validation: "_s;
    w.method = "PUT";
    w.route = u"/watchlist/*/validated"_s;
    w.open = [](RunnerEnv& env, const std::shared_ptr<QJsonArray>& contacts) -> QObject* {
        return openPage(env, contacts, true);
    };
    w.send = [](RunnerEnv&, QObject* o) { validatedSwitch(o)->click(); };
    w.shown = [](QObject* o) { return validatedSwitch(o)->isChecked(); };
    w.before = [](QObject* o) { return !validatedSwitch(o)->isChecked(); };
    w.truth = [](QObject* o) {
        const std::optional<WatchedCompany>& held = page(o)->controller()->watched();
        return validatedSwitch(o)->isChecked() && held &&
               held->validatedBy == std::optional<QString>(u"sam@kelvanto.test"_s);
    };
    return w;
}

RunnerWrite companyWatch() {
    RunnerWrite w;
    w.unanswered = mayHaveBeenText(kName, u"watched"_s);
    w.waiting = waitsToBeSentText(kName, u"watched"_s, u"busy"_s);
    w.refused = u"Could not watch "_s + kName + u": "_s;
    w.method = "PUT";
    w.route = u"/watchlist/*"_s;
    w.watched = false;
    w.open = [](RunnerEnv& env, const std::shared_ptr<QJsonArray>& contacts) -> QObject* {
        return openPage(env, contacts, false);
    };
    w.send = [](RunnerEnv&, QObject* o) { page(o)->runMenuAction(u"watch"_s); };
    w.shown = [](QObject* o) {
        return page(o)->controller()->watched().has_value() &&
               notesOf(o)->textLabel()->text() != u"Watch this company to add a shared note."_s;
    };
    w.before = [](QObject* o) {
        return !page(o)->controller()->watched().has_value() &&
               notesOf(o)->textLabel()->text() == u"Watch this company to add a shared note."_s;
    };
    return w;
}

RunnerWrite companyEmail() {
    RunnerWrite w;
    w.unanswered = mayHaveBeenText(u"the email"_s, u"added"_s);
    w.waiting = waitsToBeSentText(u"the email"_s, u"added"_s, u"busy"_s);
    w.refused = u"Couldn’t add the email: "_s;
    w.method = "PUT";
    w.route = u"/companies/*/contacts"_s;
    w.open = [](RunnerEnv& env, const std::shared_ptr<QJsonArray>& contacts) -> QObject* {
        *contacts = QJsonArray{QJsonObject{{u"email"_s, u"grace@harbourlane.example"_s}}};
        return openPage(env, contacts, true);
    };
    w.send = [](RunnerEnv&, QObject* o) {
        (void)page(o)->addManualEmail(u"new@harbourlane.example"_s, std::nullopt, std::nullopt);
    };
    w.shown = [](QObject* o) { return hasContact(o, u"new@harbourlane.example"_s); };
    w.before = [](QObject* o) {
        return hasContact(o, u"grace@harbourlane.example"_s) && !hasContact(o, u"new@harbourlane.example"_s);
    };
    // Sent again once the server answers, then read back: the server's list holds both.
    w.truth = [](QObject* o) {
        return hasContact(o, u"new@harbourlane.example"_s) && hasContact(o, u"grace@harbourlane.example"_s) &&
               !page(o)->controller()->dependencies().companies->hasUnsentContacts(kNumber);
    };
    return w;
}

// ---- The watch list ----

WatchlistScreen* openWatchlist(RunnerEnv& env, const std::shared_ptr<QJsonArray>& contacts) {
    serveCompany(env, contacts, true);
    WatchlistServices services;
    services.watchlist = env.watchlist.get();
    services.companies = env.companies.get();
    services.imports = env.imports.get();
    services.api = env.api.get();
    services.uid = u"me"_s;
    auto* screen = new WatchlistScreen(*env.auth, services);
    QSignalSpy loaded(&screen->controller(), &WatchlistController::loadFinished);
    env.nav->push(screen);
    if (!loaded.wait(30000)) return nullptr;
    return screen;
}

WatchlistController& listOf(QObject* o) {
    return static_cast<WatchlistScreen*>(o)->controller();
}

bool listedTick(QObject* o) {
    const std::optional<WatchedCompany> c = listOf(o).watched(kNumber);
    return c && c->validated;
}

RunnerWrite watchlistTick() {
    RunnerWrite w;
    w.unanswered = mayHaveBeenText(u"the change"_s, u"saved"_s);
    w.waiting = waitsToBeSentText(u"the change"_s, u"saved"_s, u"busy"_s);
    w.refused = u"Couldn’t update validation: "_s;
    w.method = "PUT";
    w.route = u"/watchlist/*/validated"_s;
    w.open = [](RunnerEnv& env, const std::shared_ptr<QJsonArray>& contacts) -> QObject* {
        return openWatchlist(env, contacts);
    };
    w.send = [](RunnerEnv&, QObject* o) {
        const std::optional<WatchedCompany> c = listOf(o).watched(kNumber);
        QVERIFY(c);
        (void)listOf(o).toggleValidated(*c, true);
    };
    w.shown = listedTick;
    w.before = [](QObject* o) { return listOf(o).watched(kNumber) && !listedTick(o); };
    w.truth = [](QObject* o) {
        const std::optional<WatchedCompany> c = listOf(o).watched(kNumber);
        return c && c->validated && c->validatedBy == std::optional<QString>(u"sam@kelvanto.test"_s);
    };
    return w;
}

RunnerWrite watchlistUnwatch() {
    RunnerWrite w;
    w.unanswered = mayHaveBeenText(kName, u"taken off your watch list"_s);
    w.waiting = waitsToBeSentText(kName, u"taken off your watch list"_s, u"busy"_s);
    w.refused = u"Couldn’t stop watching "_s + kName + u": "_s;
    w.method = "DELETE";
    w.route = u"/watchlist/*"_s;
    w.open = [](RunnerEnv& env, const std::shared_ptr<QJsonArray>& contacts) -> QObject* {
        return openWatchlist(env, contacts);
    };
    w.send = [](RunnerEnv& env, QObject* o) {
        const std::optional<WatchedCompany> c = listOf(o).watched(kNumber);
        QVERIFY(c);
        // The server's list no longer holds it once the removal arrives.
        env.backend.onJson("GET", u"/watchlist"_s, QJsonArray());
        (void)listOf(o).unwatch(*c);
    };
    w.shown = [](QObject* o) { return !listOf(o).watched(kNumber).has_value(); };
    w.before = [](QObject* o) { return listOf(o).watched(kNumber).has_value(); };
    return w;
}

using RunnerWriteMaker = std::function<RunnerWrite()>;

}  // namespace

Q_DECLARE_METATYPE(RunnerWriteMaker)

class TstRunnerWatchCompany : public QObject {
    Q_OBJECT

    std::unique_ptr<RunnerEnv> env;

private slots:
    void init() {
        env = std::make_unique<RunnerEnv>();
        QVERIFY(env->start());
    }
    void cleanup() {
        env.reset();
        ShellServices::set({});
        RereadWhenBack::resetDelaysForTests();
    }

    void aWriteUnansweredStaysAndARefusalIsTakenBack_data() {
        QTest::addColumn<RunnerWriteMaker>("make");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("busy");
        const QList<std::pair<const char*, RunnerWriteMaker>> writes{
            {"company note", companyNote},      {"company validated tick", companyTick},
            {"company watched", companyWatch},  {"company email added", companyEmail},
            {"watch list tick", watchlistTick}, {"watch list unwatch", watchlistUnwatch},
        };
        for (const auto& [name, make] : writes) {
            QTest::addRow("%s, no answer", name) << make << false << false;
            QTest::addRow("%s, refused", name) << make << true << false;
            QTest::addRow("%s, busy", name) << make << false << true;
        }
    }
    // Unanswered: "may have been …", the change stays while the server is silent, and the screen
    // shows what the server holds once it answers, with no refresh; the lasting words go then.
    // Refused: "Couldn’t …" in plain words, and the change is taken back.
    // Busy (503): not done yet, and said so; the change stays, waits here and is sent once the
    // server takes it, and the words go then.
    void aWriteUnansweredStaysAndARefusalIsTakenBack() {
        QFETCH(RunnerWriteMaker, make);
        QFETCH(bool, refused);
        QFETCH(bool, busy);
        // Only the health check hearing the server brings the screen back in this test.
        RereadWhenBack::setDelays(1h, 1h);
        BackendHealthService health(*env->api, BackendHealthService::Intervals{1h, 1h});
        ShellServices::set(ShellServices{&health, nullptr, nullptr});
        env->backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        const RunnerWrite write = make();
        auto contacts = std::make_shared<QJsonArray>();
        QPointer<QObject> screen = write.open(*env, contacts);
        QVERIFY(screen);
        QTRY_VERIFY(write.before(screen));

        if (refused) {
            env->backend.onJson(write.method, write.route,
                                QJsonObject{{u"message"_s, u"Not allowed for this record."_s}}, 403);
            write.send(*env, screen);
            if (QTest::currentTestFailed()) return;
            QTRY_VERIFY2_WITH_TIMEOUT(env->said.filter(write.refused).size() == 1,
                                      qPrintable(env->said.join(u'\n')), 8000);
            QCOMPARE(env->said.filter(write.refused).constFirst(),
                     write.refused + u"not allowed for this record."_s);
            QVERIFY2(!env->said.join(u'\n').contains(u"ApiException"_s), qPrintable(env->said.join(u'\n')));
            if (write.afterRefusal) write.afterRefusal(screen);
            if (QTest::currentTestFailed()) return;
            QTRY_VERIFY2(write.before(screen), "the refused change is still on show");
            QVERIFY(!env->said.join(u'\n').contains(u"No answer"_s));
            return;
        }

        if (busy) {
            env->backend.setOverride(FakeReply::json(QJsonObject{{u"message"_s, u"Busy"_s}}, 503));
            write.send(*env, screen);
            if (QTest::currentTestFailed()) return;
            QTRY_VERIFY2_WITH_TIMEOUT(env->said.contains(write.waiting), qPrintable(env->said.join(u'\n')),
                                      8000);
            QVERIFY2(!env->said.join(u'\n').contains(u"Couldn"_s), qPrintable(env->said.join(u'\n')));
            QVERIFY2(!env->said.join(u'\n').contains(u"No answer"_s), qPrintable(env->said.join(u'\n')));
            QVERIFY2(write.shown(screen), "what the user did was taken back");
            // Still busy (the health check is refused twice): the change stays.
            awaitTask(health.check());
            awaitTask(health.check());
            QTRY_COMPARE_WITH_TIMEOUT(health.state(), BackendHealth::down, 5000);
            QVERIFY2(write.shown(screen), "what the user did was taken back while the server was busy");
            QVERIFY(shownSnack(write.waiting));
            env->backend.setOverride(std::nullopt);
            awaitTask(health.check());
            QTRY_VERIFY_WITH_TIMEOUT(!env->watchlist->isWaiting(kNumber), 5000);
            const auto truth = write.truth ? write.truth : write.shown;
            QTRY_VERIFY2_WITH_TIMEOUT(truth(screen), "the screen does not show what the server holds", 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!shownSnack(write.waiting), 5000);
            return;
        }

        env->backend.pause();
        write.send(*env, screen);
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY2_WITH_TIMEOUT(env->said.contains(write.unanswered), qPrintable(env->said.join(u'\n')),
                                  8000);
        QVERIFY2(!env->said.join(u'\n').contains(u"Couldn"_s), qPrintable(env->said.join(u'\n')));
        QVERIFY2(write.shown(screen), "what the user did was taken back");
        // The server is still silent (the health check hears nothing twice): the change stays.
        awaitTask(health.check());
        awaitTask(health.check());
        QTRY_COMPARE_WITH_TIMEOUT(health.state(), BackendHealth::down, 5000);
        QVERIFY2(write.shown(screen), "what the user did was taken back while the server was silent");
        QVERIFY(shownSnack(write.unanswered));

        env->backend.resume();
        awaitTask(health.check());
        // The change waiting here reaches the server once it answers (a send held in the hang is
        // answered now, or the outbox sends it again: any read while silent may already have
        // retried it), and the screen shows what the server then holds; the words that it may
        // have been done go once it shows.
        QTRY_COMPARE_WITH_TIMEOUT(env->backend.pausedCount(), 0, 5000);
        QVERIFY(env->backend.count(write.method, write.route) >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(!env->watchlist->isWaiting(kNumber), 5000);
        const auto truth = write.truth ? write.truth : write.shown;
        QTRY_VERIFY2_WITH_TIMEOUT(truth(screen), "the screen does not show what the server holds", 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!shownSnack(write.unanswered), 5000);
        QVERIFY2(!env->said.join(u'\n').contains(u"Couldn"_s), qPrintable(env->said.join(u'\n')));
    }
};

QTEST_MAIN(TstRunnerWatchCompany)
#include "tst_runner_watch_company.moc"

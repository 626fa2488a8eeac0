// The screens of the update and delete writes when the backend takes one and never answers: the
// write may have been done, so it is not called failed, what was typed stays for another press, and
// the message stays until closed. A refusal (an answer from the server) still says "Couldn't …".
// The boards that show a move at once keep showing it, and read the truth again by themselves once
// the server answers.
#include "await_task.h"
#include "screen_writes_env.h"

#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/spawn.h"
#include "core/health/backend_health_service.h"
#include "core/nav/navigator.h"
#include "core/nav/shell_services.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/state_view.h"
#include "core/widgets/state_view_recovery.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/lists/contact_lists_screen.h"
#include "features/leads/board/lead_column.h"
#include "features/leads/board/lead_stage_admin_screen.h"
#include "features/leads/board/leads_board_screen.h"
#include "features/leads/board/tidy_up_dialog.h"
#include "features/pipeline/board/pipeline_board_screen.h"
#include "features/pipeline/board/stage_admin_screen.h"
#include "features/pipeline/board/stage_column.h"
#include "features/pipeline/deal_page/deal_sheets.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The update tests wait on the client's health check hearing the server again.
struct UpdatesEnv : ScreenWritesEnv {
    bool start() { return ScreenWritesEnv::start(std::chrono::milliseconds(400)); }
};

// One update or delete write as a screen sends it.
struct UpdateWrite {
    QString unanswered;  // what the screen says when no answer comes
    QString refused;     // how what it says begins when the server refuses it
    // Opens the screen with what it reads served; gives what must stay open.
    std::function<QWidget*(UpdatesEnv&)> open;
    // Sends the write from the screen.
    std::function<void(UpdatesEnv&, QWidget*)> send;
    // What was typed is still on show, for another press to send again.
    std::function<bool(QWidget*)> kept = [](QWidget*) { return true; };
};

template <typename Screen>
Screen* pushLoaded(UpdatesEnv& env, Screen* screen) {
    QSignalSpy loaded(screen, &Screen::loadFinished);
    env.nav->push(screen);
    return loaded.wait(5000) ? screen : nullptr;
}

UpdateWrite editDeal() {
    UpdateWrite w;
    w.unanswered = maybeSentText(u"the changes"_s);
    w.refused = u"Couldn’t save: "_s;
    w.open = [](UpdatesEnv& env) -> QWidget* {
        Deal deal;
        deal.dealId = 7;
        deal.title = u"Renewal"_s;
        auto* sheet = new EditDealSheet(deal, env.api.get(), env.window.get());
        sheet->open();
        sheet->titleField()->setText(u"Renewal for 2027"_s);
        return sheet;
    };
    w.send = [](UpdatesEnv&, QWidget* s) { static_cast<EditDealSheet*>(s)->saveButton()->click(); };
    w.kept = [](QWidget* s) {
        auto* sheet = static_cast<EditDealSheet*>(s);
        return sheet->isVisible() && sheet->titleField()->text() == u"Renewal for 2027"_s &&
               sheet->saveButton()->isEnabled();
    };
    return w;
}

QJsonObject stagesJson() {
    return {{u"stages"_s, QJsonArray{QJsonObject{{u"stageId"_s, 10}, {u"name"_s, u"Lead"_s}}}}};
}

UpdateWrite renameDealStage() {
    UpdateWrite w;
    w.unanswered = mayHaveBeenText(u"the stage"_s, u"renamed"_s);
    w.refused = u"Couldn’t rename the stage: "_s;
    w.open = [](UpdatesEnv& env) -> QWidget* {
        env.backend.onJson("GET", u"/deals/stages"_s, stagesJson());
        return pushLoaded(env, new StageAdminScreen(env.api.get()));
    };
    w.send = [](UpdatesEnv&, QWidget* s) {
        PipelineStage stage;
        stage.stageId = 10;
        stage.name = u"Lead"_s;
        velmora::DialogAnswers::setNextAnswer(u"First call"_s);
        static_cast<StageAdminScreen*>(s)->renameStage(stage);
    };
    return w;
}

UpdateWrite switchOffLeadStage() {
    UpdateWrite w;
    w.unanswered = mayHaveBeenText(u"the stage"_s, u"hidden"_s);
    w.refused = u"Couldn’t update the stage: "_s;
    w.open = [](UpdatesEnv& env) -> QWidget* {
        env.backend.onJson("GET", u"/leads/stages"_s, stagesJson());
        return pushLoaded(env, new LeadStageAdminScreen(*env.api));
    };
    w.send = [](UpdatesEnv&, QWidget* s) {
        LeadStage stage;
        stage.stageId = 10;
        stage.name = u"Lead"_s;
        stage.active = true;
        static_cast<LeadStageAdminScreen*>(s)->toggleActive(stage);
    };
    return w;
}

QJsonObject listsJson() {
    return {{u"lists"_s, QJsonArray{QJsonObject{{u"listId"_s, 5}, {u"name"_s, u"Spring mailing"_s}}}}};
}

UpdateWrite renameContactList() {
    UpdateWrite w;
    w.unanswered = mayHaveBeenText(u"the list"_s, u"renamed"_s);
    w.refused = u"Couldn’t rename the list: "_s;
    w.open = [](UpdatesEnv& env) -> QWidget* {
        env.backend.onJson("GET", u"/contact-lists"_s, listsJson());
        return pushLoaded(env, new ContactListsScreen(*env.auth, *env.lists));
    };
    w.send = [](UpdatesEnv&, QWidget* s) {
        velmora::DialogAnswers::setNextAnswer(u"Summer mailing"_s);
        spawn(static_cast<ContactListsScreen*>(s)->renameList(ContactList::withId(5, u"Spring mailing"_s)),
              u"test"_s);
    };
    return w;
}

using UpdateWriteMaker = std::function<UpdateWrite()>;

// A change a board shows at once, sent while the backend takes requests and answers none.
struct ShownChange {
    QString unanswered;  // what the board says
    QString boardPath;   // what the board reads
    QJsonObject before;  // the board served before the change
    QJsonObject after;   // the board the server serves once it answers again
    std::function<QWidget*(UpdatesEnv&)> open;
    // Makes the change, pausing the backend before it goes out.
    std::function<void(UpdatesEnv&, QWidget*)> make;
    // What the board shows while no answer comes, and once it has read the server again.
    std::function<bool(QWidget*)> meanwhile;
    std::function<bool(QWidget*)> afterwards;
};

// Deals 1 and 2 in "Lead", in that order; deal 3 (and with `fourth` deal 4) in "Qualified".
QJsonObject dealsBoardJson(bool fourth = false) {
    const auto stage = [](qint64 id, const QString& name) {
        return QJsonObject{{u"stageId"_s, id}, {u"name"_s, name}};
    };
    const auto deal = [](qint64 id, qint64 stageId, qint64 sortOrder) {
        return QJsonObject{{u"dealId"_s, id},
                           {u"stageId"_s, stageId},
                           {u"sortOrder"_s, sortOrder},
                           {u"title"_s, u"Deal %1"_s.arg(id)},
                           {u"companyNumber"_s, u"C%1"_s.arg(id)}};
    };
    return {{u"stages"_s, QJsonArray{stage(10, u"Lead"_s), stage(20, u"Qualified"_s)}},
            {u"deals"_s, fourth ? QJsonArray{deal(1, 10, 10), deal(2, 10, 20), deal(3, 20, 10), deal(4, 20, 20)}
                                : QJsonArray{deal(1, 10, 10), deal(2, 10, 20), deal(3, 20, 10)}}};
}

// The deal ids each column of the deals board shows, by stage, in order.
QHash<qint64, QList<qint64>> dealColumns(QWidget* w) {
    QHash<qint64, QList<qint64>> out;
    auto* screen = static_cast<PipelineBoardScreen*>(w);
    if (screen->stateView()->face() != StateFace::content) return out;
    for (StageColumn* c : screen->columns()) {
        QList<qint64>& ids = out[c->stage().stageId];
        for (const Deal& d : c->deals()) ids.append(d.dealId);
    }
    return out;
}

ShownChange dealsBoardChange(bool toOtherColumn) {
    ShownChange c;
    c.unanswered = mayHaveBeenText(u"the move"_s, u"saved"_s);
    c.boardPath = u"/deals/board"_s;
    c.before = dealsBoardJson();
    c.after = dealsBoardJson(true);  // the move was not saved; a colleague added deal 4
    c.open = [](UpdatesEnv& env) -> QWidget* {
        auto* screen = new PipelineBoardScreen({env.api.get(), nullptr, nullptr}, *env.auth);
        QSignalSpy loaded(&screen->controller(), &PipelineBoardController::loadFinished);
        env.nav->push(screen);
        return loaded.wait(5000) ? screen : nullptr;
    };
    c.make = [toOtherColumn](UpdatesEnv& env, QWidget* w) {
        PipelineBoardController& board = static_cast<PipelineBoardScreen*>(w)->controller();
        const Deal deal = board.board().deals.at(1);  // deal 2, last in "Lead"
        env.backend.pause();
        if (toOtherColumn)
            board.drop(deal, board.board().stages.at(1), DealDropPoint{});
        else
            board.drop(deal, board.board().stages.at(0), DealDropPoint{1, false});  // above deal 1
    };
    const QHash<qint64, QList<qint64>> moved =
        toOtherColumn ? QHash<qint64, QList<qint64>>{{10, {1}}, {20, {3, 2}}}
                      : QHash<qint64, QList<qint64>>{{10, {2, 1}}, {20, {3}}};
    c.meanwhile = [moved](QWidget* w) { return dealColumns(w) == moved; };
    c.afterwards = [](QWidget* w) {
        return dealColumns(w) == QHash<qint64, QList<qint64>>{{10, {1, 2}}, {20, {3, 4}}};
    };
    return c;
}

QJsonObject leadsBoardJson(const QList<std::pair<qint64, qint64>>& leads) {
    QJsonArray list;
    for (const auto& [id, stageId] : leads)
        list.append(QJsonObject{{u"leadId"_s, id}, {u"stageId"_s, stageId}, {u"title"_s, u"Lead %1"_s.arg(id)}});
    return {{u"stages"_s, QJsonArray{QJsonObject{{u"stageId"_s, 1}, {u"name"_s, u"New"_s}},
                                     QJsonObject{{u"stageId"_s, 2}, {u"name"_s, u"Contacted"_s}}}},
            {u"leads"_s, list}};
}

// The lead ids each column of the leads board shows, by stage.
QHash<qint64, QList<qint64>> leadColumns(QWidget* w) {
    QHash<qint64, QList<qint64>> out;
    auto* screen = static_cast<LeadsBoardScreen*>(w);
    if (screen->boardView()->face() != StateFace::content) return out;
    for (LeadColumn* c : screen->columns()) {
        QList<qint64>& ids = out[c->stage().stageId];
        for (const Lead& l : c->leads()) ids.append(l.leadId);
    }
    return out;
}

QWidget* openLeadsBoard(UpdatesEnv& env) {
    auto* screen = new LeadsBoardScreen(*env.auth, *env.api);
    QSignalSpy loaded(screen, &LeadsBoardScreen::loadFinished);
    env.nav->push(screen);
    return loaded.wait(5000) ? screen : nullptr;
}

ShownChange leadMove() {
    ShownChange c;
    c.unanswered = mayHaveBeenText(u"the lead"_s, u"moved"_s);
    c.boardPath = u"/leads/board"_s;
    c.before = leadsBoardJson({{1, 1}, {2, 1}});
    c.after = leadsBoardJson({{1, 1}, {2, 1}, {3, 2}});  // the move was not saved; lead 3 came in
    c.open = openLeadsBoard;
    c.make = [](UpdatesEnv& env, QWidget* w) {
        auto* screen = static_cast<LeadsBoardScreen*>(w);
        env.backend.pause();
        emit screen->column(1)->leadDropped(screen->column(1)->leads().first(), screen->column(2)->stage());
    };
    c.meanwhile = [](QWidget* w) { return leadColumns(w) == QHash<qint64, QList<qint64>>{{1, {2}}, {2, {1}}}; };
    c.afterwards = [](QWidget* w) {
        return leadColumns(w) == QHash<qint64, QList<qint64>>{{1, {1, 2}}, {2, {3}}};
    };
    return c;
}

ShownChange leadsTidyUp() {
    ShownChange c;
    c.unanswered = mayHaveBeenText(u"the tidy-up"_s, u"done"_s);
    c.boardPath = u"/leads/board"_s;
    c.before = leadsBoardJson({{1, 1}, {2, 1}});
    c.after = leadsBoardJson({{2, 1}});  // the tidy-up did go through: lead 1 is gone
    c.open = [](UpdatesEnv& env) {
        env.backend.onJson("POST", u"/leads/reconcile-mailshot"_s,
                           QJsonObject{{u"deleted"_s, 1}, {u"created"_s, 0}, {u"keptWorked"_s, 0}});
        return openLeadsBoard(env);
    };
    c.make = [](UpdatesEnv& env, QWidget* w) {
        auto* screen = static_cast<LeadsBoardScreen*>(w);
        QTest::mouseClick(screen->tidyButton(), Qt::LeftButton);
        TidyUpDialog* dialog = nullptr;
        (void)QTest::qWaitFor([&] {
            for (TidyUpDialog* d : screen->findChildren<TidyUpDialog*>())
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        });
        QVERIFY(dialog);
        env.backend.pause();
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    };
    c.meanwhile = [](QWidget* w) { return leadColumns(w) == QHash<qint64, QList<qint64>>{{1, {1, 2}}, {2, {}}}; };
    c.afterwards = [](QWidget* w) { return leadColumns(w) == QHash<qint64, QList<qint64>>{{1, {2}}, {2, {}}}; };
    return c;
}

using ShownChangeMaker = std::function<ShownChange()>;

}  // namespace

Q_DECLARE_METATYPE(UpdateWriteMaker)
Q_DECLARE_METATYPE(ShownChangeMaker)

class TstUnansweredUpdateScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdatesEnv> env;

private slots:
    void init() {
        velmora::DialogAnswers::clear();
        env = std::make_unique<UpdatesEnv>();
        QVERIFY(env->start());
    }
    void cleanup() {
        velmora::DialogAnswers::clear();
        env.reset();
        ShellServices::set({});
        RereadWhenBack::resetDelaysForTests();
    }

    void anUpdateLeftUnansweredMayHaveBeenDone_data() {
        QTest::addColumn<UpdateWriteMaker>("make");
        QTest::addColumn<bool>("answered");
        const QList<std::pair<const char*, UpdateWriteMaker>> writes{
            {"edit deal", editDeal},
            {"rename a deal stage", renameDealStage},
            {"switch off a lead stage", switchOffLeadStage},
            {"rename a contact list", renameContactList},
        };
        for (const auto& [name, make] : writes) {
            QTest::addRow("%s, no answer", name) << make << false;
            QTest::addRow("%s, refused", name) << make << true;
        }
    }
    void anUpdateLeftUnansweredMayHaveBeenDone() {
        QFETCH(UpdateWriteMaker, make);
        QFETCH(bool, answered);
        const UpdateWrite write = make();
        QPointer<QWidget> screen = write.open(*env);
        QVERIFY(screen);
        QTRY_VERIFY(screen->isVisible());
        QTest::qWait(50);  // the screen's own first reads

        if (answered)
            env->backend.setOverride(FakeReply::json(QJsonObject{{u"message"_s, u"Refused."_s}}, 409));
        else
            env->backend.pause();
        write.send(*env, screen);
        if (answered) {
            QTRY_VERIFY2_WITH_TIMEOUT(env->snack().startsWith(write.refused), qPrintable(env->snack()), 8000);
            QVERIFY2(env->snack().contains(u"refused."_s, Qt::CaseInsensitive), qPrintable(env->snack()));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(env->snack(), write.unanswered, 8000);
        }
        const QString expected = env->snack();
        QVERIFY2(screen && write.kept(screen), "what was typed is gone");
        // Read at leisure, the unanswered one stays and closes by its close button; a refusal is
        // the usual short message.
        QVERIFY(shownSnack(expected));
        QCOMPARE(shownSnack(expected)->findChild<QToolButton*>(u"velmoraSnackClose"_s)->isVisible(),
                 !answered);
        env->backend.setOverride(std::nullopt);
        env->backend.resume();
        if (screen && screen->isWindow()) screen->close();
    }

    void aChangeShownAtOnceStaysUntilTheServerAnswersAgain_data() {
        QTest::addColumn<ShownChangeMaker>("make");
        QTest::addColumn<bool>("byHealth");  // the health check hears the server; else the board's own wait
        const QList<std::pair<const char*, ShownChangeMaker>> changes{
            {"deal to another column", [] { return dealsBoardChange(true); }},
            {"deal reordered", [] { return dealsBoardChange(false); }},
            {"lead to another column", leadMove},
            {"leads tidied up", leadsTidyUp},
        };
        for (const auto& [name, make] : changes) {
            QTest::addRow("%s, health check", name) << make << true;
            QTest::addRow("%s, own wait", name) << make << false;
        }
    }
    void aChangeShownAtOnceStaysUntilTheServerAnswersAgain() {
        QFETCH(ShownChangeMaker, make);
        QFETCH(bool, byHealth);
        // Only what the row tests can bring the board back: the other way waits an hour.
        RereadWhenBack::setDelays(byHealth ? 1h : 100ms, byHealth ? 1h : 100ms);
        setStateViewRecoveryDelays(1h, 1h);
        BackendHealthService health(*env->api, BackendHealthService::Intervals{1h, 1h});
        ShellServices::set(ShellServices{&health, nullptr, nullptr});
        env->backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        const ShownChange change = make();
        auto served = std::make_shared<QJsonObject>(change.before);
        env->backend.handle("GET", change.boardPath, [served](const FakeRequest&) { return FakeReply::json(*served); });
        QPointer<QWidget> screen = change.open(*env);
        QVERIFY(screen);

        change.make(*env, screen);
        if (QTest::currentTestFailed()) return;
        QTRY_COMPARE_WITH_TIMEOUT(env->snack(), change.unanswered, 8000);
        QVERIFY(shownSnack(change.unanswered)->findChild<QToolButton*>(u"velmoraSnackClose"_s)->isVisible());
        // The server is still silent (the health check hears nothing twice): the change stays on
        // show, whatever a read meanwhile came to.
        awaitTask(health.check());
        awaitTask(health.check());
        // (The write's own silence had the health check look already.)
        QTRY_COMPARE_WITH_TIMEOUT(health.state(), BackendHealth::down, 5000);
        QVERIFY2(change.meanwhile(screen), "the board went back to what it showed before");

        *served = change.after;
        env->backend.resume();
        if (byHealth) awaitTask(health.check());
        QTRY_VERIFY2_WITH_TIMEOUT(change.afterwards(screen), "the board did not read the server again", 5000);
        // No read is left waiting for the server (one done goes away).
        const auto waiting = [screen] {
            for (const RereadWhenBack* r : screen->findChildren<RereadWhenBack*>())
                if (r->isWaiting()) return true;
            return false;
        };
        QTRY_VERIFY(!waiting());
    }
};

QTEST_MAIN(TstUnansweredUpdateScreens)
#include "tst_unanswered_update_screens.moc"

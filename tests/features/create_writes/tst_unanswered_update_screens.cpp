// The screens of the update and delete writes when the backend takes one and never answers: the
// write may have been done, so it is not called failed, what was typed stays for another press, and
// the message stays until closed. A refusal (an answer from the server) still says "Couldn't …".
#include "fake_backend.h"

#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/navigator.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/lists/contact_lists_screen.h"
#include "features/leads/board/lead_stage_admin_screen.h"
#include "features/pipeline/board/stage_admin_screen.h"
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

// A window with a navigator and a snack bar, and a client of the fake backend that gives up on an
// answer soon.
struct UpdatesEnv {
    QTemporaryDir dir;
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ContactListsRepository> lists;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;

    bool start() {
        ErrorLog::resetForTests();
        Preferences::useFile(dir.filePath(u"prefs.ini"_s));
        if (!backend.start()) return false;
        backend.setFallback(FakeReply::json(QJsonObject{}));
        ApiClientOptions o;
        o.baseUrl = backend.baseUrl();
        o.receiveTimeout = 400ms;
        o.connectTimeout = 2s;
        api = std::make_unique<ApiClient>(o);
        lists = std::make_unique<ContactListsRepository>(*api);
        auth = std::make_unique<AuthService>();
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        nav->push(new QLabel(u"home"_s));
        column->addWidget(nav);
        velmora::SnackBarHost::install(window.get());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    ~UpdatesEnv() {
        window.reset();
        auth.reset();
        lists.reset();
        api.reset();
    }
    QString snack() const {
        velmora::SnackBarHost* host = velmora::SnackBarHost::find(window.get());
        return host ? host->seenText() : QString();
    }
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
    w.unanswered = mayHaveBeenText(u"the change"_s, u"saved"_s);
    w.refused = u"Couldn’t rename: "_s;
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
    w.unanswered = mayHaveBeenText(u"the change"_s, u"saved"_s);
    w.refused = u"Couldn’t update: "_s;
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

// The message on show with `text`, on the window or over the sheet it was said in.
QWidget* shownSnack(const QString& text) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* frame : top->findChildren<QWidget*>(u"velmoraSnackBar"_s))
            if (frame->isVisible())
                for (QLabel* label : frame->findChildren<QLabel*>())
                    if (label->text() == text) return frame;
    return nullptr;
}

using UpdateWriteMaker = std::function<UpdateWrite()>;

}  // namespace

Q_DECLARE_METATYPE(UpdateWriteMaker)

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
            QVERIFY2(env->snack().contains(u"Refused."_s), qPrintable(env->snack()));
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
};

QTEST_MAIN(TstUnansweredUpdateScreens)
#include "tst_unanswered_update_screens.moc"

// The screens of the create-writes when the backend takes a create and never answers: the sheet,
// dialog or page keeps what was typed and says it may have been sent; sending again first looks
// whether it arrived, says so when it did and sends nothing, and sends it once more when it did not.
#include "screen_writes_env.h"

#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/spawn.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "features/admin/activity_outcomes/activity_outcomes_screen.h"
#include "features/admin/admin_services.h"
#include "features/admin/workflows/workflow_builder_screen.h"
#include "features/contacts/contact_detail_screen.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/list_detail/move_to_group_sheet.h"
#include "features/contacts_lists/lists/contact_lists_screen.h"
#include "features/leads/board/lead_stage_admin_screen.h"
#include "features/leads/lead_page/add_lead_activity_sheet.h"
#include "features/pipeline/activities/schedule_activity_sheet.h"
#include "features/pipeline/board/stage_admin_screen.h"
#include "features/pipeline/deal_page/add_activity_sheet.h"
#include "features/segments/segment_builder_screen.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The admin screens among them find the client through the admin services.
struct ScreensEnv : ScreenWritesEnv {
    bool start() {
        if (!ScreenWritesEnv::start()) return false;
        AdminServices services;
        services.api = api.get();
        AdminServices::install(services);
        return true;
    }
    ~ScreensEnv() {
        window.reset();
        AdminServices::install({});
    }
};

// What the backend holds: every create it took, as sent, with an id; reads list them.
struct Served {
    QJsonArray made;
    bool hangNext = false;  // the next create is done and never answered

    FakeReply answer(FakeReply reply) {
        if (!std::exchange(hangNext, false)) return reply;
        FakeReply never;
        never.hang = true;
        return never;
    }
};

// One create-write as a screen sends it.
struct ScreenWrite {
    QString what;              // as the messages name it
    QByteArray method = "POST";
    QString route;             // the create request
    // Routes the screen reads (the look among them), from what the backend holds.
    std::function<void(ScreensEnv&, std::shared_ptr<Served>)> serve;
    // Opens the screen, filled in and ready to send; gives what must stay open.
    std::function<QWidget*(ScreensEnv&)> open;
    // Sends: the first time as typed; `again`, from what the screen kept (false when it did not
    // offer it).
    std::function<bool(ScreensEnv&, QWidget*, bool again)> send;
    // What was typed is still on show (true where a dialog offers it again on the next send).
    std::function<bool(QWidget*)> kept = [](QWidget*) { return true; };
    // The screen itself closes once the write is done.
    bool closesWhenDone = false;
};

// The create answers with an id and keeps the body; `listed` names the reads' list and the id.
void echo(ScreensEnv& env, std::shared_ptr<Served> served, const QString& route, const QString& read,
          const QString& listKey, const QString& idKey, QJsonObject extra = {}) {
    env.backend.handle("POST", route, [served, idKey, extra](const FakeRequest& r) {
        QJsonObject item = r.json().toObject();
        for (auto it = extra.begin(); it != extra.end(); ++it) item.insert(it.key(), it.value());
        item.insert(idKey, 500 + served->made.size());
        served->made.append(item);
        return served->answer(FakeReply::json(QJsonObject{{idKey, item.value(idKey)}}));
    });
    env.backend.handle("GET", read, [served, listKey](const FakeRequest&) {
        return FakeReply::json(QJsonObject{{listKey, served->made}});
    });
}

// The open dialog holding `text` in a field: it is confirmed as typed. False when none offers it.
bool confirmOffered(const QString& text) {
    QLineEdit* field = nullptr;
    QDialog* dialog = nullptr;
    const bool found = QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    for (QLineEdit* e : d->findChildren<QLineEdit*>())
                        if (e->isVisible() && e->text() == text) {
                            field = e;
                            dialog = d;
                            return true;
                        }
            return false;
        },
        5000);
    if (!found) return false;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible() && (b->text() == u"Save"_s || b->text() == u"Add"_s)) {
            b->click();
            return true;
        }
    return false;
}

QJsonObject personJson(const QJsonArray& emails) {
    return {{u"email"_s, u"ann@acme.co.uk"_s},
            {u"personId"_s, 12},
            {u"displayName"_s, u"Ann Lee"_s},
            {u"emails"_s, emails}};
}

// The shapes of the rows below.

// A create the backend echoes (see echo): `what` as the messages name it, made at `route`.
ScreenWrite echoed(const QString& what, const QString& route, const QString& read, const QString& listKey,
                   const QString& idKey, const QJsonObject& extra = {}) {
    ScreenWrite w;
    w.what = what;
    w.route = route;
    w.serve = [route, read, listKey, idKey, extra](ScreensEnv& env, std::shared_ptr<Served> served) {
        echo(env, served, route, read, listKey, idKey, extra);
    };
    return w;
}

// A sheet or page that `make` opens, filled in by typing `typed` into its `field` and sent by
// `press`; what was typed stays in the field. It closes once the write is done unless `staysOpen`.
template <typename Screen>
ScreenWrite typedIn(ScreenWrite w, std::function<Screen*(ScreensEnv&)> make,
                    QLineEdit* (Screen::*field)() const, const QString& typed,
                    std::function<void(Screen*)> press, bool staysOpen = false) {
    w.open = [make, field, typed](ScreensEnv& env) -> QWidget* {
        Screen* screen = make(env);
        (screen->*field)()->setText(typed);
        return screen;
    };
    w.send = [press](ScreensEnv&, QWidget* s, bool) {
        press(static_cast<Screen*>(s));
        return true;
    };
    w.kept = [field, typed](QWidget* s) { return (static_cast<Screen*>(s)->*field)()->text() == typed; };
    w.closesWhenDone = !staysOpen;
    return w;
}

// A sheet opened over the window.
template <typename Sheet>
std::function<Sheet*(ScreensEnv&)> sheetOf(std::function<Sheet*(ScreensEnv&)> make) {
    return [make](ScreensEnv& env) {
        Sheet* sheet = make(env);
        sheet->open();
        return sheet;
    };
}

// A page that `make` builds, pushed and loaded, which asks in a dialog for what it makes: the
// first send (`ask`, false when it cannot) answers the dialog through the hook with `answer`; the
// next finds `typed` offered again and confirms it.
template <typename Screen>
ScreenWrite askedFor(ScreenWrite w, std::function<Screen*(ScreensEnv&)> make, const QVariant& answer,
                     const QString& typed, std::function<bool(Screen*)> ask) {
    w.open = [make](ScreensEnv& env) -> QWidget* {
        Screen* screen = make(env);
        QSignalSpy loaded(screen, &Screen::loadFinished);
        env.nav->push(screen);
        return loaded.wait(5000) ? screen : nullptr;
    };
    w.send = [answer, typed, ask](ScreensEnv&, QWidget* s, bool again) {
        if (!again) velmora::DialogAnswers::setNextAnswer(answer);
        if (!ask(static_cast<Screen*>(s))) return false;
        return again ? confirmOffered(typed) : true;
    };
    return w;
}

ScreenWrite scheduledActivity() {
    return typedIn<ScheduleActivitySheet>(
        echoed(u"the activity"_s, u"/deals/activities"_s, u"/deals/activities/agenda"_s, u"activities"_s,
               u"activityId"_s, {{u"dealTitle"_s, u""_s}}),
        sheetOf<ScheduleActivitySheet>([](ScreensEnv& env) {
            return new ScheduleActivitySheet(env.window.get(), env.api.get(), u"Ann Lee"_s, u"01234567"_s,
                                             u"ann@acme.co.uk"_s);
        }),
        &ScheduleActivitySheet::subjectField, u"Ring about renewal"_s,
        [](ScheduleActivitySheet* s) { s->scheduleButton()->click(); });
}

ScreenWrite dealActivity() {
    return typedIn<AddActivitySheet>(echoed(u"the activity"_s, u"/deals/7/activities"_s,
                                            u"/deals/7/activities"_s, u"activities"_s, u"activityId"_s),
                                     sheetOf<AddActivitySheet>([](ScreensEnv& env) {
                                         return new AddActivitySheet(7, env.api.get(), env.window.get());
                                     }),
                                     &AddActivitySheet::subjectField, u"Met at the fair"_s,
                                     [](AddActivitySheet* s) { s->addButton()->click(); });
}

ScreenWrite leadActivity() {
    return typedIn<AddLeadActivitySheet>(
        echoed(u"the activity"_s, u"/leads/3/activities"_s, u"/leads/3/activities"_s, u"activities"_s,
               u"activityId"_s, {{u"leadId"_s, 3}}),
        sheetOf<AddLeadActivitySheet>(
            [](ScreensEnv& env) { return new AddLeadActivitySheet(env.window.get(), env.api.get(), 3); }),
        &AddLeadActivitySheet::subjectField, u"Asked for a price"_s,
        [](AddLeadActivitySheet* s) { s->addButton()->click(); });
}

ScreenWrite dealStage() {
    return askedFor<StageAdminScreen>(
        echoed(u"the stage"_s, u"/deals/stages"_s, u"/deals/stages"_s, u"stages"_s, u"stageId"_s),
        [](ScreensEnv& env) { return new StageAdminScreen(env.api.get()); }, u"Won back"_s, u"Won back"_s,
        [](StageAdminScreen* s) {
            s->addStage();
            return true;
        });
}

ScreenWrite leadStage() {
    return askedFor<LeadStageAdminScreen>(
        echoed(u"the stage"_s, u"/leads/stages"_s, u"/leads/stages"_s, u"stages"_s, u"stageId"_s),
        [](ScreensEnv& env) { return new LeadStageAdminScreen(*env.api); }, u"Warm"_s, u"Warm"_s,
        [](LeadStageAdminScreen* s) {
            s->addStage();
            return true;
        });
}

ScreenWrite activityOutcome() {
    ScreenWrite w;
    w.what = u"the outcome"_s;
    w.route = u"/deals/activity-outcomes"_s;
    w.serve = [](ScreensEnv& env, std::shared_ptr<Served> served) {
        // Both the add and the read answer every outcome.
        env.backend.handle("POST", u"/deals/activity-outcomes"_s, [served](const FakeRequest& r) {
            QJsonObject item = r.json().toObject();
            item.insert(u"outcomeId"_s, 500 + served->made.size());
            served->made.append(item);
            return served->answer(FakeReply::json(QJsonObject{{u"outcomes"_s, served->made}}));
        });
        env.backend.handle("GET", u"/deals/activity-outcomes"_s, [served](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"outcomes"_s, served->made}});
        });
    };
    return askedFor<ActivityOutcomesScreen>(
        w, [](ScreensEnv&) { return new ActivityOutcomesScreen(); },
        QVariantMap{{u"name"_s, u"Left a message"_s}, {u"type"_s, u"call"_s}}, u"Left a message"_s,
        [](ActivityOutcomesScreen* s) {
            s->add();
            return true;
        });
}

ScreenWrite workflowRule() {
    return typedIn<WorkflowBuilderScreen>(
        echoed(u"the rule"_s, u"/deals/workflows"_s, u"/deals/workflows"_s, u"rules"_s, u"ruleId"_s),
        [](ScreensEnv& env) {
            PipelineStage lead;
            lead.stageId = 10;
            lead.name = u"Lead"_s;
            auto* editor = new WorkflowBuilderScreen(QList<PipelineStage>{lead}, std::nullopt);
            env.nav->push(editor);
            editor->triggerBox()->setCurrentIndex(
                editor->triggerBox()->findData(int(WorkflowTrigger::enterStage)));
            editor->addAction(u"log_note"_s);
            return editor;
        },
        &WorkflowBuilderScreen::nameField, u"Welcome call"_s, [](WorkflowBuilderScreen* s) { s->save(); });
}

ScreenWrite segment() {
    ScreenWrite w = typedIn<SegmentBuilderScreen>(
        echoed(u"the segment"_s, u"/segments"_s, u"/segments"_s, u"segments"_s, u"segmentId"_s),
        [](ScreensEnv& env) {
            auto* builder =
                new SegmentBuilderScreen(ContactList::withId(5, u"Spring mailing"_s), std::nullopt, *env.api);
            env.nav->push(builder);
            return builder;
        },
        &SegmentBuilderScreen::nameField, u"Openers"_s, [](SegmentBuilderScreen* s) { s->save(); });
    w.serve = [echoes = w.serve](ScreensEnv& env, std::shared_ptr<Served> served) {
        echoes(env, served);
        env.backend.onJson("POST", u"/segments/preview"_s, QJsonObject{{u"count"_s, 3}});
    };
    return w;
}

ScreenWrite contactListGroup() {
    ScreenWrite w = typedIn<MoveToGroupSheet>(
        echoed(u"the group"_s, u"/contact-lists"_s, u"/contact-lists"_s, u"lists"_s, u"listId"_s),
        sheetOf<MoveToGroupSheet>([](ScreensEnv& env) {
            return new MoveToGroupSheet(env.window.get(), {}, 2, true, env.lists.get());
        }),
        &MoveToGroupSheet::nameField, u"Hot prospects"_s,
        [](MoveToGroupSheet* s) { s->createButton()->click(); }, true);
    // Nor is anything chosen in its place.
    w.kept = [typedKept = w.kept](QWidget* s) {
        return typedKept(s) && !static_cast<MoveToGroupSheet*>(s)->choice();
    };
    return w;
}

ScreenWrite contactList() {
    return askedFor<ContactListsScreen>(
        echoed(u"the list"_s, u"/contact-lists"_s, u"/contact-lists"_s, u"lists"_s, u"listId"_s),
        [](ScreensEnv& env) { return new ContactListsScreen(*env.auth, *env.lists); }, u"Spring mailing"_s,
        u"Spring mailing"_s,
        [](ContactListsScreen* s) {
            spawn(s->createList(), u"test"_s);
            return true;
        });
}

ScreenWrite personAddress() {
    ScreenWrite w;
    w.what = u"the address"_s;
    w.route = u"/contacts/person/12/emails"_s;
    w.serve = [](ScreensEnv& env, std::shared_ptr<Served> served) {
        env.backend.handle("POST", u"/contacts/person/12/emails"_s, [served](const FakeRequest& r) {
            served->made.append(r.json().toObject().value(u"email"_s));
            return served->answer(FakeReply::json(QJsonObject{{u"added"_s, true}}));
        });
        env.backend.handle("GET", u"/contacts/person"_s, [served](const FakeRequest&) {
            QJsonArray emails{u"ann@acme.co.uk"_s};
            for (const QJsonValue& e : served->made) emails.append(e);
            return FakeReply::json(personJson(emails));
        });
    };
    return askedFor<ContactDetailScreen>(
        w,
        [](ScreensEnv& env) {
            ContactPageDependencies deps;
            deps.api = env.api.get();
            return new ContactDetailScreen(deps, u"ann@acme.co.uk"_s);
        },
        u"ann@new.co.uk"_s, u"ann@new.co.uk"_s,
        [](ContactDetailScreen* page) {
            QPushButton* add = nullptr;
            for (QPushButton* b : page->findChildren<QPushButton*>(u"addAddressButton"_s))
                if (b->isVisible()) add = b;
            if (!add) return false;
            add->click();
            return true;
        });
}

using ScreenWriteMaker = std::function<ScreenWrite()>;

}  // namespace

Q_DECLARE_METATYPE(ScreenWriteMaker)

class TstUnansweredCreateScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreensEnv> env;

private slots:
    void init() {
        velmora::DialogAnswers::clear();
        env = std::make_unique<ScreensEnv>();
        QVERIFY(env->start());
    }
    void cleanup() {
        velmora::DialogAnswers::clear();
        env.reset();
    }

    void aCreateLeftUnansweredIsLookedForBeforeItIsSentAgain_data() {
        QTest::addColumn<ScreenWriteMaker>("make");
        QTest::addColumn<bool>("arrived");
        const QList<std::pair<const char*, ScreenWriteMaker>> writes{
            {"scheduled activity", scheduledActivity}, {"deal activity", dealActivity},
            {"lead activity", leadActivity},           {"deal stage", dealStage},
            {"lead stage", leadStage},                 {"activity outcome", activityOutcome},
            {"workflow rule", workflowRule},           {"segment", segment},
            {"group in the move sheet", contactListGroup}, {"person's new address", personAddress},
            {"contact list", contactList},
        };
        for (const auto& [name, make] : writes) {
            QTest::addRow("%s, the server has it", name) << make << true;
            QTest::addRow("%s, the server lost it", name) << make << false;
        }
    }
    void aCreateLeftUnansweredIsLookedForBeforeItIsSentAgain() {
        QFETCH(ScreenWriteMaker, make);
        QFETCH(bool, arrived);
        const ScreenWrite write = make();
        auto served = std::make_shared<Served>();
        write.serve(*env, served);
        QPointer<QWidget> screen = write.open(*env);
        QVERIFY(screen);
        QTRY_VERIFY(screen->isVisible());
        QTest::qWait(50);  // the screen's own first reads

        // The backend takes the create and never answers: it has done it, or it never gets to it.
        if (arrived)
            served->hangNext = true;
        else
            env->backend.pause();
        QVERIFY(write.send(*env, screen, false));
        QTRY_COMPARE_WITH_TIMEOUT(env->snack(), maybeSentText(write.what), 8000);
        QCOMPARE(env->backend.count(write.method, write.route), 1);
        QVERIFY2(screen && screen->isVisible(), "the screen closed on an unanswered create");
        QVERIFY2(write.kept(screen), "what was typed is gone");
        if (!arrived) {
            // Whatever is still held is lost on the way; then the backend answers again.
            env->backend.handle(write.method, write.route,
                                [](const FakeRequest&) { return FakeReply::json(QJsonObject{}, 502); });
            env->backend.resume();
            QTRY_COMPARE(env->backend.pausedCount(), 0);
            write.serve(*env, served);
        }
        QCOMPARE(served->made.size(), arrived ? 1 : 0);

        QVERIFY2(write.send(*env, screen, true), "what was typed was not offered again");
        if (arrived) {
            QTRY_VERIFY_WITH_TIMEOUT(env->snack() == arrivedText(write.what) ||
                                         env->backend.count(write.method, write.route) > 1,
                                     8000);
            QCOMPARE(env->backend.count(write.method, write.route), 1);
            QCOMPARE(env->snack(), arrivedText(write.what));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(env->backend.count(write.method, write.route), 2, 8000);
            QTRY_COMPARE(served->made.size(), 1);
        }
        QCOMPARE(served->made.size(), 1);
        if (write.closesWhenDone) QTRY_VERIFY(!screen || !screen->isVisible());
        if (screen && screen->isWindow()) screen->close();
    }
};

QTEST_MAIN(TstUnansweredCreateScreens)
#include "tst_unanswered_create_screens.moc"

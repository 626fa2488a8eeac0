// Changes a screen shows at once, sent while the backend takes requests and answers none: what
// the user did stays on show, nothing calls it unsaved, and once the server answers the screen
// shows what it holds. A refusal takes the change back.
#include "await_task.h"
#include "screen_writes_env.h"

#include "core/api/outcome_unknown.h"
#include "core/health/backend_health_service.h"
#include "core/nav/shell_services.h"
#include "core/widgets/reread_when_back.h"
#include "features/admin/activity_outcomes/activity_outcomes_screen.h"
#include "features/admin/admin_services.h"
#include "features/contacts_lists/data/contact_list.h"
#include "features/segments/segment_builder_screen.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/toggle_switch.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct ShownEnv : ScreenWritesEnv {
    std::unique_ptr<BackendHealthService> health;
    bool start() {
        if (!ScreenWritesEnv::start(std::chrono::milliseconds(400))) return false;
        AdminServices services;
        services.api = api.get();
        AdminServices::install(services);
        // Only the health check brings a screen back here: its own wait is an hour.
        RereadWhenBack::setDelays(1h, 1h);
        health = std::make_unique<BackendHealthService>(*api, BackendHealthService::Intervals{1h, 1h});
        ShellServices::set(ShellServices{health.get(), nullptr, nullptr});
        backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        return true;
    }
    // The server is heard again.
    void answerAgain() {
        backend.setOverride(std::nullopt);
        backend.resume();
        awaitTask(health->check());
    }
    ~ShownEnv() {
        window.reset();
        ShellServices::set({});
        health.reset();
        AdminServices::install({});
        RereadWhenBack::resetDelaysForTests();
    }
};

QJsonObject outcomesJson(bool active) {
    return {{u"outcomes"_s, QJsonArray{QJsonObject{{u"outcomeId"_s, 4},
                                                   {u"name"_s, u"No answer"_s},
                                                   {u"activityType"_s, u"call"_s},
                                                   {u"active"_s, active}}}}};
}

QJsonObject segmentsJson(const QString& name) {
    return {{u"segments"_s, QJsonArray{QJsonObject{{u"segmentId"_s, 9},
                                                   {u"name"_s, name},
                                                   {u"matchMode"_s, u"all"_s},
                                                   {u"rules"_s, QJsonArray()}}}}};
}

}  // namespace

class TstUnansweredShownChanges : public QObject {
    Q_OBJECT

    std::unique_ptr<ShownEnv> env;

private slots:
    void init() {
        velmora::DialogAnswers::clear();
        env = std::make_unique<ShownEnv>();
        QVERIFY(env->start());
    }
    void cleanup() {
        velmora::DialogAnswers::clear();
        env.reset();
    }

    // Switching an outcome off shows at once; left unanswered it stays off (it may have been
    // saved) and the list is read again once the server answers; refused, it goes back on.
    void anOutcomeSwitchShowsAtOnceAndKeepsToTheServer_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("savedMeanwhile");  // the server's list once it answers again
        QTest::newRow("no answer, it arrived") << false << true;
        QTest::newRow("no answer, it did not arrive") << false << false;
        QTest::newRow("refused") << true << false;
    }
    void anOutcomeSwitchShowsAtOnceAndKeepsToTheServer() {
        QFETCH(bool, answered);
        QFETCH(bool, savedMeanwhile);
        auto served = std::make_shared<QJsonObject>(outcomesJson(true));
        env->backend.handle("GET", u"/deals/activity-outcomes"_s,
                            [served](const FakeRequest&) { return FakeReply::json(*served); });
        auto* screen = new ActivityOutcomesScreen();
        QSignalSpy loaded(screen, &ActivityOutcomesScreen::loadFinished);
        env->nav->push(screen);
        QVERIFY(loaded.wait(5000));
        QVERIFY(screen->rowSwitch(4));
        QVERIFY(screen->rowSwitch(4)->isChecked());

        if (answered)
            env->backend.setOverride(FakeReply::json(QJsonObject{{u"message"_s, u"Refused."_s}}, 409));
        else
            env->backend.pause();
        QSignalSpy acted(screen, &ActivityOutcomesScreen::actionFinished);
        ActivityOutcome outcome;
        outcome.outcomeId = 4;
        outcome.name = u"No answer"_s;
        outcome.activityType = u"call"_s;
        screen->toggle(outcome);
        // At once, before any answer.
        QTRY_VERIFY(screen->rowSwitch(4) && !screen->rowSwitch(4)->isChecked());
        QVERIFY(acted.wait(8000));
        if (answered) {
            QVERIFY2(env->snack().startsWith(u"Could not update that: "_s), qPrintable(env->snack()));
            QVERIFY2(screen->rowSwitch(4)->isChecked(), "a refused switch was not taken back");
            return;
        }
        QCOMPARE(env->snack(), mayHaveBeenText(u"the change"_s, u"saved"_s));
        QVERIFY2(!screen->rowSwitch(4)->isChecked(), "an unanswered switch was taken back");

        *served = outcomesJson(!savedMeanwhile);
        env->answerAgain();
        QTRY_COMPARE_WITH_TIMEOUT(screen->rowSwitch(4) && screen->rowSwitch(4)->isChecked(), !savedMeanwhile, 5000);
    }

    // A segment's save left unanswered may have been saved: leaving does not call the changes
    // unsaved, and once the server answers the builder looks whether they arrived.
    void leavingAfterAnUnansweredSaveTellsTheTruth_data() {
        QTest::addColumn<bool>("arrived");
        QTest::addColumn<QString>("askedAfterwards");  // the question on leaving once the server answered
        QTest::newRow("it arrived") << true << QString();
        QTest::newRow("it did not arrive") << false << u"Discard changes?"_s;
    }
    void leavingAfterAnUnansweredSaveTellsTheTruth() {
        QFETCH(bool, arrived);
        QFETCH(QString, askedAfterwards);
        auto served = std::make_shared<QJsonObject>(segmentsJson(u"Openers"_s));
        env->backend.handle("GET", u"/segments"_s, [served](const FakeRequest&) { return FakeReply::json(*served); });
        env->backend.onJson("POST", u"/segments/preview"_s, QJsonObject{{u"count"_s, 3}});
        Segment segment;
        segment.segmentId = 9;
        segment.name = u"Openers"_s;
        auto* builder = new SegmentBuilderScreen(ContactList::withId(5, u"Spring mailing"_s), segment, *env->api);
        QPointer<SegmentBuilderScreen> alive(builder);
        env->nav->push(builder);
        QTRY_VERIFY(builder->isVisible());
        builder->nameField()->setText(u"Openers who clicked"_s);

        env->backend.pause();
        QSignalSpy failed(builder, &SegmentBuilderScreen::saveFailed);
        builder->save();
        QVERIFY(failed.wait(8000));
        QCOMPARE(env->snack(), maybeSentText(u"the segment"_s));

        // Leaving now: not "haven't been saved", which may be untrue.
        velmora::DialogAnswers::setNextAnswer(false);
        builder->leave();
        QTRY_VERIFY(!velmora::DialogAnswers::lastTitle().isEmpty());
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Leave this segment?"_s);
        QTRY_VERIFY(alive && alive->isVisible());

        if (arrived) *served = segmentsJson(u"Openers who clicked"_s);
        env->answerAgain();
        // The read after the save goes away once it has shown the truth.
        QPointer<RereadWhenBack> reread = builder->findChild<RereadWhenBack*>();
        QVERIFY(reread);
        QTRY_VERIFY_WITH_TIMEOUT(!reread || !reread->isWaiting(), 5000);

        velmora::DialogAnswers::clear();
        velmora::DialogAnswers::setNextAnswer(false);
        builder->leave();
        if (askedAfterwards.isEmpty()) {
            // Saved: the page simply closes.
            QTRY_VERIFY(!alive || !alive->isVisible());
            QVERIFY(velmora::DialogAnswers::lastTitle().isEmpty());
        } else {
            QTRY_COMPARE(velmora::DialogAnswers::lastTitle(), askedAfterwards);
            QVERIFY(alive && alive->isVisible());
        }
    }
};

QTEST_MAIN(TstUnansweredShownChanges)
#include "tst_unanswered_shown_changes.moc"

/*
 * Opens the lead stages page on a fake backend and works it through its add button, row menus,
 * prompt and list, then compares the requests sent with the stages, rows and messages on show.
 * Each test goes through open(), which registers the stage list, pushes the screen and waits for
 * the first load. After that, actionFinished marks the end of an action, and the number of GET
 * requests tells whether the action reloaded the list.
 */
#include "leads_env.h"

#include "features/leads/board/lead_stage_admin_screen.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Wraps a list the way the stages endpoint answers.
QJsonObject stages(const QJsonArray& list) {
    return {{u"stages"_s, list}};
}

// Ids 1, 2, 3 in that order are the starting point which the reorder tests rearrange.
QJsonArray three() {
    return {stageJson(1, u"New"_s), stageJson(2, u"Contacted"_s), stageJson(3, u"Qualified"_s)};
}

// Keeps the order of the list, so a comparison checks the sequence and not just which stages are
// there.
QList<qint64> idsOf(const QList<LeadStage>& list) {
    QList<qint64> ids;
    for (const LeadStage& s : list) ids << s.stageId;
    return ids;
}

// A body without "order" gives an empty list, so the comparison fails plainly instead of the
// helper breaking.
QList<qint64> orderSent(const FakeRequest& r) {
    QList<qint64> ids;
    for (const QJsonValue& v : r.json().toObject().value(u"order"_s).toArray()) ids << v.toInteger();
    return ids;
}

// The row on show for a stage (rows of an earlier load may still wait for deletion).
QWidget* rowOf(LeadStageAdminScreen* screen, qint64 id) {
    // Goes by the list's items and not by a search of all children, so a widget no longer attached
    // to an item is not found. The row for id 2 is the one named "lstage_2".
    QListWidget* list = screen->list();
    for (int i = 0; i < list->count(); ++i)
        if (QWidget* w = list->itemWidget(list->item(i));
            w && w->objectName() == u"lstage_"_s + QString::number(id))
            return w;
    // Null when the stage has no row on show.
    return nullptr;
}

// Fires the entry with exactly this text without opening the menu. A failed check here leaves only
// this helper: the test is marked as failed but carries on with its next line.
void trigger(QMenu* menu, const QString& text) {
    QVERIFY(menu);
    for (QAction* a : menu->actions())
        if (a->text() == text) return a->trigger();
    QFAIL(qPrintable(u"no menu entry "_s + text));
}

}  // namespace

// The lead stages page: loading with hidden stages, add, rename, hide, delete and reorder.
class TstLeadStageAdmin : public QObject {
    Q_OBJECT

    std::unique_ptr<LeadsEnv> env;

    // Returns the screen once its first load has ended, or null after 5 s. The reply is registered
    // before the push and the spy is made before it too, so neither the request nor the signal can
    // come too early.
    LeadStageAdminScreen* open(const QJsonArray& list) {
        env->backend.onJson("GET", u"/leads/stages"_s, stages(list));
        auto* screen = new LeadStageAdminScreen(*env->api);
        QSignalSpy loaded(screen, &LeadStageAdminScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }

private slots:
    void init() {
        env = std::make_unique<LeadsEnv>();
        QVERIFY(env->start());
        // The list itself is not served here; open() does that with the stages a test wants.
        env->backend.onJson("POST", u"/leads/stages"_s, QJsonObject{{u"stageId"_s, 9}});
        // The wildcard also answers PUT /leads/stages/reorder, so a reorder succeeds unless a test
        // registers that exact path.
        env->backend.on("PUT", u"/leads/stages/*"_s, FakeReply::empty());
        env->backend.on("DELETE", u"/leads/stages/*"_s, FakeReply::empty());
    }
    void cleanup() { env.reset(); }

    void loadsHiddenStagesTooAndSaysWhenThereAreNone() {
        LeadStageAdminScreen* screen = open({});
        QVERIFY(screen);
        // Without this parameter the page would not be asking for hidden stages, and nobody could
        // unhide them here.
        QCOMPARE(env->backend.requestsTo("GET", u"/leads/stages"_s).first().queryValue(u"includeInactive"_s),
                 u"true"_s);
        QCOMPARE(screen->stateView()->face(), StateFace::empty);
        QCOMPARE(qobject_cast<QLabel*>(screen->stateView()->currentWidget())->text(),
                 u"No stages yet — add one."_s);
        // With no stages, adding one is the way forward, so the button has to stay usable.
        QVERIFY(screen->addButton()->isEnabled());
    }

    void addingSendsATrimmedNameAndNothingWhenBlank_data() {
        // An invalid QVariant stands for a cancelled prompt, as opposed to one confirmed with
        // blank text. An empty sent object means that no POST is expected.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QJsonObject>("sent");
        QTest::newRow("blank") << QVariant(u"   "_s) << QJsonObject{};
        QTest::newRow("cancelled") << QVariant() << QJsonObject{};
        QTest::newRow("padded") << QVariant(u"  Nurture "_s) << QJsonObject{{u"name"_s, u"Nurture"_s}};
    }
    void addingSendsATrimmedNameAndNothingWhenBlank() {
        QFETCH(QVariant, answer);
        QFETCH(QJsonObject, sent);
        LeadStageAdminScreen* screen = open(three());
        QVERIFY(screen);
        // Must be set before the click, because the prompt takes this answer in place of a user's.
        velmora::DialogAnswers::setNextAnswer(answer);
        QSignalSpy done(screen, &LeadStageAdminScreen::actionFinished);
        QTest::mouseClick(screen->addButton(), Qt::LeftButton);
        // The signal comes exactly once even when nothing is sent. It may already have come during
        // the click, so the count is polled; wait() would look for a further emission.
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"New stage"_s);
        const auto posts = env->backend.requestsTo("POST", u"/leads/stages"_s);
        QCOMPARE(posts.size(), sent.isEmpty() ? 0 : 1);
        if (!sent.isEmpty()) {
            QCOMPARE(posts.first().json().toObject(), sent);
            // One GET from opening the page and one from the reload after the stage was added.
            QCOMPARE(env->backend.count("GET", u"/leads/stages"_s), 2);
        }
    }

    // The body must hold the trimmed name and nothing else, so a rename cannot alter whether the
    // stage is hidden.
    void renamingSendsTheNameOnly() {
        LeadStageAdminScreen* screen = open(three());
        QVERIFY(screen);
        velmora::DialogAnswers::setNextAnswer(u" Called "_s);
        QSignalSpy done(screen, &LeadStageAdminScreen::actionFinished);
        trigger(screen->menuFor(2), u"Rename"_s);
        QVERIFY(done.wait(5000));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Rename stage"_s);
        QCOMPARE(env->backend.requestsTo("PUT", u"/leads/stages/2"_s).first().json().toObject(),
                 (QJsonObject{{u"name"_s, u"Called"_s}}));
    }

    void aHiddenStageIsStruckThroughAndCanBeUnhidden() {
        LeadStageAdminScreen* screen = open(three());
        QVERIFY(screen);
        // Changes the reply only after the page has loaded, so the reload that follows Hide brings
        // stage 2 back as inactive.
        env->backend.onJson(
            "GET", u"/leads/stages"_s,
            stages({stageJson(1, u"New"_s), stageJson(2, u"Contacted"_s, {{u"active"_s, false}}),
                    stageJson(3, u"Qualified"_s)}));
        QSignalSpy done(screen, &LeadStageAdminScreen::actionFinished);
        trigger(screen->menuFor(2), u"Hide"_s);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend.requestsTo("PUT", u"/leads/stages/2"_s).first().json().toObject(),
                 (QJsonObject{{u"active"_s, false}}));
        // Looked up after the reload, which may have replaced the rows.
        QWidget* row = rowOf(screen, 2);
        QVERIFY(row);
        QLabel* struck = row->findChild<QLabel*>(u"stageName"_s);
        // A style applied to the label reaches its font only when the widget is polished, so this
        // makes sure of it before the font is read.
        struck->ensurePolished();
        QVERIFY(struck->font().strikeOut());
        QCOMPARE(row->findChild<QLabel*>(u"stageHidden"_s)->text(), u"Hidden"_s);
        QVERIFY(!rowOf(screen, 1)->findChild<QLabel*>(u"stageHidden"_s));
        // The menu is fetched again, since its entry now reads Unhide instead of Hide.
        trigger(screen->menuFor(2), u"Unhide"_s);
        QVERIFY(done.wait(5000));
        // The last request is the one to look at, as the first was the Hide.
        QCOMPARE(env->backend.requestsTo("PUT", u"/leads/stages/2"_s).last().json().toObject(),
                 (QJsonObject{{u"active"_s, true}}));
    }

    void reorderingSendsTheNewOrderWithoutAReload() {
        LeadStageAdminScreen* screen = open(three());
        QVERIFY(screen);
        QSignalSpy done(screen, &LeadStageAdminScreen::actionFinished);
        // The first of three dropped at the end.
        screen->list()->moveRow(0, 2);
        // Checked before any reply is awaited: the page shows 2, 3, 1 at once and saves
        // afterwards.
        QCOMPARE(idsOf(screen->stages()), (QList<qint64>{2, 3, 1}));
        QVERIFY(done.wait(5000));
        QCOMPARE(orderSent(env->backend.requestsTo("PUT", u"/leads/stages/reorder"_s).last()),
                 (QList<qint64>{2, 3, 1}));
        // The last one moved to the top from the keyboard.
        screen->list()->setFocus();
        screen->list()->setCurrentRow(2);
        // Alt+Up on the last row turns 2, 3, 1 into 2, 1, 3; the second press, on row 1, gives 1,
        // 2, 3. Each save is awaited before the next move.
        QTest::keyClick(screen->list(), Qt::Key_Up, Qt::AltModifier);
        QVERIFY(done.wait(5000));
        screen->list()->setCurrentRow(1);
        QTest::keyClick(screen->list(), Qt::Key_Up, Qt::AltModifier);
        QVERIFY(done.wait(5000));
        QCOMPARE(orderSent(env->backend.requestsTo("PUT", u"/leads/stages/reorder"_s).last()),
                 (QList<qint64>{1, 2, 3}));
        // The only GET is the one from opening the page.
        QCOMPARE(env->backend.count("GET", u"/leads/stages"_s), 1);
    }

    void aRefusedReorderPutsBackTheBackendsOrder() {
        LeadStageAdminScreen* screen = open(three());
        QVERIFY(screen);
        // The exact path takes precedence over the wildcard from init(), so only reordering is
        // refused.
        env->backend.onJson("PUT", u"/leads/stages/reorder"_s, QJsonObject{{u"message"_s, u"Locked"_s}}, 423);
        QSignalSpy done(screen, &LeadStageAdminScreen::actionFinished);
        screen->list()->moveRow(2, 0);
        // The new order is on show until the refusal arrives, and is then undone to 1, 2, 3.
        QCOMPARE(idsOf(screen->stages()), (QList<qint64>{3, 1, 2}));
        QVERIFY(done.wait(5000));
        QCOMPARE(orderSent(env->backend.requestsTo("PUT", u"/leads/stages/reorder"_s).first()),
                 (QList<qint64>{3, 1, 2}));
        QCOMPARE(env->snackText(), u"Couldn’t reorder the stages: locked."_s);
        QCOMPARE(idsOf(screen->stages()), (QList<qint64>{1, 2, 3}));
    }

    // The leading "Exception: " is dropped and a full stop added, while the tags remain as literal
    // characters.
    void aRefusedDeleteShowsTheBackendsWordsAsWritten() {
        LeadStageAdminScreen* screen = open(three());
        QVERIFY(screen);
        // Only stage 3 is refused; stage 1 still gets the wildcard's success further down.
        env->backend.onJson("DELETE", u"/leads/stages/3"_s,
                            QJsonObject{{u"message"_s, u"Exception: <b>3 leads</b> are in this stage"_s}},
                            409);
        QSignalSpy done(screen, &LeadStageAdminScreen::actionFinished);
        trigger(screen->menuFor(3), u"Delete"_s);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->snackText(), u"Couldn’t delete the stage: <b>3 leads</b> are in this stage."_s);
        QCOMPARE(idsOf(screen->stages()), (QList<qint64>{1, 2, 3}));
        // A refused delete changes nothing, so the list is not fetched again; the successful one
        // below brings the count to 2.
        QCOMPARE(env->backend.count("GET", u"/leads/stages"_s), 1);

        trigger(screen->menuFor(1), u"Delete"_s);
        QVERIFY(done.wait(5000));
        QCOMPARE(env->backend.count("DELETE", u"/leads/stages/1"_s), 1);
        QCOMPARE(env->backend.count("GET", u"/leads/stages"_s), 2);
    }
};

QTEST_MAIN(TstLeadStageAdmin)
#include "tst_lead_stage_admin.moc"

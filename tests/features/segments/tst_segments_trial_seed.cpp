// Segments as a new user first meets them on the local trial stack: a seeded list's automatic and
// own segments with counts, Bounced's members and a contact from them, and a segment built while
// the count moves, saved, edited to match any and deleted.
#include "segments_env.h"

#include "core/nav/top_bar.h"
#include "features/segments/list_segments_screen.h"
#include "features/segments/segment_builder_screen.h"
#include "features/segments/segment_members_screen.h"
#include "features/segments/widgets/segment_members_list.h"
#include "features/segments/widgets/segment_rule_card.h"
#include "features/segments/widgets/segment_tile.h"
#include "rules/trial_rules.h"
#include "trial_store.h"
#include "velmora_design/velmora_kit.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Walks the segment screens over the seeded store, which answers through the environment's
// backend. init() builds a fresh environment and store for each test; openList() pushes a list
// screen and hands it over once loaded, and tileNamed() finds a tile by its segment's name, or
// null. The long walk is one sequence: each count from settledCount() is kept and compared with
// the next, so its steps can't be reordered. Tiles are looked up again after a reload instead of
// keeping the old pointer.
SegmentTile* tileNamed(ListSegmentsScreen* s, const QString& name) {
    for (SegmentTile* t : s->tiles())
        if (t->segment().name == name) return t;
    return nullptr;
}

// setCurrentIndex() alone doesn't emit activated(), which Qt keeps for a choice made by the user,
// so the signal is sent by hand. A text that isn't in the box gives index -1, which clears the
// selection.
void chooseSegmentsTrialSeed(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

}  // namespace

class TstSegmentsTrialSeed : public QObject {
    Q_OBJECT

    std::unique_ptr<SegmentsEnv> env;
    // Built on env->backend, so it is created after env; cleanup() takes env down first and then
    // this.
    std::unique_ptr<trial::TrialStore> trial;

    // Null when no load finishes within five seconds. The caller has to check it with QVERIFY,
    // which could not end the test from in here. The wait counts a signal that arrives while it
    // runs, so the load must finish after push() has returned.
    ListSegmentsScreen* openList(qint64 listId, const QString& name) {
        auto* screen = new ListSegmentsScreen(ContactList::withId(listId, name), *env->api);
        QSignalSpy loaded(screen, &ListSegmentsScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }
    // Waits for the builder's newest count and gives it.
    static std::optional<qint64> settledCount(SegmentBuilderScreen* b) {
        // Called straight after a change, this relies on isPreviewing() being true by then;
        // otherwise the count from before the change would pass as the new one.
        if (!QTest::qWaitFor([b] { return !b->isPreviewing() && b->count(); }, 5000)) return std::nullopt;
        return b->count();
    }

private slots:
    void init() {
        env = std::make_unique<SegmentsEnv>();
        trial = std::make_unique<trial::TrialStore>(env->backend);
        QString error;
        // The adjoining literals are joined before the _s suffix applies, so the folder path from
        // the build becomes one QString. A result of 0 means nothing was seeded, and the test
        // stops with the store's error.
        QVERIFY2(trial->addSeedFolder(QDir(u"" KELVANTO_TRIAL_SEED ""_s), &error) > 0, qPrintable(error));
        trial::installTrialRules(*trial);
        QVERIFY(env->start());
    }
    void cleanup() {
        env.reset();
        trial.reset();
    }

    void seededListsHoldAutomaticAndOwnSegments_data() {
        QTest::addColumn<qint64>("listId");
        QTest::addColumn<QStringList>("names");
        // The order counts too, since the lists are compared item by item: the three automatic
        // segments come first, then the list's own.
        QTest::newRow("Spring mailshot") << qint64(1)
                                         << QStringList{u"Bounced"_s, u"Unsubscribed"_s, u"Suppressed"_s,
                                                        u"Engaged prospects"_s, u"Directors or hot leads"_s};
        QTest::newRow("Finance contacts") << qint64(2)
                                          << QStringList{u"Bounced"_s, u"Unsubscribed"_s, u"Suppressed"_s,
                                                         u"Finance, not bounced"_s, u"Recently active"_s};
        QTest::newRow("Directors & owners, automatic only")
            << qint64(3) << QStringList{u"Bounced"_s, u"Unsubscribed"_s, u"Suppressed"_s};
    }
    void seededListsHoldAutomaticAndOwnSegments() {
        QFETCH(qint64, listId);
        QFETCH(QStringList, names);
        ListSegmentsScreen* s = openList(listId, u"List"_s);
        QVERIFY(s);
        QStringList shown;
        qint64 suppressed = 0, bounced = 0, unsubscribed = 0;
        for (SegmentTile* t : s->tiles()) {
            shown.append(t->segment().name);
            QVERIFY(t->segment().count.has_value());
            // The automatic segments are told apart by their fixed negative ids, not by their
            // names.
            if (t->segment().segmentId == -1) bounced = *t->segment().count;
            if (t->segment().segmentId == -2) unsubscribed = *t->segment().count;
            if (t->segment().segmentId == -3) suppressed = *t->segment().count;
        }
        QCOMPARE(shown, names);
        // Suppressed is checked as the union of the other two. With 3 bounced and 2 unsubscribed
        // it may be 3, when both unsubscribed contacts also bounced, up to 5, when nobody is in
        // both.
        QVERIFY(suppressed >= std::max(bounced, unsubscribed));
        QVERIFY(suppressed <= bounced + unsubscribed);
    }

    void aNewUserWalksThroughSegments() {
        ListSegmentsScreen* s = openList(1, u"Spring mailshot"_s);
        QVERIFY(s);

        // Bounced's members, and a contact from them.
        SegmentTile* bounced = tileNamed(s, u"Bounced"_s);
        QVERIFY(bounced);
        QVERIFY(*bounced->segment().count > 0);
        bounced->open();
        auto* members = qobject_cast<SegmentMembersScreen*>(env->nav->current());
        QVERIFY(members);
        QSignalSpy membersLoaded(members, &SegmentMembersScreen::loadFinished);
        QVERIFY(membersLoaded.wait(5000));
        // The row count equals the tile's count just when the first load brings the whole segment.
        // The count was checked to be above 0, so first() below has a member to return.
        QCOMPARE(members->model()->rowCount(), *bounced->segment().count);
        const QString first = members->model()->members().first().email;
        // Item views take mouse events on their viewport, and visualRect() gives its coordinates
        // in that viewport.
        QTest::mouseClick(members->list()->viewport(), Qt::LeftButton, {},
                          members->list()->visualRect(members->model()->index(0, 0)).center());
        QCOMPARE(env->opened, QStringList{first});
        env->nav->pop();

        // "Engaged, not bounced", watching the count move.
        s->newSegment();
        auto* b = qobject_cast<SegmentBuilderScreen*>(env->nav->current());
        QVERIFY(b);
        // The untouched first rule limits nothing yet, so this count is the starting point for the
        // comparisons that follow.
        const std::optional<qint64> everyone = settledCount(b);
        QVERIFY(everyone && *everyone > 0);
        QTest::keyClicks(b->nameField(), u"Engaged, not bounced"_s);
        QTest::keyClicks(b->ruleCards().first()->fromField(), u"50"_s);
        const std::optional<qint64> scored = settledCount(b);
        // Strictly fewer: the seed must hold somebody whom the lower bound of 50 leaves out. The
        // later rules may remove nobody, so they are checked with <=.
        QVERIFY(scored && *scored < *everyone);
        b->addRule();
        chooseSegmentsTrialSeed(b->ruleCards().last()->fieldBox(), u"Bounced"_s);
        // noButton() is tested for null here, before the click on the next line uses it.
        QTRY_VERIFY(b->ruleCards().size() == 2 && b->ruleCards().last()->noButton());
        b->ruleCards().last()->noButton()->click();
        const std::optional<qint64> notBounced = settledCount(b);
        QVERIFY(notBounced && *notBounced <= *scored);
        b->addRule();
        chooseSegmentsTrialSeed(b->ruleCards().last()->fieldBox(), u"Last opened"_s);
        QTRY_VERIFY(b->ruleCards().size() == 3 && b->ruleCards().last()->fromDateBox());
        // The answer has to be set before the click that opens the date dialog.
        velmora::DialogAnswers::setNextAnswer(QDate(2026, 3, 1));
        b->ruleCards().last()->fromDateBox()->click();
        const std::optional<qint64> engaged = settledCount(b);
        QVERIFY(engaged && *engaged <= *notBounced);
        QCOMPARE(b->ruleCards().last()->fromDateBox()->text(), u"1 Mar 2026"_s);

        // Both spies exist before the save. They are waited for in turn, so the reload has to
        // finish after the builder has closed.
        QSignalSpy closed(s, &ListSegmentsScreen::builderClosed);
        QSignalSpy loaded(s, &ListSegmentsScreen::loadFinished);
        b->saveButton()->click();
        QVERIFY(closed.wait(5000));
        QVERIFY(loaded.wait(5000));
        SegmentTile* mine = tileNamed(s, u"Engaged, not bounced"_s);
        QVERIFY(mine);
        QCOMPARE(static_cast<velmora::ElidedLabel*>(mine->subtitle())->fullText(), u"3 rules · match all"_s);
        QCOMPARE(mine->segment().count, engaged);

        // Edited to match any.
        s->editSegment(mine->segment());
        b = qobject_cast<SegmentBuilderScreen*>(env->nav->current());
        QVERIFY(b);
        // The reopened builder must reach the same count from the saved rules, which shows that
        // they survived the save.
        QCOMPARE(settledCount(b), engaged);
        b->anyButton()->click();
        const std::optional<qint64> any = settledCount(b);
        // Matching any rule takes in at least everybody who matches all of them, so the count
        // can't fall.
        QVERIFY(any && *any >= *engaged);
        b->saveButton()->click();
        QVERIFY(closed.wait(5000));
        QVERIFY(loaded.wait(5000));
        mine = tileNamed(s, u"Engaged, not bounced"_s);
        QVERIFY(mine);
        QCOMPARE(static_cast<velmora::ElidedLabel*>(mine->subtitle())->fullText(), u"3 rules · match any"_s);
        QCOMPARE(mine->segment().count, any);

        // Deleted, cancelled once first.
        QSignalSpy deleted(s, &ListSegmentsScreen::deleteFinished);
        velmora::DialogAnswers::setNextAnswer(false);
        s->deleteSegment(mine->segment());
        // deleteFinished is emitted for a cancelled delete too. QTRY_COMPARE also accepts a signal
        // that came before this line, which wait() would miss.
        QTRY_COMPARE(deleted.count(), 1);
        QVERIFY(tileNamed(s, u"Engaged, not bounced"_s));
        velmora::DialogAnswers::setNextAnswer(true);
        s->deleteSegment(mine->segment());
        QVERIFY(loaded.wait(5000));
        QVERIFY(!tileNamed(s, u"Engaged, not bounced"_s));
        // Five are left: the three automatic segments and the two seeded ones of list 1.
        QCOMPARE(s->tiles().size(), 5);
    }
};

QTEST_MAIN(TstSegmentsTrialSeed)
#include "tst_segments_trial_seed.moc"

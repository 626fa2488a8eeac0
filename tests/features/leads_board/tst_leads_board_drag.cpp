/*
 * Drives the leads board screen with simulated card drags against a fake backend. In the drag
 * tests the backend is given its board, the screen is opened, and a CardDrag presses a card, moves
 * it over a column and releases it. The checks fall at two moments: right after the drop, when the
 * board shows its own guess, and after moveFinished, when it shows what the backend answered.
 * Reply delays set the order of overlapping requests, so the delays and the point where each
 * signal spy is created are part of what is tested.
 */
#include "leads_env.h"

#include "await_task.h"

#include <atomic>

using namespace kelvanto;
using namespace Qt::StringLiterals;
using namespace kelvanto::test;

namespace {

// Two stages with ids 1 and 2. The tests use the same numbers for screen->column() and for the
// stage in leadJson, so lead 10 in stage 1 is expected in column(1).
QJsonArray stagesLeadsBoardDrag() {
    return {stageJson(1, QStringLiteral("New")), stageJson(2, QStringLiteral("Contacted"))};
}

}  // namespace

// Moving a lead by dragging its card onto another column.
class TstLeadsBoardDrag : public QObject {
    Q_OBJECT

    std::unique_ptr<LeadsEnv> env;

private slots:
    // Each test gets its own backend, window and API client, so replies and logged requests never
    // carry over from the test before.
    void init() {
        env = std::make_unique<LeadsEnv>();
        QVERIFY(env->start());
    }
    void cleanup() { env.reset(); }

    void aDroppedCardShowsAtOnceThenTheBackendsBoard() {
        env->serveBoard(stagesLeadsBoardDrag(),
                        {leadJson(10, 1, QStringLiteral("Acme")), leadJson(11, 1, QStringLiteral("Bolt"))});
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        // The move is answered late, so what shows before it is the board's own doing.
        env->backend.on("POST", QStringLiteral("/leads/10/move"),
                        FakeReply::empty().after(std::chrono::milliseconds(200)));
        // Drops the request made while opening the board, so the single board GET counted further
        // down can only be the reload after the move.
        env->backend.clearRequests();
        CardDrag drag(env->window.get(), screen->column(1)->view());
        drag.press(0);
        drag.moveTo(screen->column(2));
        // Checked between press and release, because the highlight, the floating card and the
        // dragged row exist only during the drag.
        QVERIFY(screen->column(2)->isHovered());
        QVERIFY(screen->column(1)->view()->feedbackWidget()->isVisible());
        QCOMPARE(screen->column(1)->view()->dragRow(), 0);
        drag.releaseOver(screen->column(2));
        QVERIFY(!screen->column(2)->isHovered());
        // The reply to the move is held back for 200 ms, so a card already in column 2 here was
        // put there by the screen itself.
        QCOMPARE(titlesIn(screen->column(2)), QStringList{u"Acme"_s});
        QCOMPARE(titlesIn(screen->column(1)), QStringList{u"Bolt"_s});

        // Creating the spy this late works only because the move is answered late; with an
        // immediate reply the signal could already have passed.
        QSignalSpy moved(screen, &LeadsBoardScreen::moveFinished);
        QVERIFY(moved.wait(5000));
        const auto posts = env->backend.requestsTo("POST", QStringLiteral("/leads/10/move"));
        QCOMPARE(posts.size(), 1);
        // The lead is named by the path alone; the body carries the target stage and nothing else.
        QCOMPARE(posts.first().json().toObject(), (QJsonObject{{u"stageId"_s, 2}}));
        QCOMPARE(env->backend.count("GET", QStringLiteral("/leads/board")), 1);
        // The reloaded board is the backend's (which still has the lead in its old stage here).
        QCOMPARE(titlesIn(screen->column(1)), (QStringList{u"Acme"_s, u"Bolt"_s}));
    }

    void aRefusedMoveSaysSoAndPutsTheCardBack() {
        env->serveBoard(stagesLeadsBoardDrag(), {leadJson(10, 1, QStringLiteral("Acme"))});
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        env->backend.onJson("POST", QStringLiteral("/leads/10/move"),
                            QJsonObject{{u"message"_s, u"Stage is closed"_s}}, 500);
        CardDrag drag(env->window.get(), screen->column(1)->view());
        drag.press(0);
        drag.moveTo(screen->column(2));
        // This refusal has no delay, so the spy has to exist before the release.
        QSignalSpy moved(screen, &LeadsBoardScreen::moveFinished);
        drag.releaseOver(screen->column(2));
        QCOMPARE(titlesIn(screen->column(2)), QStringList{u"Acme"_s});
        QVERIFY(moved.wait(5000));
        // The message is built from the backend's own text: "Stage is closed" gets a lower-case
        // first letter and a full stop and follows the fixed opening words.
        QCOMPARE(env->snackText(), QStringLiteral("Couldn’t move the lead: stage is closed."));
        QCOMPARE(titlesIn(screen->column(1)), QStringList{u"Acme"_s});
        QVERIFY(titlesIn(screen->column(2)).isEmpty());
    }

    void itsOwnColumnNeitherHighlightsNorSends() {
        env->serveBoard(stagesLeadsBoardDrag(), {leadJson(10, 1, QStringLiteral("Acme"))});
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        env->backend.clearRequests();
        CardDrag drag(env->window.get(), screen->column(1)->view());
        drag.press(0);
        drag.moveTo(screen->column(1));
        // The card hangs over the column it came from, which must not offer itself as a target.
        QVERIFY(!screen->column(1)->isHovered());
        drag.releaseOver(screen->column(1));
        QVERIFY(!screen->column(1)->view()->isDragging());
        QCOMPARE(titlesIn(screen->column(1)), QStringList{u"Acme"_s});
        // A move would have been sent at once: a later round trip finds none before it.
        LeadsRepository repo(*env->api);
        (void)awaitTask(repo.board());
        QCOMPARE(env->backend.count("POST", QStringLiteral("/leads/10/move")), 0);
    }

    void escapeCancelsTheDrag() {
        env->serveBoard(stagesLeadsBoardDrag(), {leadJson(10, 1, QStringLiteral("Acme"))});
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        CardDrag drag(env->window.get(), screen->column(1)->view());
        drag.press(0);
        drag.moveTo(screen->column(2));
        // The key goes to the view where the drag began. The release that follows is over a column
        // that would otherwise accept the card, so it shows that the drag has really ended.
        QTest::keyClick(screen->column(1)->view(), Qt::Key_Escape);
        QVERIFY(!screen->column(2)->isHovered());
        drag.releaseOver(screen->column(2));
        QCOMPARE(titlesIn(screen->column(1)), QStringList{u"Acme"_s});
    }

    void aSlowEarlierLoadNeverOverwritesALaterMove() {
        env->serveBoard(stagesLeadsBoardDrag(), {leadJson(10, 1, u"Acme"_s)});
        LeadsBoardScreen* screen = env->openBoard();
        QVERIFY(screen);
        // The next board load is slow and still has the lead in stage 1; it ends while the move is
        // under way. The load after the move has it in stage 2.
        auto served = std::make_shared<std::atomic_int>(0);
        // Takes over from the reply set by serveBoard. The counter is shared with the test body,
        // which uses it to see when the slow load has arrived; request 1 gets the old stage after
        // 150 ms, and later ones get the new stage at once.
        env->backend.handle("GET", QStringLiteral("/leads/board"), [served](const FakeRequest&) {
            const int n = ++*served;
            if (n == 1)
                return FakeReply::json(boardJson(stagesLeadsBoardDrag(), {leadJson(10, 1, u"Acme"_s)}))
                    .after(std::chrono::milliseconds(150));
            return FakeReply::json(boardJson(stagesLeadsBoardDrag(), {leadJson(10, 2, u"Acme"_s)}));
        });
        // At 600 ms the move outlasts the 150 ms load, so the outdated board arrives while the
        // move is still unanswered.
        env->backend.on("POST", QStringLiteral("/leads/10/move"),
                        FakeReply::empty().after(std::chrono::milliseconds(600)));
        QSignalSpy loads(screen, &LeadsBoardScreen::loadFinished);
        QSignalSpy moved(screen, &LeadsBoardScreen::moveFinished);
        screen->reload();
        // Waits until the backend has taken the load, so the drop surely comes after it and not
        // before.
        QTRY_COMPARE(served->load(), 1);
        // The drop lands while the slow load is under way.
        emit screen->column(1)->leadDropped(screen->column(1)->leads().first(), screen->column(2)->stage());
        QVERIFY(loads.wait(5000));
        // Confirms the intended order: the slow load has ended and the move has not. Without this
        // the next check could pass for the wrong reason.
        QCOMPARE(moved.count(), 0);
        // The reply that just came puts Acme in stage 1, yet the pending move has to win.
        QCOMPARE(titlesIn(screen->column(2)), QStringList{u"Acme"_s});
        QVERIFY(moved.wait(5000));
        // By now the board is backed by a reply that has the lead in stage 2, so the card stays
        // for good.
        QCOMPARE(titlesIn(screen->column(2)), QStringList{u"Acme"_s});
        QVERIFY(titlesIn(screen->column(1)).isEmpty());
    }
};

QTEST_MAIN(TstLeadsBoardDrag)
#include "tst_leads_board_drag.moc"

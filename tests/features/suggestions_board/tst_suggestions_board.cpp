/*
 * Runs a SuggestionsScreen against a fake HTTP backend and checks what its widgets show and which
 * requests it sent. A test first sets the backend's replies, then gets a loaded screen from
 * env->open(), or builds the screen itself and waits on loadFinished when it has to act while a
 * load is still running. Later loads come from clicks handed to reloadsAfter, from setFilter, or
 * from the board recovering on its own. Shell services and recovery delays are set through global
 * functions, so they outlive a test unless cleanup() puts them back.
 */
#include "board_env.h"

#include "await_task.h"

#include "core/health/backend_health_service.h"
#include "core/help/help_button.h"
#include "core/nav/shell_services.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view_recovery.h"
#include "velmora_design/chip.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

// The board as it loads and shows suggestions: counts on the chips, filtering, the cards, the empty
// text and the error face.
class TstSuggestionsBoard : public QObject {
    Q_OBJECT

    std::unique_ptr<BoardEnv> env;
    // Filled only by the recovery test. It is built on the client that env owns, so it must be
    // destroyed before env; being declared after env gives that order on destruction too.
    std::unique_ptr<BackendHealthService> health;

    // Keeps the order of filterChips(), which the tests rely on: "All" is first, "Rejected" is
    // last at index 6.
    static QStringList chipTexts(SuggestionsScreen* screen) {
        QStringList texts;
        for (velmora::Chip* c : screen->filterChips()) texts << c->text();
        return texts;
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so every row gets
    // its own backend and navigator. If the check here fails, the test function is not run.
    void init() {
        env = std::make_unique<BoardEnv>();
        QVERIFY(env->start());
    }
    // Runs after each row, also after a failed one.
    void cleanup() {
        // The order matters: the shell services hold a bare pointer to health, and health uses the
        // client inside env. Each user is let go before the thing it uses.
        ShellServices::set({});
        health.reset();
        env.reset();
        // Without this, the 50 ms or one hour delays of the recovery test would stay in force for
        // the tests that follow.
        resetStateViewRecoveryDelaysForTests();
    }

    // "All" is expected to be the sum of the states: 3 + 2 = 5 in the first row, 1 + 2 + 3 + 4 + 5
    // + 6 = 21 in the last.
    void chipsCountEveryState_data() {
        QTest::addColumn<QJsonObject>("counts");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("three suggested and two rejected")
            << QJsonObject{{QStringLiteral("suggested"), 3}, {QStringLiteral("rejected"), 2}}
            << QStringList{QStringLiteral("All (5)"),       QStringLiteral("Suggested (3)"),
                           QStringLiteral("Accepted (0)"),  QStringLiteral("Scheduled (0)"),
                           QStringLiteral("Developed (0)"), QStringLiteral("Released (0)"),
                           QStringLiteral("Rejected (2)")};
        // A counts reply that names no state means zero for each of them. That differs from counts
        // that could not be loaded, where the chips show no number at all.
        QTest::newRow("no counts at all")
            << QJsonObject{} << QStringList{QStringLiteral("All (0)"),       QStringLiteral("Suggested (0)"),
                                            QStringLiteral("Accepted (0)"),  QStringLiteral("Scheduled (0)"),
                                            QStringLiteral("Developed (0)"), QStringLiteral("Released (0)"),
                                            QStringLiteral("Rejected (0)")};
        QTest::newRow("every state")
            << QJsonObject{{QStringLiteral("suggested"), 1}, {QStringLiteral("accepted"), 2},
                           {QStringLiteral("scheduled"), 3}, {QStringLiteral("developed"), 4},
                           {QStringLiteral("released"), 5},  {QStringLiteral("rejected"), 6}}
            << QStringList{QStringLiteral("All (21)"),      QStringLiteral("Suggested (1)"),
                           QStringLiteral("Accepted (2)"),  QStringLiteral("Scheduled (3)"),
                           QStringLiteral("Developed (4)"), QStringLiteral("Released (5)"),
                           QStringLiteral("Rejected (6)")};
    }
    // The list holds one suggestion in every row while the expected totals are 5, 0 and 21, so the
    // numbers can only come from the counts reply, not from counting cards.
    void chipsCountEveryState() {
        QFETCH(QJsonObject, counts);
        QFETCH(QStringList, chips);
        env->serve(QJsonArray{suggestionJson(1, QStringLiteral("Dark mode"), QStringLiteral("suggested"))},
                   counts);
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        QCOMPARE(chipTexts(screen), chips);
        QVERIFY(screen->filterChips().first()->isChecked());  // "All" while no filter is set
    }

    void choosingAChipFiltersAndReloads() {
        env->serve(QJsonArray{}, QJsonObject{{QStringLiteral("rejected"), 1}});
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        // The counts request reaches the backend last in a load, after the list request.
        QCOMPARE(env->backend.last().path, QStringLiteral("/suggestions/counts"));
        // Without a filter the status parameter is left out altogether, not sent with an empty
        // value.
        QVERIFY(!env->backend.requestsTo("GET", QStringLiteral("/suggestions"))
                     .first()
                     .query.hasQueryItem(QStringLiteral("status")));

        velmora::Chip* rejected = screen->filterChips().last();
        QVERIFY(reloadsAfter(screen, [&] { QTest::mouseClick(rejected, Qt::LeftButton); }));
        QCOMPARE(screen->filter(), std::optional<SuggestionStatus>(SuggestionStatus::rejected));
        QCOMPARE(env->backend.requestsTo("GET", QStringLiteral("/suggestions"))
                     .last()
                     .queryValue(QStringLiteral("status")),
                 QStringLiteral("rejected"));
        // Besides the filter and the request, the chips themselves must show the change: the new
        // one checked and "All" no longer.
        QVERIFY(rejected->isChecked());
        QVERIFY(!screen->filterChips().first()->isChecked());

        // Choosing the chosen chip again keeps the filter (and loads again).
        QVERIFY(reloadsAfter(screen, [&] { QTest::mouseClick(rejected, Qt::LeftButton); }));
        // A checkable button normally flips with each click, so a second click could uncheck the
        // chip while the filter still stands. Chip and filter are therefore both compared.
        QVERIFY(rejected->isChecked());
        QCOMPARE(screen->filter(), std::optional<SuggestionStatus>(SuggestionStatus::rejected));

        QVERIFY(
            reloadsAfter(screen, [&] { QTest::mouseClick(screen->filterChips().first(), Qt::LeftButton); }));
        // "All" is the absence of a filter, not a status of its own, so the optional goes back to
        // empty and the next request has no status.
        QCOMPARE(screen->filter(), std::nullopt);
        QVERIFY(!env->backend.requestsTo("GET", QStringLiteral("/suggestions"))
                     .last()
                     .query.hasQueryItem(QStringLiteral("status")));
        // One list request for opening and one for each of the three clicks. A higher number would
        // mean that a click loads twice.
        QCOMPARE(env->backend.count("GET", QStringLiteral("/suggestions")), 4);
    }

    // The chip column is an index into filterChips(): 3 is "Scheduled" and 6 is "Rejected", in the
    // order that chipsCountEveryState checks.
    void emptyTextFollowsTheFilter_data() {
        QTest::addColumn<int>("chip");  // 0 is "All"
        QTest::addColumn<QString>("text");
        QTest::newRow("no filter") << 0
                                   << QStringLiteral(
                                          "Nothing suggested yet. If something about this app annoys you, "
                                          "say so — that is what this is for.");
        QTest::newRow("scheduled") << 3 << QStringLiteral("Nothing scheduled.");
        QTest::newRow("rejected") << 6 << QStringLiteral("Nothing rejected.");
    }
    // The backend gives an empty list whatever the filter, so a difference in the text can only
    // come from the chosen chip.
    void emptyTextFollowsTheFilter() {
        QFETCH(int, chip);
        QFETCH(QString, text);
        env->serve(QJsonArray{});
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        // The screen opens unfiltered, so the "no filter" row needs no click and tests the text of
        // the very first load.
        if (chip > 0)
            QVERIFY(reloadsAfter(screen,
                                 [&] { QTest::mouseClick(screen->filterChips()[chip], Qt::LeftButton); }));
        QCOMPARE(screen->stateView()->face(), StateFace::empty);
        // Searching only below the current widget keeps a label on a face that is not showing from
        // passing the test.
        auto* label =
            screen->stateView()->currentWidget()->findChild<QLabel*>(QStringLiteral("suggestionsEmptyText"));
        QVERIFY(label);
        QCOMPARE(label->text(), text);
    }

    // detail and note say whether the card has that part at all. facts holds the small texts in
    // the fixed order area, author, release, leaving out those that are missing.
    void cardsShowWhatIsThere_data() {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<bool>("detail");
        QTest::addColumn<bool>("note");
        QTest::addColumn<QStringList>("facts");
        QTest::newRow("everything")
            << QJsonObject{{QStringLiteral("detail"), QStringLiteral("Mondays only.")},
                           {QStringLiteral("area"), QStringLiteral("Sales pipeline")},
                           {QStringLiteral("raisedName"), QStringLiteral("Priya Shah")},
                           {QStringLiteral("targetRelease"), QStringLiteral("v1.4")},
                           {QStringLiteral("decisionNote"), QStringLiteral("Shipped with the rework.")}}
            << true << true
            << QStringList{QStringLiteral("Sales pipeline"), QStringLiteral("· Priya Shah"),
                           QStringLiteral("· v1.4")};
        // Text made only of spaces or line breaks counts as blank. The author keeps its leading
        // dot even with no area in front of it, hence "· Tom".
        QTest::newRow("blank detail and note")
            << QJsonObject{{QStringLiteral("detail"), QStringLiteral("   ")},
                           {QStringLiteral("decisionNote"), QStringLiteral("\n ")},
                           {QStringLiteral("raisedName"), QStringLiteral("Tom")}}
            << false << false << QStringList{QStringLiteral("· Tom")};
        QTest::newRow("nothing but a title") << QJsonObject{} << false << false << QStringList{};
        // QString() becomes an empty JSON string here, so the keys are present but empty. The card
        // must treat that like a missing key and make no label.
        QTest::newRow("empty area and release")
            << QJsonObject{{QStringLiteral("area"), QString()}, {QStringLiteral("targetRelease"), QString()}}
            << false << false << QStringList{};
    }
    // One suggestion with a fixed title and state is served; only the optional fields change from
    // row to row.
    void cardsShowWhatIsThere() {
        QFETCH(QJsonObject, fields);
        QFETCH(bool, detail);
        QFETCH(bool, note);
        QFETCH(QStringList, facts);
        env->serve(QJsonArray{
            suggestionJson(7, QStringLiteral("Filter by owner"), QStringLiteral("released"), fields)});
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        const QList<SuggestionCard*> cards = BoardEnv::cards(screen);
        QCOMPARE(cards.size(), 1);
        SuggestionCard* card = cards.first();
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("suggestionTitle"))->text(),
                 QStringLiteral("Filter by owner"));
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("suggestionStateChip"))->text(),
                 QStringLiteral("Released"));
        // This compares whether the widgets exist, not whether they are visible, so a card that
        // built them and merely hid them would fail.
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("suggestionDetail")) != nullptr, detail);
        QCOMPARE(card->findChild<QFrame*>(QStringLiteral("suggestionNoteBox")) != nullptr, note);
        QStringList shown;
        // A label that was not found is skipped, so the list compared with facts also proves that
        // no extra label exists.
        for (const char* name : {"suggestionArea", "suggestionAuthor", "suggestionRelease"})
            if (auto* l = card->findChild<QLabel*>(QLatin1String(name))) shown << l->text();
        QCOMPARE(shown, facts);
    }

    // Sorting by id or by title would give First, Second, Third, and sorting in chip order would
    // give First, Third, Second. Neither matches what is expected, so any sorting of that kind on
    // the client shows up.
    void cardsKeepTheBackendsOrder() {
        env->serve(QJsonArray{suggestionJson(3, QStringLiteral("Third"), QStringLiteral("accepted")),
                              suggestionJson(1, QStringLiteral("First"), QStringLiteral("suggested")),
                              suggestionJson(2, QStringLiteral("Second"), QStringLiteral("rejected"))});
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        QStringList titles;
        for (SuggestionCard* c : BoardEnv::cards(screen)) titles << c->suggestion().title;
        // The extra parentheses keep the preprocessor from taking the commas inside the braces as
        // separators between macro arguments.
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("Third"), QStringLiteral("First"), QStringLiteral("Second")}));
    }

    // A reload that fails keeps the cards, says why above them and offers Retry.
    void failingReloadKeepsTheCardsWithRetry() {
        env->serve(QJsonArray{suggestionJson(1, QStringLiteral("Dark mode"), QStringLiteral("suggested"))},
                   QJsonObject{{QStringLiteral("suggested"), 1}});
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        QCOMPARE(screen->stateView()->face(), StateFace::content);

        // Only the counts request fails; the list would still answer. One failed half is enough
        // for the whole reload to count as failed, and the reply's message ends up in the note.
        env->backend.onJson("GET", QStringLiteral("/suggestions/counts"),
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("Database is asleep")}},
                            500);
        QVERIFY(reloadsAfter(screen, [&] { QTest::mouseClick(screen->refreshButton(), Qt::LeftButton); }));
        // The face stays on content because there are cards to keep; the error face is for a board
        // with nothing loaded, as in unreachableBackendOnFirstLoad.
        QCOMPARE(screen->stateView()->face(), StateFace::content);
        QCOMPARE(BoardEnv::cards(screen).size(), 1);
        QWidget* face = screen->stateView()->findChild<QWidget*>(QStringLiteral("stateNote"));
        QVERIFY(face && face->isVisible());
        QCOMPARE(face->findChild<QLabel*>(QStringLiteral("stateNoteText"))->text(),
                 QStringLiteral("Couldn’t refresh: Database is asleep"));
        // The counts of the last good load are no longer known: the chips show none.
        QCOMPARE(chipTexts(screen).first(), QStringLiteral("All"));
        // No chip may keep a number, not even "(0)", since that would claim a count nobody knows.
        QVERIFY(!chipTexts(screen).join(QLatin1Char(' ')).contains(QLatin1Char('(')));
        QVERIFY(screen->refreshButton()->isEnabled());

        // The new count is 2 while the first load gave 1, so "All (2)" below can only come from
        // the load that Retry started.
        env->backend.onJson("GET", QStringLiteral("/suggestions/counts"),
                            QJsonObject{{QStringLiteral("suggested"), 2}});
        auto* retry = face->findChild<QPushButton*>(QStringLiteral("stateNoteRetry"));
        QVERIFY(retry);
        QVERIFY(reloadsAfter(screen, [&] { QTest::mouseClick(retry, Qt::LeftButton); }));
        QCOMPARE(screen->stateView()->face(), StateFace::content);
        QCOMPARE(screen->filterChips().first()->text(), QStringLiteral("All (2)"));
    }

    // With no earlier cards to keep, a failed load takes over the whole face, and the chips have
    // no counts to show.
    void unreachableBackendOnFirstLoad() {
        ApiClientOptions o;
        o.baseUrl = FakeBackend::refusedUrl();
        ApiClient refused(o);
        auto* screen = new SuggestionsScreen(refused);
        // The spy is attached before the push, so a load that ends early cannot pass unnoticed.
        QSignalSpy loaded(screen, &SuggestionsScreen::loadFinished);
        env->nav->push(screen);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(screen->stateView()->face(), StateFace::error);
        QCOMPARE(screen->stateView()
                     ->currentWidget()
                     ->findChild<QLabel*>(QStringLiteral("stateErrorTitle"))
                     ->text(),
                 QStringLiteral("Can’t reach the server"));
        QVERIFY(screen->stateView()->currentWidget()->findChild<QPushButton*>(QStringLiteral("stateRetry")));
        QCOMPARE(screen->filterChips().first()->text(), QStringLiteral("All"));
        // The screen was built on refused, which is destroyed when this function returns, so the
        // screen has to go first. The pop is waited for, then pending deleteLater() calls are
        // carried out at once instead of at some later turn of the event loop.
        env->nav->pop();
        QTRY_VERIFY(env->nav->depth() == 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A board that could not load shows the list once the server answers again, without Retry:
    // after a 503 or after no answer in time, noticed by the board's own wait or by the health
    // check hearing the server again.
    void recoversByItselfWhenTheServerIsBack_data() {
        QTest::addColumn<bool>("hangs");     // nothing answered in time; else 503
        QTest::addColumn<bool>("byHealth");  // the health check notices; else the board's own wait
        QTest::newRow("503, own wait") << false << false;
        QTest::newRow("503, health check") << false << true;
        QTest::newRow("no answer, own wait") << true << false;
        QTest::newRow("no answer, health check") << true << true;
    }

    // Goes through three steps: the server fails and the board shows its error, the server comes
    // back, and the board must then reach its content with no click from the test.
    void recoversByItselfWhenTheServerIsBack() {
        QFETCH(bool, hangs);
        QFETCH(bool, byHealth);
        // Only what the row tests can bring the board back: the other way waits an hour.
        setStateViewRecoveryDelays(byHealth ? 1h : 50ms, byHealth ? 1h : 50ms);
        ApiClientOptions o;
        o.baseUrl = env->backend.baseUrl();
        // Short timeouts make a silent backend a failed load long before the 5000 ms waits below
        // run out.
        o.receiveTimeout = 300ms;
        o.pingTimeout = 300ms;
        // The client is replaced before the health service and the screen are made, since both are
        // built on it and must not be left with the old one.
        env->api = std::make_unique<ApiClient>(o);
        // With an hour between scheduled checks, none falls due during the test; the byHealth rows
        // call check() themselves.
        health = std::make_unique<BackendHealthService>(*env->api, BackendHealthService::Intervals{1h, 1h});
        ShellServices::set(ShellServices{health.get(), nullptr, nullptr});
        env->serve(QJsonArray{suggestionJson(1, QStringLiteral("Dark mode"), QStringLiteral("suggested"))},
                   QJsonObject{{QStringLiteral("suggested"), 1}});
        // This answer has no effect while the backend is paused or overridden. It is registered
        // now so that the health check succeeds as soon as that is lifted.
        env->backend.onJson("GET", QStringLiteral("/health"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        if (hangs)
            env->backend.pause();
        else
            env->backend.setOverride(
                FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Restarting")}}, 503));

        auto* screen = new SuggestionsScreen(*env->api);
        QSignalSpy loaded(screen, &SuggestionsScreen::loadFinished);
        env->nav->push(screen);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(screen->stateView()->face(), StateFace::error);
        // The service has to be down first, so that the later up is a real change and not a state
        // it was in all along.
        if (byHealth) {
            awaitTask(health->check());
            awaitTask(health->check());
            QTRY_COMPARE_WITH_TIMEOUT(health->state(), BackendHealth::down, 5000);  // the write's own silence had it look too
        }

        // Lifts only the fault. The list, counts and health replies set above are still registered
        // and answer from here on.
        if (hangs)
            env->backend.resume();
        else
            env->backend.setOverride(std::nullopt);
        // Nothing else would check soon enough with hour-long intervals, so the test asks once by
        // hand; from there the board has to act on its own.
        if (byHealth) {
            awaitTask(health->check());
            QCOMPARE(health->state(), BackendHealth::up);
        }
        // In the byHealth rows the board's own wait is an hour, so getting here within 5000 ms
        // proves that the health check did it. In the other rows the 50 ms wait has ample time.
        QTRY_COMPARE_WITH_TIMEOUT(screen->stateView()->face(), StateFace::content, 5000);
        QCOMPARE(BoardEnv::cards(screen).size(), 1);
        QCOMPARE(screen->filterChips().first()->text(), QStringLiteral("All (1)"));
    }

    // The screen is built by hand because the button must be looked at in the middle of a load.
    void refreshIsDisabledWhileLoading() {
        env->serve(QJsonArray{});
        // The 300 ms delay keeps the load running long enough to see the loading face. The body
        // does not matter, as only the button is checked afterwards.
        env->backend.on("GET", QStringLiteral("/suggestions"), FakeReply::json(QJsonObject{}).after(300ms));
        auto* screen = new SuggestionsScreen(*env->api);
        QSignalSpy loaded(screen, &SuggestionsScreen::loadFinished);
        env->nav->push(screen);
        QTRY_COMPARE(screen->stateView()->face(), StateFace::loading);
        QVERIFY(!screen->refreshButton()->isEnabled());
        QVERIFY(loaded.wait(5000));
        QVERIFY(screen->refreshButton()->isEnabled());
    }

    void aLaterLoadWinsOverAnEarlierOne() {
        // The unfiltered list answers after the load that replaced it has started, but before that
        // load ends: its answer must not be shown.
        env->serve(QJsonArray{});
        // The filter in the query picks the reply. The unfiltered one comes 200 ms after its
        // request and the "rejected" one 600 ms after its own, so the old answer arrives while the
        // new load is still waiting.
        env->backend.handle("GET", QStringLiteral("/suggestions"), [](const FakeRequest& r) {
            if (r.queryValue(QStringLiteral("status")) == QStringLiteral("rejected"))
                return FakeReply::json(QJsonObject{{QStringLiteral("suggestions"),
                                                    QJsonArray{suggestionJson(2, QStringLiteral("No"),
                                                                              QStringLiteral("rejected"))}}})
                    .after(600ms);
            return FakeReply::json(QJsonObject{{QStringLiteral("suggestions"),
                                                QJsonArray{suggestionJson(1, QStringLiteral("Old"),
                                                                          QStringLiteral("suggested"))}}})
                .after(200ms);
        });
        auto* screen = new SuggestionsScreen(*env->api);
        QSignalSpy loaded(screen, &SuggestionsScreen::loadFinished);
        env->nav->push(screen);
        // The first request must have reached the backend before the filter changes. Otherwise the
        // first load might be replaced before it was sent, and no outdated answer would ever
        // arrive.
        QTRY_COMPARE(env->backend.count("GET", QStringLiteral("/suggestions")), 1);
        screen->setFilter(SuggestionStatus::rejected);
        QVERIFY(loaded.wait(5000));
        // One signal in all: the replaced load does not report an end of its own, so a listener is
        // not told "finished" while the newer load is still running.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(screen->suggestions().size(), 1);
        QCOMPARE(screen->suggestions().first().title, QStringLiteral("No"));
        // Counts are asked for once although two loads began: the replaced load stops at its
        // outdated list and does not go on to the counts.
        QCOMPARE(env->backend.count("GET", QStringLiteral("/suggestions/counts")), 1);
    }

    void topBarHasRefreshAndTheBoardsHelp() {
        env->serve(QJsonArray{});
        SuggestionsScreen* screen = env->open();
        QVERIFY(screen);
        QCOMPARE(screen->topBar()->title(), QStringLiteral("Suggestions"));
        QCOMPARE(screen->refreshButton()->toolTip(), QStringLiteral("Refresh"));
        auto* help = screen->topBar()->findChild<HelpButton*>();
        QVERIFY(help);
        QCOMPARE(help->content().title, QStringLiteral("Suggestions"));
        QStringList sections;
        for (const HelpSection& s : help->content().sections) sections << s.title;
        // Comparing the whole list fixes the order as well as the titles, and a mismatch ends the
        // test here, so index 2 below is in range and is "Who can change one".
        QCOMPARE(sections, (QStringList{QStringLiteral("What this is"), QStringLiteral("What happens to it"),
                                        QStringLiteral("Who can change one"), QStringLiteral("Filtering")}));
        QVERIFY(help->content().sections[2].body.contains(QStringLiteral("\"released\" is a claim")));
        QCOMPARE(screen->suggestButton()->text(), QStringLiteral("Suggest"));
        QVERIFY(screen->suggestButton()->isVisible());
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The .moc include after
// it is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TstSuggestionsBoard)
#include "tst_suggestions_board.moc"

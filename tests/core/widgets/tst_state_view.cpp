/*
 * Checks how StateView picks between its loading, error, empty and content faces, and how a reload
 * treats what is already on show. Most tests are table driven: a row names a failure as an Err
 * value, makeError turns it into an exception pointer, and the body hands that to setState or
 * showError and reads back the face, the note and the child widgets. Those children are found by
 * object name, so names such as stateRetry and stateNoteText are part of what is tested. The
 * delays for slow reloads and automatic retries are set through static or free functions and not
 * on one view, so the tests that shorten them put them back afterwards.
 */
#include "core/api/api_exception.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "core/widgets/state_view_recovery.h"

#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

using namespace kelvanto;

namespace {

// Rows carry one of these values, and the exception itself is made in the test body by makeError.
// The value none stands for a null pointer, which the view takes as no failure.
enum class Err { none, api0, tooLarge, api404, api429, api500, api503, plain, unknown };

// std::make_exception_ptr stores a copy of the object under its static type, so each exception is
// built in place with its exact class. That is how tooLarge stays distinguishable from api0,
// although both carry status 0.
std::exception_ptr makeError(Err e) {
    switch (e) {
        case Err::none:
            return nullptr;
        case Err::api0:
            return std::make_exception_ptr(ApiException(0, QStringLiteral("Connection refused")));
        case Err::tooLarge:
            return std::make_exception_ptr(
                ReplyTooLarge(0, QStringLiteral("The server's reply is larger than 1024 MB.")));
        case Err::api404:
            return std::make_exception_ptr(ApiException(404, QStringLiteral("No such company")));
        case Err::api429:
            return std::make_exception_ptr(ApiException(429, QStringLiteral("Too many")));
        case Err::api500:
            return std::make_exception_ptr(ApiException(500, QStringLiteral("Database is down")));
        case Err::api503:
            return std::make_exception_ptr(ApiException(503, QStringLiteral("Restarting")));
        case Err::plain:
            return std::make_exception_ptr(std::runtime_error("Disk full"));
        // An int has no what(), so there is no message to show. This reaches the last fallback of
        // the description, "Unknown error".
        case Err::unknown:
            return std::make_exception_ptr(42);
    }
    // Each enumerator returns inside the switch, so this is reached only by a value outside the
    // enum. It ends the function with "no error" instead of running off its end.
    return nullptr;
}

// The three cases of the optional builder for the empty face: no callable at all, a callable that
// returns null, and one that returns a widget. The first two must both end in the standard empty
// face.
enum class EmptyBuilder { none, returnsNothing, returnsOwn };

// Collects the texts a user could read under root. findChildren leaves out root itself, so a face
// that is a bare QLabel, as the content face is here, has to be added separately.
// isVisibleTo(root) is used because some tests never show the view: isVisible() would then be
// false for each child, while this asks only whether a child would appear if root did.
QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    if (auto* self = qobject_cast<QLabel*>(root)) texts << self->text();
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root) && !l->text().isEmpty()) texts << l->text();
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->isVisibleTo(root)) texts << b->text();
    return texts;
}

// Gives an empty string when the view has no note label, so a test can compare the text without a
// null check of its own.
QString noteText(const StateView& view) {
    auto* text = view.findChild<QLabel*>(QStringLiteral("stateNoteText"));
    return text ? text->text() : QString();
}

}  // namespace

// These make the types usable as QTest columns. The macro specialises a Qt template, so it has to
// stand at global scope, outside the anonymous namespace, and before the class whose addColumn and
// QFETCH use the types.
Q_DECLARE_METATYPE(Err)
Q_DECLARE_METATYPE(EmptyBuilder)
Q_DECLARE_METATYPE(StateFace)

// Which face StateView shows, and what its error face says.
class TstStateView : public QObject {
    Q_OBJECT

private slots:
    // Each row is the first state given to a new view, so nothing is on show yet that could be
    // kept. That is why loading and error win over data here, while the reload tests further down
    // expect the content to stay. An empty "shows" means that no text is looked for.
    void faceChoice_data() {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<Err>("error");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<bool>("isEmpty");
        QTest::addColumn<EmptyBuilder>("emptyBuilder");
        QTest::addColumn<StateFace>("face");
        QTest::addColumn<QString>("shows");
        const auto E = EmptyBuilder::none;
        QTest::newRow("loading only")
            << true << Err::none << false << false << E << StateFace::loading << QString();
        QTest::newRow("loading hides error")
            << true << Err::api500 << false << false << E << StateFace::loading << QString();
        QTest::newRow("loading hides data")
            << true << Err::none << true << false << E << StateFace::loading << QString();
        QTest::newRow("error hides data") << false << Err::api500 << true << false << E << StateFace::error
                                          << QStringLiteral("Database is down");
        QTest::newRow("data") << false << Err::none << true << false << E << StateFace::content
                              << QStringLiteral("The data");
        // The empty flag outranks the data: "The data" is passed in, yet the empty face is
        // expected. The next row is the reverse, where missing data alone leads to the same face
        // with the flag off.
        QTest::newRow("empty with data") << false << Err::none << true << true << E << StateFace::empty
                                         << QStringLiteral("Nothing here yet");
        QTest::newRow("no data not empty") << false << Err::none << false << false << E << StateFace::empty
                                           << QStringLiteral("Nothing here yet");
        // A builder that returns null must not leave a blank view, so the standard text is
        // expected, just as with no builder.
        QTest::newRow("empty builder gives nothing")
            << false << Err::none << false << true << EmptyBuilder::returnsNothing << StateFace::empty
            << QStringLiteral("Nothing here yet");
        QTest::newRow("own empty face") << false << Err::none << true << true << EmptyBuilder::returnsOwn
                                        << StateFace::empty << QStringLiteral("No leads yet");
    }
    void faceChoice() {
        QFETCH(bool, loading);
        QFETCH(Err, error);
        QFETCH(bool, hasData);
        QFETCH(bool, isEmpty);
        QFETCH(EmptyBuilder, emptyBuilder);
        QFETCH(StateFace, face);
        QFETCH(QString, shows);

        StateView view;
        // Stays an empty std::function for EmptyBuilder::none, which is how a caller without a
        // builder of its own looks to setState.
        std::function<QWidget*()> empty;
        if (emptyBuilder == EmptyBuilder::returnsNothing) empty = [] { return nullptr; };
        if (emptyBuilder == EmptyBuilder::returnsOwn)
            empty = [] { return new EmptyState(QStringLiteral("inbox"), QStringLiteral("No leads yet")); };
        const std::optional<QString> data =
            hasData ? std::optional<QString>(QStringLiteral("The data")) : std::nullopt;
        view.setState<QString>(
            loading, makeError(error), data, isEmpty, [](const QString& d) { return new QLabel(d); }, empty,
            [] {});
        QCOMPARE(view.face(), face);
        // The free function gets the same four facts as the view and must agree with it. Together
        // the rows fix the order: loading first, then error, then empty or missing data, then
        // content. It knows nothing of what was shown before, so this match is checked only for a
        // first state.
        QCOMPARE(chooseStateFace(loading, error != Err::none, hasData, isEmpty), face);
        if (!shows.isEmpty()) QVERIFY2(visibleTexts(view.currentWidget()).contains(shows), qPrintable(shows));
        if (face == StateFace::loading)
            QCOMPARE(view.currentWidget()->objectName(), QStringLiteral("stateLoading"));
    }

    // The same error is passed in both calls, and only the loading flag changes. The error must be
    // held back while loading and must appear once loading ends, even though no data ever came.
    void clearingLoadingRevealsTheError() {
        StateView view;
        const auto error = makeError(Err::api0);
        auto build = [](const QString& d) -> QWidget* { return new QLabel(d); };
        view.setState<QString>(true, error, std::nullopt, false, build);
        QCOMPARE(view.face(), StateFace::loading);
        view.setState<QString>(false, error, std::nullopt, false, build);
        QCOMPARE(view.face(), StateFace::error);
    }

    void errorDescriptions_data() {
        QTest::addColumn<Err>("error");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("soft");
        // The exception says "Connection refused", but the row expects fixed wording, so the text
        // of a status 0 failure must not reach the user.
        QTest::newRow("status 0 whatever its message")
            << Err::api0 << QStringLiteral("wifi_off") << QStringLiteral("Can’t reach the server")
            << QStringLiteral("Check your connection and try again.") << false;
        // Status 0 too, but the server did answer: saying so, not "check your connection".
        QTest::newRow("reply past its cap")
            << Err::tooLarge << QStringLiteral("error_outline") << QStringLiteral("Too much to load")
            << QStringLiteral("The server's reply is larger than 1024 MB.") << false;
        // The exception's own "No such company" is replaced as well. A screen can put its own
        // words here through setNotFoundTexts, which ownNotFoundTexts covers.
        QTest::newRow("404") << Err::api404 << QStringLiteral("search_off") << QStringLiteral("Not found")
                             << QStringLiteral("This wasn’t available from Companies House.") << false;
        // The only row with the soft tone. The exception's "Too many" gives way to advice on how
        // long to wait.
        QTest::newRow("429 is soft") << Err::api429 << QStringLiteral("hourglass_empty")
                                     << QStringLiteral("Companies House is busy")
                                     << QStringLiteral(
                                            "The service is rate-limited right now (this happens during a "
                                            "large import). Wait a minute or two and tap Retry.")
                                     << true;
        QTest::newRow("500 shows its message")
            << Err::api500 << QStringLiteral("error_outline") << QStringLiteral("Something went wrong")
            << QStringLiteral("Database is down") << false;
        QTest::newRow("other error shows its text")
            << Err::plain << QStringLiteral("error_outline") << QStringLiteral("Something went wrong")
            << QStringLiteral("Disk full") << false;
        QTest::newRow("non-exception error")
            << Err::unknown << QStringLiteral("error_outline") << QStringLiteral("Something went wrong")
            << QStringLiteral("Unknown error") << false;
    }
    void errorDescriptions() {
        QFETCH(Err, error);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, soft);
        // The description is checked on its own first, then through the view below. If only the
        // second half fails, the fault lies in how the face is built and not in the wording.
        const ErrorDescription d = describeError(makeError(error));
        QCOMPARE(d.icon, icon);
        QCOMPARE(d.title, title);
        QCOMPARE(d.message, message);
        QCOMPARE(d.softTone, soft);

        StateView view;
        view.showError(makeError(error), {});
        QWidget* face = view.currentWidget();
        QCOMPARE(face->findChild<QLabel*>(QStringLiteral("stateErrorTitle"))->text(), title);
        QCOMPARE(face->findChild<QLabel*>(QStringLiteral("stateErrorMessage"))->text(), message);
        QCOMPARE(face->property("tone").toString(), soft ? QStringLiteral("soft") : QStringLiteral("error"));
    }

    // A screen's own not-found words replace the register's for a 404 only; other errors and
    // views without them keep their faces.
    void ownNotFoundTexts_data() {
        QTest::addColumn<Err>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("404") << Err::api404 << QStringLiteral("Deal not found")
                             << QStringLiteral("It has gone.");
        QTest::newRow("500") << Err::api500 << QStringLiteral("Something went wrong")
                             << QStringLiteral("Database is down");
        QTest::newRow("offline") << Err::api0 << QStringLiteral("Can’t reach the server")
                                 << QStringLiteral("Check your connection and try again.");
        QTest::newRow("plain") << Err::plain << QStringLiteral("Something went wrong")
                               << QStringLiteral("Disk full");
    }
    // Every row sets the same custom texts, so the rows for 500, offline and plain show that those
    // texts do not leak into other failures. The tone stays "error" even for the reworded 404.
    void ownNotFoundTexts() {
        QFETCH(Err, error);
        QFETCH(QString, title);
        QFETCH(QString, message);
        StateView view;
        view.setNotFoundTexts(QStringLiteral("Deal not found"), QStringLiteral("It has gone."));
        view.showError(makeError(error), {});
        QWidget* face = view.currentWidget();
        QCOMPARE(face->findChild<QLabel*>(QStringLiteral("stateErrorTitle"))->text(), title);
        QCOMPARE(face->findChild<QLabel*>(QStringLiteral("stateErrorMessage"))->text(), message);
        QCOMPARE(face->property("tone").toString(), QStringLiteral("error"));

        // A second view without custom texts shows that they belong to one view and are not shared
        // between views.
        StateView plain;
        plain.showError(makeError(Err::api404), {});
        QCOMPARE(plain.currentWidget()->findChild<QLabel*>(QStringLiteral("stateErrorMessage"))->text(),
                 QStringLiteral("This wasn’t available from Companies House."));
    }

    // An empty callback must leave out the button, so that no Retry is offered which does nothing.
    // A 500 is used because it is not retried automatically, so the count of 1 can only come from
    // the click.
    void retryOnlyWithARetryAction() {
        StateView view;
        view.showError(makeError(Err::api500), {});
        QVERIFY(!view.currentWidget()->findChild<QPushButton*>(QStringLiteral("stateRetry")));

        int retried = 0;
        view.showError(makeError(Err::api500), [&retried] { ++retried; });
        auto* retry = view.currentWidget()->findChild<QPushButton*>(QStringLiteral("stateRetry"));
        QVERIFY(retry);
        QCOMPARE(retry->text(), QStringLiteral("Retry"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(retried, 1);
    }

    // A failure that passes is retried by itself while the view is shown (a hidden view waits until
    // it shows); one that does not pass waits for Retry.
    void passingFailuresAreRetriedByThemselves_data() {
        QTest::addColumn<Err>("error");
        QTest::addColumn<bool>("retried");
        QTest::newRow("no reply") << Err::api0 << true;
        QTest::newRow("503") << Err::api503 << true;
        QTest::newRow("too large") << Err::tooLarge << false;
        QTest::newRow("404") << Err::api404 << false;
        QTest::newRow("500") << Err::api500 << false;
        QTest::newRow("not the backend") << Err::plain << false;
    }
    // The view is a child of a window not yet shown, which keeps it hidden until window.show().
    // The callback only counts and never changes the state, so the error stays on show, and the
    // expected count of exactly 1 also proves that one showError leads to one automatic retry and
    // not to a loop.
    void passingFailuresAreRetriedByThemselves() {
        QFETCH(Err, error);
        QFETCH(bool, retried);
        // No wait at all: the retry falls due on the next turn of the event loop.
        setStateViewRecoveryDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        QWidget window;
        auto* view = new StateView(&window);
        int tries = 0;
        view->showError(makeError(error), [&tries] { ++tries; });
        // Hidden, it waits.
        QCoreApplication::processEvents();
        // Events are run twice so that work queued during the first pass gets its turn too.
        // Without this, a count of 0 could merely mean that the retry had not come round yet.
        QCoreApplication::processEvents();
        QCOMPARE(tries, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(tries, retried ? 1 : 0);
        resetStateViewRecoveryDelaysForTests();
    }

    void sameContentWidgetIsKept() {
        StateView view;
        QLabel* list = new QLabel(QStringLiteral("List"));
        // The builder below returns this one pointer on each call. If the view deleted its old
        // content when a new state came, the next build would hand back a dangling pointer, so the
        // label is marked to be kept first.
        StateView::keepAlive(list);
        auto build = [list](const QString&) -> QWidget* { return list; };
        view.setState<QString>(false, nullptr, QStringLiteral("x"), false, build);
        QCOMPARE(view.currentWidget(), list);
        view.setState<QString>(true, nullptr, QStringLiteral("x"), false, build);  // reload
        QCOMPARE(view.face(), StateFace::content);
        QCOMPARE(view.currentWidget(), list);
        view.setState<QString>(false, nullptr, QStringLiteral("y"), false, build);
        QCOMPARE(view.currentWidget(), list);  // not rebuilt, not deleted
    }

    // A reload keeps what is on show (the list or the empty face), never a bare spinner; once the
    // answer is slow the note above it says the server is waited for, and the answer takes it away.
    void aReloadKeepsWhatIsShownAndSaysWhenItWaits_data() {
        QTest::addColumn<bool>("isEmpty");
        QTest::newRow("rows") << false;
        QTest::newRow("the empty face") << true;
    }
    void aReloadKeepsWhatIsShownAndSaysWhenItWaits() {
        QFETCH(bool, isEmpty);
        StateView::setSlowReloadDelay(std::chrono::milliseconds(50));
        // A failing QCOMPARE returns from the test at once. The guard restores the delay on that
        // path too, so the 50 ms does not carry over into later tests.
        const auto reset = qScopeGuard([] { StateView::resetSlowReloadDelayForTests(); });
        StateView view;
        int built = 0;
        auto build = [&built](const QString& d) -> QWidget* {
            ++built;
            return new QLabel(d);
        };
        view.setState<QString>(false, nullptr, QStringLiteral("Harbour Lane"), isEmpty, build);
        QWidget* shown = view.currentWidget();
        const StateFace face = isEmpty ? StateFace::empty : StateFace::content;
        QCOMPARE(view.face(), face);
        // The count is noted and not assumed to be 1, because the row with the empty face need not
        // call build at all. What matters is that it does not grow during the reload.
        const int builds = built;

        view.setState<QString>(true, nullptr, QStringLiteral("Harbour Lane"), isEmpty, build);
        QCOMPARE(view.face(), face);
        QCOMPARE(view.currentWidget(), shown);
        // No events run between the reload and this check, so the 50 ms timer cannot have fired
        // yet. The QTRY_COMPARE that follows runs the event loop until the note appears.
        QCOMPARE(view.note(), StateView::Note::none);  // a quick answer says nothing
        QTRY_COMPARE(view.note(), StateView::Note::waiting);
        QCOMPARE(noteText(view), QStringLiteral("Waiting for the server — showing what was loaded before."));
        QCOMPARE(view.currentWidget(), shown);
        QCOMPARE(built, builds);
        // Said again and again while it waits, nothing is rebuilt.
        QWidget* note = view.findChild<QWidget*>(QStringLiteral("stateNote"));
        view.setState<QString>(true, nullptr, QStringLiteral("Harbour Lane"), isEmpty, build);
        // Comparing pointers shows that the note is the same widget, which equal text alone would
        // not prove.
        QCOMPARE(view.findChild<QWidget*>(QStringLiteral("stateNote")), note);

        // The name differs from the one loaded before, so finding it proves that the new answer
        // was drawn and not just the old face kept. The empty face does not show the data, hence
        // the condition below.
        view.setState<QString>(false, nullptr, QStringLiteral("Harbour Lane Ltd"), isEmpty, build);
        QCOMPARE(view.note(), StateView::Note::none);
        if (!isEmpty)
            QVERIFY(visibleTexts(view.currentWidget()).contains(QStringLiteral("Harbour Lane Ltd")));
    }

    // A reload that fails keeps what is shown and says so: one that got no answer waits for the
    // server and is read again by itself; another failure offers Retry. Only a 404 (the record is
    // gone) takes it away.
    void aFailedReloadKeepsWhatIsShown_data() {
        // The 404 row has an empty "says" because its test ends at the face check, before the note
        // text is compared.
        QTest::addColumn<Err>("error");
        QTest::addColumn<StateFace>("face");
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("readAgainByItself");
        const QString waiting = QStringLiteral("Waiting for the server — showing what was loaded before.");
        QTest::newRow("no answer") << Err::api0 << StateFace::content << waiting << true;
        QTest::newRow("503") << Err::api503 << StateFace::content << waiting << true;
        QTest::newRow("500") << Err::api500 << StateFace::content
                             << QStringLiteral("Couldn’t refresh: Database is down") << false;
        QTest::newRow("404: gone") << Err::api404 << StateFace::error << QString() << false;
    }
    void aFailedReloadKeepsWhatIsShown() {
        QFETCH(Err, error);
        QFETCH(StateFace, face);
        QFETCH(QString, says);
        QFETCH(bool, readAgainByItself);
        setStateViewRecoveryDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        const auto reset = qScopeGuard([] { resetStateViewRecoveryDelaysForTests(); });
        // A real, shown window with a layout is needed here, because the test compares positions
        // on screen and automatic retries wait for a visible view.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* view = new StateView(&window);
        column->addWidget(view);
        window.resize(700, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int tries = 0;
        const auto retry = [&tries] { ++tries; };
        auto build = [](const QString& d) -> QWidget* { return new QLabel(d); };
        const QString data = QStringLiteral("Harbour Lane Analytics Ltd");
        view->setState<QString>(false, nullptr, data, false, build, {}, retry);
        QWidget* shown = view->currentWidget();
        // The height of the rows before any note exists. It is measured against the view, so it
        // serves both to show that the note pushes them down and that they return afterwards.
        const int top = shown->mapTo(view, QPoint(0, 0)).y();
        // Loading followed by the failure is the order a real reload goes through. The old data is
        // passed along both times, as a screen that still holds it would do.
        view->setState<QString>(true, nullptr, data, false, build, {}, retry);
        view->setState<QString>(false, makeError(error), data, false, build, {}, retry);

        QCOMPARE(view->face(), face);
        // A 404 replaces the content, so only the absence of a note is left to check. The lines
        // below need the old widget to be on show still.
        if (face == StateFace::error) {
            QCOMPARE(view->note(), StateView::Note::none);
            return;
        }
        QCOMPARE(view->currentWidget(), shown);
        QVERIFY(shown->isVisible());
        QCOMPARE(noteText(*view), says);
        // The note stands above the rows, not over them.
        QWidget* note = view->findChild<QWidget*>(QStringLiteral("stateNote"));
        QVERIFY(note && note->isVisible());
        // The layout moves the rows on a later turn of the event loop, so this check is repeated
        // until it holds. QRect::bottom() is the last row of pixels inside the note: one at y 0
        // with height 40 has bottom 39, so rows starting at 40 pass.
        QTRY_VERIFY(shown->mapTo(view, QPoint(0, 0)).y() > note->geometry().bottom());
        QVERIFY(shown->mapTo(view, QPoint(0, 0)).y() > top);
        // Retry is there for the impatient either way.
        auto* noteRetry = note->findChild<QPushButton*>(QStringLiteral("stateNoteRetry"));
        QVERIFY(noteRetry && noteRetry->isVisible());
        if (readAgainByItself) {
            QCOMPARE(view->note(), StateView::Note::waiting);
            // No button was clicked, so this one call comes from the automatic retry, with its
            // delay set to 0.
            QTRY_COMPARE(tries, 1);
            // Read again and answered: the note goes, and the rows are where they were.
            view->setState<QString>(true, nullptr, data, false, build, {}, retry);
            view->setState<QString>(false, nullptr, data, false, build, {}, retry);
            QCOMPARE(view->note(), StateView::Note::none);
            // Asks the view for its widget again, because build makes a new label for each answer
            // and "shown" may no longer be the one on show.
            QTRY_COMPARE(view->currentWidget()->mapTo(view, QPoint(0, 0)).y(), top);
        } else {
            QCOMPARE(view->note(), StateView::Note::failed);
            // Gives an automatic retry the chance to run, so that the 0 below means none was
            // planned. The click then accounts for the whole count of 1.
            QCoreApplication::processEvents();
            QCOMPARE(tries, 0);
            QTest::mouseClick(noteRetry, Qt::LeftButton);
            QCOMPARE(tries, 1);
        }
    }
};

QTEST_MAIN(TstStateView)
#include "tst_state_view.moc"

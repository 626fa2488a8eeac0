/*
 * Drives confirmation and choice dialogs through to their answers and checks how they look while
 * open. An answer queued in DialogAnswers settles a confirmation with no dialog on screen;
 * otherwise the tests find the open dialog among the application's top-level widgets and press its
 * buttons or keys. Since awaitTask returns only once the question is answered, a test either
 * schedules its input beforehand or keeps the task, works on the dialog and awaits it last. Queued
 * answers and the theme mode outlive a single test, so both are reset after each one.
 */
#include "await_task.h"
#include "support/contrast.h"
#include "velmora_design/dialog_frame.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace velmora;
using kelvanto::test::awaitTask;

// Confirmation dialogs answer yes only on their confirming button; the next-answer hook.
class TstDialogs : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and every data row. An answer left in the queue
    // would settle the next confirmation unseen, and a test waiting for its dialog would then
    // fail.
    void cleanup() {
        DialogAnswers::clear();
        VelmoraThemeService::instance().setMode(VelmoraThemeMode::light);
    }

    void nextAnswerAnswersWithoutShowing_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void nextAnswerAnswersWithoutShowing() {
        QFETCH(bool, answer);
        DialogAnswers::setNextAnswer(answer);
        const bool result = awaitTask(confirm(nullptr, {QStringLiteral("Delete group?"), QString()}));
        QCOMPARE(result, answer);
        QCOMPARE(DialogAnswers::lastTitle(), QStringLiteral("Delete group?"));
        // Checks that no dialog is left visible once the queued answer has been used.
        QVERIFY(!findDialog());
    }

    // Answers are queued, not overwritten: "One" gets the first (true) and "Two" the second
    // (false), after which there is none left to take.
    void answersAreTakenInOrder() {
        DialogAnswers::setNextAnswer(true);
        DialogAnswers::setNextAnswer(false);
        QVERIFY(awaitTask(confirm(nullptr, {QStringLiteral("One"), QString()})));
        QVERIFY(!awaitTask(confirm(nullptr, {QStringLiteral("Two"), QString()})));
        QVERIFY(!DialogAnswers::takeNextAnswer());
    }

    void onlyTheConfirmingButtonSaysYes_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::newRow("confirming button") << QStringLiteral("confirm") << true;
        QTest::newRow("cancelling button") << QStringLiteral("cancel") << false;
        QTest::newRow("escape") << QStringLiteral("escape") << false;
        QTest::newRow("window closed") << QStringLiteral("close") << false;
        QTest::newRow("enter") << QStringLiteral("enter") << false;
    }
    void onlyTheConfirmingButtonSaysYes() {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        ConfirmRequest request{QStringLiteral("Remove contact?"), QStringLiteral("This cannot be undone.")};
        request.confirmLabel = QStringLiteral("Remove");
        request.destructive = true;
        // Has to be scheduled before confirm() is awaited, because that line does not return until
        // the dialog is answered. The timer fires once the event loop runs, when the dialog should
        // already be up.
        QTimer::singleShot(0, this, [this, how] {
            ConfirmDialog* d = findDialog();
            QVERIFY(d);
            QCOMPARE(d->confirmButton()->text(), QStringLiteral("Remove"));
            if (how == QLatin1String("confirm"))
                QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
            else if (how == QLatin1String("cancel"))
                QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else if (how == QLatin1String("enter")) {
                // Had Enter confirmed, the dialog would be closed by now, reject() would be
                // skipped and the answer would be true, failing the row. If it is still open,
                // reject() ends the wait.
                QTest::keyClick(d, Qt::Key_Return);
                if (d->isVisible()) d->reject();  // Enter alone does not confirm
            } else
                d->close();
        });
        QCOMPARE(awaitTask(confirm(nullptr, request)), expected);
    }

    // A dialog stands clear of its window in every theme: the window behind is dimmed while it is
    // open, and the dialog has a surface and an edge of its own.
    void dialogDimsItsWindowAndHasAnEdge_data() {
        QTest::addColumn<VelmoraThemeMode>("mode");
        QTest::newRow("light") << VelmoraThemeMode::light;
        QTest::newRow("dark") << VelmoraThemeMode::dark;
        QTest::newRow("classic") << VelmoraThemeMode::classic;
        QTest::newRow("high contrast") << VelmoraThemeMode::highContrast;
    }
    void dialogDimsItsWindowAndHasAnEdge() {
        QFETCH(VelmoraThemeMode, mode);
        // The mode is set before the theme is read and the dialog is built, so the expected
        // colours and the painted ones come from the same theme.
        VelmoraThemeService::instance().setMode(mode);
        const VelmoraTheme& theme = VelmoraThemes::current();
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No scrim exists beforehand, so the one found below came with opening the dialog.
        QVERIFY(!DialogScrim::on(&window));

        auto* dialog =
            new ConfirmDialog(&window, {QStringLiteral("Remove contact?"), QStringLiteral("Sure?")});
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        DialogScrim* scrim = DialogScrim::on(&window);
        QVERIFY(scrim && scrim->isVisible());
        QCOMPARE(scrim->geometry(), window.rect());
        // The page behind is darker than the page itself.
        const QImage behind = window.grab().toImage();
        // The dialog is a window of its own and so is not part of the grab: the pixel at 400, 300,
        // the middle of the 800 by 600 window, shows the page under the scrim.
        const QColor page = theme.scheme.scaffold;
        QVERIFY(behind.pixelColor(400, 300).lightness() < page.lightness());

        const QImage face = dialog->grab().toImage();
        // Sampled at half height, away from the corners. With an edge 1 px wide, the columns read
        // are 0 and width - 1 for the edge and 3 for the surface. rgb() leaves alpha out of the
        // comparison.
        const QColor edge = face.pixelColor(0, face.height() / 2);
        QCOMPARE(edge.rgb(), theme.dialogEdge.rgb());
        QCOMPARE(face.pixelColor(face.width() - theme.dialogEdgeWidth, face.height() / 2).rgb(),
                 theme.dialogEdge.rgb());
        QCOMPARE(face.pixelColor(theme.dialogEdgeWidth + 2, face.height() / 2).rgb(),
                 theme.dialogSurface.rgb());
        QVERIFY(kelvanto::test::contrast(edge, behind.pixelColor(400, 300)) >= 3.0);

        // Window resized while the dialog is open: the scrim follows. Closed: the scrim goes.
        window.resize(900, 640);
        QCOMPARE(scrim->geometry(), window.rect());
        // The QPointer turns null when the scrim is destroyed, which may take a few turns of the
        // event loop. The dialog is deleted only afterwards, so it is closing it, not deleting it,
        // that must remove the scrim.
        QPointer<DialogScrim> gone(scrim);
        dialog->reject();
        QTRY_VERIFY(!gone);
        delete dialog;
    }

    // A long question in a narrow window: the dialog is as tall as its wrapped text, so no label
    // loses its first or last line.
    void confirmationGrowsToItsText_data() {
        // One row makes the message wrap and the other the title, so each label is tested with
        // more text than fits on a line.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("long message")
            << QStringLiteral("Hand back to the other system?")
            << QStringLiteral(
                   "The other system takes over this company again: its contacts, "
                   "its notes and its timeline are kept, but every change made here "
                   "since the hand-over is sent back and replaces what it holds. "
                   "People who follow the company are told. This cannot be undone "
                   "from here, and the next sync may take a few minutes to finish.");
        QTest::newRow("long title")
            << QStringLiteral(
                   "Delete the lead “Acme Widgets and Sprockets International Holdings "
                   "(Northern Region) Limited” and everything on its timeline?")
            << QStringLiteral("Its activities, notes and e-mails go with it.");
    }
    void confirmationGrowsToItsText() {
        QFETCH(QString, title);
        QFETCH(QString, message);
        VelmoraThemeService::instance().setMode(VelmoraThemeMode::dark);
        QWidget window;
        window.resize(700, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* dialog = new ConfirmDialog(&window, {title, message});
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            QVERIFY(label->isVisible());
            // heightForWidth() is the height the wrapped text needs at the width the label really
            // got. A label 40 px high that needs 60 would fail here with "40 px of 60".
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("%1: %2 px of %3")
                                    .arg(label->objectName())
                                    .arg(label->height())
                                    .arg(label->heightForWidth(label->width()))));
        }
        dialog->reject();
        delete dialog;
    }

    // A question with several actions is framed as a confirmation: the same title, margins and
    // width; it answers with the action pressed, or nothing when dismissed.
    void aChoiceAnswersWithItsActionInTheConfirmationsFrame_data() {
        QTest::addColumn<QString>("press");  // empty: Escape
        // `press` is also the expected answer: the label of the button to click, or empty both for
        // Escape and for the empty result it gives.
        QTest::newRow("the main action") << QStringLiteral("Add to existing");
        QTest::newRow("another action") << QStringLiteral("Replace");
        QTest::newRow("dismissed") << QString();
    }
    void aChoiceAnswersWithItsActionInTheConfirmationsFrame() {
        QFETCH(QString, press);
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList actions{QStringLiteral("Cancel"), QStringLiteral("Replace"),
                                  QStringLiteral("Add to existing")};
        // The task is kept rather than awaited at once, since the dialog must be inspected while
        // it is still open. The wait below lets events run until it appears.
        auto task =
            choose(&window, {QStringLiteral("You already have an import"),
                             QStringLiteral("Add these companies to your existing import?"), actions});
        ChoiceDialog* choice = nullptr;
        QTRY_VERIFY((choice = findVisible<ChoiceDialog>()));
        // Built only to compare against and never opened, so the frame is checked against a real
        // confirmation rather than against fixed numbers.
        ConfirmDialog confirmation(&window, {QStringLiteral("Delete group?"), QStringLiteral("Sure?")});
        const auto* choiceTitle = choice->findChild<QLabel*>(QStringLiteral("confirmTitle"));
        const auto* confirmTitle = confirmation.findChild<QLabel*>(QStringLiteral("confirmTitle"));
        QVERIFY(choiceTitle && confirmTitle);
        QCOMPARE(choiceTitle->property("velmoraText"), confirmTitle->property("velmoraText"));
        QCOMPARE(choice->layout()->contentsMargins(), confirmation.layout()->contentsMargins());
        QCOMPARE(choice->minimumWidth(), confirmation.minimumWidth());
        // The last action in the list is the main one and carries the same button style as the
        // confirming button.
        QCOMPARE(choice->button(actions.last())->property("velmoraButton"),
                 confirmation.confirmButton()->property("velmoraButton"));
        if (press.isEmpty())
            QTest::keyClick(choice, Qt::Key_Escape);
        else
            choice->button(press)->click();
        QCOMPARE(awaitTask(std::move(task), 5000), press);
        QCOMPARE(DialogAnswers::lastTitle(), QStringLiteral("You already have an import"));
    }

    // The window under an open confirmation going away ends the wait with "no".
    void parentGoneEndsTheWait() {
        // Held by pointer so that the window can be destroyed in the middle of the wait. The
        // dialog has to be seen open first; otherwise the window could go before there was
        // anything to interrupt.
        auto window = std::make_unique<QWidget>();
        window->show();
        auto task = confirm(window.get(), {QStringLiteral("Delete group?"), QString()});
        QTRY_VERIFY(findDialog());
        window.reset();
        QCOMPARE(awaitTask(std::move(task), 5000), false);
    }

private:
    // Returns the first visible top-level widget of the given type, or null. Hidden ones are
    // skipped, so a dialog that was built but not opened, or is already closed, does not count.
    template <class Dialog>
    static Dialog* findVisible() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
    // The null result matters as much as the dialog: one test uses it to show that nothing was put
    // on screen.
    static ConfirmDialog* findDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
};

// Creates a QApplication, which the widgets here need, and then runs the slots in the order they
// are declared.
QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"

// askForResetEmail: the address chosen in the dialog, none when it is dismissed, and no endless
// wait when the window under it goes away.
#include "features/auth/reset_password_dialog.h"
#include "features/auth/widgets/auth_text_field.h"
#include "support/await_task.h"
#include "velmora_design/dialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace kelvanto;
using kelvanto::test::awaitTask;

// Each test starts the askForResetEmail() task, acts on the dialog while the task is pending, and
// only then awaits it. Awaiting first would leave nobody to press a button.
class TstResetPasswordDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> window;

    // Keeps events running until a dialog under the window is visible, since it need not be there
    // as soon as the task has started. Gives null on a timeout, so callers check the result.
    ResetPasswordDialog* openDialog() {
        ResetPasswordDialog* dialog = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (dialog = window->findChild<ResetPasswordDialog*>()) && dialog->isVisible(); }))
            return nullptr;
        return dialog;
    }

private slots:
    void init() {
        // An answer left over in this hook would stand in for the dialog, and openDialog() would
        // find none.
        velmora::DialogAnswers::clear();
        window = std::make_unique<QWidget>();
        window->show();
    }
    void cleanup() { window.reset(); }

    void answers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("send gives the trimmed address")
            << QStringLiteral("send") << std::optional<QString>(QStringLiteral("ann@example.co.uk"));
        QTest::newRow("cancel gives none") << QStringLiteral("cancel") << std::optional<QString>();
        QTest::newRow("escape gives none") << QStringLiteral("escape") << std::optional<QString>();
    }
    void answers() {
        QFETCH(QString, how);
        QFETCH(std::optional<QString>, expected);
        auto task = askForResetEmail(window.get(), QStringLiteral("  ann@example.co.uk "));
        ResetPasswordDialog* dialog = openDialog();
        QVERIFY(dialog);
        if (how == QLatin1String("send"))
            QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        // A dismissed dialog gives an empty optional, which is not the same as an empty address.
        QCOMPARE(awaitTask(std::move(task), 5000), expected);
    }

    void windowGoneEndsTheWait() {
        auto task = askForResetEmail(window.get(), QStringLiteral("ann@example.co.uk"));
        QVERIFY(openDialog());
        // Destroys the dialog along with its parent, without any button having been pressed. The
        // task must still finish, with no address.
        window.reset();
        QCOMPARE(awaitTask(std::move(task), 5000), std::optional<QString>());
    }
};

QTEST_MAIN(TstResetPasswordDialog)
#include "tst_reset_password_dialog.moc"

#include "await_task.h"
#include "velmora_design/dialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velmora;
using kelvanto::test::awaitTask;

// Confirmation dialogs answer yes only on their confirming button; the next-answer hook.
class TstDialogs : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { DialogAnswers::clear(); }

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
        QVERIFY(!findDialog());
    }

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
                QTest::keyClick(d, Qt::Key_Return);
                if (d->isVisible()) d->reject();  // Enter alone does not confirm
            } else
                d->close();
        });
        QCOMPARE(awaitTask(confirm(nullptr, request)), expected);
    }

    // The window under an open confirmation going away ends the wait with "no".
    void parentGoneEndsTheWait() {
        auto window = std::make_unique<QWidget>();
        window->show();
        auto task = confirm(window.get(), {QStringLiteral("Delete group?"), QString()});
        QTRY_VERIFY(findDialog());
        window.reset();
        QCOMPARE(awaitTask(std::move(task), 5000), false);
    }

private:
    static ConfirmDialog* findDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
};

QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"

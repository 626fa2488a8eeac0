// The search field's "×": shown exactly while the field holds text, whoever changed it and whether
// or not the field is on screen, and it empties the field.
#include "velmora_design/clear_action.h"

#include <QtTest>

using namespace velmora;

class TestClearAction : public QObject {
    Q_OBJECT
private slots:
    // Besides the texts, each row sets two switches: `typed` chooses key events over setText, and
    // `shown` decides whether the window is exposed before the change. `visible` is the state
    // expected afterwards.
    void followsTheFieldsOwnText_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("visible");
        QTest::newRow("typed into") << QString() << true << true << QStringLiteral("acme") << true;
        QTest::newRow("set by the program") << QString() << false << true << QStringLiteral("acme") << true;
        QTest::newRow("emptied by the program")
            << QStringLiteral("acme") << false << true << QString() << false;
        // A screen showing its loading or error face does not redraw its bar: the × goes anyway.
        QTest::newRow("emptied while out of sight")
            << QStringLiteral("acme") << false << false << QString() << false;
        QTest::newRow("filled while out of sight")
            << QString() << false << false << QStringLiteral("acme") << true;
    }
    void followsTheFieldsOwnText() {
        QFETCH(QString, before);
        QFETCH(bool, typed);
        QFETCH(bool, shown);
        QFETCH(QString, after);
        QFETCH(bool, visible);
        QWidget window;
        auto* field = new QLineEdit(&window);
        field->setText(before);
        QAction* clear = addClearAction(field);
        QCOMPARE(clear->objectName(), QStringLiteral("clearSearch"));
        // The action has to be right as soon as it is added: a field already holding "acme" starts
        // with it visible, an empty one with it hidden.
        QCOMPARE(clear->isVisible(), !before.isEmpty());
        if (shown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        if (typed) {
            // Key clicks add to what the field holds, so a typed row has to start empty for the
            // text to end up equal to `after`.
            field->setFocus();
            QTest::keyClicks(field, after);
        } else {
            field->setText(after);
        }
        QCOMPARE(field->text(), after);
        // QAction::isVisible() is the action's own flag, not whether it is on screen, so it can be
        // checked in the rows whose window was never shown.
        QCOMPARE(clear->isVisible(), visible);
    }

    void clickingItEmptiesTheField() {
        QLineEdit field;
        QAction* clear = addClearAction(&field, QStringLiteral("Clear"));
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear"));
        field.setText(QStringLiteral("acme"));
        // The spy starts after "acme" is set, so the count of 1 belongs to the trigger alone.
        QSignalSpy changed(&field, &QLineEdit::textChanged);
        clear->trigger();
        QVERIFY(field.text().isEmpty());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!clear->isVisible());
    }
};

QTEST_MAIN(TestClearAction)
#include "tst_clear_action.moc"

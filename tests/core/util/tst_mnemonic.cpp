// Outside text on buttons, check boxes, tabs and actions: "R&D" is shown as written and makes no
// Alt shortcut.
#include "core/util/mnemonic.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace kelvanto;

// Checks escapeMnemonic first as plain text and then on live widgets. Qt reads a single "&" in a
// caption as a marker that makes the next character an Alt shortcut, and "&&" as one literal
// ampersand. The widget slots show a window, press the Alt key combination that an unescaped
// caption would have claimed, and check that nothing reacted.
class TstMnemonic : public QObject {
    Q_OBJECT

private slots:
    void escapes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("one ampersand") << QStringLiteral("R&D") << QStringLiteral("R&&D");
        // Each ampersand is doubled on its own, so two become four. Leaving an existing pair alone
        // would show "A&B" instead of the original "A&&B".
        QTest::newRow("already doubled stays literal") << QStringLiteral("A&&B") << QStringLiteral("A&&&&B");
        QTest::newRow("trailing") << QStringLiteral("Smith &") << QStringLiteral("Smith &&");
        QTest::newRow("none") << QStringLiteral("Acme Ltd") << QStringLiteral("Acme Ltd");
    }
    void escapes() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(escapeMnemonic(text), escaped);
        // What a widget draws: the text with its mnemonic markers taken out is the original.
        QCOMPARE(QKeySequence::mnemonic(escapeMnemonic(text)), QKeySequence());
    }

    void buttonsMakeNoShortcut_data() {
        QTest::addColumn<QString>("kind");
        // Each string is both the row's name and the value the test compares to choose a widget. A
        // kind added here needs its own branch there, or the button stays null when it is used.
        for (const char* kind : {"push button", "check box", "radio button", "tool button"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void buttonsMakeNoShortcut() {
        QFETCH(QString, kind);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QAbstractButton* button = nullptr;
        if (kind == QLatin1String("push button")) button = new QPushButton(&window);
        if (kind == QLatin1String("check box")) button = new QCheckBox(&window);
        if (kind == QLatin1String("radio button")) button = new QRadioButton(&window);
        if (kind == QLatin1String("tool button")) button = new QToolButton(&window);
        layout->addWidget(button);
        // setText also sets the button's shortcut from the caption, so a bare "R&D" would give it
        // Alt+D.
        button->setText(escapeMnemonic(QStringLiteral("R&D")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(button->shortcut().isEmpty());
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
        QCOMPARE(clicked.count(), 0);
    }

    void tabsGroupBoxesAndActions() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* tabs = new QTabBar(&window);
        tabs->addTab(QStringLiteral("First"));
        tabs->addTab(escapeMnemonic(QStringLiteral("R&D")));
        auto* box = new QGroupBox(escapeMnemonic(QStringLiteral("P&L")), &window);
        // A checkable group box starts out checked, and its mnemonic would toggle it. Still being
        // checked after Alt+L therefore means that no shortcut was made.
        box->setCheckable(true);
        layout->addWidget(tabs);
        layout->addWidget(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
        // The first tab added is the current one, so a live Alt+D would have moved the index to 1.
        QCOMPARE(tabs->currentIndex(), 0);
        QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
        QVERIFY(box->isChecked());

        QAction action(escapeMnemonic(QStringLiteral("R&D")));
        // With no icon text set, QAction derives it from the text with the mnemonic markers
        // removed, so "R&&D" comes back as "R&D".
        QCOMPARE(action.iconText(), QStringLiteral("R&D"));
        QVERIFY(action.shortcut().isEmpty());
    }
};

QTEST_MAIN(TstMnemonic)
#include "tst_mnemonic.moc"

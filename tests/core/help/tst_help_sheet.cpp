/*
 * Opens the help sheet on a real window and checks its contents, its height limit and the way it
 * closes. Sheets come either from a click on the help button or straight from showHelpSheet, and
 * are then searched for child widgets by object name, so those names are part of what the tests
 * depend on. The window is made anew for each test and owns the widgets created on it. The
 * suggestions opener is global, so cleanup() clears it.
 */
#include "core/help/help_button.h"
#include "velmora_design/about_footer.h"
#include "velmora_design/bottom_sheet.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace kelvanto;

// The help button and the help sheet it opens.
class TstHelpSheet : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_window = new QWidget();
        m_window->resize(1000, 700);
        m_window->show();
        // Sizes and clicks depend on a window that is really on screen, so no test starts before
        // it is.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup() {
        // suggestClosesTheSheetFirstAndPassesTheTitle installs an opener that refers to its own
        // local variables. Left in place, it would point at variables that no longer exist.
        setSuggestionsOpener({});
        delete m_window;
    }

    void buttonOpensTheSheet() {
        // The window is the button's parent and deletes it in cleanup().
        auto* button =
            new HelpButton(HelpContent{QStringLiteral("Watch list"),
                                       {{QStringLiteral("What this shows"), QStringLiteral("Companies.")}}},
                           m_window);
        button->show();
        QCOMPARE(button->toolTip(), QStringLiteral("Help"));
        QTest::mouseClick(button, Qt::LeftButton);
        // No wait is needed: the sheet already exists when the click returns.
        velmora::BottomSheet* sheet = openSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("helpTitle"))->text(),
                 QStringLiteral("Watch list"));
        sheet->accept();
    }

    void sectionsInOrderThenSuggestionAndFooter() {
        HelpContent content{QStringLiteral("Leads"),
                            {{QStringLiteral("What this shows"), QStringLiteral("Every open lead.")},
                             {QStringLiteral("Moving a lead"), QStringLiteral("Drag it → another stage.")}}};
        // The guarded pointer turns null once the sheet is deleted, so it cannot be left dangling
        // after accept().
        QPointer<velmora::BottomSheet> sheet = showHelpSheet(m_window, content);
        QStringList titles, bodies;
        for (QLabel* l : sheet->findChildren<QLabel*>(QStringLiteral("helpSectionTitle")))
            titles << l->text();
        for (QLabel* l : sheet->findChildren<QLabel*>(QStringLiteral("helpSectionBody"))) bodies << l->text();
        // Comparing whole lists checks the order and the number of sections as well as their
        // texts.
        QCOMPARE(titles, (QStringList{QStringLiteral("What this shows"), QStringLiteral("Moving a lead")}));
        QCOMPARE(bodies.last(), QStringLiteral("Drag it → another stage."));
        QVERIFY(sheet->findChild<QPushButton*>(QStringLiteral("helpSuggest")));
        auto* footer = sheet->findChild<velmora::VelmoraAboutFooter*>();
        QVERIFY(footer);
        QCOMPARE(footer->findChild<QLabel*>(QStringLiteral("footerAppName"))->text(),
                 QStringLiteral("Kelvanto"));
        sheet->accept();
    }

    void noSectionsStillHasHeadingSuggestionAndFooter() {
        QPointer<velmora::BottomSheet> sheet =
            showHelpSheet(m_window, HelpContent{QStringLiteral("Reports"), {}});
        QVERIFY(sheet->findChildren<QLabel*>(QStringLiteral("helpSectionTitle")).isEmpty());
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("helpTitle"))->text(), QStringLiteral("Reports"));
        QVERIFY(sheet->findChild<QPushButton*>(QStringLiteral("helpSuggest")));
        QVERIFY(sheet->findChild<velmora::VelmoraAboutFooter*>());
        sheet->accept();
    }

    void longHelpScrollsInsideTheSheet() {
        HelpContent content{QStringLiteral("Pipeline"), {}};
        // Forty sections are far more than the sheet can show at once, which forces it to scroll.
        for (int i = 0; i < 40; ++i)
            content.sections.append(
                {QStringLiteral("Section %1").arg(i), QStringLiteral("A paragraph of help text.")});
        QPointer<velmora::BottomSheet> sheet = showHelpSheet(m_window, content);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The window is 700 high, so the panel may be at most 560.
        QVERIFY(sheet->panel()->height() <= qRound(m_window->height() * 0.8));
        // The scroll range is only known after the contents have been laid out, so this is
        // retried.
        QTRY_VERIFY(sheet->scrollArea()->verticalScrollBar()->maximum() > 0);
        // The heading is part of the scrolled content.
        QVERIFY(sheet->scrollArea()->widget()->isAncestorOf(
            sheet->findChild<QLabel*>(QStringLiteral("helpTitle"))));
        sheet->accept();
    }

    void suggestClosesTheSheetFirstAndPassesTheTitle() {
        QString area;
        bool sheetGoneWhenOpened = false;
        // Declared before the opener so that the lambda can refer to it; it is filled in before
        // the click that runs the lambda.
        QPointer<velmora::BottomSheet> sheet;
        setSuggestionsOpener([&](QWidget* context, const QString& a) {
            area = a;
            // The sheet counts as gone if it is deleted or merely hidden, since deletion can come
            // later than closing.
            sheetGoneWhenOpened = !sheet || !sheet->isVisible();
            // A failure here marks the test as failed but returns from the lambda only, so the
            // test body carries on.
            QCOMPARE(context, m_window);
        });
        sheet = showHelpSheet(m_window, HelpContent{QStringLiteral("Settings"), {}});
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("helpSuggest")), Qt::LeftButton);
        QCOMPARE(area, QStringLiteral("Settings"));
        QVERIFY(sheetGoneWhenOpened);
        // Deletion is allowed to take some turns of the event loop, unlike the hiding checked
        // above.
        QTRY_VERIFY(!sheet);
    }

private:
    velmora::BottomSheet* openSheet() const {
        // Only direct children are searched, so a sheet is found only if its parent is the window
        // itself; otherwise the result is null.
        return m_window->findChild<velmora::BottomSheet*>(QString(), Qt::FindDirectChildrenOnly);
    }
    QWidget* m_window = nullptr;
};

// Widgets need a full application object, so the variant without a GUI will not do here.
QTEST_MAIN(TstHelpSheet)
#include "tst_help_sheet.moc"

/*
 * Builds the empty-state card from different sets of parts and checks which child widgets exist,
 * then shows it at several sizes and measures the card. Optional parts are left out by passing
 * empty values, and labels are found by object name or by their text. The card itself is reached
 * as the parent of the title label. Size checks wait for the window, since the layout settles only
 * after it is shown.
 */
#include "core/widgets/empty_state.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kelvanto;

// The empty-state card: what it shows for each combination of its parts.
class TstEmptyState : public QObject {
    Q_OBJECT

private slots:
    // A button needs both parts: a label with nothing to run, or an action with nothing to call
    // it, gives none.
    void button_data() {
        QTest::addColumn<bool>("label");
        QTest::addColumn<bool>("action");
        QTest::addColumn<bool>("button");
        QTest::newRow("label and action") << true << true << true;
        QTest::newRow("label without action") << true << false << false;
        QTest::newRow("action without label") << false << true << false;
        QTest::newRow("neither") << false << false << false;
    }
    void button() {
        QFETCH(bool, label);
        QFETCH(bool, action);
        QFETCH(bool, button);
        int pressed = 0;
        // The two empty braces stand for no message and no bullets. An empty std::function counts
        // as no action.
        EmptyState e(QStringLiteral("group"), QStringLiteral("No groups yet"), {}, {},
                     label ? std::optional<QString>(QStringLiteral("New group")) : std::nullopt,
                     action ? std::function<void()>([&pressed] { ++pressed; }) : std::function<void()>());
        QCOMPARE(e.actionButton() != nullptr, button);
        if (button) {
            QCOMPARE(e.actionButton()->text(), QStringLiteral("New group"));
            QTest::mouseClick(e.actionButton(), Qt::LeftButton);
            QCOMPARE(pressed, 1);
        }
    }

    void onlyIconAndTitleWithoutMessageAndBullets() {
        EmptyState e(QStringLiteral("inbox"), QStringLiteral("Nothing to review"));
        QVERIFY(!e.findChild<QLabel*>(QStringLiteral("emptyStateMessage")));
        QStringList texts;
        // Labels without text are passed over, so the list must come down to the title alone.
        for (QLabel* l : e.findChildren<QLabel*>())
            if (!l->text().isEmpty()) texts << l->text();
        QCOMPARE(texts, QStringList{QStringLiteral("Nothing to review")});
    }

    void messageAndBulletsInOrder() {
        EmptyState e(QStringLiteral("inbox"), QStringLiteral("No leads"),
                     QStringLiteral("Leads arrive from:"),
                     {QStringLiteral("Website enquiries"), QStringLiteral("Mailshots")});
        QCOMPARE(e.findChild<QLabel*>(QStringLiteral("emptyStateMessage"))->text(),
                 QStringLiteral("Leads arrive from:"));
        QStringList texts;
        for (QLabel* l : e.findChildren<QLabel*>()) texts << l->text();
        QVERIFY(texts.indexOf(QStringLiteral("Website enquiries")) <
                texts.indexOf(QStringLiteral("Mailshots")));
    }

    // The default card is created without a parent, so the caller has to delete it.
    void defaultFace() {
        EmptyState* e = EmptyState::makeDefault();
        QCOMPARE(e->title(), QStringLiteral("Nothing here yet"));
        QVERIFY(!e->actionButton());
        delete e;
    }

    void cardIsAtMost420Wide() {
        EmptyState e(QStringLiteral("inbox"), QStringLiteral("Wide"));
        e.resize(1200, 700);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        auto* title = e.findChild<QLabel*>(QStringLiteral("emptyStateTitle"));
        // The limit applies to the card and not to the widget, which is 1200 wide here. The check
        // is repeated until the layout has run.
        QTRY_VERIFY(title->parentWidget()->width() <= 420);
    }

    // The card gets the whole height of what it holds (a title that wraps included), in a wide
    // list area and a narrow one.
    void theCardIsNeverCutShort_data() {
        // At 1055 the card is held to its 420 limit; at 300 the area is narrower than that limit,
        // so the long title has less room and needs more lines.
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1055;
        QTest::newRow("narrow") << 300;
    }
    void theCardIsNeverCutShort() {
        QFETCH(int, width);
        EmptyState e(QStringLiteral("folder_open"), QStringLiteral("“Trial picks” has no companies yet."), {},
                     {}, QStringLiteral("Add companies"), [] {});
        e.resize(width, 380);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QWidget* card = e.findChild<QLabel*>(QStringLiteral("emptyStateTitle"))->parentWidget();
        // The height needed depends on the width, so the width must be set before it is measured.
        QTRY_VERIFY(card->width() > 0);
        // Wrapped text makes the height a function of the width, which a plain size hint does not
        // reflect; the hint serves only when the card has no such dependence.
        const int needed =
            card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
        QVERIFY2(card->height() >= needed,
                 qPrintable(QStringLiteral("%1 < %2").arg(card->height()).arg(needed)));
    }
};

QTEST_MAIN(TstEmptyState)
#include "tst_empty_state.moc"

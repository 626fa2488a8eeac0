/*
 * Builds contact group cards from an options struct and a list of row widgets, then checks the
 * shape, expansion, selection box and heading they end up with. Callbacks in the options record
 * what the card asks for, and child labels are found by object name. The selection tests treat the
 * card as a display of state it was given: a click produces a request and leaves the shown state
 * alone.
 */
#include "core/widgets/contact_group_card.h"

#include <QLabel>
#include <QTest>

using namespace kelvanto;

// The contact group card: plain row or collapsible tile, and its three-state selection.
class TstContactGroupCard : public QObject {
    Q_OBJECT

private slots:
    // The limit is strict: a card collapses when its count is greater than collapseAbove. Five
    // contacts against a limit of 5 stay plain, while one contact against 0 becomes a tile.
    void shape_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("collapseAbove");
        QTest::addColumn<bool>("collapsible");
        QTest::newRow("one contact, collapse above 1: plain") << 1 << 1 << false;
        QTest::newRow("two contacts, collapse above 1: tile") << 2 << 1 << true;
        QTest::newRow("one contact, collapse above 0: tile") << 1 << 0 << true;
        QTest::newRow("five contacts, collapse above 5: plain") << 5 << 5 << false;
    }
    void shape() {
        QFETCH(int, count);
        QFETCH(int, collapseAbove);
        QFETCH(bool, collapsible);
        ContactGroupCard::Options o;
        o.title = QStringLiteral("Acme Ltd");
        o.count = count;
        o.collapseAbove = collapseAbove;
        QList<QWidget*> rows;
        for (int i = 0; i < count; ++i) rows << new QLabel(QStringLiteral("person%1@acme.test").arg(i));
        ContactGroupCard card(o, rows);
        QCOMPARE(card.isCollapsible(), collapsible);
        QCOMPARE(card.findChild<QLabel*>(QStringLiteral("contactGroupCount"))->text(),
                 QString::number(count));
        QVERIFY(!card.selectionBox());  // no onSelected: no box
    }

    // Both cards leave collapseAbove at its default and share one options object, so the second
    // still has a count of 3 although it is handed a single row. Expansion follows
    // initiallyExpanded at first and setExpanded afterwards.
    void tileStartsAsAsked() {
        ContactGroupCard::Options o;
        o.title = QStringLiteral("Acme Ltd");
        o.count = 3;
        o.initiallyExpanded = true;
        ContactGroupCard open(o, {new QLabel(QStringLiteral("a")), new QLabel(QStringLiteral("b")),
                                  new QLabel(QStringLiteral("c"))});
        QVERIFY(open.isExpanded());
        o.initiallyExpanded = false;
        ContactGroupCard closed(o, {new QLabel(QStringLiteral("a"))});
        QVERIFY(!closed.isExpanded());
        closed.setExpanded(true);
        QVERIFY(closed.isExpanded());
    }

    // A QVariant column carries three states, since a bool column could not express "partly". Only
    // a fully selected group asks for clearing; the other two ask for everything.
    void selection_data() {
        QTest::addColumn<QVariant>("selected");  // invalid: partly selected
        QTest::addColumn<Qt::CheckState>("shown");
        QTest::addColumn<bool>("asks");
        QTest::newRow("partly selected asks for all") << QVariant() << Qt::PartiallyChecked << true;
        QTest::newRow("clear asks for all") << QVariant(false) << Qt::Unchecked << true;
        QTest::newRow("selected asks for clear") << QVariant(true) << Qt::Checked << false;
    }
    void selection() {
        QFETCH(QVariant, selected);
        QFETCH(Qt::CheckState, shown);
        QFETCH(bool, asks);
        QList<bool> asked;
        ContactGroupCard::Options o;
        o.title = QStringLiteral("Acme Ltd");
        o.subtitle = QStringLiteral("London");
        o.count = 1;
        // An invalid variant becomes an empty optional, which the card shows as partly checked; a
        // valid one passes its bool through.
        o.selected = selected.isValid() ? std::optional<bool>(selected.toBool()) : std::nullopt;
        // The callback holds a reference to the list, so the list is declared before the card and
        // outlives it.
        o.onSelected = [&asked](bool v) { asked.append(v); };
        ContactGroupCard card(o, {new QLabel(QStringLiteral("a"))});
        card.show();
        QVERIFY(card.selectionBox());
        QCOMPARE(card.selectionBox()->checkState(), shown);
        QTest::mouseClick(card.selectionBox(), Qt::LeftButton);
        // Comparing whole lists checks the number of requests along with the value: a second call
        // from the same click would fail here.
        QCOMPARE(asked, QList<bool>{asks});
        QCOMPARE(card.selectionBox()->checkState(),
                 shown);  // the screen rebuilds; the box does not flip itself
    }

    // The click goes to the heading widget and not to the card as a whole, and must run the
    // callback exactly once.
    void headingRunsOnTap() {
        int taps = 0;
        ContactGroupCard::Options o;
        o.title = QStringLiteral("Acme Ltd");
        o.count = 1;
        o.onTap = [&taps] { ++taps; };
        ContactGroupCard card(o, {new QLabel(QStringLiteral("a"))});
        card.show();
        QTest::mouseClick(card.heading(), Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    // An assigned but empty subtitle must create no label at all, so the lookup by name has to
    // return null.
    void emptySubtitleIsNotShown() {
        ContactGroupCard::Options o;
        o.title = QStringLiteral("Acme Ltd");
        o.subtitle = QString();
        ContactGroupCard card(o, {});
        QVERIFY(!card.findChild<QLabel*>(QStringLiteral("contactGroupSubtitle")));
    }
};

QTEST_MAIN(TstContactGroupCard)
#include "tst_contact_group_card.moc"

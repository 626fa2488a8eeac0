// GroupOrder and HiddenGroups: the saved tab order and the hidden shared groups.
#include "features/groups/data/group_order.h"
#include "platform/preferences/preferences.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kelvanto;

namespace {
// Tests how a saved list of ids arranges groups, and how the order and the hidden ids come back
// from the preferences. The helpers turn a string such as "c a b" into ids, ids into groups and
// groups back into ids, so cases can be written as short strings. init() points Preferences at a
// file named after the running test function and empties it, which keeps saved values from leaking
// between tests.
QList<Group> groups(const QStringList& ids) {
    QList<Group> out;
    for (const QString& id : ids) {
        Group g;
        g.id = id;
        g.name = id.toUpper();
        out.append(g);
    }
    return out;
}
QStringList idsOf(const QList<Group>& list) {
    QStringList out;
    for (const Group& g : list) out.append(g.id);
    return out;
}
QStringList split(const char* s) {
    return QString::fromLatin1(s).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
}  // namespace

class TstGroupOrder : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void init() {
        Preferences::useFile(m_dir.filePath(
            QStringLiteral("prefs-%1.ini").arg(QString::fromLatin1(QTest::currentTestFunction()))));
        // The rows of sort() share one file, as its name holds the function but not the row, so
        // clearing is what separates them.
        Preferences::store().clear();
    }

    void sort_data() {
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no saved order keeps the given order")
            << QStringList() << split("a b c") << split("a b c");
        QTest::newRow("full order") << split("c a b") << split("a b c") << split("c a b");
        // No given group has the id "gone", so it drops out; c and a lead, and b, which the order
        // does not name, follows.
        QTest::newRow("a deleted group is skipped") << split("c gone a") << split("a b c") << split("c a b");
        QTest::newRow("partial order first, rest in given order")
            << split("c") << split("a b c") << split("c a b");
        QTest::newRow("a new group comes after the ordered ones")
            << split("b a") << split("a b new") << split("b a new");
    }
    void sort() {
        QFETCH(QStringList, saved);
        QFETCH(QStringList, given);
        QFETCH(QStringList, expected);
        GroupOrder order;
        order.setOrder(saved);
        QCOMPARE(idsOf(order.sort(groups(given))), expected);
    }

    void orderSurvivesReload() {
        GroupOrder order;
        order.setOrder(split("x y"));
        GroupOrder again;
        // setOrder() has already saved, yet a new object stays empty until load() reads the
        // preferences.
        QVERIFY(again.ids().isEmpty());
        again.load();
        QCOMPARE(again.ids(), split("x y"));
        QCOMPARE(Preferences::stringList(QStringLiteral("group_order_ids")), split("x y"));
    }

    void hidingTwiceStoresOneEntry() {
        HiddenGroups hidden;
        hidden.load();
        QVERIFY(!hidden.isHidden(QStringLiteral("team")));
        hidden.hide(QStringLiteral("team"));
        hidden.hide(QStringLiteral("team"));
        // The key is written out here, so renaming it in the code, which would lose what users
        // have saved, fails this test.
        QCOMPARE(Preferences::stringList(QStringLiteral("hidden_group_ids")),
                 QStringList{QStringLiteral("team")});
        HiddenGroups reloaded;
        reloaded.load();
        QVERIFY(reloaded.isHidden(QStringLiteral("team")));
    }
};

QTEST_GUILESS_MAIN(TstGroupOrder)
#include "tst_group_order.moc"

// The one way a count and its word are written: the singular for exactly one, the plural for
// none and for many, the count as every other count is shown.
#include "core/util/plural.h"

#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

class TstPlural : public QObject {
    Q_OBJECT

private slots:
    void counts_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("counted");
        QTest::addColumn<QString>("word");
        QTest::newRow("none takes the plural") << qint64(0) << u"0 companies"_s << u"companies"_s;
        QTest::newRow("one takes the singular") << qint64(1) << u"1 company"_s << u"company"_s;
        QTest::newRow("two take the plural") << qint64(2) << u"2 companies"_s << u"companies"_s;
        QTest::newRow("thousands have commas") << qint64(1204) << u"1,204 companies"_s << u"companies"_s;
    }
    void counts() {
        QFETCH(qint64, n);
        QFETCH(QString, counted);
        QFETCH(QString, word);
        QCOMPARE(countOf(n, u"company", u"companies"), counted);
        QCOMPARE(pluralWord(n, u"company", u"companies"), word);
    }

    // Irregular plurals and phrases are whole words, not an added "s".
    void wholeWordsNotSuffixes() {
        QCOMPARE(countOf(1, u"person", u"people"), u"1 person"_s);
        QCOMPARE(countOf(3, u"person", u"people"), u"3 people"_s);
        QCOMPARE(countOf(1, u"company stays", u"companies stay"), u"1 company stays"_s);
    }
};

QTEST_GUILESS_MAIN(TstPlural)
#include "tst_plural.moc"

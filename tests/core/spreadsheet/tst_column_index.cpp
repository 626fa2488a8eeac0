/*
 * Runs columnIndex over a table of header lists, candidate lists and fallbacks and compares the
 * index it gives. QtTest pairs findsColumns with findsColumns_data by the suffix and calls it once
 * for each row, and the cells are fetched by column name, so those names must stay the same in
 * both methods.
 */
#include "core/util/spreadsheet.h"

#include <QTest>

using namespace kelvanto;

// columnIndex: the candidate order, not the column order, decides.
class TestColumnIndex : public QObject {
    Q_OBJECT
private slots:
    void findsColumns_data() {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("index");
        const QStringList sheet{QStringLiteral("name"), QStringLiteral("e-mail"), QStringLiteral("phone"),
                                QStringLiteral("company"), QStringLiteral("email address")};
        // "email" is tried first and is found only inside "email address" at index 4. That beats
        // "e-mail" at index 1, which matches the second candidate.
        QTest::newRow("earlier candidate wins over an earlier column")
            << sheet << QStringList{QStringLiteral("email"), QStringLiteral("e-mail")} << -1 << 4;
        QTest::newRow("later candidate used when the first finds nothing")
            << sheet << QStringList{QStringLiteral("mobile"), QStringLiteral("phone")} << -1 << 2;
        QTest::newRow("leftmost header holding the candidate")
            << QStringList{QStringLiteral("last contacted"), QStringLiteral("last name")}
            << QStringList{QStringLiteral("last")} << -1 << 0;
        QTest::newRow("part of a longer word matches")
            << QStringList{QStringLiteral("company"), QStringLiteral("last contacted")}
            << QStringList{QStringLiteral("last")} << -1 << 1;
        QTest::newRow("case-sensitive: headers are lower-cased by callers")
            << QStringList{QStringLiteral("Email")} << QStringList{QStringLiteral("email")} << -1 << -1;
        // The fallback 7 lies beyond the last header index, 4, so it comes back as given and is
        // not fitted to the list.
        QTest::newRow("nothing found gives the fallback")
            << sheet << QStringList{QStringLiteral("region")} << 7 << 7;
        // The 0 here is the fallback and not a position, so a caller that passes 0 must still
        // check that there is a header to read.
        QTest::newRow("no headers gives the fallback")
            << QStringList{} << QStringList{QStringLiteral("email")} << 0 << 0;
        QTest::newRow("no candidates gives the fallback") << sheet << QStringList{} << -1 << -1;
        QTest::newRow("an empty candidate matches the first header")
            << sheet << QStringList{QString()} << -1 << 0;
    }
    void findsColumns() {
        QFETCH(QStringList, headers);
        QFETCH(QStringList, candidates);
        QFETCH(int, fallback);
        QFETCH(int, index);
        QCOMPARE(columnIndex(headers, candidates, fallback), index);
    }
};

QTEST_GUILESS_MAIN(TestColumnIndex)
#include "tst_column_index.moc"

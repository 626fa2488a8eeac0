// WatchlistFilter: search by name or number, initial letters, and the order by name.
#include "features/watchlist/data/watchlist_filter.h"

#include <QTest>

using namespace kelvanto;

namespace {
WatchedCompany company(const char* number, const char* name) {
    return WatchedCompany(QString::fromUtf8(number), QString::fromUtf8(name),
                          QDateTime::currentDateTimeUtc());
}
}  // namespace

class TstWatchlistFilter : public QObject {
    Q_OBJECT
private slots:
    void matches_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<bool>("expected");
        QTest::newRow("blank query matches everything") << "Acme Ltd"
                                                        << "00000001"
                                                        << "   " << QString() << true;
        QTest::newRow("name, any case") << "Acme Ltd"
                                        << "00000001"
                                        << " ACME " << QString() << true;
        QTest::newRow("number when the name does not") << "Bramble Foods"
                                                       << "00012345"
                                                       << "0123" << QString() << true;
        QTest::newRow("neither") << "Bramble Foods"
                                 << "00012345"
                                 << "zebra" << QString() << false;
        QTest::newRow("leading blank, letter A") << " acme"
                                                 << "1" << QString() << "A" << true;
        QTest::newRow("digit letter") << "3D Works"
                                      << "1" << QString() << "3" << true;
        QTest::newRow("empty name never matches a letter") << "   "
                                                           << "1" << QString() << "A" << false;
        QTest::newRow("query and letter must both hold") << "Acme Ltd"
                                                         << "1"
                                                         << "acme"
                                                         << "B" << false;
    }
    void matches() {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, query);
        QFETCH(QString, letter);
        QFETCH(bool, expected);
        const std::optional<QString> l = letter.isNull() ? std::nullopt : std::optional<QString>(letter);
        QCOMPARE(
            WatchlistFilter::matches(WatchedCompany(number, name, QDateTime::currentDateTimeUtc()), query, l),
            expected);
    }

    void availableLetters() {
        const QList<WatchedCompany> list{company("1", " acme"), company("2", "Apex"),
                                         company("3", "3D Works"), company("4", "  "),
                                         company("5", "bramble")};
        QCOMPARE(WatchlistFilter::availableLetters(list),
                 (QSet<QString>{QStringLiteral("A"), QStringLiteral("3"), QStringLiteral("B")}));
    }

    void byNameLeavesInputAlone() {
        const QList<WatchedCompany> list{company("1", "beta"), company("2", "Alpha"),
                                         company("3", "alpha 2")};
        const QList<WatchedCompany> sorted = WatchlistFilter::byName(list);
        QCOMPARE(sorted[0].companyName, QStringLiteral("Alpha"));
        QCOMPARE(sorted[1].companyName, QStringLiteral("alpha 2"));
        QCOMPARE(sorted[2].companyName, QStringLiteral("beta"));
        QCOMPARE(list[0].companyName, QStringLiteral("beta"));
    }
};

QTEST_GUILESS_MAIN(TstWatchlistFilter)
#include "tst_watchlist_filter.moc"

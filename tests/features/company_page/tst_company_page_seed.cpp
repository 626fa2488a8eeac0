// The trial stack's seed opens every company of the watch list on a full page: profile, officers
// with one of them among the e-mail contacts, filings of several kinds, several years of accounts
// with one read from a PDF, contacts and history.
#include "company_page_env.h"

#include "features/company/widgets/officers_list.h"

#include <QFile>
#include <QSet>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

QJsonObject readJson(const char* path) {
    QFile f(QString::fromUtf8(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

}  // namespace

class TstCompanyPageSeed : public QObject {
    Q_OBJECT

    std::unique_ptr<CompanyPageEnv> env;
    QJsonObject seed;

private slots:
    void initTestCase() {
        seed = readJson(KELVANTO_COMPANY_SEED);
        QVERIFY(!seed.isEmpty());
    }
    void init() {
        env = std::make_unique<CompanyPageEnv>();
        QVERIFY(env->start());
        // Served as the trial backend serves it: by method and path.
        auto replies = std::make_shared<QJsonObject>(seed);
        env->backend.handle("GET", QStringLiteral("/**"), [replies](const FakeRequest& r) {
            const auto it = replies->constFind(QStringLiteral("GET ") + r.decodedPath);
            if (it == replies->constEnd())
                return FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Not seeded")}},
                                       404);
            return FakeReply::json(*it);
        });
    }
    void cleanup() { env.reset(); }

    void everyWatchedCompanyOpensOnAFullPage_data() {
        QTest::addColumn<QString>("number");
        const QJsonArray watched = readJson(KELVANTO_WATCHLIST_SEED).value(QStringLiteral("items")).toArray();
        QVERIFY(watched.size() >= 30);
        for (const QJsonValue& v : watched) {
            const QString number = v.toObject().value(QStringLiteral("company_number")).toString();
            QTest::newRow(qPrintable(number)) << number;
        }
    }
    void everyWatchedCompanyOpensOnAFullPage() {
        QFETCH(QString, number);
        CompanyDetailScreen* screen = env->open(number);
        QVERIFY(screen);
        const CompanyPageController& page = *screen->controller();
        QVERIFY2(page.profile(), qPrintable(number));
        QCOMPARE(page.profile()->companyNumber, number);
        QVERIFY(page.officersOrEmpty().size() >= 3);
        QSet<QString> kinds;
        for (const FilingItem& f : page.filingsOrEmpty()) kinds.insert(f.category.value_or(QString()));
        QVERIFY2(kinds.size() >= 3, qPrintable(QStringList(kinds.values()).join(QLatin1Char(','))));
        const AccountsSummary summary = page.summaryOrEmpty();
        QVERIFY(summary.periods.size() >= 2);
        QVERIFY(std::any_of(summary.periods.begin(), summary.periods.end(),
                            [](const AccountsPeriod& p) { return p.source == QStringLiteral("pdf"); }));
        // The contacts come in the background; then one officer is a possible contact.
        QTRY_VERIFY(!page.contactListOrEmpty().isEmpty());
        auto* officers = qobject_cast<OfficersList*>(screen->card(QStringLiteral("officersList")));
        QVERIFY(officers);
        int matched = 0;
        for (int row = 0; row < officers->model()->rowCount(); ++row)
            if (!officers->model()->index(row).data(OfficersModel::MatchEmailRole).toString().isEmpty())
                ++matched;
        QVERIFY2(matched >= 1, qPrintable(number));
        QTRY_VERIFY(!page.listsByEmail().isEmpty());
        QVERIFY(awaitTask(env->companies->activityCounts(number)).total > 0);
    }
};

QTEST_MAIN(TstCompanyPageSeed)
#include "tst_company_page_seed.moc"

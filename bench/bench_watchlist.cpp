// The watch list at 10,000 companies: all() served from the box (the backend out of reach), and
// one pass of the watch list screen's pipeline (tab, quick filter, search, letter, sort) and of
// WatchlistFilter. Targets: under 100 ms to load, under 16 ms (one frame) for a filter and sort.
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/watchlist_filter.h"
#include "platform/box_store/box_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

using namespace kelvanto;

namespace {

constexpr int kCompanies = 10'000;
constexpr int kRounds = 20;

template <typename T>
T await(QCoro::Task<T> task) {
    std::optional<T> result;
    bool done = false;
    [](QCoro::Task<T> t, std::optional<T>* out, bool* finished) -> QCoro::Task<void> {
        *out = co_await std::move(t);
        *finished = true;
    }(std::move(task), &result, &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return std::move(*result);
}

WatchedCompany make(int i) {
    static const QStringList words{QStringLiteral("Halden"),  QStringLiteral("Corran"),
                                   QStringLiteral("Pennant"), QStringLiteral("Ashby"),
                                   QStringLiteral("Tamar"),   QStringLiteral("Kestrel"),
                                   QStringLiteral("Solway"),  QStringLiteral("Medway"),
                                   QStringLiteral("Fenland"), QStringLiteral("Malvern")};
    static const QStringList kinds{QStringLiteral("Bakeries"),  QStringLiteral("Marine"),
                                   QStringLiteral("Logistics"), QStringLiteral("Software"),
                                   QStringLiteral("Joinery"),   QStringLiteral("Care Homes")};
    static const QStringList suffixes{QStringLiteral("Limited"), QStringLiteral("Ltd"), QStringLiteral("LLP"),
                                      QStringLiteral("PLC")};
    WatchedCompany c(QStringLiteral("%1").arg(i + 1, 8, 10, QLatin1Char('0')),
                     words[i % 10] + QLatin1Char(' ') + kinds[(i / 10) % 6] + QLatin1Char(' ') +
                         QString::number(i) + QLatin1Char(' ') + suffixes[i % 4],
                     QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc()).addSecs(i * 600));
    c.status = i % 9 == 0 ? QStringLiteral("dissolved") : QStringLiteral("active");
    if (i % 7 != 0) c.accountsNextDue = QDate(2025, 1, 1).addDays(i % 400);
    c.accountsOverdue = i % 23 == 0;
    c.validated = i % 5 == 0;
    c.validationSource = i % 3 == 0 ? QStringLiteral("automapped") : QStringLiteral("manual");
    c.sicCodes = {QStringLiteral("62020")};
    c.website = QStringLiteral("https://www.example%1.co.uk").arg(i);
    return c;
}

QString stripSuffix(const QString& text) {
    static const QRegularExpression suffix(QStringLiteral("\\b(limited|ltd\\.?|plc|llp)\\b"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = text.toLower();
    s.replace(suffix, QStringLiteral(" "));
    s.replace(spaces, QStringLiteral(" "));
    return s.trimmed();
}

// The screen's pipeline with the quick filter "dueSoon"-like test replaced by "active", a search
// text, a letter and the "Needs attention" sort.
QList<WatchedCompany> pipeline(const QList<WatchedCompany>& all, const QSet<QString>& grouped,
                               const QString& search, const std::optional<QString>& letter) {
    const QString query = search.trimmed().toLower();
    const QString strippedQuery = stripSuffix(query);
    QList<WatchedCompany> rows;
    for (const WatchedCompany& c : all) {
        if (query.isEmpty() && grouped.contains(c.companyNumber)) continue;
        if (c.status != QLatin1String("active")) continue;
        if (!query.isEmpty() && !stripSuffix(c.companyName).contains(strippedQuery) &&
            !c.companyNumber.toLower().contains(query))
            continue;
        if (letter && WatchlistFilter::initialOf(c.companyName) != *letter) continue;
        rows.append(c);
    }
    const qint64 never = QDate(9999, 1, 1).toJulianDay();
    std::sort(rows.begin(), rows.end(), [never](const WatchedCompany& a, const WatchedCompany& b) {
        if (a.accountsOverdue != b.accountsOverdue) return a.accountsOverdue;
        const qint64 da = a.accountsNextDue ? a.accountsNextDue->toJulianDay() : never;
        const qint64 db = b.accountsNextDue ? b.accountsNextDue->toJulianDay() : never;
        if (da != db) return da < db;
        return a.companyName.compare(b.companyName, Qt::CaseInsensitive) < 0;
    });
    return rows;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    BoxStore store(dir.path());
    HiveBoxes::openAll(store);

    std::map<BoxKey, QVariant> entries;
    QList<WatchedCompany> source;
    for (int i = 0; i < kCompanies; ++i) {
        source.append(make(i));
        entries.insert_or_assign(BoxKey(source.last().companyNumber), QVariant(source.last().toMap()));
    }
    HiveBoxes::watchlistBox().putAll(entries);

    ApiClientOptions options;
    options.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));  // nothing listens: all() serves the box
    ApiClient api(options);
    BackendOracleWatchlistRepository repo(api);

    std::vector<double> loads;
    QList<WatchedCompany> all;
    for (int r = 0; r < kRounds / 2; ++r) {
        QElapsedTimer t;
        t.start();
        all = await(repo.all());
        loads.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    QSet<QString> grouped;
    for (int i = 0; i < kCompanies; i += 4) grouped.insert(source[i].companyNumber);

    struct Case {
        const char* name;
        QString search;
        std::optional<QString> letter;
    };
    const Case cases[] = {{"tab + active + sort", QString(), std::nullopt},
                          {"search \"halden ltd\" + sort", QStringLiteral("halden ltd"), std::nullopt},
                          {"letter T + sort", QString(), QStringLiteral("T")}};

    std::printf("bench_watchlist: %d watched companies\n", kCompanies);
    std::printf("  all() from the box (backend unreachable): median %.2f ms (target < 100 ms)\n",
                median(loads));
    for (const Case& c : cases) {
        std::vector<double> times;
        qsizetype shown = 0;
        for (int r = 0; r < kRounds; ++r) {
            QElapsedTimer t;
            t.start();
            shown = pipeline(all, grouped, c.search, c.letter).size();
            times.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("  pipeline %-28s: median %.2f ms, %lld rows (target < 16 ms)\n", c.name, median(times),
                    static_cast<long long>(shown));
    }
    std::vector<double> filterTimes;
    qsizetype matched = 0;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        QList<WatchedCompany> picked;
        const QString query = QStringLiteral("kestrel");
        for (const WatchedCompany& c : all)
            if (WatchlistFilter::matchesPrepared(c, query, QStringLiteral("K"))) picked.append(c);
        picked = WatchlistFilter::byName(picked);
        const QSet<QString> letters = WatchlistFilter::availableLetters(all);
        matched = picked.size() + letters.size() * 0;
        filterTimes.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("  WatchlistFilter matches + byName + letters: median %.2f ms, %lld rows (target < 16 ms)\n",
                median(filterTimes), static_cast<long long>(matched));
    HiveBoxes::reset();
    return 0;
}

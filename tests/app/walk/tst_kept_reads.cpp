// What stays on show when the server goes quiet, in the program as main starts it: a list read
// again (Refresh, or the return from a page) keeps its rows and says it waits for the server, and
// once the server answers it shows the server's truth with nobody pressing Refresh. A page pushed
// above the shell says how the server fares as the shell does.
#include "walk_frame.h"

#include "app/kelvanto_app.h"
#include "core/health/backend_health_service.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/shell_services.h"
#include "core/nav/status_strip.h"
#include "core/nav/top_bar.h"
#include "features/contacts_lists/widgets/list_tiles.h"
#include "features/watchlist/watchlist_controller.h"
#include "features/watchlist/watchlist_screen.h"
#include "trial_store.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QtTest>

#include <algorithm>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

const QString kWaiting = QStringLiteral("Waiting for the server — showing what was loaded before.");

bool onScreen(const QWidget* w) {
    return w && w->isVisible() && w->width() > 0 && w->height() > 0 && w->window()->isVisible();
}

QWidget* shownNamed(QWidget* root, const QString& name) {
    for (QWidget* w : root->findChildren<QWidget*>(name))
        if (onScreen(w)) return w;
    return nullptr;
}

// The note above a list kept on show, as the user reads it; empty when there is none.
QString noteShown(QWidget* root) {
    auto* text = qobject_cast<QLabel*>(shownNamed(root, QStringLiteral("stateNoteText")));
    return text ? text->text() : QString();
}

bool spinnerShown(QWidget* root) {
    return shownNamed(root, QStringLiteral("stateLoading")) != nullptr;
}

QStringList tileNames(QWidget* root) {
    QStringList names;
    for (ContactListTile* tile : root->findChildren<ContactListTile*>())
        if (onScreen(tile)) names << tile->list().name;
    return names;
}

// The companies the watch list holds, as its screen shows them.
QStringList companyNames(QWidget* root) {
    QStringList names;
    auto* screen = root->findChild<WatchlistScreen*>();
    if (!screen || !screen->controller().companies()) return names;
    for (const WatchedCompany& company : *screen->controller().companies()) names << company.companyName;
    return names;
}

}  // namespace

Q_DECLARE_METATYPE(kelvanto::test::WalkFrame::Trouble)

class TstKeptReads : public QObject {
    Q_OBJECT

    WalkFrame frame;

    QWidget* main() const { return &frame.window(); }
    Navigator& nav() const { return frame.navigator(); }

    // The name of `key`'s item of the collection `path` on the server, set to `name`.
    void renameOnServer(const QString& path, const QString& keyField, const QJsonValue& key,
                        const QString& field, const QString& name) {
        if (std::optional<QList<QJsonObject>> items = frame.store().collectionItems(path)) {
            for (QJsonObject& item : *items)
                if (item.value(keyField) == key) item.insert(field, name);
            QVERIFY(frame.store().setCollectionItems(path, *items));
            return;
        }
        std::optional<QJsonValue> reply = frame.store().seeded("GET", path);
        QVERIFY(reply && reply->isObject());
        QJsonObject whole = reply->toObject();
        for (auto it = whole.begin(); it != whole.end(); ++it) {
            if (!it.value().isArray()) continue;
            QJsonArray list = it.value().toArray();
            for (qsizetype i = 0; i < list.size(); ++i) {
                QJsonObject item = list.at(i).toObject();
                if (item.value(keyField) != key) continue;
                item.insert(field, name);
                list.replace(i, item);
            }
            it.value() = list;
        }
        frame.store().setSeeded("GET", path, whole);
    }

    void shoot(const QString& what) const { frame.shootInThemes(what); }

    static void troubleRows() {
        QTest::addColumn<int>("width");
        QTest::addColumn<WalkFrame::Trouble>("trouble");
        for (int width : {1280, 700}) {
            QTest::addRow("%d px, no answer", width) << width << WalkFrame::Trouble::hangs;
            QTest::addRow("%d px, 503", width) << width << WalkFrame::Trouble::unavailable;
        }
    }

private slots:
    void initTestCase() {
        QString why;
        if (!frame.start(&why)) QFAIL(qPrintable(why));
    }

    void cleanup() {
        frame.setTrouble(WalkFrame::Trouble::none);
        while (nav().depth() > 1) nav().pop();
        frame.closeLeftovers();
        main()->resize(1280, 800);
        // Each test enters its destination anew.
        QVERIFY(frame.goTo(AppDestination::settings));
        frame.settle();
        // The next test starts with the server heard again.
        if (BackendHealthService* health = ShellServices::get().backendHealth)
            QTRY_VERIFY_WITH_TIMEOUT(health->state() == BackendHealth::up && health->failureCount() == 0,
                                     15000);
    }

    void theWatchListKeepsItsRowsWhenReadAgain_data() { troubleRows(); }
    void theWatchListKeepsItsRowsWhenReadAgain() {
        QFETCH(int, width);
        QFETCH(WalkFrame::Trouble, trouble);
        main()->resize(width, 800);
        QVERIFY(frame.goTo(AppDestination::watch));
        QAbstractItemView* rows = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((rows = qobject_cast<QAbstractItemView*>(
                                      shownNamed(main(), QStringLiteral("watchlistRows")))) != nullptr,
                                 30000);
        QTRY_VERIFY(!companyNames(main()).isEmpty() && rows->model()->rowCount() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(shownNamed(main(), QStringLiteral("refreshButton")), 30000);
        frame.settle();
        const QStringList before = companyNames(main());
        const int shownRows = rows->model()->rowCount();
        const QString number = QStringLiteral("09876543");
        const QString name = QStringLiteral("Harbour Lane Analytics Ltd");
        const QString renamed = QStringLiteral("Harbour Lane Analytics (Holdings) Ltd");
        QVERIFY2(before.contains(name), qPrintable(before.join(QStringLiteral(", "))));

        frame.setTrouble(trouble);
        WalkContext c{frame, {}};
        QVERIFY2(clickNamed(QStringLiteral("refreshButton"))(c), qPrintable(c.why));
        QCoreApplication::processEvents();
        // At once and all through the wait: the rows stay, no spinner takes their place.
        QVERIFY2(onScreen(rows) && !spinnerShown(main()), "the rows gave way as the read began");
        QCOMPARE(rows->model()->rowCount(), shownRows);
        QTRY_COMPARE_WITH_TIMEOUT(noteShown(main()), kWaiting, 10000);
        QVERIFY2(onScreen(rows) && !spinnerShown(main()), "the rows gave way while the server was silent");
        QCOMPARE(rows->model()->rowCount(), shownRows);
        shoot(QStringLiteral("watch_list_waiting"));
        QCOMPARE(companyNames(main()), before);

        // The server's truth moves on meanwhile; once it answers, it shows with no Refresh.
        renameOnServer(QStringLiteral("/watchlist"), QStringLiteral("company_number"), number,
                       QStringLiteral("company_name"), renamed);
        const auto restore = qScopeGuard([&] {
            renameOnServer(QStringLiteral("/watchlist"), QStringLiteral("company_number"), number,
                           QStringLiteral("company_name"), name);
        });
        frame.setTrouble(WalkFrame::Trouble::none);
        QTRY_VERIFY_WITH_TIMEOUT(companyNames(main()).contains(renamed), 15000);
        QTRY_COMPARE(noteShown(main()), QString());
        QVERIFY(onScreen(rows));
    }

    void contactListsKeepTheirListsWhenReadAgainOnReturn_data() { troubleRows(); }
    void contactListsKeepTheirListsWhenReadAgainOnReturn() {
        QFETCH(int, width);
        QFETCH(WalkFrame::Trouble, trouble);
        main()->resize(width, 800);
        QVERIFY(frame.goTo(AppDestination::contactLists));
        const QString name = QStringLiteral("Spring mailshot");
        const QString renamed = QStringLiteral("Spring mailshot 2026");
        QTRY_VERIFY_WITH_TIMEOUT(tileNames(main()).contains(name), 30000);
        frame.settle();
        const QStringList before = tileNames(main());

        // A list opened, and left while the server is silent: the lists are read again on return.
        WalkContext c{frame, {}};
        QVERIFY2(click(name)(c), qPrintable(c.why));
        QTRY_COMPARE(nav().depth(), 2);
        frame.settle();
        frame.setTrouble(trouble);
        QAbstractButton* back = Navigator::backArrowOf(nav().current());
        QVERIFY(back);
        back->click();
        QTRY_COMPARE(nav().depth(), 1);
        QCoreApplication::processEvents();
        QVERIFY2(!spinnerShown(main()), "the lists gave way as the read began");
        QCOMPARE(tileNames(main()), before);
        QTRY_COMPARE_WITH_TIMEOUT(noteShown(main()), kWaiting, 10000);
        QVERIFY2(!spinnerShown(main()), "the lists gave way while the server was silent");
        QCOMPARE(tileNames(main()), before);
        shoot(QStringLiteral("contact_lists_waiting"));

        renameOnServer(QStringLiteral("/contact-lists"), QStringLiteral("listId"), 1, QStringLiteral("name"),
                       renamed);
        const auto restore = qScopeGuard([&] {
            renameOnServer(QStringLiteral("/contact-lists"), QStringLiteral("listId"), 1,
                           QStringLiteral("name"), name);
        });
        frame.setTrouble(WalkFrame::Trouble::none);
        QTRY_VERIFY_WITH_TIMEOUT(tileNames(main()).contains(renamed), 15000);
        QTRY_COMPARE(noteShown(main()), QString());
    }

    // Contact Lists is made anew on each visit: come back to it while the server is silent and the
    // lists read last show at once, saying so, until the fresh read answers.
    void contactListsOpenedAfreshShowTheListsReadBefore_data() { troubleRows(); }
    void contactListsOpenedAfreshShowTheListsReadBefore() {
        QFETCH(int, width);
        QFETCH(WalkFrame::Trouble, trouble);
        main()->resize(width, 800);
        QVERIFY(frame.goTo(AppDestination::contactLists));
        const QString name = QStringLiteral("Spring mailshot");
        const QString renamed = QStringLiteral("Spring mailshot 2026");
        QTRY_VERIFY_WITH_TIMEOUT(tileNames(main()).contains(name), 30000);
        frame.settle();
        const QStringList before = tileNames(main());
        QVERIFY(frame.goTo(AppDestination::settings));
        frame.settle();

        frame.setTrouble(trouble);
        QVERIFY(frame.goTo(AppDestination::contactLists, false));
        QCoreApplication::processEvents();
        QVERIFY2(!spinnerShown(main()), "a spinner showed in place of the lists read before");
        QCOMPARE(tileNames(main()), before);
        QTRY_COMPARE_WITH_TIMEOUT(noteShown(main()), kWaiting, 10000);
        QVERIFY2(!spinnerShown(main()), "the lists gave way while the server was silent");
        QCOMPARE(tileNames(main()), before);
        shoot(QStringLiteral("contact_lists_afresh_waiting"));

        renameOnServer(QStringLiteral("/contact-lists"), QStringLiteral("listId"), 1, QStringLiteral("name"),
                       renamed);
        const auto restore = qScopeGuard([&] {
            renameOnServer(QStringLiteral("/contact-lists"), QStringLiteral("listId"), 1,
                           QStringLiteral("name"), name);
        });
        frame.setTrouble(WalkFrame::Trouble::none);
        QTRY_VERIFY_WITH_TIMEOUT(tileNames(main()).contains(renamed), 15000);
        QTRY_COMPARE(noteShown(main()), QString());
    }

    // A company page opened while the server is silent: its pill leaves "Online" within 3 s of the
    // page's first read going unanswered, the banner takes the strip's place within 8 s, and both
    // go within 2 s of the server's answer. The window's own intervals, as main starts it.
    void aPageAboveTheShellShowsTheChipAndTheBanner_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1280 px") << 1280;
        QTest::newRow("700 px") << 700;
    }
    void aPageAboveTheShellShowsTheChipAndTheBanner() {
        QFETCH(int, width);
        main()->resize(width, 800);
        QVERIFY(frame.goTo(AppDestination::watch));
        frame.settle();
        const int depth = nav().depth();

        frame.setTrouble(WalkFrame::Trouble::hangs);
        QElapsedTimer since;
        since.start();
        openCompany(nav().current(), QStringLiteral("09876543"));
        QTRY_COMPARE(nav().depth(), depth + 1);
        QWidget* page = nav().current();
        auto* strip = page->findChild<BackendStatusStrip*>();
        QVERIFY2(strip, "the page has no status strip");
        auto* pill = strip->findChild<BackendStatusPill*>();
        QVERIFY(pill);
        const auto left = [&](int limitMs) { return std::max(0, limitMs - int(since.elapsed())); };
        QVERIFY2(
            QTest::qWaitFor([&] { return onScreen(pill) && pill->label() != QStringLiteral("Online"); },
                            left(3000)),
            qPrintable(
                QStringLiteral("the pill said \"%1\" after %2 ms").arg(pill->label()).arg(since.elapsed())));
        auto* banner = page->findChild<QWidget*>(QStringLiteral("offlineBanner"));
        QVERIFY(banner);
        QVERIFY2(QTest::qWaitFor([&] { return onScreen(banner); }, left(8000)),
                 qPrintable(QStringLiteral("no banner after %1 ms").arg(since.elapsed())));
        // In the strip's place, right under the page's top bar.
        QTRY_COMPARE(banner->mapTo(page, QPoint(0, 0)).y(), page->findChild<TopBar*>()->height());
        shoot(QStringLiteral("company_page_offline"));

        frame.setTrouble(WalkFrame::Trouble::none);
        since.restart();
        QVERIFY2(QTest::qWaitFor([&] { return !banner->isVisible(); }, 2000),
                 qPrintable(QStringLiteral("the banner stayed %1 ms after the answer").arg(since.elapsed())));
        QTRY_COMPARE(pill->label(), QStringLiteral("Online"));
        QVERIFY(onScreen(pill));
    }
};

QTEST_MAIN(TstKeptReads)
#include "tst_kept_reads.moc"

// The campaign recipients sheet: its texts as tables, and the sheet itself against the fake
// backend (the request, the empty reply, a failure, a row opening the person).
#include "json_fixture.h"
#include "stats_env.h"

#include "core/widgets/state_view.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/widgets/top_contacts_list.h"
#include "features/sendgrid/data/stats_text.h"
#include "features/sendgrid/widgets/campaign_recipients_sheet.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::VelmoraThemes;

#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING
// Checks the recipients sheet on two levels: the text and colour helpers are called directly with
// values from data tables, and the sheet itself is opened over a fake backend that answers the
// recipients endpoint. A sheet test registers a reply, calls openSheet, which returns once the
// first load has finished, and then reads the heading, the state view, the model or the recorded
// request. init and cleanup give each data row its own environment and repository, so replies,
// requests and opened people do not carry over. The metatype declarations let optional values
// travel through table columns.
Q_DECLARE_METATYPE(std::optional<QString>)
#endif
Q_DECLARE_METATYPE(std::optional<int>)
#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_QINT64  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_QINT64
Q_DECLARE_METATYPE(std::optional<qint64>)

#endif
namespace {

// Sets only the address and the four counters; the rest keeps its defaults. All parameters are
// qint64, so the compiler will not catch a swapped pair: the order is opens, clicks, bounces,
// events.
CampaignRecipient recipient(qint64 opens, qint64 clicks, qint64 bounces, qint64 events) {
    CampaignRecipient r;
    r.email = u"ann@x.com"_s;
    r.opens = opens;
    r.clicks = clicks;
    r.bounces = bounces;
    r.eventCount = events;
    return r;
}

}  // namespace

class TstRecipientsSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<StatsEnv> env;
    // Built from env's API client and therefore declared after env: members are destroyed in
    // reverse order, so the repository goes first even without cleanup.
    std::unique_ptr<EngagementRepository> repo;

    // Opens the sheet and waits up to five seconds for its first load. A timeout gives null, which
    // callers check with QVERIFY. The action is fixed to "open", which is why the expected queries
    // contain type=open.
    CampaignRecipientsSheet* openSheet(std::optional<QString> campaign, std::optional<int> days,
                                       QString title) {
        auto* sheet = new CampaignRecipientsSheet(env->window.get(), repo.get(), std::move(campaign), days,
                                                  u"open"_s, std::move(title));
        // Connected before open(). The wait below needs an emission after it starts, so this
        // relies on the load finishing in the event loop and not inside open().
        QSignalSpy loaded(sheet, &CampaignRecipientsSheet::loadFinished);
        sheet->open();
        if (!loaded.wait(5000)) return nullptr;
        return sheet;
    }

private slots:
    void init() {
        env = std::make_unique<StatsEnv>();
        QVERIFY(env->start());
        repo = std::make_unique<EngagementRepository>(*env->api);
    }
    void cleanup() {
        // The repository was built from env's API client, so it is released before env.
        repo.reset();
        env.reset();
    }

    void theScopeLineNamesWhatIsListed_data() {
        QTest::addColumn<std::optional<QString>>("campaign");
        QTest::addColumn<std::optional<int>>("days");
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("query");
        // The space must go out as %20 and the plus as %2B. A bare plus in a query is commonly
        // decoded as a space, which would ask for a different campaign.
        QTest::newRow("a campaign") << std::optional<QString>(u"Spring + News"_s) << std::optional<int>()
                                    << u"Spring + News"_s << u"campaign=Spring%20%2B%20News&type=open"_s;
        QTest::newRow("all e-mail of 7 days")
            << std::optional<QString>() << std::optional<int>(7)
            << u"Across every campaign in the last 7 days"_s << u"days=7&type=open"_s;
        // An unset filter is left out of the query altogether, not sent as an empty campaign= or
        // days=.
        QTest::newRow("neither") << std::optional<QString>() << std::optional<int>()
                                 << u"Across every campaign"_s << u"type=open"_s;
    }
    void theScopeLineNamesWhatIsListed() {
        QFETCH(std::optional<QString>, campaign);
        QFETCH(std::optional<int>, days);
        QFETCH(QString, query);
        env->backend.onJson(
            "GET", u"/engagement/campaign/recipients"_s,
            QJsonArray{QJsonObject{{u"email"_s, u"a@x.com"_s}}, QJsonObject{{u"email"_s, u"b@x.com"_s}}});
        CampaignRecipientsSheet* sheet = openSheet(campaign, days, u"Opened · last 7 days"_s);
        QVERIFY(sheet);
        // The label may paint a shortened text, so the full one is compared. The cast is
        // unchecked: scope() has to stay an ElidedLabel.
        QTEST(static_cast<velmora::ElidedLabel*>(sheet->scope())->fullText(), "scope");
        // The heading is the title as passed in plus the number of rows, here 2. It does not
        // depend on days, so it reads the same in the rows where days is unset.
        QCOMPARE(sheet->heading()->text(), u"Opened · last 7 days · 2"_s);
        QCOMPARE(env->backend.last().rawQuery, query);
        // Closes the sheet while the window it was opened over still exists; cleanup destroys that
        // window next.
        sheet->reject();
    }

    // Zero counts are left out and each kind has its own singular. The event total appears only
    // when opens, clicks and bounces are all zero: 1, 0, 2 with 3 events gives "1 open · 2
    // bounces", with no mention of the events.
    void theCountsLine_data() {
        QTest::addColumn<CampaignRecipient>("r");
        QTest::addColumn<QString>("text");
        QTest::newRow("one open, two bounces") << recipient(1, 0, 2, 3) << u"1 open · 2 bounces"_s;
        QTest::newRow("all kinds") << recipient(2, 1, 0, 3) << u"2 opens · 1 click"_s;
        QTest::newRow("only events") << recipient(0, 0, 0, 3) << u"3 events"_s;
        QTest::newRow("one event") << recipient(0, 0, 0, 1) << u"1 event"_s;
    }
    void theCountsLine() {
        QFETCH(CampaignRecipient, r);
        QTEST(CampaignRecipientsModel::countsFor(r), "text");
    }

    // A score takes the chip's text; without one the initial comes from the name, then from the
    // address, then "?". The scores sit on the band edges: 70 is already green, 40 already
    // primary, 39 still muted. The colour role travels as an int and is cast back before the
    // lookup.
    void theLeadChip_data() {
        QTest::addColumn<std::optional<qint64>>("score");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("band");
        const int muted = int(ColorRole::onSurfaceVariant), primary = int(ColorRole::primary),
                  green = int(ColorRole::success);
        QTest::newRow("70 is green") << std::optional<qint64>(70) << std::optional<QString>() << u"a@x.com"_s
                                     << u"70"_s << green;
        QTest::newRow("40 is primary")
            << std::optional<qint64>(40) << std::optional<QString>() << u"a@x.com"_s << u"40"_s << primary;
        QTest::newRow("39 is muted") << std::optional<qint64>(39) << std::optional<QString>() << u"a@x.com"_s
                                     << u"39"_s << muted;
        // The leading blank shows that the initial is the first letter after trimming, and the
        // address starts with z so that B can only come from the name.
        QTest::newRow("the name's initial in capitals")
            << std::optional<qint64>() << std::optional<QString>(u" bea"_s) << u"z@x.com"_s << u"B"_s
            << muted;
        QTest::newRow("the address's initial")
            << std::optional<qint64>() << std::optional<QString>() << u"carl@x.com"_s << u"C"_s << muted;
        QTest::newRow("nothing to show")
            << std::optional<qint64>() << std::optional<QString>() << u""_s << u"?"_s << muted;
    }
    void theLeadChip() {
        QFETCH(std::optional<qint64>, score);
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, email);
        QFETCH(int, band);
        CampaignRecipient r;
        r.leadScore = score;
        r.contactName = name;
        r.email = email;
        QTEST(CampaignRecipientsModel::chipTextFor(r), "text");
        QCOMPARE(scoreBandColor(score), VelmoraThemes::color(ColorRole(band)));
    }

    // The input is UTC and the output local time: 09:07Z in March stays 09:07, while 08:07Z in
    // July becomes 09:07. A text that is no timestamp gives an empty string, just as a missing one
    // does.
    void theLastTime_data() {
        QTest::addColumn<std::optional<QString>>("lastAt");
        QTest::addColumn<QString>("text");
        QTest::newRow("winter") << std::optional<QString>(u"2025-03-05T09:07:00Z"_s) << u"5 Mar 09:07"_s;
        QTest::newRow("summer is an hour on")
            << std::optional<QString>(u"2025-07-05T08:07:00Z"_s) << u"5 Jul 09:07"_s;
        QTest::newRow("unparsable") << std::optional<QString>(u"yesterday"_s) << QString();
        QTest::newRow("none") << std::optional<QString>() << QString();
    }
    void theLastTime() {
        QFETCH(std::optional<QString>, lastAt);
        QTEST(stats_text::recipientTime(lastAt), "text");
    }

    void anEmptyReplySaysSo() {
        env->backend.onJson("GET", u"/engagement/campaign/recipients"_s, QJsonArray{});
        CampaignRecipientsSheet* sheet = openSheet(u"Spring"_s, std::nullopt, u"Opened"_s);
        QVERIFY(sheet);
        QCOMPARE(sheet->heading()->text(), u"Opened · 0"_s);
        // A successful load without rows has its own face, distinct from the error face, and the
        // heading still counts: 0.
        QCOMPARE(sheet->stateView()->face(), StateFace::empty);
        auto* empty = named<QLabel>(sheet, u"recipientsEmpty"_s);
        QVERIFY(empty);
        QCOMPARE(empty->text(), u"No recipients for this action."_s);
        sheet->reject();
    }

    void aRowOpensThePersonOnTheEmailTab() {
        // The second person has nothing but an address, so the model also meets missing optional
        // fields. That row is the one clicked, which tells its address apart from the first row's.
        env->backend.onJson("GET", u"/engagement/campaign/recipients"_s,
                            json(R"([{"email": "ann@x.com", "contactName": "Ann", "companyName": "Acme",
                                           "leadScore": 72, "opens": 2, "lastAt": "2025-03-05T09:07:00Z"},
                                          {"email": "bob@x.com"}])"));
        CampaignRecipientsSheet* sheet = openSheet(u"Spring"_s, std::nullopt, u"Opened"_s);
        QVERIFY(sheet);
        // Watches the model for broken invariants from here on and reports them as test failures;
        // the load that filled it is already over.
        QAbstractItemModelTester tester(sheet->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(sheet->model()->index(0).data(CampaignRecipientsModel::SubtitleRole).toString(),
                 u"Acme · ann@x.com"_s);
        QCOMPARE(sheet->model()->index(0).data(CampaignRecipientsModel::TimeRole).toString(),
                 u"5 Mar 09:07"_s);
        QListView* list = sheet->list();
        QTRY_VERIFY(list->isVisible());
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // list widget.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(1, 0)).center());
        QCOMPARE(env->opened.size(), 1);
        QCOMPARE(env->opened[0].email, u"bob@x.com"_s);
        QCOMPARE(env->opened[0].tab, u"email"_s);
        sheet->reject();
    }

    void aFailureShowsTheErrorWithRetry() {
        env->backend.onJson("GET", u"/engagement/campaign/recipients"_s, QJsonObject{{u"message"_s, u"no"_s}},
                            500);
        CampaignRecipientsSheet* sheet = openSheet(u"Spring"_s, std::nullopt, u"Opened"_s);
        // Passing here shows that loadFinished is emitted for a failed load too; otherwise
        // openSheet would have timed out and returned null.
        QVERIFY(sheet);
        QCOMPARE(sheet->stateView()->face(), StateFace::error);
        // Replaces the failing reply before Retry is pressed, so the second load can succeed.
        env->backend.onJson("GET", u"/engagement/campaign/recipients"_s,
                            QJsonArray{QJsonObject{{u"email"_s, u"a@x.com"_s}}});
        QSignalSpy loaded(sheet, &CampaignRecipientsSheet::loadFinished);
        // The button is found by its label. If none matches, nothing is clicked and the wait below
        // fails the test.
        for (QPushButton* b : sheet->stateView()->findChildren<QPushButton*>())
            if (b->text() == u"Retry"_s) b->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(sheet->heading()->text(), u"Opened · 1"_s);
        sheet->reject();
    }
};

QTEST_MAIN(TstRecipientsSheet)
#include "tst_recipients_sheet.moc"

// What a watch-list card and a shared-member tile paint, read from the painter's own calls: the
// card's SIC line, group chips, accounts chip and underlined contacts domain, its domain-menu
// entry; the shared tile's name and lines, its add button with its tooltip and click, and the
// progress ring it shows while its company loads.
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/util/clock.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/group.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/watchlist_controller.h"
#include "features/watchlist/widgets/company_card_delegate.h"
#include "features/watchlist/widgets/company_card_layout.h"
#include "platform/box_store/box_store.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QJsonArray>
#include <QListView>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kelvanto;
using kelvanto::test::awaitTask;
using kelvanto::test::FakeBackend;
using kelvanto::test::FakeReply;

namespace {

// Takes string literals only, because QStringLiteral builds the QString at compile time. That is
// why paths with a number in them are joined, as in S("/companies/") + kMemberCardContent.
#define S(x) QStringLiteral(x)

// The rows depend on this instant: 30 Sep 2026 lies ahead of it and 28 Jul 2025 behind it. Moving
// it past September 2026 would turn the "due" cards into overdue ones.
const QDateTime kNowCardContent(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
// The default /watchlist reply in init() holds this number alone. The two numbers below are not in
// it, so their rows come from a shared group and are drawn as shared tiles.
const QString kWatchedCardContent = S("00000001");
const QString kMemberCardContent = S("00000009");
const QString kLoadingCardContent = S("00000010");

// What a painter drew: each text with its font, pen colour and place, and each outline (an arc
// reaches the engine as a path).
struct PaintedCardContent {
    struct Text {
        QString text;
        QFont font;
        QColor color;
        // In device coordinates, since the engine maps it through the transform in force. Texts
        // drawn under different translations can therefore be compared, as the contacts hint test
        // does.
        QPointF at;
    };
    struct Outline {
        // In device coordinates as well, and taken from the geometry alone: the pen's width is not
        // added.
        QRectF bounds;
        QColor color;
        // For a path this means that a brush was set; for a polygon, that it was not drawn as an
        // open polyline.
        bool filled = false;
    };
    QList<Text> texts;
    QList<Outline> outlines;

    // The texts in painting order, one entry for each text item the engine was given. A line
    // painted in several pieces gives several entries, so contains() has to be asked for a whole
    // piece.
    QStringList textLines() const {
        QStringList out;
        for (const Text& t : texts) out << t.text;
        return out;
    }
    // Gives the first exact match, or null. The pointer goes into the texts list, so the struct
    // must stay alive and unchanged while it is used.
    const Text* find(const QString& text) const {
        for (const Text& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
};

// Stands in for a real drawing backend and stores the calls instead of making pixels. Claiming
// AllFeatures keeps QPainter from emulating what an engine lacks, so arcs, pens and transforms
// arrive as the delegate set them.
class RecordingEngineCardContent : public QPaintEngine {
public:
    PaintedCardContent painted;

    RecordingEngineCardContent() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // QPainter becomes active only when this returns true; there is nothing to open here.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    // The draw calls carry no pen, brush or transform, so the latest of each is kept for them.
    // QPainter flags what changed since the last call, and a part that is not flagged keeps its
    // stored value.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyPen) m_pen = state.pen();
        if (state.state() & QPaintEngine::DirtyBrush) m_brush = state.brush();
        if (state.state() & QPaintEngine::DirtyTransform) m_transform = state.transform();
    }
    // The base class requires this override. Pixmaps are dropped, so these tests cannot see an
    // image that the delegate draws.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // Recorded here because this is where the string and its font are still known; once glyphs are
    // turned into outlines, a test could no longer look for words.
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        painted.texts.append({item.text(), item.font(), m_pen.color(), m_transform.map(p)});
    }
    void drawPath(const QPainterPath& path) override {
        painted.outlines.append(
            {m_transform.map(path).boundingRect(), m_pen.color(), m_brush.style() != Qt::NoBrush});
    }
    // The points are copied into a polygon at once, since the array belongs to the caller and is
    // lent for this call only.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i) polygon << points[i];
        painted.outlines.append(
            {m_transform.map(polygon).boundingRect(), m_pen.color(), mode != PolylineMode});
    }

private:
    QPen m_pen;
    QBrush m_brush;
    // Starts as the identity, which is right for whatever is drawn before a first transform is
    // flagged.
    QTransform m_transform;
};

// A paint device without pixels: a QPainter opened on it gets the recording engine, and metric()
// answers the questions about size and resolution that a real surface would.
class RecordingDeviceCardContent : public QPaintDevice {
public:
    // Mutable because paintEngine() is const but has to hand out a pointer the painter can write
    // through.
    mutable RecordingEngineCardContent engine;
    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    // The width matches the 600 px rows the tests lay out. A device answering 0 for its resolution
    // would leave fonts given in points without a usable size.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return 600;
            case PdmHeight:
                return 260;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                // Point sizes are turned into pixels with this value: at 96 dpi a 12 pt font is 12
                // * 96 / 72 = 16 px high.
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // This metric is a fixed-point number, so the scale factor itself stands for a
                // ratio of 1.
                return int(devicePixelRatioFScale());
            default:
                return 0;
        }
    }
};

// Icons are painted as characters of an icon font, so an icon shows up among the recorded texts as
// this string. fromUcs4 also copes with code points above 0xFFFF, which take two UTF-16 units.
QString glyphCardContent(const QString& iconName) {
    const char32_t code = velmora::iconCodepoint(iconName);
    return QString::fromUcs4(&code, 1);
}

// Two SIC codes make the label end in "(+1 more)", and there is no website key, so the card offers
// to fetch the domain. The last refresh is the fixed clock's own time, which leaves nothing stale
// for the background refresh.
QJsonObject watchedRowCardContent() {
    return QJsonObject{{S("company_number"), kWatchedCardContent},
                       {S("company_name"), S("Alder Joinery Ltd")},
                       {S("status"), S("active")},
                       {S("accounts_next_due"), S("2026-09-30")},
                       {S("accounts_overdue"), false},
                       {S("sic_codes"), QJsonArray{S("62012"), S("70229")}},
                       {S("added_at"), S("2026-01-01T09:00:00Z")},
                       {S("last_refreshed"), kNowCardContent.toString(Qt::ISODate)}};
}

}  // namespace

// Each test prepares the backend's replies first and then calls load(), which builds the client,
// repositories, controller and model on top of them. The controller gets raw pointers to the
// repositories and the model one to the controller, so the members are declared in the order they
// depend on each other.
class TstWatchlistCardContent : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // HiveBoxes works on this store, so cleanup() resets HiveBoxes before letting the store go.
    std::unique_ptr<BoxStore> m_store;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<BackendOracleWatchlistRepository> m_watchlist;
    std::unique_ptr<BackendCompanyRepository> m_companies;
    std::unique_ptr<WatchlistController> m_controller;
    std::unique_ptr<WatchlistRowsModel> m_model;

    // The controller over the served list, with its rows read into the model.
    void load() {
        ApiClientOptions o;
        o.baseUrl = m_backend->baseUrl();
        // Long enough for a busy machine, yet a call to a reply that hangs still comes to an end.
        o.receiveTimeout = std::chrono::seconds(5);
        m_api = std::make_unique<ApiClient>(o);
        m_watchlist = std::make_unique<BackendOracleWatchlistRepository>(*m_api);
        m_companies = std::make_unique<BackendCompanyRepository>(*m_api);
        // Filled by position: a field added or moved in WatchlistServices shifts these values. The
        // two nulls are services the cards here do without.
        WatchlistServices services{m_watchlist.get(), m_companies.get(), nullptr,
                                   nullptr,           m_api.get(),       S("me")};
        m_controller = std::make_unique<WatchlistController>(services);
        m_model = std::make_unique<WatchlistRowsModel>(m_controller.get());
        connect(m_controller.get(), &WatchlistController::changed, m_model.get(),
                &WatchlistRowsModel::refresh);
        awaitTask(m_controller->load());
        // Read once more by hand, so the rows are in the model when load() returns, whatever the
        // order in which the controller's last signals came.
        m_model->refresh();
    }
    // Makes a group shared by another user and opens its tab. The group has to be set before it is
    // selected, as the selection is by id. The rows may come later, so callers wait for the row
    // count.
    void showGroup(const QStringList& members) {
        Group g;
        g.id = S("g1");
        g.name = S("Harbour prospects");
        g.ownerUid = S("colleague");
        g.shared = true;
        g.companyNumbers = members;
        m_controller->setGroups({g});
        m_controller->selectGroup(S("g1"));
    }
    // Rows move with sorting and filtering, so tests look a company up by number. The result is -1
    // while it is not listed; check that before asking for its card.
    int rowOf(const QString& number) const {
        for (int i = 0; i < m_model->rowCount(); ++i)
            if (m_model->numberAt(i) == number) return i;
        return -1;
    }
    // Paints one row into a recording device.
    PaintedCardContent paintRow(int row) {
        CompanyCardDelegate delegate;
        RecordingDeviceCardContent device;
        QStyleOptionViewItem option;
        // Starts at the origin and is 600 wide, the same rectangle the hit tests use, so painted
        // positions and partAt() positions can be compared directly.
        option.rect = QRect(0, 0, 600, companyCardHeight());
        {
            QPainter p(&device);
            delegate.paint(&p, option, m_model->index(row, 0));
        }
        // Returned by value, as the engine goes away with the device. The painter has already
        // ended with the block above.
        return device.engine.painted;
    }
    static QRect addButtonOf(const CardData& card) {
        // The add button sits at the card's right edge, centred; found by its tooltip.
        const QRect row(0, 0, 600, companyCardHeight());
        const QRect c = CompanyCardDelegate::cardRect(row);
        // Walks left along the card's middle line, one pixel at a time, so the first hit is the
        // button's right edge. With a hit at x = 575 the result spans 544 to 575, which is 32 px.
        // The search gives up at the card's centre.
        for (int x = c.right(); x > c.center().x(); --x)
            if (CompanyCardDelegate::partAt(card, row, QPoint(x, c.center().y())) ==
                CompanyCardDelegate::Part::add)
                return QRect(x - 31, c.center().y() - 16, 32, 32);
        // A null rectangle means no button was found; the caller checks isValid() before using its
        // centre.
        return {};
    }

private slots:
    // Qt Test runs this before each test and before each data row, so nothing stored by one row
    // reaches the next.
    void init() {
        Clock::setForTests([] { return kNowCardContent; });
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<BoxStore>(m_dir->path());
        // The boxes have to be open before the repositories and the controller are built by
        // load().
        HiveBoxes::openAll(*m_store);
        m_backend = std::make_unique<FakeBackend>();
        QVERIFY(m_backend->start());
        // A default that a test can replace by registering the same path again, as long as it does
        // so before load().
        m_backend->onJson("GET", S("/watchlist"),
                          QJsonObject{{S("items"), QJsonArray{watchedRowCardContent()}}});
        m_backend->onJson("GET", S("/companies/*/contacts"), QJsonObject{{S("contacts"), QJsonArray()}});
    }
    // Takes things down in the reverse of the order they were built: the model before the
    // controller it reads, the repositories before the client they refer to, the boxes before
    // their store, and the store before its directory.
    void cleanup() {
        m_model.reset();
        m_controller.reset();
        m_companies.reset();
        m_watchlist.reset();
        m_api.reset();
        m_backend.reset();
        HiveBoxes::reset();
        m_store.reset();
        m_dir.reset();
        // An empty function removes the fixed time, so it does not outlast this test.
        Clock::setForTests({});
    }

    // The card's own lines and chips: SIC with the count of further codes, the status, the
    // accounts date or the overdue warning, and (while searching) the groups it is in.
    void cardShowsItsRegisterLinesAndChips_data() {
        QTest::addColumn<QJsonObject>("changes");  // to the watched row
        QTest::addColumn<QString>("statusChip");
        QTest::addColumn<QString>("accountsChip");  // empty: none
        QTest::addColumn<QString>("webLine");
        const QString fetch = S("Fetch domain");
        // The baseline: no changes, so the row is shown just as watchedRowCardContent() makes it.
        // The rows below change one or two keys of it.
        QTest::newRow("accounts due") << QJsonObject{} << S("Active") << S("Accounts due 30 Sep 2026") << fetch;
        QTest::newRow("accounts overdue")
            << QJsonObject{{S("accounts_overdue"), true}} << S("Active") << S("Accounts overdue") << fetch;
        // The register's flag lags: a due date already passed (the clock reads 10 Mar 2026) is overdue.
        QTest::newRow("due date passed, not flagged")
            << QJsonObject{{S("accounts_next_due"), S("2025-07-28")}} << S("Active") << S("Accounts overdue")
            << fetch;
        // The key stays in the row with a JSON null; it is not left out.
        QTest::newRow("a missing status reads Unknown")
            << QJsonObject{{S("status"), QJsonValue::Null}} << S("Unknown") << S("Accounts due 30 Sep 2026") << fetch;
        // The overdue flag alone gives no chip: without a due date the accounts line is left off
        // altogether.
        QTest::newRow("overdue without a due date: no accounts chip")
            << QJsonObject{{S("accounts_overdue"), true}, {S("accounts_next_due"), QJsonValue::Null}} << S("Active")
            << QString() << fetch;
        QTest::newRow("no website, confirmed: No domain")
            << QJsonObject{{S("website_verified"), true}} << S("Active") << S("Accounts due 30 Sep 2026")
            << S("No domain");
    }
    void cardShowsItsRegisterLinesAndChips() {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, statusChip);
        QFETCH(QString, accountsChip);
        QFETCH(QString, webLine);
        QJsonObject watched = watchedRowCardContent();
        // insert() replaces a key that is already there, so each change overrides the default
        // row's value.
        for (auto it = changes.begin(); it != changes.end(); ++it) watched.insert(it.key(), it.value());
        m_backend->onJson("GET", S("/watchlist"), QJsonObject{{S("items"), QJsonArray{watched}}});
        load();
        Group g;
        g.id = S("g2");
        g.name = S("Joinery leads");
        // The group must contain the watched company, since its name is expected as a chip on that
        // card during the search.
        g.companyNumbers = {kWatchedCardContent};
        m_controller->setGroups({g});
        m_controller->setSearch(S("alder"));
        // Waited for, since the filtered rows need not be there as soon as the search is set.
        QTRY_COMPARE(m_model->rowCount(), 1);
        const PaintedCardContent painted = paintRow(0);
        const QStringList lines = painted.textLines();
        QVERIFY2(lines.contains(S("Alder Joinery Ltd")), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.contains(S("No. 00000001")), qPrintable(lines.join(u'|')));
        // Taken from the card instead of spelled out, so the test does not depend on the wording
        // of the SIC description. Two codes leave one unshown, hence "+1".
        const std::optional<QString> sic = m_model->card(0).sicLabel();
        QVERIFY(sic && sic->endsWith(S("  (+1 more)")));
        QVERIFY2(lines.contains(*sic), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.contains(statusChip), qPrintable(lines.join(u'|')));
        if (accountsChip.isEmpty()) {
            // The prefix covers both wordings, "Accounts due ..." and "Accounts overdue", so
            // neither may be painted.
            for (const QString& l : lines) QVERIFY2(!l.startsWith(S("Accounts ")), qPrintable(l));
        } else {
            QVERIFY2(lines.contains(accountsChip), qPrintable(lines.join(u'|')));
        }
        QVERIFY2(lines.contains(S("Joinery leads")), qPrintable(lines.join(u'|')));
        QVERIFY(lines.contains(glyphCardContent(S("folder"))));
        QVERIFY2(lines.contains(webLine), qPrintable(lines.join(u'|')));
        // Nothing is known of the website yet: the card offers to fetch it, and its menu has no
        // domain entry; a website confirmed as none offers to set or check one.
        QCOMPARE(m_model->card(0).domainMenuLabel(),
                 webLine == S("No domain") ? S("Set / recheck domain") : QString());
    }

    // The contacts hint: "Domain: " then the domain underlined (a tap opens it), then the count.
    void contactsHintUnderlinesTheDomain() {
        m_backend->onJson(
            "GET", S("/companies/*/contacts"),
            QJsonObject{{S("domain"), S("alderjoinery.co.uk")},
                        {S("contacts"), QJsonArray{QJsonObject{{S("email"), S("ann@alderjoinery.co.uk")}},
                                                   QJsonObject{{S("email"), S("bob@alderjoinery.co.uk")}}}}});
        QJsonObject watched = watchedRowCardContent();
        watched.insert(S("website"), S("https://alderjoinery.co.uk"));
        m_backend->onJson("GET", S("/watchlist"), QJsonObject{{S("items"), QJsonArray{watched}}});
        load();
        // Fetches the contacts and waits until they are in; the refresh that follows makes the
        // card anew with them.
        QVERIFY(awaitTask(m_companies->refreshContacts(kWatchedCardContent)).has_value());
        m_model->refresh();
        const PaintedCardContent painted = paintRow(rowOf(kWatchedCardContent));
        // The underline belongs to the font, so the hint has to be painted as three separate texts
        // for the domain alone to carry it. The spaces and the dot are part of the pieces looked
        // for.
        const auto* label = painted.find(S("Domain: "));
        const auto* domain = painted.find(S("alderjoinery.co.uk"));
        const auto* count = painted.find(S(" · Potential emails identified: 2"));
        QVERIFY2(label && domain && count, qPrintable(painted.textLines().join(u'|')));
        QVERIFY(!label->font.underline());
        QVERIFY(domain->font.underline());
        QVERIFY(!count->font.underline());
        // Texts are recorded in painting order, which says nothing of their place, so the
        // left-to-right order is checked by position.
        QVERIFY(label->at.x() < domain->at.x() && domain->at.x() < count->at.x());
        QCOMPARE(m_model->card(rowOf(kWatchedCardContent)).domainMenuLabel(), S("Recheck domain"));
    }

    // The domain-menu entry follows what is known of the website.
    void domainMenuLabelFollowsTheWebsite_data() {
        QTest::addColumn<QString>("website");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("label");
        QTest::newRow("nothing known") << QString() << false << QString();
        QTest::newRow("a website") << S("https://alderjoinery.co.uk") << false << S("Recheck domain");
        QTest::newRow("marked as having none") << QString() << true << S("Set / recheck domain");
    }
    void domainMenuLabelFollowsTheWebsite() {
        QFETCH(QString, website);
        QFETCH(bool, verified);
        QFETCH(QString, label);
        // Built by hand, with no controller or backend: the label depends on the card's own
        // fields.
        CardData card;
        card.number = kWatchedCardContent;
        card.company = WatchedCompany(kWatchedCardContent, S("Alder Joinery Ltd"), kNowCardContent);
        // An empty column leaves the field as the constructor made it, which is how "nothing
        // known" is set up.
        if (!website.isEmpty()) card.company->website = website;
        card.company->websiteVerified = verified;
        QCOMPARE(card.domainMenuLabel(), label);
    }

    // A shared member not on the watch list: its name, number and status, the note saying where
    // it comes from, and the add button with its tooltip; a click there asks to add it.
    void sharedTileShowsTheMemberAndOffersToAdd() {
        // A profile names its status "company_status", while a watch-list row uses "status".
        m_backend->onJson("GET", S("/companies/") + kMemberCardContent,
                          QJsonObject{{S("company_number"), kMemberCardContent},
                                      {S("company_name"), S("Harbour Lane Analytics Ltd")},
                                      {S("company_status"), S("active")}});
        load();
        showGroup({kMemberCardContent});
        QTRY_COMPARE(m_model->rowCount(), 1);
        m_model->card(0);  // asks for the profile
        // Keeps the event loop running until the answer is in. Both conditions are needed, since a
        // failed request leaves no profile.
        QTRY_VERIFY(!m_model->card(0).loading && m_model->card(0).profile);
        const CardData& card = m_model->card(0);
        const PaintedCardContent painted = paintRow(0);
        const QStringList lines = painted.textLines();
        QVERIFY2(lines.contains(S("Harbour Lane Analytics Ltd")), qPrintable(lines.join(u'|')));
        QVERIFY2(lines.contains(S("No. 00000009 · active")), qPrintable(lines.join(u'|')));
        QVERIFY(lines.contains(S("In this shared group · not on your watch list")));
        QVERIFY(lines.contains(glyphCardContent(S("playlist_add_check"))));
        QVERIFY(!lines.contains(S("Loading…")));

        // Found by hit testing instead of fixed coordinates, so the test follows a change in the
        // card's layout.
        const QRect add = addButtonOf(card);
        QVERIFY(add.isValid());
        const QRect row(0, 0, 600, companyCardHeight());
        QCOMPARE(CompanyCardDelegate::toolTipAt(card, row, add.center()), S("Add to my watch list"));
        QCOMPARE(CompanyCardDelegate::toolTipAt(
                     card, row, CompanyCardDelegate::cardRect(row).topLeft() + QPoint(30, 30)),
                 QString());

        // A click on the button is an add; anywhere else on the tile opens the company.
        CompanyCardDelegate delegate;
        QSignalSpy clicked(&delegate, &CompanyCardDelegate::clicked);
        QStyleOptionViewItem option;
        option.rect = row;
        for (const QPoint at :
             {add.center(), CompanyCardDelegate::cardRect(row).topLeft() + QPoint(30, 30)}) {
            // A release without a press is enough, as the delegate is handed the event directly.
            // The left button is the one released and no button is still held, as in a real click.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QVERIFY(delegate.editorEvent(&release, m_model.get(), option, m_model->index(0, 0)));
        }
        QCOMPARE(clicked.size(), 2);
        // Argument 1 of the signal is the part that was hit. The clicks are in the loop's order:
        // the button first, then the tile.
        QCOMPARE(clicked.at(0).at(1).value<CompanyCardDelegate::Part>(), CompanyCardDelegate::Part::add);
        QCOMPARE(clicked.at(1).at(1).value<CompanyCardDelegate::Part>(), CompanyCardDelegate::Part::card);
    }

    // A member whose profile could not be fetched is not asked for again while its tab stays
    // open, but a later visit of the tab asks again, and the answer shows.
    void aFailedProfileIsAskedAgainOnTheNextVisitOfTheTab() {
        m_backend->onJson("GET", S("/companies/") + kLoadingCardContent, QJsonObject{{S("message"), S("down")}}, 500);
        load();
        showGroup({kLoadingCardContent});
        const QString path = S("/companies/") + kLoadingCardContent;
        QTRY_COMPARE(m_model->rowCount(), 1);
        // Reading the card is what starts the request, so this line is a needed step as well as a
        // check.
        QVERIFY(m_model->card(0).loading);  // shown: its profile is asked for
        QTRY_VERIFY(m_backend->count("GET", path) >= 1);
        // The request has to be over before the counting below means anything; until then a second
        // one could be held back just because the first is still running.
        QTRY_VERIFY(!m_controller->isFetchingProfile(kLoadingCardContent));
        // Kept as the baseline, so the test does not fix how many tries one failed request takes.
        const int asked = m_backend->count("GET", path);
        m_model->refresh();
        // A failed profile still reads as loading. Reading the card again is the moment at which a
        // second request would go out.
        QVERIFY(m_model->card(0).loading);
        QVERIFY(!m_controller->isFetchingProfile(kLoadingCardContent));
        QCOMPARE(m_backend->count("GET", path), asked);  // the same visit does not ask again

        m_backend->onJson("GET", path, QJsonObject{{S("company_number"), kLoadingCardContent},
                                                   {S("company_name"), S("Quayside Ropes Ltd")}});
        // Leaving the tab ends the visit and selecting the group again starts a new one; the group
        // itself stays set.
        m_controller->selectGroup(std::nullopt);
        m_controller->selectGroup(S("g1"));
        // The row may be missing for a moment after the switch. The && keeps card() from being
        // called with -1.
        QTRY_VERIFY(rowOf(kLoadingCardContent) >= 0 && !m_model->card(rowOf(kLoadingCardContent)).loading);
        QVERIFY(m_backend->count("GET", path) > asked);
    }

    // While its company loads, the tile says so with a turning progress ring where the add button
    // goes: no hourglass, no add button and no tooltip yet.
    void loadingTileShowsAProgressRing() {
        FakeReply never = FakeReply::json(QJsonObject{});
        // The request stays open, which holds the tile in its loading state while it is painted
        // and tested.
        never.hang = true;
        m_backend->on("GET", S("/companies/") + kLoadingCardContent, never);
        load();
        showGroup({kLoadingCardContent});
        QTRY_COMPARE(m_model->rowCount(), 1);
        const CardData& card = m_model->card(0);
        QVERIFY(card.loading);
        const PaintedCardContent painted = paintRow(0);
        const QStringList lines = painted.textLines();
        QVERIFY2(lines.contains(S("Loading…")), qPrintable(lines.join(u'|')));
        QVERIFY(!lines.contains(glyphCardContent(S("hourglass_empty"))));
        QVERIFY(!lines.contains(glyphCardContent(S("playlist_add_check"))));
        const QRect row(0, 0, 600, companyCardHeight());
        const QRect c = CompanyCardDelegate::cardRect(row);
        // The square the add button would take: 32 px wide, 14 px in from the card's right edge
        // and centred. With c.right() at 590 it starts at 544.
        const QRectF ringArea(c.right() - 14 - 32, c.center().y() - 16, 32, 32);
        const QColor primary = velmora::VelmoraThemes::color(velmora::ColorRole::primary);
        bool arc = false;
        // The ring has to be an unfilled outline in the primary colour lying wholly inside the
        // square. rgb() leaves the alpha out, so a translucent pen matches too.
        for (const auto& o : painted.outlines)
            if (!o.filled && o.color.rgb() == primary.rgb() && ringArea.contains(o.bounds)) arc = true;
        QVERIFY2(arc, "no primary ring in the add button's place");
        QCOMPARE(CompanyCardDelegate::toolTipAt(card, row, ringArea.center().toPoint()), QString());
        // With no button yet, a click in this place counts as one on the card itself.
        QCOMPARE(CompanyCardDelegate::partAt(card, row, ringArea.center().toPoint()),
                 CompanyCardDelegate::Part::card);
    }
};

// A full QApplication, since the delegate works with fonts and the application's style.
QTEST_MAIN(TstWatchlistCardContent)
#include "tst_watchlist_card_content.moc"

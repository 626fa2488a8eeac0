// The Global Contact List as a user sees it, on the offscreen platform against the fake backend:
// the top bar, the chips, the grouped list (its model checked), the search, the empty view with
// its upload, and the selection bar. With KELVANTO_SCREENSHOTS set to a folder, it also saves
// grabs of the screen in the light and dark themes at a narrow and a wide size.
#include "await_task.h"
#include "fake_backend.h"
#include "fake_file_picker.h"
#include "fake_token_store.h"
#include "support/contrast.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/navigator.h"
#include "core/widgets/company_status_chip.h"
#include "core/widgets/state_view.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/data/people_sheet.h"
#include "features/person_import/data/staged_grouping.h"
#include "features/person_import/global_contacts/master_contacts_screen.h"
#include "features/person_import/process_batch/process_batch_screen.h"
#include "features/person_import/widgets/auto_map_panel.h"
#include "features/person_import/widgets/rounded_card.h"
#include "features/person_import/widgets/staged_people_model.h"
#include "features/person_import/widgets/staged_person_delegate.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Builds one person row as the listing reply carries it. The status is left out when empty, and
// the three premap fields go in together or not at all. The email key is the lower-cased address,
// which the suppress handler further down matches on. The premap name holds markup characters, so
// a row with a kind puts them through whatever the screen does with that name.
QJsonObject personJsonMasterContactsScreen(qint64 id, const QString& email, const QString& org, const QString& status = {},
                       const QString& kind = {}) {
    QJsonObject o{{u"id"_s, id},
                  {u"emailKey"_s, email.toLower()},
                  {u"emailWork"_s, email},
                  {u"fullName"_s, u"Person %1"_s.arg(id)},
                  {u"organisation"_s, org},
                  {u"position"_s, u"Director"_s}};
    if (!status.isEmpty()) o.insert(u"status"_s, status);
    if (!kind.isEmpty()) {
        o.insert(u"premapKind"_s, kind);
        o.insert(u"premapCompany"_s, u"01234567"_s);
        o.insert(u"premapName"_s, u"<b>Acme</b> Holdings Ltd"_s);
    }
    return o;
}

// Nine people in four domains, and most of the numbers expected below come from here: ids 1 to 5
// at acme.com, 10 and 11 at beta.org, 12 at gamma.io, 13 at zeta.com. The counts object must agree
// with the rows: 7 staged, 1 processed and 1 excluded make the 9 shown on the All chip.
QJsonObject sampleListing() {
    QJsonArray rows;
    for (int i = 0; i < 5; ++i)
        rows.append(personJsonMasterContactsScreen(i + 1, u"p%1@acme.com"_s.arg(i), u"Acme Ltd"_s, {}, u"suggested"_s));
    rows.append(personJsonMasterContactsScreen(10, u"ann@beta.org"_s, u"Beta plc"_s, u"processed"_s));
    rows.append(personJsonMasterContactsScreen(11, u"bob@beta.org"_s, u"Beta plc"_s, u"excluded"_s));
    rows.append(personJsonMasterContactsScreen(12, u"cy@gamma.io"_s, u"Gamma"_s, {}, u"committed"_s));
    // The one row with a flagged company. The warning chip test uses it as its positive case and
    // id 12, which has no company status, as its negative one.
    QJsonObject bounced = personJsonMasterContactsScreen(13, u"di@zeta.com"_s, u"Zeta"_s);
    bounced.insert(u"bounced"_s, true);
    bounced.insert(u"bounceType"_s, u"hard"_s);
    bounced.insert(u"companyStatus"_s, u"liquidation"_s);
    rows.append(bounced);
    return QJsonObject{{u"rows"_s, rows},
                       {u"counts"_s, QJsonObject{{u"staged"_s, 7}, {u"processed"_s, 1}, {u"excluded"_s, 1}}}};
}

}  // namespace

// Drives the real screen, repositories and API client against a fake backend. The backend, client,
// repositories and auth service are made once and shared by the tests; routes, recorded requests
// and the listing are reset before each test, and the window is dropped after it. A test usually
// adjusts the listing or routes, calls open(), waits for the list to show, then acts through
// widgets found by object name. Members are destroyed in reverse order, so the window goes before
// the repositories its screen was built on, and those before the client.
class TstMasterContactsScreen : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<PersonImportRepository> m_repo;
    std::unique_ptr<ContactListsRepository> m_lists;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<QWidget> m_window;
    // Not owned here: the screen belongs to the widget tree of m_window and dies with it, so it
    // has to be cleared or replaced whenever the window is.
    MasterContactsScreen* m_screen = nullptr;
    // Set only when open() is asked for a navigator, so use it just in a test that opened the
    // screen that way.
    Navigator* m_nav = nullptr;
    // What the listing route answers with. The handler reads it at each request, so changing it
    // during a test changes what the next reload sees.
    QJsonObject m_listing;

    // Shows a fresh screen in a window of the given size and returns null if the window is never
    // exposed, so QVERIFY(open()) stops the test there. It does not wait for the listing; a test
    // that needs rows must wait for the list view to become visible.
    MasterContactsScreen* open(QSize size = QSize(1200, 800), bool inNavigator = false) {
        // Assigning also destroys a window left from an earlier open(), together with its screen,
        // which lets a test open several times in a row.
        m_window = std::make_unique<QWidget>();
        m_window->resize(size);
        auto* column = new QVBoxLayout(m_window.get());
        // Without margins the screen gets the full window size, so a test that asks for a narrow
        // or low window gets a screen of just that size.
        column->setContentsMargins(0, 0, 0, 0);
        m_screen = new MasterContactsScreen(*m_auth, *m_repo, *m_lists);
        // The wizard is pushed onto a navigator, so the test that opens it needs the screen to sit
        // inside one.
        if (inNavigator) {
            m_nav = new Navigator(m_window.get());
            m_nav->push(m_screen);
            column->addWidget(m_nav);
        } else {
            column->addWidget(m_screen);
        }
        // Must be in place before snack() is called, as that uses the host it finds without
        // checking for null.
        velmora::SnackBarHost::install(m_window.get());
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get())) return nullptr;
        return m_screen;
    }
    // Needs a window made by open(); a window built by hand in a test has no snack bar host.
    QString snack() const { return velmora::SnackBarHost::find(m_window.get())->seenText(); }
    // Searches below the screen only, so widgets of another page on the navigator are not found.
    // Gives null when no widget of that type has the name, which the waits for lazily made views
    // depend on.
    template <typename T>
    T* find(const QString& name) const {
        return m_screen->findChild<T*>(name);
    }
    // Chips are named after their bare label, while their text also carries the count: chip_All
    // reads "All (9)".
    velmora::Chip* chip(const QString& label) const { return find<velmora::Chip>(u"chip_"_s + label); }

private slots:
    // Runs once, before the first test. The backend has to be started first because the client is
    // built with its address.
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
        m_repo = std::make_unique<PersonImportRepository>(*m_api);
        m_lists = std::make_unique<ContactListsRepository>(*m_api);
        m_auth = std::make_unique<AuthService>(std::make_shared<FakeTokenStore>(), AuthServiceOptions{});
    }
    // Runs before each test and each data row, so no test sees routes, requests or listing changes
    // of the one before.
    void init() {
        ErrorLog::resetForTests();
        m_backend.clearRoutes();
        m_backend.clearRequests();
        // Routes without a handler answer with an empty object. That covers the sync and the
        // auto-map status the screen asks for on its first load, so a test need not set them up.
        m_backend.setFallback(FakeReply::json(QJsonObject()));
        m_listing = sampleListing();
        m_backend.handle("GET", u"/person-import"_s,
                         [this](const FakeRequest&) { return FakeReply::json(m_listing); });
    }
    // Qt Test runs this after a failed test too. The window goes first, so no screen is left to
    // follow the theme reset.
    void cleanup() {
        m_window.reset();
        m_screen = nullptr;
        velmora::VelmoraThemeService::resetForTests();
    }

    void topBarAndFirstLoad() {
        QVERIFY(open());
        const QList<std::pair<QString, QString>> buttons{
            {u"uploadButton"_s, u"Upload spreadsheet"_s},
            {u"syncButton"_s, u"Sync with company contacts (pull in Hunter/other contacts)"_s},
            {u"premapButton"_s, u"Auto-map domains to Companies House (review before import)"_s},
            {u"quickImportButton"_s, u"Quick import (auto-process domain matches)"_s},
            {u"quickImportAllButton"_s, u"Quick import to All Contacts (review domain + name matches)"_s},
            {u"selectButton"_s, u"Select to process"_s},
            {u"refreshButton"_s, u"Refresh"_s}};
        // The name finds the button and the tooltip is compared in full, so a reworded tooltip
        // fails here as a missing button does.
        for (const auto& [name, tip] : buttons) {
            auto* b = find<QToolButton>(name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->toolTip(), tip);
        }
        // After the first frame: the listing, the auto-map check and a silent sync, at once.
        QTRY_COMPARE(m_backend.count("GET", u"/person-import"_s), 1);
        // These are waited for because requests reach the backend through the event loop, some
        // time after open() has returned.
        QTRY_COMPARE(m_backend.count("GET", u"/person-import/premap/status"_s), 1);
        QTRY_COMPARE(m_backend.count("POST", u"/person-import/reconcile"_s), 1);
        QTRY_VERIFY(m_screen->listView()->isVisible());
        QCOMPARE(chip(u"All"_s)->text(), u"All (9)"_s);
        // Five is the number of sample rows whose premap kind is "suggested", the acme.com people.
        QCOMPARE(chip(u"To review"_s)->text(), u"To review (5)"_s);
        QVERIFY(chip(u"To review"_s)->isVisible());
        QVERIFY(chip(u"Do not process"_s)->isVisible());
        // No sample row has failed, and this chip stays hidden, unlike the two checked above it.
        QVERIFY(!chip(u"Failed"_s)->isVisible());
        QVERIFY(chip(u"All"_s)->isChecked());

        // The tester checks the model at once and again on each change signal. It is made before
        // the group is opened so that the row insertion is checked as well.
        QAbstractItemModelTester tester(m_screen->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Four groups: acme.com (5, folded), beta.org (2, folded), then gamma.io and zeta.com of one each.
        StagedPeopleModel* model = m_screen->model();
        // Two folded groups give a header each, and two groups of one give a header and a person
        // each: 2 + 2 x 2 = 6 rows.
        QCOMPARE(model->rowCount(), 6);
        QCOMPARE(model->index(0).data().toString(), u"acme.com"_s);
        // Row 1 is the folded beta.org header, so gamma.io comes at row 2 with its person right
        // below it at row 3.
        QCOMPARE(model->index(2).data().toString(), u"gamma.io"_s);
        QCOMPARE(model->index(3).data().toString(), u"Person 12"_s);
        // Opening a folded group by its header.
        model->toggleOpen(u"acme.com"_s);
        // The five acme.com people join the six rows: 6 + 5 = 11.
        QCOMPARE(model->rowCount(), 11);

        // "Refresh" reads the list again.
        find<QToolButton>(u"refreshButton"_s)->click();
        QTRY_COMPARE(m_backend.count("GET", u"/person-import"_s), 2);
    }

    // A person whose company is in liquidation carries the company's warning chip (filled in the
    // error-container colour, its label readable on it), in every theme; a healthy company none.
    void warningChipForAFlaggedCompany_data() {
        // One run for each theme. The card tint test calls this same function for its data, so a
        // change to the column affects both.
        QTest::addColumn<velmora::VelmoraThemeMode>("mode");
        QTest::newRow("light") << velmora::VelmoraThemeMode::light;
        QTest::newRow("dark") << velmora::VelmoraThemeMode::dark;
    }
    void warningChipForAFlaggedCompany() {
        QFETCH(velmora::VelmoraThemeMode, mode);
        // Set before the screen is opened, so that it is built and painted in this theme from the
        // start.
        velmora::VelmoraThemeService::instance().setMode(mode);
        QVERIFY(open());
        QTRY_VERIFY(m_screen->listView()->isVisible());
        QListView* view = m_screen->listView();
        StagedPeopleModel* model = m_screen->model();
        // Walks the visible rows, skips headers, and maps each person row to its place in the
        // listing to compare ids. People in a folded group have no row and give an invalid index;
        // ids 12 and 13 are found because groups of one are not folded.
        const auto indexOf = [&](qint64 id) {
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->kindAt(row) == StagedPeopleModel::Kind::person &&
                    m_screen->controller()->listing()->rows[model->personAt(row)].id == id)
                    return model->index(row);
            return QModelIndex();
        };
        const QModelIndex healthy = indexOf(12);
        const QModelIndex flagged = indexOf(13);
        QVERIFY(healthy.isValid() && flagged.isValid());
        // An empty rectangle is how the delegate says that a row has no warning chip.
        QVERIFY(m_screen->delegate()->warningChipRect(healthy, view->visualRect(healthy)).isEmpty());
        const QRect chip = m_screen->delegate()->warningChipRect(flagged, view->visualRect(flagged));
        QVERIFY(!chip.isEmpty());
        QVERIFY(view->visualRect(flagged).contains(chip));

        // Grabs the viewport and not the view, because visualRect() and the chip rectangle are in
        // viewport coordinates.
        const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = image.devicePixelRatio();
        // A grab has device pixels while the rectangles are in logical ones. At a ratio of 2,
        // logical x = 100 is read from image column 200.
        const auto at = [&](int x, int y) { return image.pixelColor(QPoint(int(x * dpr), int(y * dpr))); };
        const QColor fill = CompanyStatusChip::fillColor();
        // Sampled three pixels in from each end at mid height, where the fill shows without the
        // label on it.
        QCOMPARE(at(chip.left() + 3, chip.center().y()), fill);
        QCOMPARE(at(chip.right() - 3, chip.center().y()), fill);
        // 1.0 is the contrast of a colour with itself, the lowest there is, so a chip with no
        // label painted stays at 1.0 and fails.
        double ink = 1.0;
        // Keeps the strongest contrast found over the label's area, which starts 8 + 13 + 4 = 25
        // pixels in and ends 8 before the right edge. The smoothed edges of letters blend into the
        // fill, so an average would come out too low.
        for (int y = chip.top(); y <= chip.bottom(); ++y)
            for (int x = chip.left() + 8 + 13 + 4; x < chip.right() - 8; ++x)
                ink = qMax(ink, kelvanto::test::contrast(at(x, y), fill));
        QVERIFY2(ink >= 4.5, qPrintable(QString::number(ink)));
    }

    // A domain card whose people are still to be processed is tinted in the theme's accent, not in
    // red: work to do is no error.
    void unprocessedCardsAreNotTintedAsErrors_data() { warningChipForAFlaggedCompany_data(); }
    // Finds a header that should be tinted, reads one pixel of its card and checks that the colour
    // is not close in hue to the theme's error colour.
    void unprocessedCardsAreNotTintedAsErrors() {
        QFETCH(velmora::VelmoraThemeMode, mode);
        velmora::VelmoraThemeService::instance().setMode(mode);
        QVERIFY(open());
        QTRY_VERIFY(m_screen->listView()->isVisible());
        QListView* view = m_screen->listView();
        StagedPeopleModel* model = m_screen->model();
        QModelIndex header;
        // Stops at the first header whose group the grouping code marks for the unprocessed tint,
        // so the test does not depend on which domain that is.
        for (int row = 0; row < model->rowCount() && !header.isValid(); ++row)
            if (model->kindAt(row) == StagedPeopleModel::Kind::header &&
                staged::unprocessedTint(m_screen->controller()->groups()[model->groupAt(row)]))
                header = model->index(row);
        // Without this check the test would go on to sample an empty rectangle if no group were
        // marked.
        QVERIFY(header.isValid());
        // The card is inset within its row by 4 pixels at the sides and 2 above and below. The
        // sample is taken 3 pixels inside its left edge at mid height, away from the rounded
        // corners.
        const QRect card = view->visualRect(header).adjusted(4, 2, -4, -2);
        const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = image.devicePixelRatio();
        const QColor tint = image.pixelColor(QPoint(int((card.left() + 3) * dpr), int(card.center().y() * dpr)));
        const QColor error = velmora::VelmoraThemes::forMode(mode).scheme.error;
        // Hues run round a circle, so the gap has to be taken the short way. With error at 0 and a
        // tint at 350, the plain difference is 350 but the true gap is 360 - 350 = 10, which is
        // still red and fails.
        const int hueGap = qAbs(tint.hsvHue() - error.hsvHue());
        // A tint of very low saturation passes without regard to hue: for a near-grey colour the
        // hue says little, and for pure grey Qt returns -1.
        QVERIFY2(tint.hsvSaturation() < 30 || qMin(hueGap, 360 - hueGap) > 60, qPrintable(tint.name()));
    }

    // The constructor taking the auth service gives the page its scaffold with the rail; the one
    // without it gives a bare page meant to be pushed. Both forms are checked in turn, the second
    // in a window built by hand, since open() always passes the auth service.
    void inTheShellItHasTheRailAndPushedItHasABackArrow() {
        QVERIFY(open());
        QVERIFY(m_screen->scaffold());
        QCOMPARE(m_screen->scaffold()->destination(), AppDestination::masterContacts);
        QVERIFY(!find<QToolButton>(u"backButton"_s));

        // Destroys the first window and its screen; m_screen must not be used again until it is
        // set to the new screen below.
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        auto* nav = new Navigator(m_window.get());
        (new QVBoxLayout(m_window.get()))->addWidget(nav);
        // A plain page goes underneath, so there is something to return to: the depth is 2 after
        // the next push and 1 once the back arrow has been used.
        nav->push(new QWidget);
        m_screen = new MasterContactsScreen(*m_repo, *m_lists);
        nav->push(m_screen);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(!m_screen->scaffold());
        QVERIFY(m_screen->findChildren<AppScaffold*>().isEmpty());
        // The same page: its actions and its list, loaded on first showing.
        QVERIFY(find<QToolButton>(u"uploadButton"_s));
        QTRY_VERIFY(m_screen->listView()->isVisible());
        QCOMPARE(chip(u"All"_s)->text(), u"All (9)"_s);
        auto* back = find<QToolButton>(u"backButton"_s);
        QVERIFY(back);
        // Pops the page, so m_screen is not touched after this line.
        back->click();
        QTRY_COMPARE(nav->depth(), 1);
    }

    // Types into the field key by key, then checks the filter and the rows that are left.
    void searchFiltersAtEveryKeystroke() {
        QVERIFY(open());
        QTRY_VERIFY(m_screen->listView()->isVisible());
        auto* search = find<QLineEdit>(u"searchField"_s);
        QTest::keyClicks(search, u"gam"_s);
        // Compared without waiting: the filter already holds the text when the last key event
        // returns. The rows may follow later, so those are waited for.
        QCOMPARE(m_screen->controller()->filter().search, u"gam"_s);
        // Only gamma.io matches, giving its header and its one person.
        QTRY_COMPARE(m_screen->model()->rowCount(), 2);
        // Typed after the text already there, so the search is now "gamzzz" and matches nothing.
        QTest::keyClicks(search, u"zzz"_s);
        QTRY_VERIFY(find<QLabel>(u"emptyListLine"_s)->isVisible());
        QCOMPARE(find<QLabel>(u"emptyListLine"_s)->text(), u"No rows match this filter."_s);
        // A folded group already shown stays folded under a search.
        search->clear();
        QTest::keyClicks(search, u"acme"_s);
        // Five people match, but the group stays folded, so its header is the single row.
        QTRY_COMPARE(m_screen->model()->rowCount(), 1);
    }

    // Goes in and out of selection by the same controls a user has: the toggle, the button that
    // selects what is shown, and the tick box on a group header.
    void selectionBar() {
        QVERIFY(open());
        QTRY_VERIFY(m_screen->listView()->isVisible());
        find<QToolButton>(u"selectButton"_s)->click();
        QTRY_VERIFY(find<QWidget>(u"selectionBar"_s)->isVisible());
        QCOMPARE(find<QToolButton>(u"selectButton"_s)->toolTip(), u"Cancel selection"_s);
        QCOMPARE(find<QLabel>(u"selectedCount"_s)->text(), u"0 selected"_s);
        // With nobody selected there is nothing for the menu to act on, so it is disabled until
        // the count rises.
        QVERIFY(!find<QToolButton>(u"moreActions"_s)->isEnabled());
        find<QPushButton>(u"selectShown"_s)->click();
        // People in folded groups are included: 5 + 2 + 1 + 1 = 9, though just two person rows are
        // visible.
        QTRY_COMPARE(find<QLabel>(u"selectedCount"_s)->text(), u"9 selected"_s);
        QVERIFY(find<QToolButton>(u"moreActions"_s)->isEnabled());
        // Ticking a group's box clears the group when it is all selected.
        const QModelIndex header = m_screen->model()->index(0);
        const QRect rect = m_screen->listView()->visualRect(header);
        QRect tick;
        // The delegate paints its controls and they are no widgets, so the place to click comes
        // from the hit areas it reports for this row.
        for (const auto& [action, r] : m_screen->delegate()->hitAreas(header, rect))
            if (action == StagedPersonDelegate::Action::tickGroup) tick = r;
        QVERIFY(tick.isValid());
        // Sent to the viewport because the tick rectangle is in viewport coordinates and the view
        // handles mouse events there.
        QTest::mouseClick(m_screen->listView()->viewport(), Qt::LeftButton, {}, tick.center());
        // The five people of acme.com leave the selection: 9 - 5 = 4.
        QTRY_COMPARE(find<QLabel>(u"selectedCount"_s)->text(), u"4 selected"_s);
    }

    // The select button lives on the top bar: in and out of selection mode its icon is drawn in the
    // bar's foreground, like the bar's other buttons (not the muted tone that vanishes on a dark bar).
    void selectButtonTakesTheTopBarColour() {
        QVERIFY(open());
        auto* select = find<QToolButton>(u"selectButton"_s);
        const QColor onBar = velmora::VelmoraThemes::color(velmora::ColorRole::onAppBar);
        // If the two colours were equal in this theme, the checks below could not tell the right
        // one from the muted one.
        QVERIFY(onBar != velmora::VelmoraThemes::color(velmora::ColorRole::onSurfaceVariant));
        // Renders the icon and tests that its solid pixels are all in the given colour. At least
        // one solid pixel is required, so a blank icon does not pass.
        const auto drawnIn = [](const QIcon& icon, const QColor& color) {
            const QImage image = icon.pixmap(QSize(20, 20)).toImage();
            int inked = 0, matching = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Pixels that are partly transparent are the smoothed edges, whose colour
                    // values are not exact, so they are left out.
                    if (c.alpha() < 250) continue;
                    ++inked;
                    // Adds one when the three channel differences sum to less than 24. Being off
                    // by 5 in each channel gives 15 and matches; being off by 10 in each gives 30
                    // and does not.
                    matching += qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) +
                                    qAbs(c.blue() - color.blue()) <
                                24;
                }
            return inked > 0 && matching == inked;
        };
        QVERIFY(drawnIn(select->icon(), onBar));
        select->click();
        QTRY_COMPARE(select->toolTip(), u"Cancel selection"_s);
        // The icon is fetched from the button again, since entering selection mode may have given
        // it a new one.
        QVERIFY(drawnIn(select->icon(), onBar));
    }

    // Suppressing two people and then deleting one, through the selection bar's menu, against a
    // backend that applies both: each reload shows what is left, and the bar goes away.
    void bulkSuppressThenDelete() {
        // Marks the row whose email key equals the address in the request. Each request names a
        // single address, so two selected people take two requests.
        m_backend.handle("POST", u"/person-import/suppress"_s, [this](const FakeRequest& r) {
            QJsonArray rows = m_listing[u"rows"_s].toArray();
            for (qsizetype i = 0; i < rows.size(); ++i) {
                QJsonObject o = rows[i].toObject();
                if (o[u"emailKey"_s] == r.json()[u"email"_s]) o.insert(u"status"_s, u"suppressed"_s);
                // Qt's JSON values are copies: the changed object has to go back into the array,
                // and the array into the listing, or the next reload would not show it.
                rows[i] = o;
            }
            m_listing.insert(u"rows"_s, rows);
            return FakeReply::json(QJsonObject());
        });
        // Keeps the rows whose id is not in the request, so the next listing comes back without
        // the deleted people.
        m_backend.handle("POST", u"/person-import/delete"_s, [this](const FakeRequest& r) {
            const QJsonArray ids = r.json()[u"ids"_s].toArray();
            QJsonArray kept;
            for (const QJsonValue& row : m_listing[u"rows"_s].toArray())
                if (!ids.contains(row[u"id"_s])) kept.append(row);
            m_listing.insert(u"rows"_s, kept);
            return FakeReply::json(QJsonObject());
        });
        QVERIFY(open());
        QTRY_VERIFY(m_screen->listView()->isVisible());
        QListView* view = m_screen->listView();
        // The visible row of a person, or -1 when the person is gone or inside a folded group.
        auto rowOf = [this](qint64 id) {
            for (int row = 0; row < m_screen->model()->rowCount(); ++row)
                if (m_screen->model()->kindAt(row) == StagedPeopleModel::Kind::person &&
                    m_screen->controller()->listing()->rows[m_screen->model()->personAt(row)].id == id)
                    return row;
            return -1;
        };
        // Clicks the middle of the person's tile, which selects it in selection mode. The row is
        // scrolled into view first, because a click outside the viewport would not reach it. The
        // person must have a visible row, so the group has to be open.
        auto tick = [&](qint64 id) {
            const QModelIndex index = m_screen->model()->index(rowOf(id));
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        };
        // Triggers a menu action by its exact label without opening the menu. An unknown label
        // does nothing, and the failure then shows in the wait that follows.
        auto run = [this](const QString& label) {
            for (QAction* a : find<QMenu>(u"moreMenu"_s)->actions())
                if (a->text() == label) a->trigger();
        };
        find<QToolButton>(u"selectButton"_s)->click();
        // The group starts folded, and its people have no rows to click until it is opened.
        m_screen->model()->toggleOpen(u"acme.com"_s);
        tick(2);
        tick(3);
        QTRY_COMPARE(find<QLabel>(u"selectedCount"_s)->text(), u"2 selected"_s);
        QVERIFY(find<QPushButton>(u"processButton"_s)->isEnabled());
        // The answer has to be set before the action runs, because the dialog takes it in place of
        // a user. Suppressing is answered with a text, deleting further down with a plain yes.
        velmora::DialogAnswers::setNextAnswer(u"asked by phone"_s);
        run(u"Never email (suppress)…"_s);
        QTRY_COMPARE(snack(), u"2 addresses suppressed — they will not be emailed again."_s);
        QTRY_VERIFY(!find<QWidget>(u"selectionBar"_s)->isVisible());
        QTRY_VERIFY(!m_screen->controller()->isLoading());  // the list stays on show while it reloads
        QVERIFY(m_screen->listView()->isVisible());
        // This indexes the listing and not the visible rows: position 1 holds id 2, the first
        // person ticked.
        QCOMPARE(m_screen->controller()->listing()->rows[1].status, PersonImportStatus::suppressed);

        // A finished bulk action ends selection mode, so it has to be entered again for the
        // delete.
        find<QToolButton>(u"selectButton"_s)->click();
        QVERIFY(rowOf(2) >= 0);  // the group stays open
        tick(2);
        QTRY_COMPARE(find<QLabel>(u"selectedCount"_s)->text(), u"1 selected"_s);
        velmora::DialogAnswers::setNextAnswer(true);
        run(u"Delete from staging"_s);
        QTRY_COMPARE(snack(), u"Deleted 1 record."_s);
        QTRY_VERIFY(!m_screen->controller()->isLoading());
        QVERIFY(m_screen->listView()->isVisible());
        // Suppressing changed a status but removed nobody; deleting one person leaves 9 - 1 = 8.
        QCOMPARE(m_screen->controller()->listing()->rows.size(), 8);
        QCOMPARE(rowOf(2), -1);
        QVERIFY(rowOf(3) >= 0);
        m_window->grab();  // every row in sight painted from the new listing
    }

    // A staging list past even the collection's room: the screen says so, rather than that the
    // server cannot be reached.
    void aListingPastItsCapSaysSo() {
        ApiClientOptions o{m_backend.baseUrl()};
        // The cap is set on a client of this test's own, so the shared client keeps its normal
        // limit.
        o.maxCollectionReplyBytes = 1024;  // the sample listing is larger
        ApiClient small(o);
        // Takes the place of the shared repository, which is possible here because the previous
        // window is gone and no new one is open yet.
        m_repo = std::make_unique<PersonImportRepository>(small);
        // Puts the shared repository back even when a check below returns early. The window goes
        // first because its screen uses the repository. Being declared after the small client,
        // this runs before that client is destroyed, so the repository never outlives it.
        struct Restore {
            TstMasterContactsScreen* test;
            ~Restore() {
                test->m_window.reset();
                test->m_repo = std::make_unique<PersonImportRepository>(*test->m_api);
            }
        } restore{this};
        QVERIFY(open());
        // The error view does not exist until the load has failed, so the pointer is tested before
        // its visibility on each try.
        QTRY_VERIFY(find<QWidget>(u"stateError"_s) && find<QWidget>(u"stateError"_s)->isVisible());
        QStringList texts;
        for (QLabel* l : find<QWidget>(u"stateError"_s)->findChildren<QLabel*>()) texts << l->text();
        QVERIFY2(texts.contains(u"Too much to load"_s), qPrintable(texts.join(u" | "_s)));
        // The limit in the message comes from the option set above: 1024 bytes read as 1 KB.
        QVERIFY(texts.contains(u"The server's reply is larger than 1 KB."_s));
    }

    // A first upload into an empty list: the line above the view says how many of how many people
    // went, and its bar stands at that share, while the next request is under way.
    void uploadShowsHowManyOfHowManyWent() {
        m_listing = QJsonObject{{u"rows"_s, QJsonArray()}};
        QByteArray csv = "Full Name,Email\r\n";
        // 1,200 people go up in three requests of 500, 500 and 200.
        for (int i = 0; i < 1200; ++i)
            csv += "Person " + QByteArray::number(i) + ",p" + QByteArray::number(i) + "@x.com\r\n";
        auto* picker = FakeFilePicker::install();
        picker->nextFile = PickedFile{u"people.csv"_s, {}, csv};
        int answered = 0;
        // The second reply is held back by 600 ms. During that time the first 500 are confirmed
        // and the next request is under way, which gives the test time to read the progress line
        // and its bar.
        m_backend.handle("POST", u"/person-import/upload"_s, [&answered](const FakeRequest&) {
            const FakeReply reply = FakeReply::json(QJsonObject{{u"inserted"_s, 500}});
            return ++answered == 2 ? reply.after(std::chrono::milliseconds(600)) : reply;
        });
        QVERIFY(open());
        QTRY_VERIFY(find<QWidget>(u"stagedEmpty"_s) && find<QWidget>(u"stagedEmpty"_s)->isVisible());
        find<QToolButton>(u"uploadButton"_s)->click();
        auto* text = find<QLabel>(u"uploadProgressText"_s);
        QVERIFY(text);
        QTRY_COMPARE(text->text(), u"Uploading 500 / 1,200…"_s);
        QVERIFY(text->isVisible());
        auto* bar = find<velmora::LinearProgress>(u"uploadProgress"_s);
        QVERIFY(bar->isVisible() && !bar->isIndeterminate());
        // The bar's share is worked out with whole numbers. With a maximum of 100 it would be 500
        // x 100 / 1200 = 41. The 64-bit product cannot overflow, whatever maximum the bar uses.
        QCOMPARE(bar->value(), int(500 * qint64(bar->maximum()) / 1200));
        QTRY_COMPARE(text->text(), u"Uploading 1,000 / 1,200…"_s);
        QTRY_VERIFY(!m_screen->controller()->isUploading());
        QVERIFY(!find<QWidget>(u"uploadStrip"_s)->isVisible());
        QCOMPARE(m_backend.count("POST", u"/person-import/upload"_s), 3);
        // Takes the fake picker away again, so that it does not serve a later test.
        FilePicker::install(nullptr);
    }

    // Uploads through the button inside the empty view and checks the full request body, which
    // shows how the file's columns are mapped.
    void emptyViewUploads() {
        m_listing = QJsonObject{{u"rows"_s, QJsonArray()}};
        auto* picker = FakeFilePicker::install();
        picker->nextFile = PickedFile{u"people.csv"_s, {}, QByteArray("Name,Email\nAnn,ann@x.com\n")};
        m_backend.onJson("POST", u"/person-import/upload"_s, QJsonObject{{u"inserted"_s, 1}});
        QVERIFY(open());
        QPushButton* upload = nullptr;
        // The search runs again on each try until the button is visible. It looks for a
        // QPushButton, so it cannot pick the upload button of the top bar, which is a QToolButton.
        QTRY_VERIFY((upload = [&]() -> QPushButton* {
            for (auto* b : m_screen->findChildren<QPushButton*>())
                if (b->text() == u"Upload spreadsheet"_s && b->isVisible()) return b;
            return nullptr;
        }()));
        upload->click();
        QTRY_COMPARE(m_backend.count("POST", u"/person-import/upload"_s), 1);
        // The Name column arrives as fullName and Email as emailWork. The whole body is compared,
        // so a field sent empty for a column the file lacks would fail.
        QCOMPARE(
            m_backend.requestsTo("POST", u"/person-import/upload"_s)[0].json(),
            QJsonValue(QJsonObject{{u"sourceFileName"_s, u"people.csv"_s},
                                   {u"rows"_s, QJsonArray{QJsonObject{{u"fullName"_s, u"Ann"_s},
                                                                      {u"emailWork"_s, u"ann@x.com"_s}}}}}));
        // The reply gives an inserted count and no updated one, and the missing number is shown as
        // 0.
        QTRY_COMPARE(snack(), u"Uploaded “people.csv”: 1 new, 0 updated."_s);
        FilePicker::install(nullptr);
    }

    // A reload after an upload keeps the list on show, its filter and scroll too, while the new
    // listing is read and grouped (the refresh button turns into a spinner meanwhile); then the new
    // rows take its place, scrolled and filtered as before.
    void reloadKeepsTheListShownUntilTheNewOneIsReady() {
        // Twelve more people make acme.com 17 strong, enough for the opened group to scroll in a
        // low window.
        QJsonArray rows = m_listing[u"rows"_s].toArray();
        for (int i = 0; i < 12; ++i)
            rows.append(personJsonMasterContactsScreen(40 + i, u"q%1@acme.com"_s.arg(i), u"Acme Ltd"_s));
        m_listing[u"rows"_s] = rows;
        // A second listing for after the upload, with one more person at acme.com and one in a new
        // domain. m_listing keeps the first version until the upload is answered.
        QJsonObject uploaded = m_listing;
        QJsonArray more = rows;
        more.append(personJsonMasterContactsScreen(70, u"new@acme.com"_s, u"Acme Ltd"_s));
        more.append(personJsonMasterContactsScreen(71, u"new@delta.net"_s, u"Delta"_s));
        uploaded[u"rows"_s] = more;
        auto* picker = FakeFilePicker::install();
        picker->nextFile = PickedFile{u"people.csv"_s, {}, QByteArray("Name,Email\nAnn,new@acme.com\n")};
        // A guard and not a last line, so the fake picker is removed even when a check fails and
        // returns early.
        const auto uninstall = qScopeGuard([] { FilePicker::install(nullptr); });
        // The upload is answered; the listing read after it waits until the backend resumes.
        m_backend.handle("POST", u"/person-import/upload"_s, [this, uploaded](const FakeRequest&) {
            // The order matters: the new listing is put in place and the backend paused before the
            // upload's reply, so the reload that follows is held with the new rows waiting.
            m_listing = uploaded;
            m_backend.pause();
            return FakeReply::json(QJsonObject{{u"inserted"_s, 1}});
        });
        // Ensures that a failed check does not leave the shared backend paused for the tests after
        // this one.
        const auto resume = qScopeGuard([this] { m_backend.resume(); });
        QVERIFY(open(QSize(1200, 520)));
        QTRY_VERIFY(m_screen->listView()->isVisible());
        StagedPeopleModel* model = m_screen->model();
        QLineEdit* search = find<QLineEdit>(u"searchField"_s);
        QTest::keyClicks(search, u"acme"_s);
        model->toggleOpen(u"acme.com"_s);
        QCOMPARE(model->rowCount(), 1 + 17);  // the header and its people
        QListView* list = m_screen->listView();
        QScrollBar* scroll = list->verticalScrollBar();
        // The range is known only after the view has laid out its new rows. Setting the value
        // sooner would clamp it below 100.
        QTRY_VERIFY(scroll->maximum() > 100);
        scroll->setValue(100);
        // Remembers the text of the row near the top of the viewport, to show later that the same
        // content is there and not just the same scroll value.
        const QString firstShown = list->indexAt(QPoint(10, 10)).data().toString();
        auto* refresh = find<QToolButton>(u"refreshButton"_s);
        QVERIFY(refresh->isVisible());

        find<QToolButton>(u"uploadButton"_s)->click();
        // One held request is the reload, so from here the screen is waiting for the new listing.
        QTRY_COMPARE(m_backend.pausedCount(), 1);
        QVERIFY(m_screen->controller()->isLoading());
        // Lets pending layout and show or hide events run, so the checks below see the settled
        // state and not the one before the reload began.
        QCoreApplication::processEvents();
        QVERIFY(list->isVisible());
        QCOMPARE(m_screen->findChild<StateView*>()->face(), StateFace::content);
        QCOMPARE(model->rowCount(), 1 + 17);
        QCOMPARE(scroll->value(), 100);
        QCOMPARE(list->indexAt(QPoint(10, 10)).data().toString(), firstShown);
        QCOMPARE(search->text(), u"acme"_s);
        QVERIFY(!refresh->isVisible());
        // The spinner is looked up beside the button, under the same parent, as it takes the
        // button's place.
        QVERIFY(refresh->parentWidget()->findChild<velmora::BusyIndicator*>()->isVisible());

        m_backend.resume();
        QTRY_VERIFY(!m_screen->controller()->isLoading());
        // One of the two new people is at acme.com, so 17 becomes 18. The other, at delta.net, is
        // held back by the search that is still set.
        QTRY_COMPARE(model->rowCount(), 1 + 18);
        QVERIFY(list->isVisible());
        QCOMPARE(search->text(), u"acme"_s);
        QCOMPARE(m_screen->controller()->filter().search, u"acme"_s);
        QCOMPARE(model->index(0).data().toString(), u"acme.com"_s);
        QCOMPARE(scroll->value(), 100);
        QVERIFY(refresh->isVisible());
    }

    // A first load has no list to keep: the loading face shows until the listing is read.
    void firstLoadShowsTheLoadingFace() {
        // Paused before the screen opens, so that its very first requests are held.
        m_backend.pause();
        const auto resume = qScopeGuard([this] { m_backend.resume(); });
        QVERIFY(open());
        // At least one, and not exactly one, because the first load also sends the auto-map check
        // and the sync.
        QTRY_VERIFY(m_backend.pausedCount() >= 1);
        QCoreApplication::processEvents();
        QCOMPARE(m_screen->findChild<StateView*>()->face(), StateFace::loading);
        QVERIFY(!m_screen->listView()->isVisible());
        m_backend.resume();
        QTRY_VERIFY(m_screen->listView()->isVisible());
        QCOMPARE(m_screen->model()->rowCount(), 6);
    }

    // The picked file is read on a worker: the upload shows busy until the people are read, and
    // what is sent is what the reader gives on its own.
    void uploadReadsTheFileOffTheUiThread() {
        QByteArray csv = "Organisation,Full Name,Job Title,Email\r\n";
        for (int i = 0; i < 1200; ++i)
            csv += QByteArray("Org %1,Person %1,Director,p%1@org%2.com\r\n")
                       .replace("%1", QByteArray::number(i))
                       .replace("%2", QByteArray::number(i % 40));
        auto* picker = FakeFilePicker::install();
        picker->nextFile = PickedFile{u"people.csv"_s, {}, csv};
        m_backend.onJson("POST", u"/person-import/upload"_s, QJsonObject{{u"inserted"_s, 500}});
        QVERIFY(open());
        QTRY_VERIFY(m_screen->listView()->isVisible());
        auto* upload = find<QToolButton>(u"uploadButton"_s);
        upload->click();
        // Still reading: nothing has been handed back to this thread yet.
        QVERIFY(m_screen->controller()->isUploading());
        QCOMPARE(m_screen->controller()->uploadProgress(),
                 std::optional<QString>(u"Reading “people.csv”…"_s));
        QVERIFY(!upload->isVisible());
        QVERIFY(find<QWidget>(u"uploadProgress"_s)->isVisible());
        QCOMPARE(find<QWidget>(u"uploadProgress"_s)->toolTip(), u"Reading “people.csv”…"_s);
        // 1,200 people again make three requests: 500, 500 and 200.
        QTRY_COMPARE(m_backend.count("POST", u"/person-import/upload"_s), 3);
        QTRY_VERIFY(!m_screen->controller()->isUploading());
        QJsonArray sent;
        // Joins the rows of the three requests in the order they arrived, so the comparison below
        // also catches lost, doubled or reordered people.
        for (const FakeRequest& r : m_backend.requestsTo("POST", u"/person-import/upload"_s))
            for (const QJsonValue& row : r.json()[u"rows"_s].toArray()) sent.append(row);
        const auto read = readPeopleFile(u"people.csv"_s, csv);
        QJsonArray expected;
        // The reader returns a variant. If it held something other than the row list, std::get
        // would throw and the test would fail here.
        for (const PersonImportRow& row : std::get<QList<PersonImportRow>>(read))
            expected.append(row.toJson());
        QCOMPARE(sent.size(), 1200);
        QCOMPARE(sent, expected);
        QVERIFY(upload->isVisible());
        FilePicker::install(nullptr);
    }

    // Process opens the wizard with the selected ids; "Done" ends the selection and reloads.
    void processOpensTheWizard() {
        m_backend.onJson("POST", u"/person-import/aggregate"_s,
                         QJsonObject{{u"matched"_s, QJsonArray{QJsonObject{{u"domain"_s, u"acme.com"_s},
                                                                           {u"companyNumber"_s, u"01"_s},
                                                                           {u"contactCount"_s, 5}}}},
                                     {u"totalContacts"_s, 5}});
        m_backend.onJson("GET", u"/contact-lists"_s, QJsonObject{{u"lists"_s, QJsonArray()}});
        m_backend.onJson("POST", u"/person-import/process"_s, QJsonObject{{u"processed"_s, 5}});
        // Opened inside a navigator, which is where the wizard is pushed.
        QVERIFY(open(QSize(1200, 800), true));
        QTRY_VERIFY(m_screen->listView()->isVisible());
        find<QToolButton>(u"selectButton"_s)->click();
        QVERIFY(!find<QPushButton>(u"processButton"_s)->isEnabled());
        // Selected as 2 and then 1, so that the ids handed to the wizard show that the order of
        // selection is kept and not sorted.
        m_screen->controller()->setSelected(2, true);
        m_screen->controller()->setSelected(1, true);
        QVERIFY(find<QPushButton>(u"processButton"_s)->isEnabled());
        // Counted just before the wizard opens, so that the last check sees only the reload caused
        // by finishing it.
        const int listings = m_backend.count("GET", u"/person-import"_s);
        find<QPushButton>(u"processButton"_s)->click();
        ProcessBatchScreen* wizard = nullptr;
        QTRY_VERIFY((wizard = qobject_cast<ProcessBatchScreen*>(m_nav->current())));
        QCOMPARE(wizard->controller()->ids(), (QList<qint64>{2, 1}));
        // Each step of the wizard loads its own data. The primary button is pressed only once that
        // has arrived: first the aggregate, then the contact lists.
        QTRY_VERIFY(wizard->controller()->aggregate().has_value());
        wizard->primaryButton()->click();
        QTRY_VERIFY(wizard->controller()->lists().has_value());
        wizard->primaryButton()->click();
        QPushButton* done = nullptr;
        QTRY_VERIFY((done = wizard->findChild<QPushButton*>(u"doneButton"_s)));
        done->click();
        // The wizard is gone from the navigator and the same screen, not a new one, is on top
        // again.
        QTRY_COMPARE(m_nav->current(), static_cast<QWidget*>(m_screen));
        QTRY_VERIFY(!m_screen->controller()->selectionMode());
        // Exactly one more listing request: finishing the wizard reloads once.
        QTRY_COMPARE(m_backend.count("GET", u"/person-import"_s), listings + 1);
    }

    // Cards painted from their kept corners and edges look as the same cards drawn as paths.
    void roundedCardsMatchDrawnOnes_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<bool>("outlined");
        QTest::addColumn<QColor>("overlay");  // invalid for none
        // The overlay colours are translucent, so the fill has to show through them the same way
        // in both drawings.
        QTest::newRow("group header") << QRect(4, 2, 611, 48) << 10.0 << true << QColor(211, 47, 47, 46);
        QTest::newRow("group header, all processed")
            << QRect(4, 2, 300, 44) << 10.0 << true << QColor(46, 125, 50, 31);
        QTest::newRow("person tile") << QRect(16, 1, 580, 78) << 6.0 << false << QColor();
        // At 20 by 12 with a radius of 10, two corners above each other would need 20 pixels of
        // height and there are 12. The corners cannot be laid side by side as in a larger card.
        QTest::newRow("smaller than its corners") << QRect(3, 3, 20, 12) << 10.0 << true << QColor();
    }
    // Draws the card once with plain painter calls as the reference and once with
    // paintRoundedCard(), then compares the two images pixel by pixel.
    void roundedCardsMatchDrawnOnes() {
        QFETCH(QRect, rect);
        QFETCH(qreal, radius);
        QFETCH(bool, outlined);
        QFETCH(QColor, overlay);
        const QColor fill(250, 246, 240);
        const QColor outline(196, 199, 197);
        // A dark opaque background, the same for both images, so differences in the smoothed
        // corners show up as colour. At 640 by 96 it holds each card in the data; the widest ends
        // at 4 + 611 = 615.
        auto canvas = [] {
            QImage image(640, 96, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(30, 60, 90));
            return image;
        };
        QImage drawn = canvas();
        {
            QPainter p(&drawn);
            p.setRenderHint(QPainter::Antialiasing);
            // A pen one pixel wide is centred on its path. Moving the path in by half a pixel puts
            // the line on whole pixels inside the card, not smeared over two.
            const QRectF shape = outlined ? QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect);
            p.setPen(outlined ? QPen(outline) : QPen(Qt::NoPen));
            p.setBrush(fill);
            p.drawRoundedRect(shape, radius, radius);
            // The overlay goes on last and without a pen, so it also tints the inner part of the
            // outline it covers.
            if (overlay.isValid()) {
                p.setPen(Qt::NoPen);
                p.setBrush(overlay);
                p.drawRoundedRect(shape, radius, radius);
            }
        }
        QImage tiled = canvas();
        {
            QPainter p(&tiled);
            // An invalid colour in the data stands for no overlay and is passed on as an empty
            // optional.
            paintRoundedCard(&p, rect,
                             {radius, fill, outlined ? std::optional(outline) : std::nullopt,
                              overlay.isValid() ? std::optional(overlay) : std::nullopt});
        }
        // Keeps the largest difference in any one channel and where it occurred, so a failure
        // names the pixel to look at.
        int worst = 0;
        QPoint at;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = tiled.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                if (d > worst) {
                    worst = d;
                    at = QPoint(x, y);
                }
            }
        // Up to 2 steps of 255 are allowed, as blending by a different route can round
        // differently.
        QVERIFY2(worst <= 2, qPrintable(u"off by %1 at (%2, %3)"_s.arg(worst).arg(at.x()).arg(at.y())));
    }

    void screenshots() {
        const QString dir = qEnvironmentVariable("KELVANTO_SCREENSHOTS");
        if (dir.isEmpty()) QSKIP("set KELVANTO_SCREENSHOTS to a folder to save grabs");
        QDir().mkpath(dir);
        // A running auto-map is reported so that its panel shows in the grabs; the loop waits for
        // that panel before saving.
        m_backend.onJson("GET", u"/person-import/premap/status"_s,
                         QJsonObject{{u"running"_s, true},
                                     {u"done"_s, 12},
                                     {u"total"_s, 40},
                                     {u"committed"_s, 5},
                                     {u"suggested"_s, 3},
                                     {u"unresolved"_s, 1}});
        // Two themes at two widths give four images. The theme is set before the window is opened,
        // so the screen is built in it.
        for (const auto mode : {velmora::VelmoraThemeMode::light, velmora::VelmoraThemeMode::dark}) {
            velmora::VelmoraThemeService::instance().setMode(mode);
            for (const QSize size : {QSize(560, 820), QSize(1280, 820)}) {
                QVERIFY(open(size));
                QTRY_VERIFY(m_screen->listView()->isVisible());
                QTRY_VERIFY(m_screen->findChild<AutoMapPanel*>()->isVisible());
                m_screen->model()->toggleOpen(u"acme.com"_s);
                // The wide grabs show the selection bar with everyone selected, the narrow ones
                // the plain list.
                if (size.width() > 1000) {
                    find<QToolButton>(u"selectButton"_s)->click();
                    find<QPushButton>(u"selectShown"_s)->click();
                }
                QCoreApplication::processEvents();
                const QString name =
                    u"%1/master_%2_%3.png"_s.arg(dir, velmora::themeModeName(mode)).arg(size.width());
                // QVERIFY makes a folder that cannot be written to fail the test, and not pass
                // without images.
                QVERIFY(m_window->grab().save(name));
                cleanupWindowOnly();
            }
        }
    }

private:
    // Like cleanup() but leaves the theme alone, so the second size is grabbed in the same mode as
    // the first.
    void cleanupWindowOnly() {
        m_window.reset();
        m_screen = nullptr;
    }
};

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file, so its generated moc code has to be included after it.
QTEST_MAIN(TstMasterContactsScreen)
#include "tst_master_contacts_screen.moc"

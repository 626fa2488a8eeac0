// The program as main starts it, in each theme at 1280 and 700 pixels wide: the watch list in
// selection mode, the Authorise users tool and its dialog of check boxes, the lead-qualification
// "Apply the bar" dialog, the New deal sheet, the deal import's queues (Deals to review, Lead
// contacts), To Process, the parked leads, the segment builder's "Discard changes?" question, a
// deal's page with its sidebar's Source section, the campaign and email statistics, the activities,
// the Global Contact List, the deals board (also with its columns scrolled to their ends), Reports,
// the company import's results with their filters and a search, beside the pinned side panel, the
// drawer of a narrow window; the watch list, a group's view and a company's page; the Admin
// Panel's tools; lead qualification after a save, a new workflow rule's question and its check of a
// value, the rules with their conditions, a contact's tiles, the held deals' pence and the error
// log's twins; and the deal and engagement imports' result cards, Reports for one owner, an
// activity's bin question and the company import's start view. Every text shown gets the whole
// height its wrapped lines need, every check box and radio button shows against what it sits on,
// and every weight a screen gives a text is the weight drawn. With KELVANTO_SHOTS_DIR set, each is
// also saved there as a picture for a person to look at.
#include "walk_frame.h"

#include "app/kelvanto_app.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "core/widgets/file_dialogs.h"
#include "fake_file_picker.h"
#include "features/pipeline/board/deal_column.h"
#include "features/pipeline/deal_page/deal_timeline.h"
#include "support/contrast.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;
using velmora::VelmoraThemeMode;

namespace {

const QList<std::pair<const char*, VelmoraThemeMode>> kReadableModes{
    {"light", VelmoraThemeMode::light},
    {"dark", VelmoraThemeMode::dark},
    {"classic", VelmoraThemeMode::classic},
    {"highContrast", VelmoraThemeMode::highContrast}};

bool waitUntil(const std::function<bool()>& condition, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

// The first visible label of `root` that is shorter than its text, or that a sibling overlaps.
QString cutLabelIn(QWidget* root) {
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().isEmpty() || l->window() != root->window()) continue;
        const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->minimumSizeHint().height();
        if (l->height() < needed)
            return QStringLiteral("“%1” is %2 px tall of %3")
                .arg(l->text().left(50))
                .arg(l->height())
                .arg(needed);
    }
    return {};
}

// The first check box or radio button of `root` whose indicator cannot be told from its
// background (3:1).
QString faintIndicatorIn(QWidget* root) {
    const QImage image = root->grab().toImage();
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || !(qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b))) continue;
        // The indicator alone, as the style places it; what lies just left of it is its background.
        QStyleOptionButton option;
        option.initFrom(b);
        const auto element =
            qobject_cast<QCheckBox*>(b) ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
        const QRect box = b->style()
                              ->subElementRect(element, &option, b)
                              .translated(b->mapTo(root, QPoint(0, 0)))
                              .intersected(image.rect());
        if (box.isEmpty()) continue;
        const QColor below = image.pixelColor(qMax(0, box.left() - 1), box.center().y());
        double best = 1;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                best = qMax(best, contrast(image.pixelColor(x, y), below));
        if (best < 3.0) return QStringLiteral("the box of “%1” at %2:1").arg(b->text()).arg(best, 0, 'f', 2);
    }
    return {};
}

// The first visible widget of `root` given a weight of its own (a bold label, a semi-bold
// figure) that the theme's style sheet drew in another.
QString lostWeightIn(QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString own = w->property("velmoraWeight").toString();
        if (own.isEmpty() || !w->isVisible()) continue;
        if (w->font().weight() != own.toInt()) {
            const auto* label = qobject_cast<QLabel*>(w);
            return QStringLiteral("“%1” (%2) drawn at weight %3, not %4")
                .arg(label ? label->text().left(50) : QString(), w->objectName())
                .arg(w->font().weight())
                .arg(own);
        }
    }
    return {};
}

// A deal's page with its sidebar in view: on a narrow page the sidebar is the Details tab.
Step readableDealSidebar() {
    return [](WalkContext& c) {
        QTabBar* tabs = nullptr;
        const bool ready = QTest::qWaitFor([&] {
            for (QWidget* w : c.scope()->findChildren<QWidget*>(QStringLiteral("dealSidebar")))
                if (w->isVisible()) return true;
            tabs = c.scope()->findChild<QTabBar*>(QStringLiteral("dealTabs"));
            return tabs && tabs->isVisible() && tabs->count() > 0 &&
                   tabs->tabText(0) == QStringLiteral("Details");
        });
        if (!ready) {
            c.why = QStringLiteral("the deal's page shows neither its sidebar nor a Details tab");
            return false;
        }
        if (tabs) QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(0).center());
        return true;
    };
}

// Opens the tab `text` of the contact's page shown.
Step contactTab(const QString& text) {
    return [text](WalkContext& c) {
        for (QTabBar* tabs : c.scope()->findChildren<QTabBar*>(QStringLiteral("contactTabs"))) {
            if (!tabs->isVisible()) continue;
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == text) {
                    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(i).center());
                    return tabs->currentIndex() == i;
                }
        }
        c.why = QStringLiteral("the contact's page shows no tab \"%1\"").arg(text);
        return false;
    };
}

// Whether `widget` lies whole inside the viewport of the scroll area it scrolls in.
bool wholeInItsScrollArea(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            QWidget* viewport = area->viewport();
            return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()));
        }
    return false;
}

// A finished company import exported earlier: restoring it brings the import's results back.
QByteArray finishedImportExport() {
    QFile file(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(
        QStringLiteral("../../../tools/trial_backend/samples/import_finished_export.xlsx")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TstReadableWalk : public QObject {
    Q_OBJECT

    WalkFrame frame;

    QWidget* main() const { return &frame.window(); }

    bool run(const Step& step, QString* why) {
        WalkContext c{frame, {}};
        if (!step(c)) {
            *why = c.why;
            return false;
        }
        frame.settle();
        return true;
    }

    QWidget* waitForWindow(const QString& objectName = {}) {
        QWidget* found = nullptr;
        waitUntil([&] {
            for (QWidget* w : openWindows(main()))
                if (objectName.isEmpty() || w->objectName() == objectName) found = w;
            return found != nullptr;
        });
        // A window that never shows is no window to take a picture of.
        if (found && !QTest::qWaitForWindowExposed(found)) found = nullptr;
        frame.settle();
        return found;
    }

    // Whether a widget named `objectName` shows in the main window.
    bool shownNamed(const QString& objectName) const {
        for (QWidget* w : main()->findChildren<QWidget*>(objectName))
            if (w->isVisible()) return true;
        return false;
    }

    // Checks the texts and indicators of `shown` (the main window, a sheet or a dialog), and saves
    // the picture when asked to.
    void look(const QString& name, QWidget* shown) {
        QCoreApplication::processEvents();
        const QString cut = cutLabelIn(shown);
        QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": ") + cut));
        const QString faint = faintIndicatorIn(shown);
        QVERIFY2(faint.isEmpty(), qPrintable(name + QStringLiteral(": ") + faint));
        const QString lost = lostWeightIn(shown);
        QVERIFY2(lost.isEmpty(), qPrintable(name + QStringLiteral(": ") + lost));
        const QString folder = qEnvironmentVariable("KELVANTO_SHOTS_DIR");
        if (folder.isEmpty()) return;
        QImage picture = main()->grab().toImage();
        if (shown != main() && !qobject_cast<velmora::BottomSheet*>(shown)) {
            // A dialog: drawn over the window where it stands.
            QPainter p(&picture);
            const QPoint at = shown->geometry().topLeft() - main()->geometry().topLeft();
            p.drawImage(at, shown->grab().toImage());
        } else if (shown != main()) {
            picture = shown->grab().toImage();
        }
        QDir().mkpath(folder);
        picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // Shows the program in the theme and at the width of the running data row (columns "mode" and
    // "width"), and gives its pictures' name prefix, such as "dark-700-"; empty when the window
    // does not take the width.
    QString showInRowsThemeAndWidth() {
        QFETCH(int, mode);
        QFETCH(int, width);
        QString theme;
        for (const auto& [name, m] : kReadableModes)
            if (int(m) == mode) theme = QString::fromLatin1(name);
        velmora::VelmoraThemeService::instance().setMode(VelmoraThemeMode(mode));
        main()->resize(width, 800);
        if (!waitUntil([&] { return main()->width() == width; }, 5000)) return {};
        return theme + QLatin1Char('-') + QString::number(width) + QLatin1Char('-');
    }

private slots:
    void initTestCase() {
        QString why;
        if (!frame.start(&why)) QFAIL(qPrintable(why));
    }

    void everyTextWholeAndEveryBoxSeen_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("width");
        for (const auto& [name, mode] : kReadableModes)
            for (int width : {1280, 700}) QTest::addRow("%s at %d", name, width) << int(mode) << width;
    }
    void everyTextWholeAndEveryBoxSeen() {
        QFETCH(int, width);
        const QString tag = showInRowsThemeAndWidth();
        QVERIFY2(!tag.isEmpty(), "the window does not take the row's width");
        QString why;

        // The watch list, selecting.
        QVERIFY(frame.goTo(AppDestination::watch));
        QVERIFY2(run(click(QStringLiteral("Select to move to a group")), &why), qPrintable(why));
        look(tag + QStringLiteral("watchlist-selecting"), main());
        QVERIFY2(run(click(QStringLiteral("Cancel selection")), &why), qPrintable(why));

        // The New deal sheet.
        QVERIFY(frame.goTo(AppDestination::pipeline));
        // A destination chosen in the drawer is the root: no way back, the menu in its place.
        QCOMPARE(frame.navigator().depth(), 1);
        QVERIFY(!Navigator::backArrowOf(frame.navigator().current()));
        QVERIFY2(run(click(QStringLiteral("New deal")), &why), qPrintable(why));
        QWidget* sheet = waitForWindow(QStringLiteral("createDealSheet"));
        QVERIFY(sheet);
        look(tag + QStringLiteral("new-deal"), sheet);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(openWindows(main()).isEmpty());

        // Authorise users and its dialog of screens.
        QVERIFY(frame.goTo(AppDestination::settings));
        QVERIFY2(run(clickNamed(QStringLiteral("adminPanelTile")), &why), qPrintable(why));
        QVERIFY2(run(reveal(clickNamed(QStringLiteral("admin_group_users")), QStringLiteral("Authorise users")), &why),
                 qPrintable(why));
        QVERIFY2(run(click(QStringLiteral("Authorise users")), &why), qPrintable(why));
        look(tag + QStringLiteral("authorise-users"), main());
        QVERIFY2(run(click(QStringLiteral("Authorise")), &why), qPrintable(why));
        QWidget* dialog = waitForWindow();
        QVERIFY(dialog);
        look(tag + QStringLiteral("authorise-dialog"), dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(openWindows(main()).isEmpty());

        // Lead qualification and its "Apply the bar" dialog.
        QVERIFY(frame.goTo(AppDestination::settings));
        QVERIFY2(run(clickNamed(QStringLiteral("adminPanelTile")), &why), qPrintable(why));
        QVERIFY2(run(reveal(clickNamed(QStringLiteral("admin_group_automation")), QStringLiteral("Lead qualification")),
                     &why),
                 qPrintable(why));
        QVERIFY2(run(click(QStringLiteral("Lead qualification")), &why), qPrintable(why));
        look(tag + QStringLiteral("lead-qualification"), main());
        QVERIFY2(run(click(QStringLiteral("Check and apply…")), &why), qPrintable(why));
        dialog = waitForWindow();
        QVERIFY(dialog);
        look(tag + QStringLiteral("apply-the-bar"), dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(openWindows(main()).isEmpty());

        // The deal import's queues of held rows.
        QVERIFY(frame.goTo(AppDestination::imports));
        QVERIFY2(run(click(QStringLiteral("Deals to review")), &why), qPrintable(why));
        look(tag + QStringLiteral("deals-to-review"), main());
        QVERIFY(frame.goTo(AppDestination::pipeline));
        QVERIFY2(run(click(QStringLiteral("Lead contacts")), &why), qPrintable(why));
        look(tag + QStringLiteral("lead-contacts"), main());

        // A seeded deal's page, its sidebar's Source section open.
        QVERIFY(frame.goTo(AppDestination::pipeline));
        QVERIFY2(run(clickRowWhere(QStringLiteral("stageList"),
                                   [](const QModelIndex& i) {
                                       return i.data(DealColumnModel::DealIdRole).toLongLong() == 5001;
                                   }),
                     &why),
                 qPrintable(why));
        QVERIFY2(run(readableDealSidebar(), &why), qPrintable(why));
        QVERIFY2(
            run(unlessShown(QStringLiteral("Came from"), clickNamed(QStringLiteral("panel_source"))), &why),
            qPrintable(why));
        look(tag + QStringLiteral("deal-sidebar"), main());

        // The campaign and email statistics, the activities table, the Global Contact List's domain
        // cards and the deals board, as they first open.
        const std::pair<AppDestination, const char*> plainScreens[] = {
            {AppDestination::campaignStats, "campaign-stats"},
            {AppDestination::emailStats, "email-stats"},
            {AppDestination::activities, "activities"},
            {AppDestination::masterContacts, "global-contact-list"},
            {AppDestination::pipeline, "deals-board"},
            {AppDestination::reports, "reports"}};
        for (const auto& [destination, name] : plainScreens) {
            QVERIFY(frame.goTo(destination));
            look(tag + QLatin1String(name), main());
        }

        // The deals board with every column scrolled to its end: the last cards stop clear of
        // "New deal".
        QVERIFY(frame.goTo(AppDestination::pipeline));
        for (DealColumnView* list : main()->findChildren<DealColumnView*>())
            if (list->isVisible()) list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        look(tag + QStringLiteral("deals-board-end"), main());

        // To Process and the parked leads.
        QVERIFY(frame.goTo(AppDestination::leadSignals));
        look(tag + QStringLiteral("to-process"), main());
        QVERIFY(frame.goTo(AppDestination::leads));
        QVERIFY2(run(click(QStringLiteral("Snoozed & merged")), &why), qPrintable(why));
        look(tag + QStringLiteral("parked-leads"), main());

        // The segment builder asks before unsaved edits are dropped: stay once, then leave.
        QVERIFY(frame.goTo(AppDestination::contactLists));
        QVERIFY2(run(steps({clickNamed(QStringLiteral("listTile")), click(QStringLiteral("Segments")),
                            clickNamed(QStringLiteral("newSegmentButton")),
                            type(QStringLiteral("segmentName"), QStringLiteral("Walk segment"))}),
                     &why),
                 qPrintable(why));
        QVERIFY2(run(clickNamed(QStringLiteral("backButton")), &why), qPrintable(why));
        dialog = waitForWindow();
        QVERIFY(dialog);
        look(tag + QStringLiteral("discard-segment-changes"), dialog);
        QVERIFY2(run(click(QStringLiteral("Keep editing")), &why), qPrintable(why));
        QTRY_VERIFY(openWindows(main()).isEmpty());
        QVERIFY(shownNamed(QStringLiteral("segmentBuilderScreen")));
        QVERIFY2(run(clickNamed(QStringLiteral("backButton")), &why), qPrintable(why));
        QVERIFY(waitForWindow());
        QVERIFY2(run(click(QStringLiteral("Discard")), &why), qPrintable(why));
        QTRY_VERIFY(!shownNamed(QStringLiteral("segmentBuilderScreen")));

        // The company import's results with their filters.
        QVERIFY(frame.goTo(AppDestination::imports));
        QVERIFY2(run(click(QStringLiteral("Import companies")), &why), qPrintable(why));
        QTRY_VERIFY(shownNamed(QStringLiteral("importResultsView")));
        frame.settle();
        look(tag + QStringLiteral("import-results"), main());
        // A search says how many rows it finds.
        QVERIFY2(run(type(QStringLiteral("importSearch"), QStringLiteral("power")), &why), qPrintable(why));
        look(tag + QStringLiteral("import-results-search"), main());
        for (auto* search : main()->findChildren<QLineEdit*>(QStringLiteral("importSearch"))) search->clear();
        if (width >= 760) {
            // The side panel pinned open: the status chips still whole.
            QVERIFY2(run(clickNamed(QStringLiteral("pinButton")), &why), qPrintable(why));
            look(tag + QStringLiteral("import-results-pinned"), main());
            QVERIFY2(run(clickNamed(QStringLiteral("pinButton")), &why), qPrintable(why));
        } else {
            // The drawer, in the theme's own colours (over a destination: a pushed page leads with
            // its way back instead of the menu).
            QVERIFY(frame.goTo(AppDestination::pipeline));
            QVERIFY2(run(clickNamed(QStringLiteral("menuButton")), &why), qPrintable(why));
            look(tag + QStringLiteral("drawer"), main());
            QVERIFY2(run(key(Qt::Key_Escape), &why), qPrintable(why));
        }
        QVERIFY(frame.goTo(AppDestination::watch));
    }

    // The watch list, a group's view and a company's page, as a user first sees them.
    void theWatchListGroupAndCompanyPage_data() { everyTextWholeAndEveryBoxSeen_data(); }
    void theWatchListGroupAndCompanyPage() {
        const QString tag = showInRowsThemeAndWidth();
        QVERIFY2(!tag.isEmpty(), "the window does not take the row's width");
        QString why;
        QVERIFY(frame.goTo(AppDestination::watch));
        QTRY_VERIFY(shownNamed(QStringLiteral("watchlistRows")));
        frame.settle();
        look(tag + QStringLiteral("watchlist"), main());
        // The first group's tab.
        const Step firstGroup = [](WalkContext& c) {
            for (QWidget* w : c.scope()->findChildren<QWidget*>())
                if (w->objectName().startsWith(QStringLiteral("groupTab_")) &&
                    w->objectName() != QStringLiteral("groupTab_ungrouped") && w->isVisible()) {
                    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
                    return true;
                }
            c.why = QStringLiteral("no group tab shows");
            return false;
        };
        // The group tabs come with the groups, which may load after the list shows.
        QTRY_VERIFY2_WITH_TIMEOUT(run(firstGroup, &why), qPrintable(why), 10000);
        QTRY_VERIFY(shownNamed(QStringLiteral("groupOptions")));
        frame.settle();
        look(tag + QStringLiteral("watchlist-group"), main());
        // A company's page, opened from its card (below the card's lines, clear of its links).
        QVERIFY2(run(clickRow(QStringLiteral("watchlistRows"), 0, {0.5, 0.93}), &why), qPrintable(why));
        QTRY_VERIFY(shownNamed(QStringLiteral("companyDetailScreen")));
        frame.settle();
        look(tag + QStringLiteral("company-page"), main());
        // Its ⋮ menu, inside the window at either width.
        QVERIFY2(run(openMenuOf(QStringLiteral("moreButton")), &why), qPrintable(why));
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        const QRect window(main()->mapToGlobal(QPoint(0, 0)), main()->size());
        QVERIFY2(window.contains(menu->geometry()), "the company menu runs past the window's edge");
        look(tag + QStringLiteral("company-menu"), menu);
        menu->close();
        // A change the server never answered, as the page says it: a lasting message with its close
        // button.
        velmora::showSnack(main(), mayHaveBeenText(QStringLiteral("the change"), QStringLiteral("saved")));
        look(tag + QStringLiteral("company-page-unanswered"), main());
        velmora::SnackBarHost::find(main())->hideCurrent();
        QVERIFY(frame.goTo(AppDestination::watch));
        QVERIFY2(run(clickNamed(QStringLiteral("groupTab_ungrouped")), &why), qPrintable(why));
    }

    // The Admin Panel's tools as they first show, in each theme at both widths: the authorise
    // dialog with every screen listed, the workflow rules, the unsubscribe groups, a surplus run's
    // result, the enquiry mailbox, the duplicate companies, the panel's switch rows, and the
    // settings the panel goes back to.
    void adminToolsReadable_data() { everyTextWholeAndEveryBoxSeen_data(); }
    void adminToolsReadable() {
        const QString tag = showInRowsThemeAndWidth();
        QVERIFY2(!tag.isEmpty(), "the window does not take the row's width");
        QString why;

        QVERIFY(frame.goTo(AppDestination::settings));
        QVERIFY2(run(steps({toAdminTool(QStringLiteral("users"), QStringLiteral("Authorise users")),
                            click(QStringLiteral("Authorise"))}),
                     &why),
                 qPrintable(why));
        QWidget* dialog = waitForWindow();
        QVERIFY(dialog);
        QVERIFY2(run(click(QStringLiteral("Custom — choose screens")), &why), qPrintable(why));
        frame.settle();
        look(tag + QStringLiteral("authorise-dialog-custom"), dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(openWindows(main()).isEmpty());

        const std::tuple<const char*, const char*, const char*> tools[] = {
            {"automation", "Workflow automation", "workflows"},
            {"email", "Unsubscribe groups", "unsubscribe-groups"},
            {"email", "Enquiry mailbox", "enquiry-mailbox"},
            {"data", "Duplicate companies", "duplicate-companies"}};
        for (const auto& [section, entry, name] : tools) {
            QVERIFY(frame.goTo(AppDestination::settings));
            QVERIFY2(run(toAdminTool(QLatin1String(section), QLatin1String(entry)), &why), qPrintable(why));
            frame.settle();
            look(tag + QLatin1String(name), main());
        }

        QVERIFY(frame.goTo(AppDestination::settings));
        QVERIFY2(
            run(steps({toAdminTool(QStringLiteral("email"), QStringLiteral("Spend surplus Hunter credits")),
                       click(QStringLiteral("Spend surplus now"))}),
                &why),
            qPrintable(why));
        QVERIFY(waitForWindow());
        QVERIFY2(run(click(QStringLiteral("Spend now")), &why), qPrintable(why));
        QTRY_VERIFY(shownNamed(QStringLiteral("resultCard")));
        frame.settle();
        look(tag + QStringLiteral("surplus-result"), main());

        QVERIFY(frame.goTo(AppDestination::settings));
        QVERIFY2(run(toAdminPanel(QStringLiteral("diagnostics"), QStringLiteral("Show in-progress features")),
                     &why),
                 qPrintable(why));
        look(tag + QStringLiteral("admin-panel-diagnostics"), main());
        QVERIFY2(run(clickNamed(QStringLiteral("backButton")), &why), qPrintable(why));
        QTRY_VERIFY(shownNamed(QStringLiteral("settingsScreen")));
        frame.settle();
        look(tag + QStringLiteral("settings-back-from-admin"), main());
    }

    // The screens whose words changed lately, each as a user reaches it: lead qualification after
    // a save (its "Last changed … by …" line), the new workflow rule's "Discard changes?" question
    // and its check of a condition's value, the rules listed with their conditions, a contact's
    // page with its tiles and its deals, the held deals with their pence, and the error log with
    // two entries alike to the millisecond, one of them opened.
    void recentlyChangedScreensReadable_data() { everyTextWholeAndEveryBoxSeen_data(); }
    void recentlyChangedScreensReadable() {
        const QString tag = showInRowsThemeAndWidth();
        QVERIFY2(!tag.isEmpty(), "the window does not take the row's width");
        QString why;

        // Lead qualification, saved: the line under the buttons names this save.
        QVERIFY(frame.goTo(AppDestination::settings));
        QVERIFY2(run(steps({toAdminTool(QStringLiteral("automation"), QStringLiteral("Lead qualification")),
                            clickNamed(QStringLiteral("plusButton")), click(QStringLiteral("Save rule"))}),
                     &why),
                 qPrintable(why));
        const auto lastChangedNamesTheSaver = [this] {
            for (QLabel* l : main()->findChildren<QLabel*>(QStringLiteral("lastChanged")))
                if (l->isVisible() && l->text().contains(QStringLiteral(" by "))) return true;
            return false;
        };
        QVERIFY(waitUntil(lastChangedNamesTheSaver));
        // Once the preview has answered and the save's message has gone, as the page then stays.
        const auto shownText = [this](const QString& prefix) {
            for (QLabel* l : main()->findChildren<QLabel*>())
                if (l->isVisible() && l->text().startsWith(prefix)) return true;
            return false;
        };
        QVERIFY(waitUntil([&] { return !shownText(QStringLiteral("Working it out")); }));
        QVERIFY(waitUntil([&] { return !shownText(QStringLiteral("Saved. New engagement")); }));
        // Scrolled to the line, below the fold of a narrow window.
        for (QLabel* l : main()->findChildren<QLabel*>(QStringLiteral("lastChanged")))
            for (QWidget* up = l->parentWidget(); up; up = up->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                    scroll->ensureWidgetVisible(l);
                    break;
                }
        frame.settle();
        look(tag + QStringLiteral("lead-qualification-saved"), main());

        // A new workflow rule left with Alt+Left asks first; "Keep editing" stays.
        QVERIFY(frame.goTo(AppDestination::settings));
        QVERIFY2(run(steps({toAdminTool(QStringLiteral("automation"), QStringLiteral("Workflow automation")),
                            click(QStringLiteral("New rule")),
                            type(QStringLiteral("ruleName"), QStringLiteral("Chase big deals"))}),
                     &why),
                 qPrintable(why));
        QVERIFY2(run(key(Qt::Key_Left, Qt::AltModifier), &why), qPrintable(why));
        QWidget* dialog = waitForWindow();
        QVERIFY(dialog);
        look(tag + QStringLiteral("discard-rule-changes"), dialog);
        QVERIFY2(run(click(QStringLiteral("Keep editing")), &why), qPrintable(why));
        QTRY_VERIFY(openWindows(main()).isEmpty());
        QVERIFY(shownNamed(QStringLiteral("WorkflowBuilderScreen")));

        // A word where "Value >" wants a number is refused with why.
        QVERIFY2(run(steps({menuEntry(QStringLiteral("Add action"), QStringLiteral("Log a note")),
                            tick(QStringLiteral("onlyIfSwitch")),
                            type(QStringLiteral("conditionValue"), QStringLiteral("abc")),
                            click(QStringLiteral("Save rule")),
                            waitShown(QStringLiteral("“Value >” needs a number; “abc” is not one."))}),
                     &why),
                 qPrintable(why));
        look(tag + QStringLiteral("rule-value-needs-a-number"), main());
        QVERIFY2(run(key(Qt::Key_Left, Qt::AltModifier), &why), qPrintable(why));
        QVERIFY(waitForWindow());
        QVERIFY2(run(click(QStringLiteral("Discard")), &why), qPrintable(why));
        QTRY_VERIFY(!shownNamed(QStringLiteral("WorkflowBuilderScreen")));
        // The rules listed: a rule with a condition says it on its row.
        QVERIFY(waitUntil([this] { return shownNamed(QStringLiteral("ruleMenu")); }));
        frame.settle();
        look(tag + QStringLiteral("workflow-rules-with-conditions"), main());

        // A contact's page: the tiles over its tabs.
        QVERIFY(frame.goTo(AppDestination::topContacts));
        QVERIFY2(run(clickRow(QStringLiteral("topContactsList"), 0), &why), qPrintable(why));
        QTRY_VERIFY(shownNamed(QStringLiteral("contactPage")));
        frame.settle();
        // Its tiles on the Overview tab, and the deals they count on the Pipeline tab.
        for (const char* tab : {"Overview", "Pipeline"}) {
            QVERIFY2(run(contactTab(QLatin1String(tab)), &why), qPrintable(why));
            frame.settle();
            look(tag + QStringLiteral("contact-page-") + QString::fromLatin1(tab).toLower(), main());
        }

        // The held deals, their amounts with pence as received.
        QVERIFY(frame.goTo(AppDestination::imports));
        QVERIFY2(run(click(QStringLiteral("Deals to review")), &why), qPrintable(why));
        QTRY_VERIFY(shownNamed(QStringLiteral("dealStagingScreen")));
        frame.settle();
        look(tag + QStringLiteral("deals-to-review-pence"), main());

        // The error log with two entries alike to the millisecond: the newest opened, alone.
        const QString detail = QStringLiteral(
            "The mailbox did not answer within 30 seconds; the next check runs in five minutes.");
        ErrorLog::instance().log(QStringLiteral("Mailbox status"), detail, QStringLiteral("API"), 503);
        ErrorLog::instance().log(QStringLiteral("Mailbox status"), detail, QStringLiteral("API"), 503);
        QVERIFY(frame.goTo(AppDestination::settings));
        QVERIFY2(
            run(steps({toAdminTool(QStringLiteral("diagnostics"), QStringLiteral("Error log & diagnostics")),
                       clickRow(QStringLiteral("errorList"), 0)}),
                &why),
            qPrintable(why));
        frame.settle();
        look(tag + QStringLiteral("error-log-alike"), main());
        ErrorLog::instance().clear();
        QVERIFY(frame.goTo(AppDestination::watch));
    }

    // What a finished import says and what a deletion asks, as a user sees them: the deal
    // import's and the engagement import's result cards (brought into view where the page scrolls
    // them), an activity's bin question on a deal's page, and the company import's start view,
    // centred, after its import is cleared (and then restored from an export, as it was).
    void importResultsAndQuestionsReadable_data() { everyTextWholeAndEveryBoxSeen_data(); }
    void importResultsAndQuestionsReadable() {
        const QString tag = showInRowsThemeAndWidth();
        QVERIFY2(!tag.isEmpty(), "the window does not take the row's width");
        QString why;
        FakeFilePicker* picker = FakeFilePicker::install();
        // The program's own dialogs again for whatever comes after.
        const auto dialogsBack = qScopeGuard([] { installFileDialogs(); });

        // The deal import: a file picked, mapped by its headings, imported.
        QVERIFY(frame.goTo(AppDestination::pipeline));
        QVERIFY2(run(click(QStringLiteral("Import deals & leads")), &why), qPrintable(why));
        picker->nextFile = PickedFile{QStringLiteral("walk-deals.csv"), QString(),
                                      QByteArrayLiteral("Deal title,Organization,Value,Stage\n"
                                                        "Walk renewal,Walk Holdings Ltd,12000,Lead In\n")};
        QVERIFY2(run(clickNamed(QStringLiteral("chooseFileButton")), &why), qPrintable(why));
        QTRY_VERIFY(shownNamed(QStringLiteral("importButton")));
        QVERIFY2(run(clickNamed(QStringLiteral("importButton")), &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(shownNamed(QStringLiteral("dealResultCard")), 15000);
        frame.settle();
        QWidget* card = nullptr;
        for (QWidget* w : main()->findChildren<QWidget*>(QStringLiteral("dealResultCard")))
            if (w->isVisible()) card = w;
        QVERIFY(card);
        QTRY_VERIFY(wholeInItsScrollArea(card));
        look(tag + QStringLiteral("deal-import-result"), main());

        // The engagement import: a SendGrid export picked and imported.
        QVERIFY(frame.goTo(AppDestination::imports));
        QVERIFY2(run(click(QStringLiteral("Import email engagement")), &why), qPrintable(why));
        picker->nextFile = PickedFile{QStringLiteral("walk-events.csv"), QString(),
                                      QByteArrayLiteral("email,event,timestamp,url,campaign,category\n"
                                                        "walk.reader@example.com,open,1765900000,,Walk news,news\n"
                                                        "walk.reader@example.com,click,1765900100,"
                                                        "https://example.com/,Walk news,news\n")};
        QVERIFY2(run(clickNamed(QStringLiteral("engagementFileCard")), &why), qPrintable(why));
        QTRY_VERIFY(shownNamed(QStringLiteral("engagementImport")));
        QVERIFY2(run(clickNamed(QStringLiteral("engagementImport")), &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(shownNamed(QStringLiteral("engagementResultCard")), 15000);
        frame.settle();
        card = main()->findChild<QWidget*>(QStringLiteral("engagementResultCard"));
        QVERIFY(card);
        QTRY_VERIFY(wholeInItsScrollArea(card));
        look(tag + QStringLiteral("engagement-import-result"), main());

        // Reports for one owner: a stage with nothing of theirs ("0 · £0") shows the least sliver
        // of its bar. The owners are tried in turn for one with such a stage.
        QVERIFY(frame.goTo(AppDestination::reports));
        QTRY_VERIFY(shownNamed(QStringLiteral("ownerFilterButton")));
        auto* owners = main()->findChild<QToolButton*>(QStringLiteral("ownerFilterButton"));
        QVERIFY(owners && owners->menu() && owners->menu()->actions().size() >= 2);
        const auto anEmptyStage = [this] {
            for (QLabel* l : main()->findChildren<QLabel*>(QStringLiteral("stageFigures")))
                if (l->isVisible() && l->text().startsWith(QStringLiteral("0 · "))) return true;
            return false;
        };
        for (qsizetype i = 1; i < owners->menu()->actions().size(); ++i) {
            const QString owner = owners->menu()->actions().at(i)->text();
            QVERIFY2(run(steps({clickNamed(QStringLiteral("ownerFilterButton")), choose(owner)}), &why),
                     qPrintable(why));
            QTRY_VERIFY(owners->toolTip().contains(QStringLiteral("Showing")));
            frame.settle();
            if (anEmptyStage()) break;
        }
        look(tag + QStringLiteral("reports-one-owner"), main());
        QVERIFY2(run(steps({clickNamed(QStringLiteral("ownerFilterButton")), choose(QStringLiteral("Everyone"))}),
                     &why),
                 qPrintable(why));
        QTRY_VERIFY(!owners->toolTip().contains(QStringLiteral("Showing")));

        // An activity's bin on a deal's page asks first (and is answered No).
        QVERIFY(frame.goTo(AppDestination::pipeline));
        QVERIFY2(run(clickRowWhere(QStringLiteral("stageList"),
                                   [](const QModelIndex& i) {
                                       return i.data(DealColumnModel::DealIdRole).toLongLong() == 5001;
                                   }),
                     &why),
                 qPrintable(why));
        DealTimelineView* timeline = nullptr;
        QTRY_VERIFY(shownNamed(QStringLiteral("dealTabs")));
        // On a narrow page the timeline is behind its own tab, after Details.
        if (auto* tabs = main()->findChild<QTabBar*>(QStringLiteral("dealTabs")); tabs && tabs->isVisible())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == QStringLiteral("All"))
                    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(i).center());
        QTRY_VERIFY([&] {
            for (DealTimelineView* t : main()->findChildren<DealTimelineView*>())
                if (t->isVisible() && t->list()->model() && t->list()->model()->rowCount() > 0) timeline = t;
            return timeline != nullptr;
        }());
        frame.settle();
        QListView* list = timeline->list();
        const QRect item = list->visualRect(list->model()->index(0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          DealTimelineDelegate::deleteRect(item.adjusted(8, 0, -8, -2)).center());
        QWidget* dialog = waitForWindow();
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle")));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmTitle"))->text(),
                 QStringLiteral("Delete this activity?"));
        look(tag + QStringLiteral("delete-activity"), dialog);
        QVERIFY2(run(click(QStringLiteral("Cancel")), &why), qPrintable(why));
        QTRY_VERIFY(openWindows(main()).isEmpty());

        // The company import's start view: its import cleared, then restored from an export.
        const QByteArray exported = finishedImportExport();
        QVERIFY(!exported.isEmpty());
        QVERIFY(frame.goTo(AppDestination::imports));
        QVERIFY2(run(click(QStringLiteral("Import companies")), &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(shownNamed(QStringLiteral("importResultsView")) ||
                                     shownNamed(QStringLiteral("importStartView")),
                                 15000);
        if (shownNamed(QStringLiteral("importResultsView"))) {
            QVERIFY2(run(click(QStringLiteral("Clear")), &why), qPrintable(why));
            QVERIFY(waitForWindow());
            QVERIFY2(run(click(QStringLiteral("Clear")), &why), qPrintable(why));
            QTRY_VERIFY_WITH_TIMEOUT(shownNamed(QStringLiteral("importStartView")), 30000);
        }
        frame.settle();
        QWidget* start = nullptr;
        for (QWidget* w : main()->findChildren<QWidget*>(QStringLiteral("importStartView")))
            if (w->isVisible()) start = w;
        QVERIFY(start);
        auto* column = start->findChild<QWidget*>(QStringLiteral("importStartColumn"));
        const int left = column->mapTo(start, QPoint(0, 0)).x();
        QVERIFY2(std::abs(left - (start->width() - left - column->width())) <= 1,
                 qPrintable(QStringLiteral("%1 px left of the column, %2 px right")
                                .arg(left)
                                .arg(start->width() - left - column->width())));
        look(tag + QStringLiteral("import-start"), main());
        picker->nextFile = PickedFile{QStringLiteral("import_finished_export.xlsx"), QString(), exported};
        QVERIFY2(run(click(QStringLiteral("Restore from a previous export (.xlsx)")), &why), qPrintable(why));
        QVERIFY(waitForWindow());
        QVERIFY2(run(click(QStringLiteral("Restore")), &why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(shownNamed(QStringLiteral("importResultsView")), 30000);
        frame.settle();
        QVERIFY(frame.goTo(AppDestination::watch));
    }

    void cleanupTestCase() { velmora::VelmoraThemeService::instance().setMode(VelmoraThemeMode::dark); }
};

QTEST_MAIN(TstReadableWalk)
#include "tst_readable_walk.moc"

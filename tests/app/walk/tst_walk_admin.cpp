// The walk over Settings, the Admin Panel and its "Users & access" and "Data & imports" tools, with
// every page, sheet and dialog a click reaches there (the panel's other tools, To Process and the
// Imports hub have walks of their own).
#include "walk_test.h"

#include "features/admin/duplicates/duplicate_companies_controller.h"
#include "features/admin/duplicates/duplicate_pair_delegate.h"

#include <QAbstractItemView>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Manage admins listing an administrator besides the one signed in (the trial's disabled account
// made one), so that there is someone to revoke.
Step adminWithAnotherAdmin() {
    // The adding is guarded by what is on screen, so the step can run again on data it has already
    // changed. On a first run no "Revoke admin" is shown: the dialog is filled and confirmed, and
    // the last wait holds until the new button is there. On a repeat the button is found at once
    // and the account isn't added twice.
    return steps(
        {toAdminTool(QStringLiteral("users"), QStringLiteral("Manage admins")),
         unlessShown(
             QStringLiteral("Revoke admin"),
             steps({click(QStringLiteral("Add admin")),
                    type(QStringLiteral("Email"), QStringLiteral("left.company@kelvanto.test")),
                    click(QStringLiteral("Make admin")), waitShown(QStringLiteral("Revoke admin"))}))});
}

// Clicks `action` on the first pair of the duplicate companies list (a button its delegate paints).
Step adminFirstPairAction(DuplicatePairDelegate::Action action) {
    // The action is captured by value because the step runs long after this function has returned.
    // A failure leaves its reason in c.why and gives false; true means only that the click was
    // sent, so what it opens is left to the row to check.
    return [action](WalkContext& c) {
        QAbstractItemView* view = nullptr;
        // The list is looked up afresh on each poll, since the page may still be loading when the
        // step starts. The tests go from null to visible to filled, each guarding the next, and a
        // row is required because index(0, 0) of an empty model is invalid.
        const bool shown = QTest::qWaitFor([&] {
            view = c.scope()->findChild<QAbstractItemView*>(QStringLiteral("duplicatesList"));
            return view && view->isVisible() && view->model() && view->model()->rowCount() > 0;
        });
        // After a timeout the view may be null or have no model, so it is touched only if shown is
        // true. A delegate of another type casts to null and ends in the same failure.
        auto* delegate = shown ? qobject_cast<DuplicatePairDelegate*>(view->itemDelegate()) : nullptr;
        if (!delegate) {
            c.why = QStringLiteral("no duplicate pair is shown");
            return false;
        }
        const QModelIndex first = view->model()->index(0, 0);
        // Scrolling has to come before the rectangle is taken: visualRect is in viewport
        // coordinates and moves with the scroll position. Handling the pending events lets a
        // delayed layout settle first, or the click could land beside the button.
        view->scrollTo(first);
        QCoreApplication::processEvents();
        // A painted button is no widget that could be found by name, so its place is asked of the
        // delegate, for the same row rectangle the view gives it.
        const QRect button = delegate->actionRect(first, view->visualRect(first), action);
        // An empty rectangle has no point to click, and a disabled action would open nothing. Both
        // are told here as a plain reason, before any mouse event is sent.
        if (button.isEmpty() || !DuplicatePairDelegate::isEnabled(first, action)) {
            c.why = QStringLiteral("the first pair offers no such action now");
            return false;
        }
        // Item views take mouse events on their viewport, whose coordinates the rectangle already
        // uses. A button at (400, 40) sized 80 by 30, for example, is clicked at (439, 54), as
        // QRect's centre rounds down. The pointer moves there first, as a real one would.
        QTest::mouseMove(view->viewport(), button.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
        return true;
    };
}

}  // namespace

// The class supplies only tables: where the walk starts, the clicks to try with what each should
// open, and the pages to visit. It has no test slot of its own; the tests that run over the tables
// come from WalkTest.
class TstWalkAdmin : public WalkTest {
    Q_OBJECT
protected:
    QList<AppDestination> destinations() const override { return {AppDestination::settings}; }

    // A row holds its name, the starting destination, the steps that lead up to the click, the
    // click itself and the kind of thing it must open. Empty lead-up steps mean the click is made
    // on the destination as it stands. For "Manage groups: Rename" the lead-up stops at the tool,
    // and opening the menu belongs to the click, because choosing an entry closes the menu again.
    QList<WalkRow> rows() const override {
        const AppDestination settings = AppDestination::settings;
        QList<WalkRow> out{
            // Settings.
            {QStringLiteral("settings: Help"), settings, {}, click(QStringLiteral("Help")), Opens::sheet, {}},
            {QStringLiteral("settings: Change password"),
             settings,
             {},
             clickNamed(QStringLiteral("changePasswordTile")),
             Opens::dialog,
             {}},
            {QStringLiteral("settings: Admin Panel"),
             settings,
             {},
             clickNamed(QStringLiteral("adminPanelTile")),
             Opens::page,
             {}},
            {QStringLiteral("admin: Help"),
             settings,
             clickNamed(QStringLiteral("adminPanelTile")),
             click(QStringLiteral("Help")),
             Opens::sheet,
             {}},
            // Tools inside the admin tools.
            {QStringLiteral("admin: Activity outcomes: Add"),
             settings,
             toAdminTool(QStringLiteral("users"), QStringLiteral("Activity outcomes")),
             click(QStringLiteral("Add")),
             Opens::dialog,
             {}},
            {QStringLiteral("admin: Manage admins: Add admin"),
             settings,
             toAdminTool(QStringLiteral("users"), QStringLiteral("Manage admins")),
             click(QStringLiteral("Add admin")),
             Opens::dialog,
             {}},
            {QStringLiteral("admin: Manage groups: New group"),
             settings,
             toAdminTool(QStringLiteral("data"), QStringLiteral("Manage groups")),
             click(QStringLiteral("New group")),
             Opens::dialog,
             {}},
            {QStringLiteral("admin: Authorise users: authorise"),
             settings,
             toAdminTool(QStringLiteral("users"), QStringLiteral("Authorise users")),
             clickNamed(QStringLiteral("authoriseButton")),
             Opens::dialog,
             {}},
            {QStringLiteral("admin: Authorise users: disable"),
             settings,
             toAdminTool(QStringLiteral("users"), QStringLiteral("Authorise users")),
             clickNamed(QStringLiteral("disableButton")),
             Opens::dialog,
             {}},
            {QStringLiteral("admin: Manage admins: revoke"),
             settings,
             adminWithAnotherAdmin(),
             clickNamed(QStringLiteral("revokeButton")),
             Opens::dialog,
             {}},
            {QStringLiteral("admin: Manage groups: group menu"),
             settings,
             toAdminTool(QStringLiteral("data"), QStringLiteral("Manage groups")),
             clickNamed(QStringLiteral("groupMenu")),
             Opens::menu,
             {}},
            {QStringLiteral("admin: Manage groups: Rename"),
             settings,
             toAdminTool(QStringLiteral("data"), QStringLiteral("Manage groups")),
             steps({clickNamed(QStringLiteral("groupMenu")), choose(QStringLiteral("Rename"))}),
             Opens::dialog,
             {}},
            {QStringLiteral("admin: Manage groups: Delete"),
             settings,
             toAdminTool(QStringLiteral("data"), QStringLiteral("Manage groups")),
             steps({clickNamed(QStringLiteral("groupMenu")), choose(QStringLiteral("Delete"))}),
             Opens::dialog,
             {}},
        };
        // The rest of what a click reaches there: a setting's editor, an outcome's renaming and a
        // duplicate pair's choices.
        out += QList<WalkRow>{
            dialogRow(QStringLiteral("admin: App settings: a setting"), settings,
                      toAdminTool(QStringLiteral("users"), QStringLiteral("App settings")),
                      clickNamed(QStringLiteral("settingRow"))),
            dialogRow(QStringLiteral("admin: Activity outcomes: Rename"), settings,
                      toAdminTool(QStringLiteral("users"), QStringLiteral("Activity outcomes")),
                      clickNamed(QStringLiteral("renameButton"))),
            sheetRow(QStringLiteral("admin: Duplicate companies: Choose"), settings,
                     toAdminTool(QStringLiteral("data"), QStringLiteral("Duplicate companies")),
                     adminFirstPairAction(DuplicatePairDelegate::Action::choose)),
            dialogRow(QStringLiteral("admin: Duplicate companies: Merge"), settings,
                      toAdminTool(QStringLiteral("data"), QStringLiteral("Duplicate companies")),
                      adminFirstPairAction(DuplicatePairDelegate::Action::merge)),
        };
        // Every admin tool's Help.
        for (const auto& [section, entry] : adminTools())
            out.append(sheetRow(QStringLiteral("admin: ") + entry + QStringLiteral(": Help"), settings,
                                toAdminTool(section, entry), click(QStringLiteral("Help"))));
        // Every admin tool is a page above the panel.
        for (const auto& [section, entry] : adminTools())
            out.append({QStringLiteral("admin: ") + entry,
                        settings,
                        toAdminPanel(section, entry),
                        click(entry),
                        Opens::page,
                        {}});
        // That makes 31 rows: 13 and 4 written out, then 7 for Help and 7 for the tools' own
        // pages. The Help rows start inside the tool, while the page rows stop at the panel, since
        // there the click on the entry is what is tried.
        return out;
    }

    QList<PageRow> pages() const override {
        QList<PageRow> out{{QStringLiteral("admin panel"),
                            AppDestination::settings,
                            {},
                            clickNamed(QStringLiteral("adminPanelTile"))}};
        // The same pairs feed both tables, so a new tool gets its two rows and its page together.
        // {"data", "Manage groups"} becomes "admin: Manage groups", reached from the panel by a
        // click on that entry.
        for (const auto& [section, entry] : adminTools())
            out.append({QStringLiteral("admin: ") + entry, AppDestination::settings,
                        toAdminPanel(section, entry), click(entry)});
        return out;
    }

private:
    // The tools of these sections that open a page, by section.
    static QList<std::pair<QString, QString>> adminTools() {
        // The second text is both the label that gets clicked and part of the row's name, so it
        // must match the panel's wording exactly. The spreadsheet import has no row written out
        // above; this list alone brings it into the walk.
        return {
            {QStringLiteral("users"), QStringLiteral("Activity outcomes")},
            {QStringLiteral("users"), QStringLiteral("App settings")},
            {QStringLiteral("users"), QStringLiteral("Manage admins")},
            {QStringLiteral("users"), QStringLiteral("Authorise users")},
            {QStringLiteral("data"), QStringLiteral("Import companies from a spreadsheet")},
            {QStringLiteral("data"), QStringLiteral("Duplicate companies")},
            {QStringLiteral("data"), QStringLiteral("Manage groups")},
        };
    }
};

QTEST_MAIN(TstWalkAdmin)
#include "tst_walk_admin.moc"

// The walk over Settings with the Admin Panel and every admin tool, with every page, sheet and dialog
// a click reaches there (To Process and the Imports hub have a walk of their own).
#include "walk_test.h"

#include "features/admin/duplicate_companies_controller.h"
#include "features/admin/widgets/duplicate_pair_delegate.h"

#include <QAbstractItemView>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Settings' Admin Panel, with the section holding `entry` open.
Step toAdminPanel(const QString& section, const QString& entry) {
    return steps({clickNamed(QStringLiteral("adminPanelTile")),
                  reveal(clickNamed(QStringLiteral("admin_group_") + section), entry)});
}

// An admin tool's page, opened from the panel.
Step toAdminTool(const QString& section, const QString& entry) {
    return steps({toAdminPanel(section, entry), click(entry)});
}

// Manage admins listing an administrator besides the one signed in (the trial's disabled account
// made one), so that there is someone to revoke.
Step adminWithAnotherAdmin() {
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
    return [action](WalkContext& c) {
        QAbstractItemView* view = nullptr;
        QTest::qWaitFor([&] {
            view = c.scope()->findChild<QAbstractItemView*>(QStringLiteral("duplicatesList"));
            return view && view->isVisible() && view->model() && view->model()->rowCount() > 0;
        });
        auto* delegate = view ? qobject_cast<DuplicatePairDelegate*>(view->itemDelegate()) : nullptr;
        if (!delegate || !view->isVisible() || view->model()->rowCount() == 0) {
            c.why = QStringLiteral("no duplicate pair is shown");
            return false;
        }
        const QModelIndex first = view->model()->index(0, 0);
        view->scrollTo(first);
        QCoreApplication::processEvents();
        const QRect button = delegate->actionRect(first, view->visualRect(first), action);
        if (button.isEmpty() || !DuplicatePairDelegate::isEnabled(first, action)) {
            c.why = QStringLiteral("the first pair offers no such action now");
            return false;
        }
        QTest::mouseMove(view->viewport(), button.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
        return true;
    };
}

}  // namespace

class TstWalkAdmin : public WalkTest {
    Q_OBJECT
protected:
    QList<AppDestination> destinations() const override { return {AppDestination::settings}; }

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
            {QStringLiteral("admin: Workflow automation: New rule"),
             settings,
             toAdminTool(QStringLiteral("automation"), QStringLiteral("Workflow automation")),
             click(QStringLiteral("New rule")),
             Opens::page,
             {}},
            {QStringLiteral("admin: Lead qualification: Check and apply"),
             settings,
             toAdminTool(QStringLiteral("automation"), QStringLiteral("Lead qualification")),
             click(QStringLiteral("Check and apply…")),
             Opens::dialog,
             {}},
            {QStringLiteral("admin: Hunter credits: Spend surplus now"),
             settings,
             toAdminTool(QStringLiteral("email"), QStringLiteral("Spend surplus Hunter credits")),
             click(QStringLiteral("Spend surplus now")),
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
            {QStringLiteral("admin: Workflow automation: rule menu"),
             settings,
             toAdminTool(QStringLiteral("automation"), QStringLiteral("Workflow automation")),
             clickNamed(QStringLiteral("ruleMenu")),
             Opens::menu,
             {}},
            {QStringLiteral("admin: Workflow automation: Edit"),
             settings,
             toAdminTool(QStringLiteral("automation"), QStringLiteral("Workflow automation")),
             steps({clickNamed(QStringLiteral("ruleMenu")), choose(QStringLiteral("Edit"))}),
             Opens::page,
             {}},
            {QStringLiteral("admin: Workflow automation: Delete"),
             settings,
             toAdminTool(QStringLiteral("automation"), QStringLiteral("Workflow automation")),
             steps({clickNamed(QStringLiteral("ruleMenu")), choose(QStringLiteral("Delete"))}),
             Opens::dialog,
             {}},
            {QStringLiteral("admin: Enquiry mailbox: inbox"),
             settings,
             toAdminTool(QStringLiteral("email"), QStringLiteral("Enquiry mailbox")),
             clickNamed(QStringLiteral("inboxTile")),
             Opens::page,
             {}},
            {QStringLiteral("admin: Enquiry inbox: Read"),
             settings,
             steps({toAdminTool(QStringLiteral("email"), QStringLiteral("Enquiry mailbox")),
                    clickNamed(QStringLiteral("inboxTile"))}),
             click(QStringLiteral("Read")),
             Opens::sheet,
             {}},
            {QStringLiteral("admin: Enquiry inbox: Hand back"),
             settings,
             steps({toAdminTool(QStringLiteral("email"), QStringLiteral("Enquiry mailbox")),
                    clickNamed(QStringLiteral("inboxTile"))}),
             click(QStringLiteral("Hand back")),
             Opens::dialog,
             {}},
        };
        // The rest of what a click reaches there: the pages' top-bar actions, a setting's editor,
        // a rule's actions, a duplicate pair's choices and the lead an enquiry made.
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
            menuRow(QStringLiteral("admin: Workflow automation: New rule: Add action"), settings,
                    steps({toAdminTool(QStringLiteral("automation"), QStringLiteral("Workflow automation")),
                           click(QStringLiteral("New rule"))}),
                    openMenuOf(QStringLiteral("Add action"))),
            sheetRow(QStringLiteral("admin: Enquiry inbox: Help"), settings,
                     steps({toAdminTool(QStringLiteral("email"), QStringLiteral("Enquiry mailbox")),
                            clickNamed(QStringLiteral("inboxTile"))}),
                     click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("admin: Enquiry inbox: a message's lead"), settings,
                    steps({toAdminTool(QStringLiteral("email"), QStringLiteral("Enquiry mailbox")),
                           clickNamed(QStringLiteral("inboxTile"))}),
                    clickNamed(QStringLiteral("stateChip"))),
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
        return out;
    }

    QList<PageRow> pages() const override {
        QList<PageRow> out{{QStringLiteral("admin panel"),
                            AppDestination::settings,
                            {},
                            clickNamed(QStringLiteral("adminPanelTile"))}};
        for (const auto& [section, entry] : adminTools())
            out.append({QStringLiteral("admin: ") + entry, AppDestination::settings,
                        toAdminPanel(section, entry), click(entry)});
        return out;
    }

private:
    // The panel's tools that open a page, by section.
    static QList<std::pair<QString, QString>> adminTools() {
        return {
            {QStringLiteral("users"), QStringLiteral("Activity outcomes")},
            {QStringLiteral("users"), QStringLiteral("App settings")},
            {QStringLiteral("users"), QStringLiteral("Manage admins")},
            {QStringLiteral("users"), QStringLiteral("Authorise users")},
            {QStringLiteral("data"), QStringLiteral("Import companies from a spreadsheet")},
            {QStringLiteral("data"), QStringLiteral("Duplicate companies")},
            {QStringLiteral("data"), QStringLiteral("Manage groups")},
            {QStringLiteral("email"), QStringLiteral("Enquiry mailbox")},
            {QStringLiteral("email"), QStringLiteral("Unsubscribe groups")},
            {QStringLiteral("email"), QStringLiteral("Spend surplus Hunter credits")},
            {QStringLiteral("automation"), QStringLiteral("Lead qualification")},
            {QStringLiteral("automation"), QStringLiteral("Workflow automation")},
            {QStringLiteral("diagnostics"), QStringLiteral("Error log & diagnostics")},
        };
    }
};

QTEST_MAIN(TstWalkAdmin)
#include "tst_walk_admin.moc"

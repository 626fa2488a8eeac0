// The walk over the Admin destinations: To Process, the Imports hub with each importer, and Settings
// with the Admin Panel and every admin tool, with every page, sheet and dialog a click reaches there.
#include "walk_test.h"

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

}  // namespace

class TstWalkAdmin : public WalkTest {
    Q_OBJECT
protected:
    QList<AppDestination> destinations() const override {
        return {AppDestination::leadSignals, AppDestination::imports, AppDestination::settings};
    }

    QList<WalkRow> rows() const override {
        const AppDestination settings = AppDestination::settings;
        const AppDestination imports = AppDestination::imports;
        const AppDestination toProcess = AppDestination::leadSignals;
        QList<WalkRow> out{
            // To Process.
            {QStringLiteral("to process: Help"),
             toProcess,
             {},
             click(QStringLiteral("Help")),
             Opens::sheet,
             {}},
            // The Imports hub and its importers.
            {QStringLiteral("imports: Help"), imports, {}, click(QStringLiteral("Help")), Opens::sheet, {}},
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
             toAdminTool(QStringLiteral("users"), QStringLiteral("Manage admins")),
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
        // Every importer of the hub is a page of its own.
        for (const char* card : {"Import companies", "Global Contact List", "Import deals & leads",
                                 "Deals to review", "Lead contacts", "Import email engagement"}) {
            const QString title = QString::fromUtf8(card);
            out.append({QStringLiteral("imports: ") + title, imports, {}, click(title), Opens::page, {}});
        }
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
        for (const char* card : {"Import companies", "Global Contact List", "Import deals & leads",
                                 "Deals to review", "Lead contacts", "Import email engagement"})
            out.append({QStringLiteral("imports: ") + QString::fromUtf8(card),
                        AppDestination::imports,
                        {},
                        click(QString::fromUtf8(card))});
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

// The walk over the Marketing destinations: top contacts, campaign and email statistics, contact
// lists and the global contact list, with every page, sheet and dialog a click reaches there.
#include "walk_test.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

using D = AppDestination;

// The first list of the contact lists overview.
Step firstList() {
    // The click goes by object name and not by the list's title, so the walk doesn't depend on
    // what the seeded lists are called.
    return clickNamed(QStringLiteral("listTile"));
}
// The first campaign of the campaign statistics table.
Step firstCampaign() {
    // Row 0 is the top row as the table shows it, so at least one campaign must be there; which
    // one doesn't matter to the rows that use it.
    return clickRow(QStringLiteral("campaignStatsTable"), 0);
}

}  // namespace

// Five destinations share this table, and each row names the one it starts from. Two steps,
// opening a list and opening a campaign, serve both as clicks to try and as the way to what lies
// behind them; two more put a page into selection mode first.
class TstWalkMarketing : public WalkTest {
    Q_OBJECT
protected:
    // The rows below start from each of these five, in the same order. A row for a further
    // destination needs it added here as well, to keep the two in step.
    QList<AppDestination> destinations() const override {
        return {D::topContacts, D::campaignStats, D::emailStats, D::contactLists, D::masterContacts};
    }

    // All 34 rows are written out, as these pages have no common list of tools to loop over: 3 for
    // top contacts, 5 for campaigns, 8 for email statistics, 12 for contact lists and 6 for the
    // global contact list.
    QList<WalkRow> rows() const override {
        // This step is the click in "a list's page" and the lead-up in rows such as "Segments".
        // The selection step below starts with it too, then acts only where needed: with "Cancel
        // selection" shown the mode is already on, and with "None" shown every member is already
        // chosen. The mode has to come first, as "All" belongs to it.
        const Step listPage = firstList();
        // The campaign rows for Help, recipients and recomputing start from this step, so they try
        // the campaign's own page and not the overview, which has a Help of its own. In the global
        // list's selection step further down only entering the mode is guarded; "Select shown" is
        // clicked on each run, so people are chosen before "Process" or "More actions" is tried.
        const Step campaign = firstCampaign();
        // A list's page in selection mode, every member chosen.
        const Step listSelected = steps(
            {listPage,
             unlessShown(QStringLiteral("Cancel selection"), openMenuOf(QStringLiteral("Select contacts"))),
             unlessShown(QStringLiteral("None"), click(QStringLiteral("All")))});
        // Selection mode with every shown person chosen.
        const Step selecting =
            steps({unlessShown(QStringLiteral("Select shown"), click(QStringLiteral("Select to process"))),
                   click(QStringLiteral("Select shown"))});
        // Where the lead-up is {}, the click happens on the destination itself. Rows that choose
        // from a menu, such as "Rename" under "More", open the menu and pick the entry in one
        // click step, so they start with no menu open and expect the dialog or page behind the
        // entry. The row type states what must open, however it is reached: the list's Help goes
        // through openMenuOf and still has to bring up a sheet.
        return {
            // Top contacts.
            dialogRow(QStringLiteral("top contacts: How the lead score works"), D::topContacts, {},
                      click(QStringLiteral("How the lead score works"))),
            sheetRow(QStringLiteral("top contacts: Help"), D::topContacts, {}, click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("top contacts: a contact's page"), D::topContacts, {},
                    clickRow(QStringLiteral("topContactsList"), 0)),

            // Campaign statistics, and a campaign's own email statistics.
            sheetRow(QStringLiteral("campaign stats: Help"), D::campaignStats, {},
                     click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("campaign stats: a campaign's page"), D::campaignStats, {}, campaign),
            sheetRow(QStringLiteral("campaign: Help"), D::campaignStats, campaign,
                     click(QStringLiteral("Help"))),
            sheetRow(QStringLiteral("campaign: Delivered recipients"), D::campaignStats, campaign,
                     clickNamed(QStringLiteral("headline_Delivered"))),
            dialogRow(QStringLiteral("campaign: Recompute scores"), D::campaignStats, campaign,
                      click(QStringLiteral("Recompute scores & filter automated opens/clicks"))),

            // Email statistics.
            sheetRow(QStringLiteral("email stats: Help"), D::emailStats, {}, click(QStringLiteral("Help"))),
            dialogRow(QStringLiteral("email stats: Recompute scores"), D::emailStats, {},
                      click(QStringLiteral("Recompute scores & filter automated opens/clicks"))),
            sheetRow(QStringLiteral("email stats: Delivered recipients"), D::emailStats, {},
                     clickNamed(QStringLiteral("headline_Delivered"))),
            sheetRow(QStringLiteral("email stats: Opened recipients"), D::emailStats, {},
                     clickNamed(QStringLiteral("headline_Opened"))),
            sheetRow(QStringLiteral("email stats: Clicked recipients"), D::emailStats, {},
                     clickNamed(QStringLiteral("headline_Clicked"))),
            sheetRow(QStringLiteral("email stats: Bounces recipients"), D::emailStats, {},
                     clickNamed(QStringLiteral("headline_Bounces"))),

            pageRow(QStringLiteral("email stats: See all top contacts"), D::emailStats, {},
                    clickNamed(QStringLiteral("seeAllTopContacts"))),
            pageRow(QStringLiteral("email stats: a top contact's page"), D::emailStats, {},
                    clickNamed(QStringLiteral("topContactRow0"))),

            // Contact lists.
            dialogRow(QStringLiteral("contact lists: New list"), D::contactLists, {},
                      click(QStringLiteral("New list"))),
            sheetRow(QStringLiteral("contact lists: Help"), D::contactLists, {},
                     click(QStringLiteral("Help"))),
            menuRow(QStringLiteral("contact lists: a list's menu"), D::contactLists, {},
                    openMenuOf(QStringLiteral("listTileMenu"))),
            pageRow(QStringLiteral("contact lists: a list's page"), D::contactLists, {}, listPage),
            sheetRow(QStringLiteral("contact list: Help"), D::contactLists, listPage,
                     openMenuOf(QStringLiteral("Help"))),
            pageRow(QStringLiteral("contact list: Segments"), D::contactLists, listPage,
                    click(QStringLiteral("Segments"))),
            dialogRow(QStringLiteral("contact list: unsubscribe group"), D::contactLists, listPage,
                      clickNamed(QStringLiteral("unsubGroupButton"))),
            sheetRow(QStringLiteral("contact list: Move / copy to group"), D::contactLists, listSelected,
                     click(QStringLiteral("Move / copy to group"))),
            dialogRow(QStringLiteral("contact list: Remove"), D::contactLists, listSelected,
                      click(QStringLiteral("Remove"))),
            dialogRow(QStringLiteral("contact lists: Rename"), D::contactLists, {},
                      menuEntry(QStringLiteral("More"), QStringLiteral("Rename"))),
            dialogRow(QStringLiteral("contact lists: Delete"), D::contactLists, {},
                      menuEntry(QStringLiteral("More"), QStringLiteral("Delete"))),
            pageRow(QStringLiteral("contact lists: Import contacts…"), D::contactLists, {},
                    menuEntry(QStringLiteral("More"), QStringLiteral("Import contacts…"))),

            // The global contact list.
            sheetRow(QStringLiteral("global contact list: Help"), D::masterContacts, {},
                     click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("global contact list: Quick import to All Contacts"), D::masterContacts,
                    {}, click(QStringLiteral("Quick import to All Contacts (review domain + name matches)"))),
            menuRow(QStringLiteral("global contact list: More actions"), D::masterContacts, selecting,
                    openMenuOf(QStringLiteral("More actions"))),
            dialogRow(QStringLiteral("global contact list: Never email"), D::masterContacts, selecting,
                      menuEntry(QStringLiteral("More actions"), QStringLiteral("Never email (suppress)…"))),
            dialogRow(QStringLiteral("global contact list: Delete from staging"), D::masterContacts,
                      selecting,
                      menuEntry(QStringLiteral("More actions"), QStringLiteral("Delete from staging"))),
            pageRow(QStringLiteral("global contact list: Process"), D::masterContacts, selecting,
                    click(QStringLiteral("Process"))),
        };
    }

    // Just the two pages that lie behind a first entry are listed, each opened straight from its
    // destination with no lead-up. The steps are made anew by the functions at the top, since the
    // copies in rows() are local to it.
    QList<PageRow> pages() const override {
        return {
            {QStringLiteral("a campaign's page"), D::campaignStats, {}, firstCampaign()},
            {QStringLiteral("a list's page"), D::contactLists, {}, firstList()},
        };
    }
};

// This makes the main that creates the application and runs the class's tests; widgets can't be
// built before that application exists.
QTEST_MAIN(TstWalkMarketing)
#include "tst_walk_marketing.moc"

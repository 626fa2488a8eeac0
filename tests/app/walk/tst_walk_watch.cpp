// The walk over the Due Diligence destination: the watch list (cards, groups, selection mode, adding
// a company, the group sheets, a shared group's tiles), the company page with its cards, sheets and
// dialogs (a registered company and an unverified one), and the pages reached from it.
#include "walk_test.h"


#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

const QString kWatchRows = QStringLiteral("watchlistRows");
// The ⋮ a card paints at its top-right corner.
const QPoint kWatchCardMenu(-40, 25);
// A group of one's own whose first card (by name) is a company with a website, contacts and
// socials in the trial seed.
const QString kWatchOwnGroup = walkGroupId(QStringLiteral("seed-north-prospects"));
// A group shared by a colleague holding companies nobody here watches: its cards are shared tiles.
const QString kWatchSharedGroup = walkGroupId(QStringLiteral("seed-renewables-pipeline"));
const QString kWatchWrongDomain = QStringLiteral("Wrong domain? Search another");

Step watchGroupTab(const QString& id) {
    return clickNamed(QStringLiteral("groupTab_") + id);
}

// The first card of one's own group (the list shows whatever group an earlier row left chosen).
Step watchFirstCard() {
    return watchGroupTab(kWatchOwnGroup);
}

Step watchCardMenu(int row) {
    return steps({watchFirstCard(), clickRowAt(kWatchRows, row, kWatchCardMenu)});
}

// The first card of one's own group opens its company page.
Step watchCompanyPage() {
    return steps({watchFirstCard(), clickRow(kWatchRows, 0, {0.3, 0.5}), waitShown(QStringLiteral("More"))});
}

// The unverified company on the watch list (no register record), found by the search field.
Step watchUnverifiedPage() {
    return steps({type(QStringLiteral("watchlistSearch"), QStringLiteral("Pennine Loom")),
                  clickRow(kWatchRows, 0, {0.3, 0.5}), waitShown(QStringLiteral("More"))});
}

}  // namespace

class TstWalkWatch : public WalkTest {
    Q_OBJECT
protected:
    QList<AppDestination> destinations() const override { return {AppDestination::watch}; }

    QList<WalkRow> rows() const override {
        const AppDestination watch = AppDestination::watch;
        const Step page = watchCompanyPage();
        const Step contacts =
            reveal(click(QStringLiteral("Show contacts")), QStringLiteral("Add email manually"));
        // A domain is known to the contacts card once a lookup has named one: the stored contacts
        // of a company carry none.
        const Step contactsWithDomain =
            steps({page, contacts,
                   unlessShown(kWatchWrongDomain,
                               steps({click(QStringLiteral("Re-check for new emails")),
                                      click(QStringLiteral("Re-check")), waitShown(kWatchWrongDomain)}))});
        const Step documents = steps({page, click(QStringLiteral("Accounts documents & parse figures"))});
        const Step unverified = watchUnverifiedPage();
        return {
            // The watch list's own bar.
            sheetRow(QStringLiteral("watch: Help"), watch, {}, click(QStringLiteral("Help"))),
            menuRow(QStringLiteral("watch: Sort"), watch, {}, click(QStringLiteral("Sort"))),
            pageRow(QStringLiteral("watch: Watch a company"), watch, {},
                    click(QStringLiteral("Watch a company"))),
            sheetRow(QStringLiteral("add a company: Help"), watch, click(QStringLiteral("Watch a company")),
                     click(QStringLiteral("Help"))),

            // A card and its menu.
            menuRow(QStringLiteral("watch: card menu"), watch, {}, watchCardMenu(0)),
            pageRow(QStringLiteral("watch: card menu: Open"), watch, {},
                    steps({watchCardMenu(0), choose(QStringLiteral("Open"))})),
            sheetRow(QStringLiteral("watch: card menu: Add to group"), watch, {},
                     steps({watchCardMenu(0), choose(QStringLiteral("Add to group…"))}),
                     click(QStringLiteral("Done"))),
            dialogRow(QStringLiteral("watch: card menu: Recheck domain"), watch, {},
                      steps({watchCardMenu(0), choose(QStringLiteral("Recheck domain"))})),
            dialogRow(QStringLiteral("watch: card menu: Stop watching"), watch, {},
                      steps({watchCardMenu(0), choose(QStringLiteral("Stop watching"))})),
            pageRow(QStringLiteral("watch: card opens the company page"), watch, watchFirstCard(),
                    clickRow(kWatchRows, 0, {0.3, 0.5})),
            // A colleague's shared group: a member nobody here watches opens its company page.
            pageRow(QStringLiteral("watch: shared tile opens the company page"), watch,
                    watchGroupTab(kWatchSharedGroup), clickRow(kWatchRows, 0, {0.3, 0.5})),

            // Made after the card rows: the new, empty group is the one shown after it.
            dialogRow(QStringLiteral("watch: New group"), watch, {}, click(QStringLiteral("New group")),
                      steps({type(QStringLiteral("groupNameField"), QStringLiteral("Walk group")),
                             clickNamed(QStringLiteral("groupNameSave"))})),
            // A group of one's own, and its sheets.
            sheetRow(QStringLiteral("watch: group: Group options"), watch, watchGroupTab(kWatchOwnGroup),
                     click(QStringLiteral("Group options"))),
            pageRow(QStringLiteral("watch: group: Add companies"), watch, watchGroupTab(kWatchOwnGroup),
                    click(QStringLiteral("Add companies to this group"))),
            pageRow(
                QStringLiteral("watch: group options: Add companies"), watch, watchGroupTab(kWatchOwnGroup),
                steps({click(QStringLiteral("Group options")), clickNamed(QStringLiteral("option_add"))})),
            sheetRow(
                QStringLiteral("add companies: Help"), watch,
                steps({watchGroupTab(kWatchOwnGroup), click(QStringLiteral("Add companies to this group"))}),
                click(QStringLiteral("Help"))),
            dialogRow(
                QStringLiteral("add companies: New group"), watch,
                steps({watchGroupTab(kWatchOwnGroup), click(QStringLiteral("Add companies to this group"))}),
                click(QStringLiteral("New group"))),
            dialogRow(QStringLiteral("watch: group options: Watch all"), watch,
                      watchGroupTab(kWatchSharedGroup),
                      steps({click(QStringLiteral("Group options")),
                             clickNamed(QStringLiteral("option_watch_all"))})),
            dialogRow(QStringLiteral("watch: group options: Read scanned accounts"), watch,
                      watchGroupTab(kWatchOwnGroup),
                      steps({click(QStringLiteral("Group options")),
                             clickNamed(QStringLiteral("option_read_accounts"))})),
            dialogRow(
                QStringLiteral("watch: group options: Export"), watch, watchGroupTab(kWatchOwnGroup),
                steps({click(QStringLiteral("Group options")), clickNamed(QStringLiteral("option_export"))})),
            dialogRow(
                QStringLiteral("watch: group: Rename"), watch, watchGroupTab(kWatchOwnGroup),
                steps({click(QStringLiteral("Group options")), clickNamed(QStringLiteral("option_rename"))}),
                steps({type(QStringLiteral("groupNameField"), QStringLiteral("North prospects")),
                       clickNamed(QStringLiteral("groupNameSave"))})),
            sheetRow(QStringLiteral("watch: group: Reorder"), watch, watchGroupTab(kWatchOwnGroup),
                     steps({click(QStringLiteral("Group options")),
                            clickNamed(QStringLiteral("option_reorder"))})),
            dialogRow(
                QStringLiteral("watch: group: Delete"), watch, watchGroupTab(kWatchOwnGroup),
                steps({click(QStringLiteral("Group options")), clickNamed(QStringLiteral("option_delete"))})),

            // The company page.
            sheetRow(QStringLiteral("company: Help"), watch, page, click(QStringLiteral("Help"))),
            menuRow(QStringLiteral("company: More"), watch, page, click(QStringLiteral("More"))),
            sheetRow(QStringLiteral("company: Add to group"), watch, page,
                     menu(QStringLiteral("More"), QStringLiteral("Add to group…")),
                     click(QStringLiteral("Done"))),
            dialogRow(QStringLiteral("company: Stop watching"), watch, page,
                      menu(QStringLiteral("More"), QStringLiteral("Stop watching"))),
            pageRow(QStringLiteral("company: documents"), watch, page,
                    click(QStringLiteral("Accounts documents & parse figures"))),
            pageRow(QStringLiteral("company: accounts: parse figures"), watch, page,
                    clickNamed(QStringLiteral("accountsParseButton"))),
            sheetRow(QStringLiteral("company: New deal"), watch, page, click(QStringLiteral("New deal"))),
            dialogRow(QStringLiteral("company: notes: Edit"), watch, page,
                      clickNamed(QStringLiteral("notesEditButton")), click(QStringLiteral("Save"))),
            sheetRow(QStringLiteral("documents: Help"), watch, documents, click(QStringLiteral("Help"))),
            dialogRow(QStringLiteral("documents: Parse figures"), watch, documents,
                      click(QStringLiteral("Parse figures"))),
            dialogRow(QStringLiteral("company: contacts: Add email manually"), watch, steps({page, contacts}),
                      click(QStringLiteral("Add email manually"))),
            dialogRow(QStringLiteral("company: contacts: Wrong domain"), watch, contactsWithDomain,
                      click(kWatchWrongDomain)),
            dialogRow(QStringLiteral("company: contacts: Re-check"), watch, steps({page, contacts}),
                      click(QStringLiteral("Re-check for new emails"))),
            dialogRow(QStringLiteral("company: contacts: Remove all emails"), watch, steps({page, contacts}),
                      click(QStringLiteral("Remove all emails"))),
            dialogRow(QStringLiteral("company: contacts: Remove one"), watch, steps({page, contacts}),
                      clickNamed(QStringLiteral("removeContactButton"))),
            sheetRow(QStringLiteral("company: contacts: sources"), watch, steps({page, contacts}),
                     clickNamed(QStringLiteral("sourcesChip"))),
            pageRow(QStringLiteral("company: contacts: Open contact"), watch, steps({page, contacts}),
                    clickNamed(QStringLiteral("openContactButton"))),
            menuRow(QStringLiteral("company: web: website menu"), watch, page,
                    rightClick(QStringLiteral("websitePanel"))),
            dialogRow(
                QStringLiteral("company: web: Edit website"), watch, page,
                steps({rightClick(QStringLiteral("websitePanel")), choose(QStringLiteral("Edit website"))})),
            dialogRow(QStringLiteral("company: web: LinkedIn"), watch, page,
                      clickNamed(QStringLiteral("editLinkedin"))),
            menuRow(QStringLiteral("company: web: a social's menu"), watch, page,
                    rightClick(QStringLiteral("Twitter/X: tap to open, long-press to edit"))),
            dialogRow(QStringLiteral("company: web: add a social"), watch, page,
                      click(QStringLiteral("Add Facebook"))),

            // An unverified company (held without a register record) and its own sheets.
            sheetRow(QStringLiteral("unverified: Find the real company"), watch, unverified,
                     menu(QStringLiteral("More"), QStringLiteral("Find the real company…"))),
            sheetRow(QStringLiteral("unverified: Edit company details"), watch, unverified,
                     menu(QStringLiteral("More"), QStringLiteral("Edit company details…"))),

            // Selection mode last: it stays on for the screen, with its card chosen, when the row
            // is walked again (with the backend in trouble).
            sheetRow(
                QStringLiteral("watch: selection: Move to group"), watch,
                steps({type(QStringLiteral("watchlistSearch"), QStringLiteral("Harbour Lane")),
                       unlessShown(QStringLiteral("Move to group"),
                                   steps({clickNamed(QStringLiteral("selectionToggle")),
                                          clickRow(kWatchRows, 0, {0.3, 0.5})}))}),
                click(QStringLiteral("Move to group"))),
        };
    }

    QList<PageRow> pages() const override {
        const AppDestination watch = AppDestination::watch;
        return {
            {QStringLiteral("company page"), watch, watchFirstCard(), clickRow(kWatchRows, 0, {0.3, 0.5})},
            {QStringLiteral("add a company"), watch, {}, click(QStringLiteral("Watch a company"))},
            {QStringLiteral("documents"), watch, watchCompanyPage(),
             click(QStringLiteral("Accounts documents & parse figures"))},
        };
    }
};

QTEST_MAIN(TstWalkWatch)
#include "tst_walk_watch.moc"

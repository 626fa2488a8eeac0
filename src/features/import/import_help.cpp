/*
 * Holds the wording of the import help as one constant table: a title, then sections that each
 * pair a heading with a paragraph. The table is filled by position, so the order of the entries is
 * their order in the content, and a heading must stay in front of its text. ImportScreen passes
 * the result to the help button in its top bar. No text is computed, so figures and button names
 * quoted here change only by editing them.
 */
#include "features/import/import_help.h"

namespace kelvanto {

// Shortens QStringLiteral for the long table below. The argument has to be a string literal,
// because its UTF-16 data is laid down at compile time; a QString variable does not work here.
// Adjacent quoted pieces join into one literal, so a paragraph may span several source lines, but
// the space between two words has to stand inside one of the pieces: "stores its " followed by
// "profile" gives "stores its profile". Commas inside the quotes do not split the macro's
// argument, while a comma between two pieces would.
#define S(x) QStringLiteral(x)

// The figures in the waiting section depend on each other: 600 requests in 5 minutes make 7,200 an
// hour, and at about 3 per company that is 2,400 companies, inside the 2,000–2,500 stated. Change
// one and the others need working out again. Several paragraphs quote labels that the row menu
// spells out in literals of its own, such as “Re-pick company…” and “Enter company number…”. The
// compiler does not link the two, so a renamed action has to be renamed here too.
const HelpContent& importHelpContent() {
    static const HelpContent content{
        S("Import companies"),
        {
            {S("What this does"),
             S("Reads a spreadsheet (.xlsx or .xls) of company names, looks each one up at Companies House, and stores its "
               "profile and directors. Pick the file, tell us which column holds the company name (and, optionally, "
               "the Technology and Region columns), and start.")},
            {S("It takes a while — on purpose"),
             S("Companies House limits us to 600 requests every 5 minutes, and each company needs about 3 (search, "
               "profile, directors). So ~2,000–2,500 companies takes roughly an hour. The importer paces itself to "
               "stay within the limit; you can pause and resume, and it continues automatically if you close and "
               "reopen the app.")},
            {S("Adding more companies later"),
             S("Your import keeps growing: the plus (Import more) button adds another spreadsheet. Choose “Add to "
               "existing” to append it — rows whose name is already in the import are skipped — or “Replace” to start "
               "over with just the new sheet. Everything is exported and processed together, and the same menu can "
               "restore an import from an earlier export.")},
            {S("Duplicates & already-added companies"),
             S("A row is marked “Already added” (and gets a filter chip of that name) when its name repeats another "
               "row of the import or matches a company already on your watch list or in a group — checked by name "
               "before any look-up, and by the company number found after it. Such rows stay visible, but they are "
               "not filed or watched again.")},
            {S("Where your import is saved"),
             S("Your import (the job and every looked-up row) is saved to your account, so you can resume it — or "
               "view the results — from any device you sign in on, not just the one you started it on. It’s also kept "
               "on this device so it still opens if you briefly lose connection.")},
            {S("Running a big list unattended"),
             S("Leave this screen open and set the computer not to sleep. While a run works, the program keeps the "
               "computer awake, refreshes your sign-in, and retries temporary problems by itself. If it is interrupted "
               "it carries on where it stopped the next time you open this screen, and it warns you when a run stops "
               "making progress.")},
            {S("How matching works"),
             S("Names are matched on their words in any order, and active companies are preferred over dissolved "
               "ones. A Region column prefers companies registered there; a Technology column sanity-checks the SIC "
               "codes (a wind farm should look like an electricity generator). A weak name is searched again with the "
               "region added, and whatever stays uncertain is marked Needs review. Every row shows your sheet’s text "
               "beside the company it was matched to.")},
            {S("Re-match review rows"),
             S("“Re-match review rows” runs only the Needs review rows through the matcher again. Confident matches "
               "become Done; rows that are already Done are not touched.")},
            {S("Retry failed rows"),
             S("Resume does not retry failed rows — only the ones marked “will retry”. “Retry N failed” runs every "
               "failed row through the matcher again; whatever still fails stays failed, for you to re-pick one by "
               "one.")},
            {S("Finding companies in the list"),
             S("The status chips, the Active/Dissolved/Matched/Unmatched toggles, the match-confidence bands, the "
               "search box, the SIC filter (type a code or words, or pick a suggestion; only codes present in the "
               "import are offered) and the A–Z strip all combine.")},
            {S("Fixing a wrong match"),
             S("Correct any row from its row menu: “Re-pick company…” on matched rows or “Search for company…” on the "
               "others. If you know the company’s number, “Enter company number…” attaches it directly (for example "
               "01234567 or SC123456).")},
            {S("Filing imported companies into groups"),
             S("Use “Add to group…” on a matched row, or select several rows and press “Move to group”. Filing adds "
               "the company to the group, starts watching it, looks up its web domain when none is known (free) and "
               "removes it from the import. Groups are shared with colleagues and appear as tabs on the watch list.")},
            {S("Web domains (found automatically, free)"),
             S("Each matched company’s web domain is looked up during the run at no credit cost and exported in the "
               "Domain column. “Fetch domains (N)” fills any gaps in the background, with a banner you can stop.")},
            {S("Contact emails (optional, uses Hunter credits)"),
             S("Switch on contact look-ups before starting to find business e-mail addresses for matched companies, "
               "at about one credit each from a shared monthly allowance. The cap limits what one run spends (0 for "
               "no cap). Contact look-up is best-effort and never stops the run; e-mails show on each result and in "
               "the export’s Contacts sheet.")},
            {S("Restore from a previous export"),
             S("“Restore from a previous export” loads the companies of a workbook this program exported earlier (its "
               "Companies and Officers sheets) without any Companies House look-ups. It replaces the current import "
               "and syncs it to your account. Contact e-mails are not restored.")},
            {S("Upload to server"),
             S("“Upload to server” sends an older import that only lives on this computer (the job and every row) to "
               "your account in the background. It is safe to press again, shows its progress, and never changes the "
               "copy on this computer.")},
            {S("Export"),
             S("Export to Excel or CSV at any time, whether the import is partial or complete. The workbook has a "
               "Companies sheet (with your sheet’s technology and region and the SIC codes) and an Officers sheet.")},
        }};
    // The static local is built on the first call, and the language guarantees a single
    // construction even when two threads arrive together. Later calls return the same object, so
    // the reference stays valid until statics are destroyed at program exit. The content is const
    // and fixed after that first call: a text that depended on the user or a setting would stay as
    // it was then.
    return content;
}

}  // namespace kelvanto

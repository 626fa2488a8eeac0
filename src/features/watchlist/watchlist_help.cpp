/*
 * Supplies the help text for the watch list screen as one value: a title, then heading and
 * paragraph pairs in reading order. Nothing here reads the screen's state, so the wording is the
 * same whatever the list holds or the user may do. The paragraphs state rules that are carried out
 * in code elsewhere. Several of them come from watchlist_logic.cpp: the five sort choices, the
 * 30-day due window, the credit warning levels and the way missing figures are reported. A change
 * to one of those rules needs the matching sentence edited here, since nothing ties the two
 * together at build time.
 */
#include "features/watchlist/watchlist_screen.h"

namespace kelvanto {

// Each call builds a fresh value through nested braces: the outer pair takes the title and then
// the section list, and each inner pair takes a heading and then its body. Both parts of a section
// are strings, so swapping them would still compile and only show up on screen. To add a section,
// insert a new inner pair at the place where it should be read. QStringLiteral stores the
// characters in the program's constant data, so building the strings does not convert or copy the
// text at run time.
HelpContent WatchlistScreen::helpContent() {
    // The quoted pieces of a paragraph are joined by the compiler before QStringLiteral sees them,
    // with nothing put between them. Each piece that runs on into another therefore ends in a
    // space, and dropping that space would glue two words together. The text contains curly
    // quotes, arrows and dashes, so the file has to stay in UTF-8 and be compiled as such. A
    // straight double quote inside a paragraph would end the literal unless escaped. The strings
    // do not pass through tr(), so a translation file has no effect on them.
    return HelpContent{QStringLiteral("Kelvanto Watch"),
                       {
                           {QStringLiteral("What this shows"),
                            QStringLiteral("Every UK company you are watching, with its registration status and when its next "
                               "accounts are due. Overdue companies are flagged and sorted to the top.")},
                           {QStringLiteral("Portfolio summary"),
                            QStringLiteral("The card at the top summarises your whole watch list: how many companies are active or "
                               "dissolved, how many have accounts overdue or due within 30 days, and cached financial "
                               "totals (net assets, turnover, profit). Tap a count chip (e.g. Overdue) to filter the list "
                               "to just those companies; tap it again to clear.")},
                           {QStringLiteral("Hunter credits"),
                            QStringLiteral("The summary card also shows your team’s shared Hunter contact-lookup credits for the "
                               "month: how many remain (of the monthly allowance), how many have been used, and the date "
                               "the allowance renews. Contact-email lookups draw on this shared pool; the figure turns "
                               "amber when it’s running low and red when it’s spent (lookups pause until it renews). "
                               "Finding domains and adding emails manually are free and don’t use credits.")},
                           {QStringLiteral("Financial totals"),
                            QStringLiteral("The totals are summed from figures already held on your device (from companies you have "
                               "opened, and PDFs you have parsed). If some companies have no cached figures yet, the "
                               "total says “from N of M companies” — open or parse the others to include them.")},
                           {QStringLiteral("Sort"),
                            QStringLiteral("Use the sort button (↕) to order the list: Needs attention (overdue then soonest due), "
                               "Name, Status, Accounts due, or Recently added.")},
                           {QStringLiteral("Add a company"),
                            QStringLiteral("Tap the + button to search Companies House by name or number and add a company to your "
                               "watch list.")},
                           {QStringLiteral("Validated tick"),
                            QStringLiteral("Each tile has a tick next to the company name — tap it to mark that company as validated "
                               "(your due-diligence sign-off). It turns into a filled badge. The tick is shared with your "
                               "team (org-wide) and records who set it and when, so everyone sees the same validation "
                               "state. Tap again to clear it. The “Validated” chip in the summary bar filters to just the "
                               "validated companies, and a company’s detail page shows who validated it and when (and "
                               "lets you toggle it there too).")},
                           {QStringLiteral("Drill down"),
                            QStringLiteral("Tap a company to see its full profile, officers and filing history, download filing PDFs, "
                               "and view a parsed accounts summary.")},
                           {QStringLiteral("Groups (tabs)"),
                            QStringLiteral("Organise watched companies into groups, shown as tabs. Tap ＋ to create a group. The tabs "
                               "scroll sideways when there are many. To rearrange them, use a group’s ⋮ → “Reorder tabs” "
                               "and drag them into order — the order is saved on this device (it’s your own arrangement "
                               "and doesn’t change the order for anyone else). To add companies in bulk, select a group "
                               "tab and tap the “Add companies” button (the checklist icon next to the tab options) — "
                               "this opens a full-screen picker you can search (by name or number) and filter A–Z; tick "
                               "the companies to add and tap “Add”. Your ticks are kept as you search different terms, "
                               "and it only ADDS (never removes) — so it’s safe with a very large watch list. You can "
                               "also create a brand-new group from inside the picker with “New group…”. To move several "
                               "companies into a group at once, tap the checklist icon (top bar) to enter select mode, "
                               "tick the companies (or “Select all”), then “Move to group” and pick or create the group. "
                               "To remove a company from a group, use that company’s ⋮ menu. A company can be in several "
                               "groups. A group’s ⋮ menu also has “Read scanned accounts”: for members whose accounts "
                               "figures aren’t digitally available (older/scanned filings with no iXBRL), it fetches each "
                               "one’s latest accounts filing and reads the figures from the scanned PDF using OCR — no "
                               "Hunter credits. It runs in the background with a Pause/Resume/Stop banner, and figures "
                               "appear on each tile as they’re read. Members that already have digital figures are "
                               "skipped. Companies not in any group appear under the “Ungrouped” tab. Use a group’s ⋮ to "
                               "rename or delete it (deleting a group keeps the companies watched). Adding a company to "
                               "any group automatically puts it on your watch list; if a group still has members tagged "
                               "“not on your watch list” (e.g. added before this, or shared to you), the ⋮ has “Watch all "
                               "in this group” to add every such member to your watch list at once (free — no credits). "
                               "The ⋮ also has “Find contacts for members” — a one-tap Hunter lookup across the group "
                               "that only queries companies which have a website but haven’t been looked up yet (it shows "
                               "the count + estimated credits first, then runs in the background). While it runs, a "
                               "banner shows live progress with Pause/Resume and Stop, and each company’s contacts appear "
                               "on its tile as they’re found — you can keep using the list. Pausing spends no credits; "
                               "already-done companies are skipped, and it stops if the monthly credit budget runs out. "
                               "“Export group to Excel” saves the group as an .xlsx with a Companies sheet (status, "
                               "accounts dates, website, socials, notes, technology and latest cached figures) and a "
                               "Contacts sheet (any emails you’ve looked up) — built from cached data, no credits used.")},
                           {QStringLiteral("Groups vs your watch list"),
                            QStringLiteral("Your watch list is the companies YOU track. A group is a shared set of companies that can "
                               "include ones you don’t personally watch — for example a group someone shared with you. In "
                               "a group tab you’ll see all its companies: the ones on your watch list as normal, and any "
                               "others tagged “in this shared group · not on your watch list”. Tap one to view it, or use "
                               "the add button to put it on your own watch list. The portfolio totals at the top only "
                               "count your own watched companies.")},
                           {QStringLiteral("Notes"),
                            QStringLiteral("If a company has a note (added on its detail page), the note’s first line shows on its "
                               "tile with a note icon. Notes are shared with your team. Open the company to read or edit "
                               "the full note.")},
                           {QStringLiteral("Website & contacts"),
                            QStringLiteral("A company’s website is fetched automatically (free) when you add it to your watch list, "
                               "and shows on its tile. If none was found, tap “Fetch domain” on the tile (or the company "
                               "page) to look one up. If the domain looks wrong, use the tile’s ⋮ menu → “Recheck "
                               "domain”. Because the automatic lookup is based on the company name, re-running it gives "
                               "the same result — so that dialog lets you PICK from all the suggested domains, TYPE the "
                               "correct one yourself (kept as verified so it’s never auto-changed), SEARCH Google for the "
                               "official site (a tailored query that excludes the wrong domain), or mark the company “No "
                               "domain” when it genuinely has no website (which also stops the app re-guessing). The "
                               "website is saved and shared with your team. To find actual email addresses, open the "
                               "company and use “Find contact emails” (uses a Hunter credit).")},
                           {QStringLiteral("Find a watched company"),
                            QStringLiteral("Search matches the name or company number and looks across ALL groups — results show "
                               "which group each company is in. The A–Z chips filter by initial letter within the current "
                               "tab.")},
                           {QStringLiteral("Refresh"),
                            QStringLiteral("Pull down, or use the refresh button, to re-fetch each watched company from Companies "
                               "House.")},
                           {QStringLiteral("Stop watching"),
                            QStringLiteral("Swipe a company card left, or use its menu (⋮), to remove it from your watch list. You "
                               "can also stop watching from a company’s detail screen. An Undo option appears briefly "
                               "after removal.")},
                       }};
}

}  // namespace kelvanto

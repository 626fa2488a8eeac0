// The help sheets of the Admin Panel and the screens it opens.
#include "features/admin/accounts/authorise_users_screen.h"
#include "features/admin/accounts/manage_admins_screen.h"
#include "features/admin/app_settings/app_settings_screen.h"
#include "features/admin/error_log/error_log_screen.h"
#include "features/admin/panel/admin_screen.h"

namespace kelvanto {

// Each call builds the whole sheet from literals and reads no member of the screen, so the text is
// the same whatever state the panel is in: it can describe the mailbox switch or the count of
// recorded errors but can't report them. Statements about defaults, such as sections starting
// closed or the in-progress switch starting off, are prose that nothing here ties to the
// behaviour, so a change there needs a matching edit here.
HelpContent AdminScreen::helpContent() {
    // The braces fill the returned value in order: the title, then a list of pairs, heading before
    // body. One entry on the panel itself comes first and fourteen on its tools follow. The three
    // braces at the very end close the last pair, the list and the value, so a new last entry goes
    // after the first of them. The compiler joins neighbouring literals with nothing between, so a
    // line broken between words must keep its trailing space: without it, "Email & campaigns, "
    // and "Sales automation" would run together.
    return {
        QStringLiteral("Admin Panel"),
        {{QStringLiteral("Finding your way around"),
          QStringLiteral(
              "The tools are grouped into sections — Users & access, Data & imports, Email & campaigns, "
              "Sales automation, and Diagnostics & developer. Tap a heading to open it. Sections start "
              "closed and remember whether you left them open, so the panel comes back the way you had "
              "it. Each heading also carries a one-line summary, so a result from inside a section (a "
              "connection check, a count of recorded errors) is still visible when the section is "
              "closed.")},
         {QStringLiteral("Manage admins"),
          QStringLiteral(
              "See who has admin access and grant or revoke it by email. Changes take effect when that "
              "person next signs in.")},
         {QStringLiteral("Authorise users"),
          QStringLiteral(
              "Approve people who have signed up and choose what each may see. Access is per-screen, so "
              "someone can be given the sales screens without the marketing ones. Until a new sign-up "
              "is approved here they can sign in but see nothing.")},
         {QStringLiteral("Import companies"),
          QStringLiteral(
              "Bulk-import a spreadsheet of company names, look up each company’s profile and "
              "directors (paced under the API rate limit, resumable), and export the results to Excel "
              "or CSV.")},
         {QStringLiteral("Refresh all"),
          QStringLiteral(
              "Re-fetches every watched company’s profile from Companies House and updates the cached "
              "dashboard data.")},
         {QStringLiteral("Lead qualification"),
          QStringLiteral(
              "Sets how much campaign interest — for example one click, three opens or opens in two "
              "separate campaigns — puts someone on the Leads board. A single open used to be enough. "
              "Engagement below the bar waits on the To Process screen and becomes a lead by itself if "
              "it grows.")},
         {QStringLiteral("Manage groups"),
          QStringLiteral(
              "Create, rename and delete the company groups that appear as tabs on Kelvanto Watch. "
              "Deleting a group keeps its companies watched.")},
         {QStringLiteral("Enquiry mailbox"),
          QStringLiteral(
              "Emails to the enquiry mailbox become leads automatically. The screen shows whether that "
              "works, when it last ran and what it found, and switches automatic checking off for this "
              "system: the test and live systems read the same mailbox, and whichever checks first "
              "marks the email read. “Check now” works while checking is off.")},
         {QStringLiteral("Spend surplus Hunter credits"),
          QStringLiteral(
              "Credits reset monthly and credits not spent are lost. This spends the surplus on useful "
              "lookups — missing emails in deals and leads, contacts for watched companies with a "
              "website but none yet, stale re-checks and new contacts on the leads list — with an "
              "optional cap. Manual contacts are never overwritten. Once enabled, the backend can run "
              "it by itself just before the reset.")},
         {QStringLiteral("Workflow automation"),
          QStringLiteral(
              "Create rules that act on deals automatically — when a deal enters a stage, is created, "
              "is won/lost, or goes stale, the rule can schedule an activity, log a note, or flag the "
              "deal. Every firing is recorded on the deal so you can see why something happened.")},
         {QStringLiteral("Duplicate companies"),
          QStringLiteral(
              "The Pipedrive import gave a temporary \"XX\" number to every organisation it failed to "
              "match to a held company, because its name test ignored \"Limited\" but not \"Group\" or "
              "\"UK\". The screen pairs each with its likely real company, says why, and merges on "
              "request: everything pointing at the duplicate moves across and the record stays, "
              "flagged as merged.")},
         {QStringLiteral("Unsubscribe groups"),
          QStringLiteral(
              "The separate things people can unsubscribe from, how many left each and how many lists "
              "send to it. Leaving one group no longer blocks the others — only the global unsubscribe "
              "link, a spam report or a hard bounce stops all email. It includes a read-only report of "
              "anyone still wrongly blocked from everything by the old behaviour.")},
         {QStringLiteral("Show in-progress features"),
          QStringLiteral(
              "Reveals lead and deal actions that are still being proved out — deleting and merging "
              "records, and snoozing a lead until it engages again. The setting applies to this device "
              "only and starts off. It hides the buttons; it is not a permission, and the actions "
              "themselves are restricted to admins by the server.")},
         {QStringLiteral("Backend health"), QStringLiteral("Checks that the Kelvanto server is reachable.")},
         {QStringLiteral("Error log & diagnostics"),
          QStringLiteral(
              "Every error is recorded there — failed API calls, anything logged by hand, uncaught "
              "crashes — with the detail needed. How much of it the app reports as it happens can be "
              "set there, from a message on every failure to none. The section heading shows a marker "
              "when anything has been recorded.")}}};
}

// The rule that changed access waits for a new sign-in is also told in AdminScreen::helpContent()
// and ManageAdminsScreen::helpContent(), each in its own words. Only this sheet adds the "recheck"
// route, which picks the change up without a full sign-out. A change to how access is refreshed
// therefore means editing three texts.
HelpContent AuthoriseUsersScreen::helpContent() {
    // The roles body is one string of three bullet lines, split by \n and not by the line breaks
    // in the source. The literal ending in "Custom — " carries on in the next, so the reader gets
    // "Custom — tick the exact screens to allow" on one line, with the sentence about Settings
    // following on that same line. A further role needs its own \n and bullet. The bullets, dashes
    // and curly quotes are raw characters, so the file must stay in the encoding the compiler
    // expects or they come out garbled.
    return {
        QStringLiteral("Authorise users"),
        {{QStringLiteral("What this is"),
          QStringLiteral("Everyone who has signed up appears here (pending users first). A NEW sign-up is "
                         "“pending” and cannot use the app until you authorise them.")},
         {QStringLiteral("Roles & screens"),
          QStringLiteral(
              "• Admin — full access to everything.\n• Marketing / Sales — that whole area.\n• Custom — "
              "tick the exact screens to allow, grouped by area (including the Admin screens). Settings "
              "is always available to everyone.")},
         {QStringLiteral("Block / disable"),
          QStringLiteral(
              "Use Disable to block an account (it can be re-authorised later). You can’t disable your "
              "own account.")},
         {QStringLiteral("They must sign in again"),
          QStringLiteral(
              "A change takes effect the next time that person signs in (their token refreshes). On "
              "their “awaiting authorisation” screen they can also tap “recheck” to pick it up without "
              "a full sign-out.")}}};
}

// Covers a single right, being an admin, while the Authorise users sheet covers the choice between
// roles and screens. Admin is one of the roles there too, described as full access to everything,
// so what the two sheets say an admin gets has to agree.
HelpContent ManageAdminsScreen::helpContent() {
    // The last two entries answer the cases where a grant seems not to work. Someone made admin
    // while signed in keeps the old access until they sign out and back in, and an email with no
    // account behind it can't be granted anything. The ⋮ in the first entry names the menu by its
    // symbol on screen, so the text depends on that button keeping its look.
    return {QStringLiteral("Manage admins"),
            {{QStringLiteral("What this is"),
              QStringLiteral(
                  "Everyone listed here has admin access — the Admin Panel, the spreadsheet import, and "
                  "these admin tools. Add a person by their account email to make them an admin, or revoke "
                  "access with the ⋮ menu.")},
             {QStringLiteral("They must sign in again"),
              QStringLiteral(
                  "A change takes effect the next time that person signs out and back in (their access "
                  "token refreshes on login). Until then their current session keeps its old access.")},
             {QStringLiteral("The account must already exist"),
              QStringLiteral(
                  "You can only grant admin to someone who has already created an account (or signed in "
                  "with Google) in this app.")}}};
}

// Only the CRM copy address gets an entry of its own; other settings are left to their rows, which
// the first entry says explain themselves. Adding a setting therefore leaves this text true
// without an edit.
HelpContent AppSettingsScreen::helpContent() {
    // The quotes round Email all are straight ones, so they are escaped; unescaped, the first
    // would end the literal. By this text an empty address is a valid choice that turns copying
    // off, so code that fell back to a default address on empty would make the sheet wrong.
    return {
        QStringLiteral("App settings"),
        {{QStringLiteral("What this is"),
          QStringLiteral("Settings that change how the app behaves, without needing a new release. Each one "
                         "explains itself; tap a row to change it.")},
         {QStringLiteral("CRM copy address"),
          QStringLiteral(
              "Every email drafted from the app — from a contact, a company, or the \"Email all\" "
              "button — is copied to this address, so the CRM keeps a record without anyone having to "
              "remember a cc. Clear it to stop copying altogether.")},
         {QStringLiteral("Who can change these"),
          QStringLiteral("Administrators only. Everyone else can see the effect but not the screen.")}}};
}

// Keeps two things apart that are easily confused: verbosity sets what is shown as errors happen,
// while recording goes on at every level, even Silent. The Admin Panel sheet tells the same as a
// range from a message on every failure to none, so a new level has to fit both texts.
HelpContent ErrorLogScreen::helpContent() {
    // The title is a separate literal from the panel's heading "Error log & diagnostics", so
    // renaming one leaves the other as it was. The order of Copy all and Clear matters to the
    // reader: by this text, clearing after ten errors leaves an empty list, and a copy made after
    // the next failure holds that one entry only.
    return {QStringLiteral("Error log"),
            {{QStringLiteral("What this is"),
              QStringLiteral("A diagnostics feed of errors the app has recorded — failed API calls, uncaught "
                             "exceptions and manually logged problems — newest first. It’s an admin tool for "
                             "troubleshooting, reached from the Admin Panel.")},
             {QStringLiteral("Verbosity"),
              QStringLiteral(
                  "Silent / Normal / Verbose controls only how much surfaces in the app’s UI as things "
                  "happen — it does not change what is recorded here. Everything is captured regardless; "
                  "this just sets how noisy the on-screen notifications are.")},
             {QStringLiteral("Copy & clear"),
              QStringLiteral(
                  "Copy all puts the whole log on the clipboard as text — handy for pasting into a bug "
                  "report. Clear empties the list; recording continues from then on.")},
             {QStringLiteral("Reading an entry"),
              QStringLiteral(
                  "Each entry shows the message and its source. Use it to catch things like a backend that "
                  "went offline mid-task or a database error (for example an over-length value rejected on "
                  "import).")}}};
}

}  // namespace kelvanto

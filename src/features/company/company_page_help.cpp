/*
 * Supplies the help text for the company page: one title, then heading and body pairs that run
 * from the register data at the top to the shared web links and contacts at the end. The text is
 * fixed at compile time. Nothing here reads the company on show, its load state or whether it is
 * watched, so conditions such as having to watch a company before adding a note are spelled out in
 * words instead of changing what is returned. The prose describes behaviour implemented elsewhere,
 * so a change to a card's rules or button labels has to be carried over here by hand.
 */
#include "features/company/company_detail_screen.h"

namespace kelvanto {

// Builds the content afresh on each call from literals alone, so it needs no loaded company and
// has no failure or empty case of its own. Labels quoted in the bodies, such as “Fetch domain” or
// “Re-check for new emails”, are plain copies: renaming a button still compiles and leaves the
// help pointing at a label that is gone. The same goes for stated limits. The accounts entry
// promises up to ten years with two years in each filing, so a full table takes at least 10 / 2 =
// 5 filings, and changing that span means rewording the entry.
HelpContent CompanyDetailScreen::helpContent() {
    // The braces are positional: the title, then the list, then a heading and its body in each
    // inner pair, and the list order is the order of the entries. Adjacent literals are joined
    // with nothing between them, so each broken line keeps its trailing space: "office, " and
    // "straight" give "office, straight", and without it the words would run together. Only the
    // History body holds a paragraph break, written as \n\n. QStringLiteral makes UTF-16 data at
    // compile time, so the curly quotes, dashes and the ＋ sign need this source read as UTF-8. The
    // strings do not pass through tr(), so Qt translation files leave them unchanged.
    return HelpContent{
        QStringLiteral("Company detail"),
        {{QStringLiteral("Profile"),
          QStringLiteral(
              "Registration status, incorporation date, company type, SIC codes and the registered office, "
              "straight from Companies House. The company name, SIC codes and registered address can be "
              "selected and copied. If the company came from an import that had a Technology column, its "
              "technology/sector (e.g. Wind, Solar) is shown here too and shared with your team.")},
         {QStringLiteral("VAT check"),
          QStringLiteral(
              "Verify a company’s UK VAT number with HMRC. Companies House doesn’t publish VAT numbers, so "
              "enter it from the company’s invoice or letterhead. If it’s registered, HMRC returns the "
              "registered business name and address, plus a “consultation number” — HMRC’s own proof that "
              "this check was made (stronger evidence than a screenshot). If the HMRC name differs from the "
              "Companies House name, that’s flagged as worth checking. “No record” means HMRC has no such "
              "VAT number (usually a typo on the number). No result is stored — re-run the check whenever "
              "you need current confirmation.")},
         {QStringLiteral("Notes"),
          QStringLiteral(
              "A free-text note about the company, shown just below the profile. Tap “Add note” (or “Edit”) "
              "to write one. Notes are shared with your team — everyone in your organisation sees and can "
              "edit the same note for a company (like the website and socials). The first line of the note "
              "also shows on the company’s tile in your watch list. You need to be watching the company to "
              "add a note. Leaving the note empty clears it.")},
         {QStringLiteral("History"),
          QStringLiteral(
              "Everything ever recorded against this company in one place — calls, emails, notes, meetings "
              "and LinkedIn conversations — including the history brought over from the old CRM. Crucially "
              "this holds the interactions that belonged to a company rather than to any one deal, which "
              "previously had nowhere to live.\n\n"
              "The chips filter by type and show how many of each there are; “Open” shows just the "
              "follow-ups still to do, and an overdue one is flagged in amber — tick the circle to mark it "
              "done. Tap an entry to read it in full (imported emails often carry the whole message). Older "
              "entries load as you press “Show more”. Imported history is the record of what happened, so "
              "it can’t be deleted.")},
         {QStringLiteral("Accounts summary"),
          QStringLiteral(
              "Headline figures across up to ten years (scroll the year columns sideways), built by merging "
              "several filed accounts — each filing only holds two years. Most figures come from the "
              "machine-readable iXBRL accounts. Where a year was only filed as a scanned/PDF document, the "
              "app reads the figures from the PDF automatically and marks that column \"~ est.\" — treat "
              "those as approximate and check them against the source PDF. A blank cell means the figure "
              "was not reported in that filing.")},
         {QStringLiteral("Officers"), QStringLiteral("Current and resigned directors and secretaries.")},
         {QStringLiteral("Filing history"),
          QStringLiteral(
              "Every filing, filterable by type using the chips at the top (Accounts, Confirmation "
              "statement, Officers, …). Tap View to open a filing’s PDF, or the download icon to save a "
              "copy.")},
         {QStringLiteral("Web & socials"),
          QStringLiteral(
              "The company’s website and LinkedIn, side by side, plus a row of social links (Twitter/X, "
              "Facebook, Instagram, YouTube, WhatsApp). The website panel shows a live preview (image + "
              "title) when the site provides one, otherwise a link tile — tap to open. LinkedIn is always a "
              "link (LinkedIn blocks embedded previews): “Open” if you’ve stored the page, else “Search” to "
              "find it. Tap a coloured social icon to open it, or LONG-PRESS it to edit or remove the link; "
              "tap a faded one (＋) to paste and save a link. The website tile is the same — tap to open, "
              "long-press to edit; LinkedIn has an Edit button. You need to be watching the company to add "
              "or change its links. These links are shared with your team — everyone in your organisation "
              "sees the same website and socials for a company, and an edit updates it for all of you. A "
              "company’s website is looked up automatically (free) when you start watching it; if none is "
              "known, “Fetch domain” looks one up and SAVES it as the website. Wrong or missing? Long-press "
              "the website tile to edit it or type one in.")},
         {QStringLiteral("Contacts"),
          QStringLiteral(
              "Business email addresses for the company, found via Hunter. Tap “Find contact emails” to "
              "look them up — this uses about one Hunter credit, drawn from a shared monthly allowance, so "
              "the result is saved and viewing it again is free. Once contacts exist you can search again "
              "with “Re-check for new emails” — useful when people have joined since the last look — which "
              "costs another credit and asks you to confirm first; the fresh result becomes the Hunter-found "
              "list (so an address Hunter no longer returns drops out), while anything you added by hand is "
              "always kept, and a search that finds nothing leaves your existing contacts untouched. "
              "Contacts are shared with your team — once looked up (or added), everyone in your "
              "organisation sees them on this company, on any device. You can also “Add email manually” to "
              "type in an address yourself (no credit used) — manually-added emails are tagged “Added by "
              "you” and are KEPT even when you look up contacts with Hunter later. Use the bin icon next to "
              "any contact to remove it, or “Remove all emails” to clear a batch at once — handy when the "
              "wrong domain was searched and the found emails are all wrong (you can keep the ones you added "
              "yourself). Each contact shows a confidence score and whether the address has been verified; "
              "tap one to copy it. Where Hunter has them, a contact also shows a LinkedIn link, phone number "
              "and Twitter/X — these are often missing (Hunter is email-first), so when there’s no LinkedIn "
              "a “Check LinkedIn” link runs a web search for that person at the company instead. “Seen on N "
              "pages” shows where the email was found. If you see “no credits left”, the monthly allowance "
              "is spent and lookups resume when it resets.")}}};
}

}  // namespace kelvanto

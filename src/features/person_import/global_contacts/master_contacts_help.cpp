/*
 * Supplies the wording of the help sheet that the staging screen's help button is given: a title
 * followed by sections, each a heading paired with its body text. The content is plain data built
 * in one place, so the screen that shows it needs no knowledge of its wording. The sections
 * describe, in the user's words, what the upload, batch, auto-map, quick import and suppression
 * actions do, so a change to one of those behaviours has to be carried over here by hand.
 */
#include "features/person_import/global_contacts/master_contacts_help.h"

namespace kelvanto {

using namespace Qt::StringLiterals;

// Hands out a reference to a single shared object, so a caller may keep the reference for as long
// as the program runs, and repeated calls build nothing new.
const HelpContent& masterContactsHelp() {
    // Built on the first call, which C++ guarantees happens once even if two threads arrive
    // together. Pieces of text standing next to each other are joined into one literal before _s
    // turns it into a QString; a piece without the u prefix takes it from its neighbours, so at
    // least one piece of each text needs the prefix. The joining adds no space, so a piece must
    // end with its own.
    static const HelpContent content{
        u"Global Contact List"_s,
        {
            {u"What this is"_s,
             u"A master staging list for large sheets of people, de-duplicated by e-mail address. Select a "
             u"batch and "
             "process it into the app: people are matched to their companies and the matched companies "
             "are "
             "added to your watch list."_s},
            {u"Uploading & merging"_s,
             u"Upload a CSV or Excel file with Organisation, Name, Position, phone and e-mail columns. "
             u"Uploading "
             "again merges: new people are added, people already staged are refreshed, and processed rows "
             "are "
             "never processed again. Rows without an e-mail address are skipped."_s},
            {u"Processing a batch"_s,
             u"Select rows with the checklist icon (or “Select shown” after filtering), then press "
             u"“Process”. "
             "Four steps follow: domains matched to companies you hold; unmatched domains checked against "
             "Companies House and stored as the company's website; a contact list chosen or created; and the "
             "contacts attached.\n\nProcessed rows show their company and list, and never run again."_s},
            {u"Auto-map domains (✨)"_s,
             u"The sparkle icon matches staged contacts to Companies House up front, from the company "
             u"website or "
             "a name search. Confident matches are linked and watched at once (filter “Auto-linked”, each "
             "with "
             "Undo); less certain ones become suggestions (filter “To review”, with Accept or "
             "Reject).\n\nIt also "
             "runs after each upload. Re-running maps only what is new; Stop cancels and keeps what was mapped."_s},
            {u"Quick import (bolt)"_s,
             u"One tap imports every staged contact whose e-mail domain already matches a company you hold, "
             u"into "
             "a list you choose, attaching each to its company and watching it. Everyone else stays staged."_s},
            {u"Quick import to All Contacts (checklist)"_s,
             u"Shows a mapping report of staged contacts that match a company you hold by domain or by "
             "organisation name, each tagged “domain” or “name”, all ticked. Confirm imports the ticked "
             "ones "
             "into \u201cAll Contacts\u201d; unticked ones stay staged."_s},
            {u"Do not process, and deleting"_s,
             u"In select mode the \u22ee menu marks rows “do not process”: processing skips them, they "
             u"stay under "
             "the \u201cDo not process\u201d filter, can be restored, and keep their mark through a "
             "re-upload. "
             "“Delete” removes rows from the staging list; contacts already processed into the app are kept."_s},
            {u"Do not email (suppression)"_s,
             u"“Never email (suppress)” is a permanent block: the person is removed from every contact "
             u"list and "
             "never added again, their details kept, and shown under the red \u201cDo not email\u201d "
             "filter.\n\nHard "
             "bounces, unsubscribes and spam reports suppress at once, soft bounces on the fifth. A manual "
             "suppression can be reversed; a bounce or an unsubscribe cannot."_s},
        }};
    return content;
}

}  // namespace kelvanto

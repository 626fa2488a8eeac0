// The help sheets of the mailbox, qualification, workflow, outcome and unsubscribe-group tools.
#include "features/admin/activity_outcomes/activity_outcomes_screen.h"
#include "features/admin/enquiries/enquiry_inbox_screen.h"
#include "features/admin/enquiries/enquiry_mailbox_screen.h"
#include "features/admin/qualification/lead_qualification_screen.h"
#include "features/admin/unsubscribe_groups/unsubscribe_groups_screen.h"
#include "features/admin/workflows/workflows_screen.h"

namespace kelvanto {

// Returns a title followed by pairs of heading and body, built anew at each call. The five
// sections lean on one rule the text states: the read mark tells two systems sharing a mailbox
// whether an email was taken. For example, the test system checks first and marks an enquiry read,
// the live one then passes it by, and marking it unread again, with the test check off, lets the
// live one collect it. The five-minute interval is plain text here, so a changed interval needs
// this wording changed too.
HelpContent EnquiryMailboxScreen::helpContent() {
    return {
        QStringLiteral("Enquiry mailbox"),
        {{QStringLiteral("What this is"),
          QStringLiteral(
              "Emails sent to the enquiry mailbox are turned into leads automatically. This screen "
              "shows whether that is working, and lets you switch the automatic checking on or off.")},
         {QStringLiteral("Why you would switch it off"),
          QStringLiteral(
              "The test and live systems read the SAME mailbox, and whichever checks first marks the "
              "email read. A test on one system can therefore swallow a real enquiry meant for the "
              "other. Switch the check off on the system you are not using; the setting applies only "
              "to the system you are on.")},
         {QStringLiteral("Check now"),
          QStringLiteral("This still works while automatic checking is off, so you can pull an email in on "
                         "demand while testing. Only the automatic five-minute check is paused.")},
         {QStringLiteral("If the wrong system collected it"),
          QStringLiteral(
              "Switch this system’s check off, then open View the inbox to process a message by hand "
              "or mark it unread so the other system collects it.")},
         {QStringLiteral("Only unread email is collected"),
          QStringLiteral(
              "A message is collected once and then marked read. If you open a test email in Outlook "
              "before it is collected, it will be skipped — mark it unread again and it will be "
              "picked up on the next check.")}}};
}

// Two states are kept apart in the wording, and edits must not blur them: “collected here” is this
// system's own record, while “read” belongs to the mailbox. A message read but not collected here
// may have been taken by the other system or just opened by someone. Process now is described by
// what the sender already has: an open deal or an existing lead receives the email, while a new
// contact or one with only a closed deal gets a new lead. Handing back names switching the check
// off first, since this system could otherwise collect the unread message again.
HelpContent EnquiryInboxScreen::helpContent() {
    return {
        QStringLiteral("Enquiry inbox"),
        {{QStringLiteral("What this shows"),
          QStringLiteral("The most recent messages in the enquiry mailbox, including ones already collected. "
                         "Each says whether this system turned it into a lead, and links to that lead.")},
         {QStringLiteral("Collected vs read"),
          QStringLiteral(
              "“Collected here” means this system processed the message into a new lead or onto an "
              "existing lead or deal. “Read” is the state in Outlook: a read email is invisible to "
              "the automatic check on both systems.")},
         {QStringLiteral("Process now"),
          QStringLiteral(
              "Processes the message at once, whatever its read state. A sender with an open deal "
              "gets the email added to that deal, one with an existing lead to that lead, and a new "
              "contact gets a new lead. A sender whose only history is a closed deal gets a new lead "
              "with a note on both records. The record is flagged for attention. A message this "
              "system already processed is reported rather than duplicated.")},
         {QStringLiteral("Hand back to the other system"),
          QStringLiteral("Marks the email unread so the other system collects it. Switch this system’s "
                         "automatic check off first.")},
         {QStringLiteral("Not an enquiry"),
          QStringLiteral(
              "A message marked “would be skipped” is spam, an auto-reply or a message without a "
              "usable contact address. It can still be processed by hand, but makes a lead only if "
              "a contact address can be read.")}}};
}

// The wording explains a threshold with two ways of combining its criteria. With one click, three
// opens and two campaigns as the bar, a person with one click and one open in one campaign passes
// under “any” but fails under “all”, which still wants two more opens and another campaign. A
// criterion at zero takes no part in either. The last section separates new engagement, which a
// save affects, from existing leads, which change only through “Check and apply”; keep that split
// if the text is reworded.
HelpContent LeadQualificationScreen::helpContent() {
    return {
        QStringLiteral("Lead qualification"),
        {{QStringLiteral("What this does"),
          QStringLiteral(
              "Sets how much interest someone must show in your campaigns before they appear on the Leads "
              "board. Before this existed a single open was enough, so one accidental click in a "
              "preview pane made a lead.")},
         {QStringLiteral("Any vs all"),
          QStringLiteral(
              "“Any of these” qualifies someone on one criterion — for example one click OR three opens "
              "OR two campaigns. “All of these” needs every switched-on criterion. Setting a criterion "
              "to zero switches it off.")},
         {QStringLiteral("Which signals to use"),
          QStringLiteral(
              "A click is the strongest single signal. An open is weak and needs repetition. Engaging "
              "across separate campaigns shows sustained interest. The counts leave out automated "
              "scanner traffic.")},
         {QStringLiteral("Nothing is thrown away"),
          QStringLiteral(
              "Engagement below the bar waits on the “To Process” screen, keeps accumulating and becomes "
              "a lead automatically once it clears the bar. It can also be added by hand.")},
         {QStringLiteral("Unknown senders"),
          QStringLiteral(
              "Activity from people with no contact record cannot be filtered for scanner traffic, so "
              "a threshold on it is unreliable. Holding it for review is recommended, and the default.")},
         {QStringLiteral("Applying to existing leads"),
          QStringLiteral(
              "Saving affects only new engagement. “Check and apply” first shows what would change, with "
              "example addresses. A worked lead (an owner, notes or calls logged, or moved along a "
              "stage) is archived rather than removed; a lead promoted to a deal is never touched.")}}};
}

// Describes a rule in the order it is built: one trigger, an optional condition, then one or more
// actions. The kinds of action, namely activities, notes and flags, are listed both under the
// first heading and under “Safety”, where the promise that nothing destructive happens rests on
// that list. A new kind of action therefore needs both places reworded, along with the sentence
// that puts sending email in the future. In the text's own example, a condition on deals over a
// value means a smaller deal gets nothing from that rule.
HelpContent WorkflowsScreen::helpContent() {
    return {QStringLiteral("Workflow automation"),
            {{QStringLiteral("What it does"),
              QStringLiteral(
                  "Rules make the pipeline act on its own. When something happens to a deal, the rule runs "
                  "its actions: it creates a scheduled activity, logs a note or flags the deal for "
                  "attention.")},
             {QStringLiteral("Building a rule"),
              QStringLiteral(
                  "Pick a trigger, optionally add a condition such as only deals over a value, then add one "
                  "or more actions. Turn a rule off with its switch without deleting it.")},
             {QStringLiteral("Safety"),
              QStringLiteral(
                  "Actions only create activities, notes or flags — nothing destructive. Every firing is "
                  "recorded, so a deal can show why an activity or flag appeared. Sending email will come "
                  "with the email feature.")}}};
}

// The text turns on one rule: an outcome may be switched off but not deleted, since finished
// activities refer to it and would lose their reason. Switching off affects only what the picker
// offers afterwards. The picker works by type: with one outcome for calls, one for meetings and
// one for every type, completing a call offers the first and the third. Adjacent string literals
// are joined with nothing between them, so each piece that continues a sentence has to end in a
// space, here and in the other help texts.
HelpContent ActivityOutcomesScreen::helpContent() {
    return {
        QStringLiteral("Activity outcomes"),
        {{QStringLiteral("What these are"),
          QStringLiteral(
              "Marking a call, meeting or task done asks what happened, and these are the answers "
              "offered. Recording the outcome is what lets a call list be worked twice: “done” alone "
              "cannot tell a call-back from a wrong number.")},
         {QStringLiteral("Keep the list short"),
          QStringLiteral(
              "The list starts small. Every completed activity can also carry a free-text note, and "
              "those notes are the best guide to what the list should hold — read them before adding "
              "an outcome rather than guessing.")},
         {QStringLiteral("Turning one off, not deleting it"),
          QStringLiteral(
              "Outcomes are never deleted, because past activities point at them and would otherwise "
              "read “completed, reason unknown”. Switching one off removes it from the picker and keeps "
              "the history; it can be switched back on at any time.")},
         {QStringLiteral("Which activities they apply to"),
          QStringLiteral(
              "An outcome can be offered for calls, meetings or tasks only, or for every type. The picker "
              "always shows the ones for that type plus the ones marked for every type.")}}};
}

// Two scopes run through these sections: leaving one group, and a global stop by the footer link,
// a spam complaint or a hard bounce. Say someone left the newsletter group: a list pointed at that
// group leaves them out, while a list pointed at product updates, or at no group, still reaches
// them; after a global stop none of the three does. Sync is described as marking vanished groups
// inactive, because a deleted group would leave the recorded opt-outs pointing at nothing.
HelpContent UnsubscribeGroupsScreen::helpContent() {
    return {QStringLiteral("Unsubscribe groups"),
            {{QStringLiteral("What these are"),
              QStringLiteral(
                  "The separate things someone can unsubscribe from, such as a newsletter or product "
                  "updates. They are set up in SendGrid, which shows them on the recipients’ preferences "
                  "page; this screen mirrors them to show who has left what.")},
             {QStringLiteral("Leaving one group no longer blocks the others"),
              QStringLiteral(
                  "Leaving one group closes only that group; the other campaigns still reach the person. "
                  "Only the footer link that unsubscribes from everything, a spam complaint or a hard "
                  "bounce stops all email.")},
             {QStringLiteral("Pointing a list at a group"),
              QStringLiteral(
                  "A contact list can be given an unsubscribe group. From then on anyone who left that group "
                  "stays out of that list automatically. A list without a group is filtered only by the "
                  "global rules.")},
             {QStringLiteral("Sync"),
              QStringLiteral(
                  "Reads the group list from SendGrid again, after adding or renaming a group there. Nothing "
                  "is deleted: a group gone from SendGrid is marked inactive, because people’s opt-outs "
                  "still point at it.")},
             {QStringLiteral("Wrongly suppressed"),
              QStringLiteral(
                  "Until the change, leaving one group suppressed the person from everything. The report "
                  "counts those people, changes nothing, and leaves out anyone who also used the global "
                  "unsubscribe or reported spam.")}}};
}

}  // namespace kelvanto

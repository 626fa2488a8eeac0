// The walk over the Sales destinations: leads, the pipeline, activities, reports and company
// contacts (and the lead signals list, whose pages are the leads' own), with every page, sheet and
// dialog a click reaches there.
#include "walk_test.h"

#include "features/leads/board/lead_column.h"
#include "features/leads/lead_page/lead_timeline.h"
#include "features/leads/parked/parked_list.h"
#include "features/pipeline/activities/activity_agenda_view.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

using D = AppDestination;

// The first lead card of the board, and the first deal card of the pipeline.
Step firstLead() {
    // clickRow passes over views that have no such row, so where several columns share this object
    // name the first visible one holding a lead is clicked. An empty first column does no harm; a
    // board without any lead fails once the ten-second wait is over.
    return clickRow(QStringLiteral("leadColumnView"), 0);
}
// Building the Step clicks nothing: the returned function object runs later, against the
// WalkContext of the row that uses it, and may run again for another row.
Step firstDeal() {
    // As with the leads, an empty first stage is skipped. The page this opens is the starting
    // place of the "deal:" rows, whose sheets and dialogs are opened from there rather than from
    // the board.
    return clickRow(QStringLiteral("stageList"), 0);
}
// The lead whose timeline holds an entry too long to show whole (an enquiry e-mail of the seed).
Step salesLongEnquiryLead() {
    // Unlike clickRow, clickRowWhere looks only into the first visible view of this name, whatever
    // rows it holds, so the wanted lead has to sit in the first column showing. If the seed moves
    // it to another stage, the step runs out its wait and fails.
    return clickRowWhere(QStringLiteral("leadColumnView"), [](const QModelIndex& i) {
        // The lead is known by its id in the seed, not by its row, so cards may be added or
        // reordered within the column. It must keep a timeline entry for which LongRole is true,
        // or the row "lead: a long timeline entry" finds nothing to click.
        return i.data(LeadCardModel::LeadRole).value<Lead>().leadId == 1021;
    });
}
// The first parked lead (not a section's heading).
Step salesFirstParkedLead() {
    // The list mixes headings with leads, so a fixed row number would not do. The rows are gone
    // through again on each poll until a lead has loaded.
    return clickRowWhere(QStringLiteral("parkedList"), [](const QModelIndex& i) {
        // A row without an id gives an invalid variant, which toLongLong turns into 0, so it is
        // passed over just like a row whose id is 0.
        return i.data(ParkedLeadsModel::LeadIdRole).toLongLong() != 0;
    });
}
// The first activity of the agenda (not a section title), at `where` in its row.
Step agendaItem(QPointF where) {
    // `where` holds fractions of the row's width and height, since one row carries two targets:
    // {0.6, 0.5} opens the activity's deal and {0.03, 0.5} the sheet that completes it. On a row
    // 1000 pixels wide these fall 600 and 30 pixels from its left edge.
    return clickRowWhere(
        QStringLiteral("agendaView"),
        [](const QModelIndex& i) { return !i.data(ActivityAgendaModel::HeaderRole).toBool(); }, where);
}

}  // namespace

// Supplies the tables of the Sales walk and leaves the running of them to WalkTest. A WalkRow
// holds the way to a control and what the control must open, a PageRow a page to be entered; both
// are made of Steps, so a new screen is covered by adding an entry.
class TstWalkSales : public WalkTest {
    Q_OBJECT
protected:
    // Merging and deleting leads and deals are in-progress features.
    bool withBetaFeatures() const override { return true; }

    // A row names its own destination, so the rows below may start outside this list: those for
    // the deals to review start at D::imports.
    QList<AppDestination> destinations() const override {
        return {D::leads, D::pipeline, D::activities, D::reports, D::companyContacts, D::leadSignals};
    }

    // Entries find their own way: walkRow goes to the destination and runs the path before it
    // opens anything. What a screen may keep between rows, such as an opened company card or
    // selection mode, is met with unlessShown, which skips a click whose result is already on
    // show.
    QList<WalkRow> rows() const override {
        // The shared ways are built once and copied into the rows that need them. They hold names
        // and row numbers, not widgets, so a copy stays good after the board has been rebuilt.
        const Step leadPage = firstLead();
        // Every row that uses this opens the page afresh, because goTo first leaves the pages an
        // earlier row had pushed.
        const Step dealPage = firstDeal();
        // openMenuOf only clicks, without checking that a menu came up, so it serves here although
        // the click pushes a page. It differs from click in also accepting an object name equal to
        // the text.
        const Step leadStages = openMenuOf(QStringLiteral("Edit stages"));
        // Written with a single ampersand: matchesText would fold the doubled one of a button's
        // text into this before comparing.
        const Step parked = click(QStringLiteral("Snoozed & merged"));
        // The first company's card opened to show its people.
        const Step openedCard =
            unlessShown(QStringLiteral("Open company"), clickRow(QStringLiteral("companyCards"), 0));
        // Selection mode with the first company's contacts chosen (its box at the card's top left).
        const Step companySelected =
            steps({unlessShown(QStringLiteral("Cancel selection"), click(QStringLiteral("Select contacts"))),
                   unlessShown(QStringLiteral("Add to list"),
                               clickRowPoint(QStringLiteral("companyCards"), 0, QPoint(33, 35)))});
        // The first row is written out in full to set its last member, the rounds, to 20; the
        // helper functions leave that at its default. walkRow closes by turns with Cancel, Escape
        // and the row's action, so rounds 0 to 19 cancel seven times, escape seven times and
        // create six deals titled "Walk deal". In the company rows, the point (33, 35) used above
        // is in pixels from the card's top left, so it must follow the box if the card's layout
        // changes.
        return {
            // The pipeline board.
            {QStringLiteral("pipeline: New deal"),
             D::pipeline,
             {},
             click(QStringLiteral("New deal")),
             Opens::sheet,
             steps({type(QStringLiteral("companySearch"), QStringLiteral("a")),
                    clickRow(QStringLiteral("companyList"), 0),
                    type(QStringLiteral("dealTitle"), QStringLiteral("Walk deal")),
                    click(QStringLiteral("Create deal"))}),
             20},
            sheetRow(QStringLiteral("pipeline: Help"), D::pipeline, {}, click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("pipeline: Suggest an improvement"), D::pipeline, {},
                    click(QStringLiteral("Suggest an improvement"))),
            pageRow(QStringLiteral("pipeline: Import deals & leads"), D::pipeline, {},
                    click(QStringLiteral("Import deals & leads"))),
            pageRow(QStringLiteral("pipeline: Lead contacts"), D::pipeline, {},
                    click(QStringLiteral("Lead contacts"))),
            pageRow(QStringLiteral("pipeline: Edit stages"), D::pipeline, {},
                    click(QStringLiteral("Edit stages"))),
            dialogRow(QStringLiteral("pipeline stages: Add stage"), D::pipeline,
                      click(QStringLiteral("Edit stages")), click(QStringLiteral("Add stage"))),
            menuRow(QStringLiteral("pipeline stages: a stage's menu"), D::pipeline,
                    click(QStringLiteral("Edit stages")), openMenuOf(QStringLiteral("More"))),
            dialogRow(QStringLiteral("pipeline stages: Rename"), D::pipeline,
                      click(QStringLiteral("Edit stages")),
                      menuEntry(QStringLiteral("More"), QStringLiteral("Rename"))),
            dialogRow(QStringLiteral("pipeline stages: Delete"), D::pipeline,
                      click(QStringLiteral("Edit stages")),
                      menuEntry(QStringLiteral("More"), QStringLiteral("Delete"))),
            sheetRow(QStringLiteral("pipeline stages: Help"), D::pipeline,
                     click(QStringLiteral("Edit stages")), click(QStringLiteral("Help"))),
            sheetRow(QStringLiteral("deal import: Help"), D::pipeline,
                     click(QStringLiteral("Import deals & leads")), click(QStringLiteral("Help"))),
            sheetRow(QStringLiteral("lead contacts: Help"), D::pipeline,
                     click(QStringLiteral("Lead contacts")), click(QStringLiteral("Help"))),

            // The deal page.
            pageRow(QStringLiteral("pipeline: a deal's page"), D::pipeline, {}, dealPage),
            dialogRow(QStringLiteral("deal: Won"), D::pipeline, dealPage, click(QStringLiteral("Won"))),
            dialogRow(QStringLiteral("deal: Lost"), D::pipeline, dealPage, click(QStringLiteral("Lost"))),
            menuRow(QStringLiteral("deal: More"), D::pipeline, dealPage, openMenuOf(QStringLiteral("More"))),
            sheetRow(QStringLiteral("deal: Edit deal"), D::pipeline, dealPage,
                     menuEntry(QStringLiteral("More"), QStringLiteral("Edit deal")),
                     click(QStringLiteral("Save"))),
            sheetRow(QStringLiteral("deal: Merge into…"), D::pipeline, dealPage,
                     menuEntry(QStringLiteral("More"), QStringLiteral("Merge into…"))),
            dialogRow(QStringLiteral("deal: Send back to leads"), D::pipeline, dealPage,
                      menuEntry(QStringLiteral("More"), QStringLiteral("Send back to leads"))),
            dialogRow(QStringLiteral("deal: Delete deal"), D::pipeline, dealPage,
                      menuEntry(QStringLiteral("More"), QStringLiteral("Delete deal"))),
            sheetRow(QStringLiteral("deal: Share"), D::pipeline, dealPage, click(QStringLiteral("Share"))),
            sheetRow(QStringLiteral("deal: Add to timeline"), D::pipeline, dealPage,
                     click(QStringLiteral("Add to timeline"))),
            sheetRow(QStringLiteral("deal: Help"), D::pipeline, dealPage, click(QStringLiteral("Help"))),

            // The leads board.
            sheetRow(
                QStringLiteral("leads: New lead"), D::leads, {}, click(QStringLiteral("New lead")),
                steps({type(QStringLiteral("e.g. Website enquiry from Acme"), QStringLiteral("Walk lead")),
                       click(QStringLiteral("Create lead"))})),
            sheetRow(QStringLiteral("leads: Help"), D::leads, {}, click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("leads: Edit stages"), D::leads, {}, leadStages),
            dialogRow(QStringLiteral("lead stages: Add stage"), D::leads, leadStages,
                      click(QStringLiteral("Add stage"))),
            menuRow(QStringLiteral("lead stages: a stage's menu"), D::leads, leadStages,
                    openMenuOf(QStringLiteral("More"))),
            dialogRow(QStringLiteral("lead stages: Rename"), D::leads, leadStages,
                      menuEntry(QStringLiteral("More"), QStringLiteral("Rename")),
                      click(QStringLiteral("Save"))),
            sheetRow(QStringLiteral("lead stages: Help"), D::leads, leadStages,
                     click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("leads: Snoozed & merged"), D::leads, {}, parked),
            sheetRow(QStringLiteral("parked leads: Help"), D::leads, parked, click(QStringLiteral("Help"))),

            // A lead's page.
            pageRow(QStringLiteral("leads: a lead's page"), D::leads, {}, leadPage),
            sheetRow(QStringLiteral("lead: Add to timeline"), D::leads, leadPage,
                     click(QStringLiteral("Add to timeline"))),
            dialogRow(QStringLiteral("lead: Archive"), D::leads, leadPage, click(QStringLiteral("Archive"))),
            sheetRow(QStringLiteral("lead: Promote"), D::leads, leadPage, click(QStringLiteral("Promote"))),
            menuRow(QStringLiteral("lead: More"), D::leads, leadPage, openMenuOf(QStringLiteral("More"))),
            dialogRow(QStringLiteral("lead: Snooze until they engage"), D::leads, leadPage,
                      menuEntry(QStringLiteral("More"), QStringLiteral("Snooze until they engage"))),
            sheetRow(QStringLiteral("lead: Merge into…"), D::leads, leadPage,
                     menuEntry(QStringLiteral("More"), QStringLiteral("Merge into…"))),
            dialogRow(QStringLiteral("lead: Delete lead"), D::leads, leadPage,
                      menuEntry(QStringLiteral("More"), QStringLiteral("Delete lead"))),
            sheetRow(QStringLiteral("lead: Help"), D::leads, leadPage, click(QStringLiteral("Help"))),
            sheetRow(QStringLiteral("lead: a long timeline entry"), D::leads, salesLongEnquiryLead(),
                     clickRowWhere(
                         QStringLiteral("leadTimeline"),
                         [](const QModelIndex& i) { return i.data(LeadTimelineModel::LongRole).toBool(); })),
            pageRow(QStringLiteral("parked leads: a parked lead's page"), D::leads, parked,
                    salesFirstParkedLead()),

            // The review queues of the deal import, reached from the pipeline's import and the hub.
            pageRow(QStringLiteral("imports: Deals to review"), D::imports, {},
                    click(QStringLiteral("Deals to review"))),
            sheetRow(QStringLiteral("deals to review: Map"), D::imports,
                     click(QStringLiteral("Deals to review")),
                     clickRowEnd(QStringLiteral("stagingList"), 0, 84)),
            sheetRow(QStringLiteral("deals to review: Help"), D::imports,
                     click(QStringLiteral("Deals to review")), click(QStringLiteral("Help"))),
            dialogRow(QStringLiteral("lead contacts: Set email"), D::pipeline,
                      click(QStringLiteral("Lead contacts")),
                      clickRow(QStringLiteral("leadContactList"), 0, {0.3, 0.5})),
            menuRow(QStringLiteral("lead contacts: a contact's menu"), D::pipeline,
                    click(QStringLiteral("Lead contacts")),
                    clickRowEnd(QStringLiteral("leadContactList"), 0, 30)),

            // Lead signals.
            sheetRow(QStringLiteral("lead signals: Help"), D::leadSignals, {}, click(QStringLiteral("Help"))),

            // Activities and reports.
            sheetRow(QStringLiteral("activities: Help"), D::activities, {}, click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("activities: an activity's deal"), D::activities, {},
                    agendaItem({0.6, 0.5})),
            sheetRow(QStringLiteral("activities: complete an activity"), D::activities, {},
                     agendaItem({0.03, 0.5})),
            sheetRow(QStringLiteral("reports: Help"), D::reports, {}, click(QStringLiteral("Help"))),
            menuRow(QStringLiteral("reports: Filter by owner"), D::reports, {},
                    openMenuOf(QStringLiteral("Filter by owner"))),

            // Company contacts.
            sheetRow(QStringLiteral("company contacts: Help"), D::companyContacts, {},
                     click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("company contacts: Import contacts"), D::companyContacts, {},
                    click(QStringLiteral("Import contacts"))),
            sheetRow(QStringLiteral("company contacts import: Help"), D::companyContacts,
                     click(QStringLiteral("Import contacts")), click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("company contacts: a company's page"), D::companyContacts, openedCard,
                    click(QStringLiteral("Open company"))),
            pageRow(QStringLiteral("company contacts: a contact's page"), D::companyContacts, openedCard,
                    click(QStringLiteral("Open contact"))),
            menuRow(QStringLiteral("company contacts: Add to mail group"), D::companyContacts, openedCard,
                    openMenuOf(QStringLiteral("Add to mail group"))),
            dialogRow(QStringLiteral("company contacts: a new mail group"), D::companyContacts, openedCard,
                      menuEntry(QStringLiteral("Add to mail group"), QStringLiteral("New list…"))),
            sheetRow(QStringLiteral("company contacts: a contact's engagement"), D::companyContacts,
                     openedCard, clickNamed(QStringLiteral("engagementChipButton"))),
            sheetRow(QStringLiteral("company contacts: Add to list"), D::companyContacts, companySelected,
                     click(QStringLiteral("Add to list"))),
            menuRow(QStringLiteral("company contacts: Set flags"), D::companyContacts, companySelected,
                    openMenuOf(QStringLiteral("Set flags"))),
        };
    }

    // Each entry has what reenterPageWhileLoading takes: a way, empty when the control is on the
    // destination itself, and the step that opens the page. That step must push exactly one page,
    // as the function waits for the navigator to be one deeper, so menus, sheets and dialogs have
    // no place here.
    QList<PageRow> pages() const override {
        return {
            {QStringLiteral("a deal's page"), D::pipeline, {}, firstDeal()},
            {QStringLiteral("pipeline stages"), D::pipeline, {}, click(QStringLiteral("Edit stages"))},
            {QStringLiteral("deal import"), D::pipeline, {}, click(QStringLiteral("Import deals & leads"))},
            {QStringLiteral("lead contacts"), D::pipeline, {}, click(QStringLiteral("Lead contacts"))},
            {QStringLiteral("a lead's page"), D::leads, {}, firstLead()},
            {QStringLiteral("lead stages"), D::leads, {}, click(QStringLiteral("Edit stages"))},
            {QStringLiteral("parked leads"), D::leads, {}, click(QStringLiteral("Snoozed & merged"))},
            {QStringLiteral("company contacts import"),
             D::companyContacts,
             {},
             click(QStringLiteral("Import contacts"))},
            {QStringLiteral("deals to review"), D::imports, {}, click(QStringLiteral("Deals to review"))},
        };
    }
};

// Makes the main function with its QApplication. The include after it is needed because a class
// with Q_OBJECT is declared in this source file; without it the meta-object code is not compiled
// in and the program does not link.
QTEST_MAIN(TstWalkSales)
#include "tst_walk_sales.moc"

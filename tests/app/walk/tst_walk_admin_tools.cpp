// The walk over the Admin Panel's "Email & campaigns", "Sales automation" and "Diagnostics &
// developer" tools, with every page, sheet and dialog a click reaches there (Settings and the panel's
// other tools are walked with the admin table).
#include "walk_test.h"

#include "core/api/api_path.h"
#include "trial_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// The seed's enquiry whose processing adds it to an open deal.
const QString kDealEnquiry = QStringLiteral("AAMkAGI2TG94AAA=");

// Processes that enquiry from its card, and waits for the message offering "Open deal". Processed
// once, the trial answers "already processed" from then on; so the backend is first told to give
// the seed's deal for it on every walk, and the pass against a backend in trouble reaches the deal
// as the healthy one does.
Step processTheDealEnquiry() {
    // The order matters: the reply is read from the seed and registered before the button is
    // pressed, because the request goes out with the press. Each stage that fails leaves its own
    // reason in c.why and ends the step.
    return [](WalkContext& c) {
        QJsonObject reply;
        // An inbox absent from the seed becomes a null value, whose toArray() is empty. The loop
        // then finds nothing and the check on the deal below reports it, so no separate test is
        // needed.
        const QJsonValue inbox =
            c.frame.store().seeded("GET", QStringLiteral("/mailbox/inbox")).value_or(QJsonValue());
        for (const QJsonValue& m : inbox.toArray())
            if (m.toObject().value(QStringLiteral("id")).toString() == kDealEnquiry)
                reply = m.toObject().value(QStringLiteral("process")).toObject();
        // One check covers several cases: no inbox, no message with this id, or a message whose
        // "process" object is absent or names no deal. Without a deal in the reply, "Open deal"
        // would be waited for in vain.
        if (!reply.contains(QStringLiteral("dealId"))) {
            c.why = QStringLiteral("the seed has no enquiry whose processing gives a deal");
            return false;
        }
        // The path is put together from its segments by the app's own helper, not by hand, as the
        // id contains an equals sign. It has to equal the path the app posts to, or the handler
        // isn't reached.
        const QString route = apiPath(
            {QStringLiteral("mailbox"), QStringLiteral("inbox"), kDealEnquiry, QStringLiteral("reprocess")});
        // The reply is captured by value, since the backend keeps the handler after this step has
        // ended. It answers whatever the request holds, and gives the same deal each time.
        c.frame.backend().handle("POST", route,
                                 [reply](const FakeRequest&) { return FakeReply::json(reply); });
        QPushButton* process = nullptr;
        // The inbox shows a card for each message, all under one object name, so the right one is
        // told by its messageId property. A card that is there before its button, or a button
        // still disabled, keeps the wait going: click() on a disabled button does nothing.
        const bool ready = QTest::qWaitFor([&] {
            for (QWidget* card : c.scope()->findChildren<QWidget*>(QStringLiteral("messageCard")))
                if (card->isVisible() && card->property("messageId").toString() == kDealEnquiry)
                    process = card->findChild<QPushButton*>(QStringLiteral("processButton"));
            return process && process->isEnabled();
        });
        if (!ready) {
            c.why = QStringLiteral("the enquiry with a deal has no Process button");
            return false;
        }
        // The button is pressed through its own click() and not by mouse position, so a card
        // scrolled out of sight works too.
        process->click();
        // waitShown makes a step, which is run here at once with the same context, so its result
        // becomes this step's. The wait is needed because the reply arrives through the event
        // loop, and the row's next click looks for the "Open deal" this message brings.
        return waitShown(QStringLiteral("Open deal"))(c);
    };
}

}  // namespace

// This table has the same form as the other admin one: it starts at Settings, goes through the
// panel to a tool, and leaves the running to WalkTest. Its one special case is the enquiry with a
// deal, which needs a prepared backend reply.
class TstWalkAdminTools : public WalkTest {
    Q_OBJECT
protected:
    QList<AppDestination> destinations() const override { return {AppDestination::settings}; }

    QList<WalkRow> rows() const override {
        const AppDestination settings = AppDestination::settings;
        // The inbox lies one page deeper than the tools, so its rows join two moves as lead-up:
        // open "Enquiry mailbox", then press its inbox tile. The row for the inbox itself stops
        // after the first move, as the tile is the click it tries. In the same way "New rule" is
        // the click of one row and the lead-up to "Add action" in another.
        QList<WalkRow> out{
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
            menuRow(QStringLiteral("admin: Workflow automation: New rule: Add action"), settings,
                    steps({toAdminTool(QStringLiteral("automation"), QStringLiteral("Workflow automation")),
                           click(QStringLiteral("New rule"))}),
                    openMenuOf(QStringLiteral("Add action"))),
            sheetRow(QStringLiteral("admin: Enquiry inbox: Help"), settings,
                     steps({toAdminTool(QStringLiteral("email"), QStringLiteral("Enquiry mailbox")),
                            clickNamed(QStringLiteral("inboxTile"))}),
                     click(QStringLiteral("Help"))),
            pageRow(QStringLiteral("admin: Enquiry inbox: a message's lead"), settings,
                    steps({toAdminTool(QStringLiteral("email"), QStringLiteral("Enquiry mailbox")),
                           clickNamed(QStringLiteral("inboxTile"))}),
                    clickNamed(QStringLiteral("stateChip"))),
        };
        // The deal a processed enquiry went to opens at once, loading, from the message's "Open
        // deal". The message goes once the page opens: one round a walk.
        WalkRow openDeal =
            pageRow(QStringLiteral("admin: Enquiry inbox: Open deal"), settings,
                    steps({toAdminTool(QStringLiteral("email"), QStringLiteral("Enquiry mailbox")),
                           clickNamed(QStringLiteral("inboxTile")), processTheDealEnquiry()}),
                    click(QStringLiteral("Open deal")));
        // The count is set on the finished row because the pageRow call passes none; the other
        // rows keep the one they were built with.
        openDeal.rounds = 1;
        out.append(openDeal);
        // Every tool's Help.
        for (const auto& [section, entry] : adminTools())
            out.append(sheetRow(QStringLiteral("admin: ") + entry + QStringLiteral(": Help"), settings,
                                toAdminTool(section, entry), click(QStringLiteral("Help"))));
        // Every tool is a page above the panel.
        for (const auto& [section, entry] : adminTools())
            out.append(pageRow(QStringLiteral("admin: ") + entry, settings, toAdminPanel(section, entry),
                               click(entry)));
        // The table comes to 25 rows: 12 written out, the deal, then 6 for Help and 6 for the
        // tools' pages.
        return out;
    }

    // Only the six tools are listed as pages. The panel itself is in the other admin table, and
    // the inbox and the rule editor, which lie deeper, are reached by rows alone.
    QList<PageRow> pages() const override {
        QList<PageRow> out;
        // toAdminPanel stops at the panel with the section and entry given, and the click then
        // opens the tool: {"automation", "Lead qualification"} gives the page "admin: Lead
        // qualification".
        for (const auto& [section, entry] : adminTools())
            out.append({QStringLiteral("admin: ") + entry, AppDestination::settings,
                        toAdminPanel(section, entry), click(entry)});
        return out;
    }

private:
    // The tools of these sections that open a page, by section.
    static QList<std::pair<QString, QString>> adminTools() {
        // The first text picks the panel's section and the second is the entry's label, clicked as
        // written, so a label reworded in the app must be changed here too. "Unsubscribe groups"
        // and "Error log & diagnostics" have no rows of their own above, so their Help and page
        // are walked only because they stand in this list.
        return {
            {QStringLiteral("email"), QStringLiteral("Enquiry mailbox")},
            {QStringLiteral("email"), QStringLiteral("Unsubscribe groups")},
            {QStringLiteral("email"), QStringLiteral("Spend surplus Hunter credits")},
            {QStringLiteral("automation"), QStringLiteral("Lead qualification")},
            {QStringLiteral("automation"), QStringLiteral("Workflow automation")},
            {QStringLiteral("diagnostics"), QStringLiteral("Error log & diagnostics")},
        };
    }
};

// The table has a main of its own and so runs as a separate test program. The .moc file is
// included after it because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TstWalkAdminTools)
#include "tst_walk_admin_tools.moc"

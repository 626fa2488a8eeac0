// The walk over the Due Diligence destination: the watch list (cards, groups, selection mode, adding
// a company, the group sheets), the company page with its cards, sheets and dialogs, and the pages
// reached from it.
#include "walk_test.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

const QString kRows = QStringLiteral("watchlistRows");
// The ⋮ a card paints at its top-right corner.
const QPoint kCardMenu(-40, 25);

Step openCardMenu(int row) {
    return clickRowAt(kRows, row, kCardMenu);
}

// The first card on the watch list opens its company page.
Step toCompanyPage() {
    return steps({clickRow(kRows, 0, {0.3, 0.5}), waitShown(QStringLiteral("More"))});
}

Step selectGroupTab(const QString& id) {
    return clickNamed(QStringLiteral("groupTab_") + id);
}

}  // namespace

class TstWalkWatch : public WalkTest {
    Q_OBJECT
protected:
    QList<AppDestination> destinations() const override { return {AppDestination::watch}; }

    QList<WalkRow> rows() const override {
        const AppDestination watch = AppDestination::watch;
        const auto page = toCompanyPage();
        const auto contacts =
            reveal(click(QStringLiteral("Show contacts")), QStringLiteral("Add email manually"));
        return {
            // The watch list's own bar.
            {QStringLiteral("watch: Help"), watch, {}, click(QStringLiteral("Help")), Opens::sheet, {}},
            {QStringLiteral("watch: Sort"), watch, {}, click(QStringLiteral("Sort")), Opens::menu, {}},
            {QStringLiteral("watch: Watch a company"),
             watch,
             {},
             click(QStringLiteral("Watch a company")),
             Opens::page,
             {}},
            // A card and its menu.
            {QStringLiteral("watch: card menu"), watch, {}, openCardMenu(0), Opens::menu, {}},
            {QStringLiteral("watch: card menu: Add to group"),
             watch,
             {},
             steps({openCardMenu(0), choose(QStringLiteral("Add to group…"))}),
             Opens::sheet,
             click(QStringLiteral("Done"))},
            {QStringLiteral("watch: card menu: Recheck domain"),
             watch,
             {},
             steps({openCardMenu(0), choose(QStringLiteral("Recheck domain"))}),
             Opens::dialog,
             {}},
            {QStringLiteral("watch: card menu: Stop watching"),
             watch,
             {},
             steps({openCardMenu(0), choose(QStringLiteral("Stop watching"))}),
             Opens::dialog,
             {}},
            {QStringLiteral("watch: card opens the company page"),
             watch,
             {},
             clickRow(kRows, 0, {0.3, 0.5}),
             Opens::page,
             {}},
            // Made last on the bar: the new, empty group is the one shown after it.
            {QStringLiteral("watch: New group"),
             watch,
             {},
             click(QStringLiteral("New group")),
             Opens::dialog,
             steps({type(QStringLiteral("groupNameField"), QStringLiteral("Walk group")),
                    clickNamed(QStringLiteral("groupNameSave"))})},
            // A group of one's own, and its sheets.
            {QStringLiteral("watch: group: Group options"),
             watch,
             selectGroupTab(QStringLiteral("seed-north-prospects")),
             click(QStringLiteral("Group options")),
             Opens::sheet,
             {}},
            {QStringLiteral("watch: group: Add companies"),
             watch,
             selectGroupTab(QStringLiteral("seed-north-prospects")),
             click(QStringLiteral("Add companies to this group")),
             Opens::page,
             {}},
            {QStringLiteral("watch: group: Rename"), watch,
             selectGroupTab(QStringLiteral("seed-north-prospects")),
             steps({click(QStringLiteral("Group options")), clickNamed(QStringLiteral("option_rename"))}),
             Opens::dialog,
             steps({type(QStringLiteral("groupNameField"), QStringLiteral("North prospects")),
                    clickNamed(QStringLiteral("groupNameSave"))})},
            {QStringLiteral("watch: group: Reorder"),
             watch,
             selectGroupTab(QStringLiteral("seed-north-prospects")),
             steps({click(QStringLiteral("Group options")), clickNamed(QStringLiteral("option_reorder"))}),
             Opens::sheet,
             {}},
            {QStringLiteral("watch: group: Delete"),
             watch,
             selectGroupTab(QStringLiteral("seed-north-prospects")),
             steps({click(QStringLiteral("Group options")), clickNamed(QStringLiteral("option_delete"))}),
             Opens::dialog,
             {}},
            // The company page.
            {QStringLiteral("company: Help"), watch, page, click(QStringLiteral("Help")), Opens::sheet, {}},
            {QStringLiteral("company: More"), watch, page, click(QStringLiteral("More")), Opens::menu, {}},
            {QStringLiteral("company: Add to group"), watch, page,
             menu(QStringLiteral("More"), QStringLiteral("Add to group…")), Opens::sheet,
             click(QStringLiteral("Done"))},
            {QStringLiteral("company: Stop watching"),
             watch,
             page,
             menu(QStringLiteral("More"), QStringLiteral("Stop watching")),
             Opens::dialog,
             {}},
            {QStringLiteral("company: documents"),
             watch,
             page,
             click(QStringLiteral("Accounts documents & parse figures")),
             Opens::page,
             {}},
            {QStringLiteral("company: New deal"),
             watch,
             page,
             click(QStringLiteral("New deal")),
             Opens::sheet,
             {}},
            {QStringLiteral("company: documents: Parse figures"),
             watch,
             steps({page, click(QStringLiteral("Accounts documents & parse figures"))}),
             click(QStringLiteral("Parse figures")),
             Opens::dialog,
             {}},
            {QStringLiteral("company: contacts: Add email manually"),
             watch,
             steps({page, contacts}),
             click(QStringLiteral("Add email manually")),
             Opens::dialog,
             {}},
            {QStringLiteral("company: contacts: Wrong domain"),
             watch,
             steps({page, contacts}),
             click(QStringLiteral("Wrong domain? Search another")),
             Opens::dialog,
             {}},
            {QStringLiteral("company: contacts: Re-check"),
             watch,
             steps({page, contacts}),
             click(QStringLiteral("Re-check for new emails")),
             Opens::dialog,
             {}},
            {QStringLiteral("company: contacts: Remove all emails"),
             watch,
             steps({page, contacts}),
             click(QStringLiteral("Remove all emails")),
             Opens::dialog,
             {}},
            {QStringLiteral("company: contacts: Remove one"),
             watch,
             steps({page, contacts}),
             clickNamed(QStringLiteral("removeContactButton")),
             Opens::dialog,
             {}},
            {QStringLiteral("company: contacts: sources"),
             watch,
             steps({page, contacts}),
             clickNamed(QStringLiteral("sourcesChip")),
             Opens::sheet,
             {}},
            {QStringLiteral("company: contacts: Open contact"),
             watch,
             steps({page, contacts}),
             clickNamed(QStringLiteral("openContactButton")),
             Opens::page,
             {}},
            {QStringLiteral("company: web: website menu"),
             watch,
             page,
             rightClick(QStringLiteral("previewHost")),
             Opens::menu,
             {}},
            // Selection mode last: it stays on for the screen.
            {QStringLiteral("watch: selection: Move to group"),
             watch,
             steps({clickNamed(QStringLiteral("selectionToggle")), clickRow(kRows, 0, {0.3, 0.5})}),
             click(QStringLiteral("Move to group")),
             Opens::sheet,
             {}},
        };
    }

    QList<PageRow> pages() const override {
        const AppDestination watch = AppDestination::watch;
        return {
            {QStringLiteral("company page"), watch, {}, clickRow(kRows, 0, {0.3, 0.5})},
            {QStringLiteral("add a company"), watch, {}, click(QStringLiteral("Watch a company"))},
            {QStringLiteral("documents"), watch, toCompanyPage(),
             click(QStringLiteral("Accounts documents & parse figures"))},
        };
    }
};

QTEST_MAIN(TstWalkWatch)
#include "tst_walk_watch.moc"

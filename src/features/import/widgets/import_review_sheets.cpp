/*
 * Builds three modal sheets: a read-only detail of one imported row, a picker of company
 * candidates, and a picker or creator of groups. The detail sheet is opened and handed back at
 * once, while the two pickers are coroutines that suspend until their sheet closes. Each picker
 * shares one optional result with its buttons: a click fills it and then accepts the sheet, so a
 * sheet closed any other way yields none. Creating a group runs as a second coroutine on top of
 * the open group sheet and reports through the same shared result.
 */
#include "features/import/widgets/import_review_sheets.h"

#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/register_texts.h"
#include "core/sic_codes.h"
#include "core/util/plural.h"
#include "core/widgets/name_entry_dialog.h"
#include "core/widgets/write_runner.h"
#include "features/groups/data/group_writes.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/import_results_logic.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/layout_button.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

// Works on string literals only, since the text is laid out as UTF-16 when compiling.
#define S(x) QStringLiteral(x)

namespace {
// Wrapping is on for each text made here, so long names and addresses grow downwards instead of
// widening the sheet.
QLabel* line(const QString& text, velmora::TextStyle style, const char* tone, QWidget* parent) {
    QLabel* l = velmora::makeLabel(text, style, tone, parent);
    l->setWordWrap(true);
    return l;
}

// The weight and spacing are set on the label's own font after the kit has styled it, so the kit's
// size is kept. The 0.5 is an absolute amount added between letters, not a percentage.
QLabel* tag(const QString& text, QWidget* parent) {
    QLabel* l = velmora::makeLabel(text, velmora::TextStyle::labelSmall, "onSurfaceVariant", parent);
    QFont f = l->font();
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    l->setFont(f);
    return l;
}

// "FROM YOUR SHEET", the source name and its technology and region chips.
void addSourceBlock(QVBoxLayout* column, const ImportedCompany& row, QWidget* parent, bool large) {
    column->addWidget(tag(S("FROM YOUR SHEET"), parent));
    column->addWidget(line(row.sourceName, large ? velmora::TextStyle::titleMedium : velmora::TextStyle::bodyLarge,
                           nullptr, parent));
    // Without this return a row with neither text would still get an empty chip line and its
    // spacing.
    if (row.sourceTechnology.isEmpty() && row.sourceRegion.isEmpty()) return;
    auto* chips = new QHBoxLayout;
    if (!row.sourceTechnology.isEmpty()) chips->addWidget(new velmora::Chip(row.sourceTechnology, S("bolt")));
    if (!row.sourceRegion.isEmpty()) chips->addWidget(new velmora::Chip(row.sourceRegion, S("place")));
    chips->addStretch(1);
    column->addLayout(chips);
}

// Joins the two names with a space and trims, so one missing half leaves no stray blank: no first
// name and "Reed" gives " Reed", then "Reed". With both missing only the space is left, which
// trims to nothing, and the email stands in.
QString contactName(const CompanyContact& c) {
    const QString name = QString(c.firstName.value_or(QString()) + S(" ") + c.lastName.value_or(QString())).trimmed();
    return name.isEmpty() ? c.email : name;
}
}  // namespace

// The row is read only while the sheet is being built and no handler keeps it, so the caller's
// reference need not outlive this call. The pointer returned is to a sheet that is already open.
velmora::BottomSheet* showImportDetail(QWidget* context, const ImportedCompany& row) {
    auto* sheet = new velmora::BottomSheet(context);
    sheet->setObjectName(S("importDetailSheet"));
    sheet->setResizable(0.6, 0.9);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(6);
    // A missing name and an empty one both fall back to the sheet's own text. The dereference is
    // reached only when the value is present and not empty.
    const QString title = row.companyName.value_or(QString()).isEmpty() ? row.sourceName : *row.companyName;
    column->addWidget(line(title, velmora::TextStyle::titleLarge, nullptr, content));
    column->addWidget(line(S("No. ") + row.companyNumber.value_or(S("—")) + S(" · ") +
                               row.companyStatus.value_or(QString()),
                           velmora::TextStyle::bodyMedium, "onSurfaceVariant", content));
    column->addSpacing(6);
    addSourceBlock(column, row, content, false);
    if (row.registeredOfficeAddress && !row.registeredOfficeAddress->isEmpty())
        column->addWidget(line(*row.registeredOfficeAddress, velmora::TextStyle::bodyMedium, nullptr, content));
    if (row.accountsNextDue)
        column->addWidget(line(S("Accounts next due ") + formatDate(row.accountsNextDue), velmora::TextStyle::bodyMedium,
                               nullptr, content));
    if (!row.sicCodes.isEmpty()) {
        column->addSpacing(6);
        column->addWidget(line(S("Nature of business (SIC)"), velmora::TextStyle::titleSmall, nullptr, content));
        for (const QString& code : row.sicCodes)
            column->addWidget(line(import_results::sicLabel(code), velmora::TextStyle::bodySmall, nullptr, content));
    }
    column->addSpacing(6);
    // Current means no resignation date. The heading counts only those, but the loop below lists
    // everyone: five officers with two resigned show "(3 current)" above five entries.
    int current = 0;
    for (const Officer& o : row.officers)
        if (!o.resignedOn) ++current;
    column->addWidget(line(S("Directors & officers (%1 current)").arg(current), velmora::TextStyle::titleSmall, nullptr,
                           content));
    for (const Officer& o : row.officers) {
        column->addWidget(line(o.name, velmora::TextStyle::bodyMedium, nullptr, content));
        // The role is optional but the state is added for every officer, so this line is never
        // blank.
        QStringList under;
        if (o.role && !o.role->isEmpty()) under.append(officerRoleLabel(*o.role));
        under.append(o.resignedOn ? S("resigned") : S("current"));
        column->addWidget(line(under.join(S(" · ")), velmora::TextStyle::bodySmall, "onSurfaceVariant", content));
    }
    // There are three cases: contacts found are listed, a lookup that found none says so, and a
    // row with no lookup time shows no contacts section at all.
    if (!row.hunterContacts.isEmpty()) {
        column->addSpacing(6);
        QString heading = S("Contacts (%1)").arg(row.hunterContacts.size());
        if (row.hunterDomain && !row.hunterDomain->isEmpty()) heading += S(" · ") + *row.hunterDomain;
        column->addWidget(line(heading, velmora::TextStyle::titleSmall, nullptr, content));
        for (const CompanyContact& c : row.hunterContacts) {
            auto* entry = new QHBoxLayout;
            auto* texts = new QVBoxLayout;
            texts->addWidget(line(contactName(c), velmora::TextStyle::bodyMedium, nullptr, content));
            QStringList under{c.email};
            if (c.position && !c.position->isEmpty()) under.append(*c.position);
            texts->addWidget(line(under.join(S(" · ")), velmora::TextStyle::bodySmall, "onSurfaceVariant", content));
            entry->addLayout(texts, 1);
            // Confidence is optional; 87 is shown as "87%". The texts take the stretch, which
            // pushes the figure to the right edge.
            if (c.confidence)
                entry->addWidget(velmora::makeLabel(S("%1%").arg(*c.confidence), velmora::TextStyle::labelMedium,
                                                    "primary", content));
            column->addLayout(entry);
        }
    } else if (row.hunterLookedUpAt) {
        QString none = S("Contacts: none found");
        // An error text explains the empty result, so it is added to the same line instead of
        // replacing it.
        if (row.hunterError && !row.hunterError->isEmpty()) none += S(" — ") + *row.hunterError;
        column->addWidget(line(none, velmora::TextStyle::bodySmall, "onSurfaceVariant", content));
    }
    column->addStretch(1);
    sheet->setContent(content);
    sheet->open();
    return sheet;
}

// The row and candidates are taken by value because a coroutine keeps its parameters in its own
// frame, where they outlast the caller's copies during the wait. Gives the number of the clicked
// candidate, or none when the sheet closes without a click.
QCoro::Task<std::optional<QString>> pickCompanyFor(QWidget* context, ImportedCompany row,
                                                    QList<CompanySearchResult> candidates) {
    auto* sheet = new velmora::BottomSheet(context);
    sheet->setObjectName(S("companyPickerSheet"));
    sheet->setResizable(0.6, 0.9);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(line(S("Pick the right company"), velmora::TextStyle::titleLarge, nullptr, content));
    addSourceBlock(column, row, content, true);
    column->addWidget(velmora::makeDivider(content));
    // Shared between this coroutine and the click handlers, which the sheet's buttons hold, so the
    // value lives as long as either side needs it.
    auto picked = std::make_shared<std::optional<QString>>();
    if (candidates.isEmpty())
        column->addWidget(line(S("No Companies House matches."), velmora::TextStyle::bodyMedium, "onSurfaceVariant",
                               content));
    for (const CompanySearchResult& c : candidates) {
        auto* button = new velmora::LayoutButton(content);
        button->setObjectName(S("candidate_") + c.companyNumber);
        auto* entry = new QHBoxLayout(button);
        auto* texts = new QVBoxLayout;
        QLabel* name = line(c.title, velmora::TextStyle::bodyLarge, nullptr, button);
        // The labels lie on top of the button and would otherwise receive the mouse themselves;
        // this lets a press on the text count as a press on the button.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        // The number and status are present for every candidate, with a fixed wording for a
        // missing status; the address is added only when there is one.
        QStringList under{S("No. ") + c.companyNumber, c.status.value_or(S("unknown status"))};
        if (c.addressSnippet && !c.addressSnippet->isEmpty()) under.append(*c.addressSnippet);
        QLabel* meta = line(under.join(S(" · ")), velmora::TextStyle::bodySmall, "onSurfaceVariant", button);
        meta->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(meta);
        entry->addLayout(texts, 1);
        // The hint needs a region in the imported row and a match against the candidate's address.
        // It only marks the entry: the order of the candidates stays as given.
        if (!row.sourceRegion.isEmpty() && import_results::inRegion(row.sourceRegion, c.addressSnippet)) {
            auto* hint = new velmora::CountChip(S("in region"), button);
            hint->setObjectName(S("inRegion"));
            hint->setAttribute(Qt::WA_TransparentForMouseEvents);
            entry->addWidget(hint, 0, Qt::AlignTop);
        }
        // The taller minimum leaves room for the address in the second line; wrapped text can
        // still need more.
        button->setMinimumHeight(c.addressSnippet ? 72 : 52);
        const QString number = c.companyNumber;
        // The number is written before accept, because closing the sheet is what lets the waiting
        // coroutine read it.
        QObject::connect(button, &QPushButton::clicked, sheet, [sheet, picked, number] {
            *picked = number;
            sheet->accept();
        });
        column->addWidget(button);
    }
    column->addStretch(1);
    sheet->setContent(content);
    sheet->open();
    // Suspends here until the sheet closes. The outcome itself is not used: whether a choice was
    // made is told by the shared value alone.
    co_await velmora::dialogResult(sheet);
    co_return *picked;
}

// Gives the clicked group, the newly created one, or none when the sheet is dismissed. None also
// comes back without a sheet when the repository is missing at the start, or when it or the
// context widget goes away during the first load.
QCoro::Task<std::optional<Group>> pickOrCreateGroup(QWidget* context, QPointer<OracleMirroredGroupRepository> groups) {
    if (!groups) co_return std::nullopt;
    // The groups load where they are needed: the watch list, which otherwise reads them first,
    // may not have been opened in this run. Only with none known does it wait for the first
    // reads; out of reach or signed out, the sheet offers what is known and "New group…".
    QPointer<QWidget> where(context);
    groups->watchGroups();
    // One known group is enough to skip the wait, and so is a store that is ready but holds no
    // groups.
    if (!groups->store().isReady() && groups->currentGroups().isEmpty()) {
        try {
            co_await groups->whenReady();
        } catch (...) {
        }
        // The screen or the repository can be destroyed while this is suspended, and both are used
        // right below, so they are checked again before going on.
        if (!groups || !where) co_return std::nullopt;
    }
    // A guarded pointer, because the creation coroutine started below holds the sheet across its
    // own waits and must notice when it has gone.
    QPointer<velmora::BottomSheet> sheet = new velmora::BottomSheet(context);
    sheet->setObjectName(S("groupPickerSheet"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(line(S("Move selected to group"), velmora::TextStyle::titleLarge, nullptr, content));
    auto chosen = std::make_shared<std::optional<Group>>();
    for (const Group& g : groups->currentGroups()) {
        QPushButton* b = velmora::makeButton(
            g.name + S("  ·  ") + countOf(g.companyNumbers.size(), u"company", u"companies"),
            velmora::ButtonKind::text, S("folder"), content);
        b->setObjectName(S("group_") + g.id);
        b->setStyleSheet(S("text-align: left;"));
        // The group is captured by value: the loop's reference ends with the list being walked,
        // long before a click.
        QObject::connect(b, &QPushButton::clicked, sheet, [sheet, chosen, g] {
            *chosen = g;
            sheet->accept();
        });
        column->addWidget(b);
    }
    QPushButton* fresh = velmora::makeButton(S("New group…"), velmora::ButtonKind::text, S("create_new_folder"), content);
    fresh->setObjectName(S("newGroup"));
    fresh->setStyleSheet(S("text-align: left;"));
    column->addWidget(fresh);
    column->addStretch(1);
    QObject::connect(fresh, &QPushButton::clicked, sheet, [sheet, chosen, groups] {
        // The lambda captures nothing and gets its state as arguments. A coroutine copies its
        // parameters into its frame, while captures stay in the lambda object, which is gone once
        // this call ends and would dangle after the first wait.
        spawn(
            [](QPointer<velmora::BottomSheet> s, std::shared_ptr<std::optional<Group>> out,
               QPointer<OracleMirroredGroupRepository> repo) -> QCoro::Task<void> {
                NameEntryTexts texts;
                texts.title = S("New group");
                texts.fieldLabel = S("Group name");
                texts.confirmLabel = S("Create");
                texts.dialogName = S("newGroupDialog");
                texts.fieldName = S("groupNameField");
                // An empty name is let through by the dialog and dealt with below, where it ends
                // the attempt just as a cancelled dialog does.
                texts.requireName = false;
                const std::optional<QString> name = co_await askName(s, texts);
                const QString trimmed = name.value_or(QString()).trimmed();
                // Cancelled, empty and all-blank names are the same after trimming. The guarded
                // pointers are tested here because the name dialog was a wait during which either
                // could have gone.
                if (trimmed.isEmpty() || !repo || !s) co_return;
                // Handed to the send step to receive the created group; it is shared so that the
                // step's closure and this coroutine can both hold it.
                auto made = std::make_shared<std::optional<Group>>();
                WriteSteps steps;
                steps.send = [repo, trimmed, made](WriteTicket) {
                    return createGroupInto(repo, trimmed, made);
                };
                steps.reread = [repo] { return groupsReadAgain(repo); };
                steps.words.couldnt = S("Could not create group");
                steps.words.what = S("the group");
                steps.words.done = S("created");
                // Said over the sheet, which stays open for another try.
                const SayText say = sayOn(s.data());
                const WriteOutcome outcome = co_await runWrite(s.data(), say, std::move(steps));
                // Only a finished write that also delivered a group closes the sheet. With another
                // outcome the shared result stays untouched, and an existing group can still be
                // chosen.
                if (!s || outcome != WriteOutcome::done || !*made) co_return;
                *out = *made;
                // Accepting ends the outer coroutine's wait, so the group has to be stored first.
                s->accept();
            }(sheet, chosen, groups),
            S("Import"));
    });
    sheet->setContent(content);
    sheet->open();
    co_await velmora::dialogResult(sheet);
    co_return *chosen;
}

}  // namespace kelvanto

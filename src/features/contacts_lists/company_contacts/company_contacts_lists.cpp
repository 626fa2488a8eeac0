// Company Contacts' mail lists: a new list for one person, and the sheet that adds the selection
// to a list, picked or made on the spot.
#include "core/diagnostics/spawn.h"
#include "core/util/plural.h"
#include "features/contacts_lists/company_contacts/company_contacts_controller.h"
#include "features/contacts_lists/company_contacts/company_contacts_screen.h"
#include "features/contacts_lists/company_contacts/new_list_dialog.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {
using namespace Qt::StringLiterals;
using velmora::ColorRole;
const QString kPickListSource = u"Company Contacts"_s;
}  // namespace

// Both strings come by value, so the coroutine frame owns copies that last while the name dialog
// is open, whatever happens to the caller's.
QCoro::Task<void> CompanyContactsScreen::newListFor(QString companyNumber, QString email) {
    const QPointer<CompanyContactsScreen> self(this);
    const QString start = m_controller->unansweredListName();
    const std::optional<QString> name = co_await askNewListName(this, u"Create & add"_s, start);
    // No name, or one of spaces only, ends here without creating a list. The wait may outlive the
    // screen, so self is tested before m_controller is reached.
    if (!self || !name || name->trimmed().isEmpty()) co_return;
    co_await m_controller->createListThenAdd(companyNumber, email, *name);
}

QCoro::Task<void> CompanyContactsScreen::addSelectionToList() {
    const QPointer<CompanyContactsScreen> self(this);
    if (m_controller->selection().isEmpty()) co_return;
    const std::optional<ContactList> list = co_await pickOrCreateList();
    if (!self || !list) co_return;
    co_await m_controller->bulkAddToList(*list);
}

// Returns the chosen list, or nullopt when the sheet closes without a choice. The result travels
// through `picked`, which a tile or the "New list…" coroutine fills before accepting the sheet.
QCoro::Task<std::optional<ContactList>> CompanyContactsScreen::pickOrCreateList() {
    const QPointer<CompanyContactsScreen> self(this);
    QPointer<velmora::BottomSheet> sheet = new velmora::BottomSheet(this);
    sheet->setObjectName(u"pickListSheet"_s);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setSpacing(2);
    col->addWidget(
        velmora::makeLabel(u"Add "_s + QString::number(m_controller->selection().size()) + u" to list"_s,
                           velmora::TextStyle::titleMedium, "onSurface", body));
    // Shared, because the click handlers and a coroutine still waiting for a name can outlive this
    // function's frame.
    auto picked = std::make_shared<std::optional<ContactList>>();
    auto* fresh = velmora::makeButton(u"New list…"_s, velmora::ButtonKind::text, u"add"_s, body);
    fresh->setObjectName(u"pickNewList"_s);
    fresh->setIcon(velmora::icon(u"add"_s, ColorRole::primary));
    col->addWidget(fresh);
    col->addWidget(velmora::makeDivider(body));
    for (const ContactList& list : m_controller->lists()) {
        const QString label = list.name + u"\n"_s + countOf(list.count, u"contact", u"contacts");
        auto* tile = velmora::makeButton(label, velmora::ButtonKind::text, u"list"_s, body);
        tile->setObjectName(u"pickList"_s);
        tile->setProperty("listId", list.listId);
        tile->setStyleSheet(u"QPushButton { text-align: left; }"_s);
        // Each handler holds its own copy of the list, so a change to the controller's lists while
        // the sheet is open cannot alter the choice.
        connect(tile, &QPushButton::clicked, sheet, [sheet, picked, list] {
            *picked = list;
            if (sheet) sheet->accept();
        });
        col->addWidget(tile);
    }
    connect(fresh, &QPushButton::clicked, sheet, [self, sheet, picked] {
        // The coroutine lambda captures nothing and takes its pointers as parameters. Parameters
        // are copied into the coroutine frame, while captures would die with the temporary lambda
        // at the first wait.
        spawn(
            [](QPointer<CompanyContactsScreen> screen, QPointer<velmora::BottomSheet> s,
               std::shared_ptr<std::optional<ContactList>> out) -> QCoro::Task<void> {
                if (!screen) co_return;
                QWidget* const over = s ? s.data() : nullptr;
                const QString start = screen->m_controller->unansweredListName();
                const std::optional<QString> name = co_await askNewListName(over, u"Create"_s, start);
                if (!screen || !name) co_return;
                const std::optional<ContactList> made = co_await screen->m_controller->createList(*name);
                // A failed creation leaves the sheet open, so another list can still be picked.
                // With the sheet gone, no one is waiting for the result.
                if (!made || !s) co_return;
                *out = made;
                s->accept();
            }(self, sheet, picked),
            kPickListSource);
    });
    sheet->setContent(body);
    sheet->open();
    co_await velmora::dialogResult(sheet.data());
    // The sheet is a child of the screen and may have been destroyed with it during the wait,
    // hence the test.
    if (sheet) sheet->deleteLater();
    if (!self) co_return std::nullopt;
    co_return *picked;
}

}  // namespace kelvanto

/*
 * Shows a scrolling page of cards grouped under section headings, each opening one importer or
 * review screen. The card list holds texts, an icon, a function that makes the screen and the name
 * of a screen right it may need. The constructor turns that list into buttons, and a click makes
 * the screen and pushes it on the navigator. Visibility is applied twice: first from the rights
 * last known, then from those fetched in the background, so the page appears without waiting.
 */
#include "features/imports/imports_hub_screen.h"

#include "core/auth/auth_service.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/app_destination.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/import_engagement_screen.h"
#include "features/import/import_screen.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/person_import/global_contacts/master_contacts_screen.h"
#include "features/pipeline/deal_import/deal_staging_screen.h"
#include "features/pipeline/deal_import/import_deals_screen.h"
#include "features/pipeline/deal_import/lead_contacts_screen.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

#define S(x) QStringLiteral(x)

namespace {

// One opener per card, so each can be swapped for its real screen on its own.
QWidget* openGlobalContactList(const ImportsHubContactServices& services, AuthService* auth) {
    // The screen takes both services by reference, so both must be there. A null result tells the
    // click handler to open nothing.
    if (!services.people || !services.contactLists) return nullptr;
    // The two constructors differ only in the auth service, which is optional here because the
    // card list can be built without one.
    if (auth) return new MasterContactsScreen(*auth, *services.people, *services.contactLists);
    return new MasterContactsScreen(*services.people, *services.contactLists);
}
QWidget* openImportDeals() { return new ImportDealsScreen(); }
QWidget* openDealsToReview() { return new DealStagingScreen(); }
QWidget* openLeadContacts() { return new LeadContactsScreen(); }
QWidget* openEngagementImport(const ImportsHubContactServices& services, AuthService* auth) {
    // Same rule as for the contact list: no service gives no screen, and the auth service decides
    // which constructor is used.
    if (!services.engagement) return nullptr;
    if (auth) return new ImportEngagementScreen(*auth, *services.engagement);
    return new ImportEngagementScreen(*services.engagement);
}

// The card is a real push button with a layout inside, so it keeps keyboard focus and the clicked
// signal. Its own text is empty, which is why the title is also set as the accessible name.
QPushButton* cardButton(const ImportsHubCard& card, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(S("hubCard"));
    button->setAccessibleName(card.title);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    // The kit's push-button rule sets a small minimum height and wide padding: a card needs neither.
    button->setStyleSheet(S("QPushButton#hubCard { min-height: 72px; padding: 0px; border-radius: 12px; }"));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(12, 8, 12, 8);
    auto* badge = new QLabel(button);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(velmora::icon(card.icon, velmora::ColorRole::onPrimaryContainer).pixmap(22, 22));
    // The radius is half of the fixed 40 pixel side, which makes the badge a circle; change both
    // together.
    badge->setStyleSheet(S("background: %1; border-radius: 20px;")
                             .arg(velmora::cssColor(velmora::VelmoraThemes::color(velmora::ColorRole::primaryContainer))));
    badge->setObjectName(S("hubCardBadge"));
    row->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = velmora::makeLabel(card.title, velmora::TextStyle::titleSmall, nullptr, button);
    title->setObjectName(S("hubCardTitle"));
    QLabel* subtitle = velmora::makeLabel(card.subtitle, velmora::TextStyle::bodySmall, "onSurfaceVariant", button);
    subtitle->setObjectName(S("hubCardSubtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addWidget(new velmora::IconLabel(S("chevron_right"), 22, velmora::ColorRole::onSurfaceVariant, button));
    // Lets a press anywhere on the card reach the button, not just one between the labels. It has
    // to run after all the labels have been added, as only those found now are changed.
    for (QLabel* l : button->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The chevron is looked up by its own type so that it passes the mouse through too.
    for (QWidget* w : button->findChildren<velmora::IconLabel*>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for callers.
const HelpContent& ImportsHubScreen::helpContent() {
    static const HelpContent content{
        S("Imports"),
        {{S("What this is"),
          S("One home for every importer and its review area. Each card opens a dedicated importer; as new import "
            "sources are added they appear here rather than as scattered menu entries.")},
         {S("Companies & contacts"),
          S("• Import companies — bulk-add companies to your watch list from an Excel workbook (.xlsx or .xls).\n• Global Contact "
            "List — upload a people spreadsheet into the staging list, then match each person to a company before "
            "they become real contacts.")},
         {S("Pipeline"),
          S("• Import deals & leads — map any CSV or Excel file to deals or leads.\n• Deals to review — rows whose "
            "company didn’t auto-match are held here; open it to map them to the right company.\n• Lead contacts — "
            "staged lead people awaiting an email lookup and promotion into the pipeline.")},
         {S("Email engagement"),
          S("Import email engagement — upload a SendGrid stats CSV so opens, clicks and bounces roll up onto each "
            "contact.")},
         {S("Tip"),
          S("Every importer previews and validates before it writes, and importing the same file twice is safe — "
            "already-imported rows are skipped, not duplicated.")}}};
    return content;
}

// Makes a new list on each call and creates no screens; those come only from calling a card's open
// function. The functions hold the service bundles by value but the auth service as a plain
// pointer, so that one must outlive the cards.
QList<ImportsHubCard> ImportsHubScreen::cards(ImportScreenServices importServices,
                                              ImportsHubContactServices contactServices, AuthService* auth) {
    const QString people = S("Companies & contacts");
    const QString pipeline = S("Pipeline");
    // The order matters: cards of one section have to stand together, because a heading is made
    // whenever the section changes from one card to the next. The last field names the screen
    // right a card needs, and the contact list is the one card that sets it.
    return {
        {people, S("Import companies"), S("Bulk-add companies to watch from an Excel file."), S("upload_file"),
         [importServices, auth] { return new ImportScreen(importServices, auth); }, QString()},
        {people, S("Global Contact List"), S("Upload a people spreadsheet to the staging list."), S("groups"),
         [contactServices, auth] { return openGlobalContactList(contactServices, auth); },
         destinationName(AppDestination::masterContacts)},
        {pipeline, S("Import deals & leads"), S("Map any CSV/Excel to deals or leads."), S("view_column"),
         openImportDeals, QString()},
        {pipeline, S("Deals to review"), S("Held rows whose company didn’t auto-match — map them."),
         S("rule"), openDealsToReview, QString()},
        {pipeline, S("Lead contacts"), S("Staged lead people — find emails and promote."), S("person_search"),
         openLeadContacts, QString()},
        {S("Email engagement"), S("Import email engagement"),
         S("Upload a SendGrid stats CSV (opens/clicks/bounces)."), S("insights"),
         [contactServices, auth] { return openEngagementImport(contactServices, auth); }, QString()},
    };
}

ImportsHubScreen::ImportsHubScreen(AuthService& auth, ImportScreenServices importServices,
                                   ImportsHubContactServices contactServices, QWidget* parent)
    : QWidget(parent) {
    setObjectName(S("importsHubScreen"));
    auto* bar = new TopBar(S("Imports"));
    bar->addAction(new SuggestButton);
    bar->addAction(new HelpButton(helpContent()));

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    // Keeps the lines readable on a wide window; the scroll area can still shrink the page below
    // this.
    page->setMaximumWidth(820);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(6);
    QString section;
    for (const ImportsHubCard& card : cards(importServices, contactServices, &auth)) {
        // Compares with the previous card's section, so the six cards, in runs of two, three and
        // one, get three headings.
        if (card.section != section) {
            section = card.section;
            // The gap goes between sections, so the first heading gets none.
            if (column->count() > 0) column->addSpacing(12);
            QLabel* heading = velmora::makeLabel(section.toUpper(), velmora::TextStyle::labelLarge, "primary", page);
            heading->setObjectName(S("hubSection"));
            column->addWidget(heading);
        }
        QPushButton* button = cardButton(card, page);
        // Copied out because the card belongs to a temporary list that is gone after the loop,
        // while the click comes later.
        const std::function<QWidget*()> open = card.open;
        connect(button, &QPushButton::clicked, this, [this, open] {
            // Looked up at the click, when the screen has its place in the window. With no
            // navigator the open function isn't called, so no screen is made that nobody would
            // own.
            Navigator* nav = Navigator::of(this);
            // Every card's services are installed by the app; a card without them opens nothing.
            if (QWidget* screen = nav ? open() : nullptr) nav->push(screen);
        });
        column->addWidget(button);
        // Keeps each card with its button, as the rights are matched to the buttons again later.
        m_cards.append({card, button});
    }
    column->addStretch(1);
    scroll->setWidget(page);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppScaffold(AppDestination::imports, auth, bar, scroll));

    // The rights the gate read last, then fresh ones when they come.
    const auto canSeeFor = [](const std::optional<UserAuth>& rights) -> std::function<bool(const QString&)> {
        // Unknown rights answer no to every name, so a card that needs a right starts hidden and
        // appears once the rights arrive.
        if (!rights) return [](const QString&) { return false; };
        // The rights are copied into the returned function, which therefore doesn't depend on the
        // argument still existing.
        return [r = *rights](const QString& name) { return r.canSeeScreen(name); };
    };
    // Must come after the loop that fills the card list, since it works on the buttons stored
    // there.
    applyRights(canSeeFor(auth.lastKnownAuth()));
    // Guarded pointers are passed as arguments, so the coroutine keeps them in its frame and can
    // tell whether the screen or the service was destroyed meanwhile.
    spawn(
        [](QPointer<ImportsHubScreen> self, QPointer<AuthService> a) -> QCoro::Task<void> {
            if (!a) co_return;
            std::optional<UserAuth> rights;
            try {
                rights = co_await a->currentAuth(false);
            } catch (...) {
                // A failed read leaves the cards as the last known rights set them.
                co_return;
            }
            // The screen may have been closed during the wait. An empty answer also changes
            // nothing, instead of hiding cards already shown.
            if (!self || !rights) co_return;
            const UserAuth r = *rights;
            self->applyRights([r](const QString& name) { return r.canSeeScreen(name); });
        }(QPointer<ImportsHubScreen>(this), QPointer<AuthService>(&auth)),
        S("Imports"));
}

// Can be called again with other rights, as it sets each button both ways: a card may appear or
// disappear. Cards without a required screen are shown without asking. The section headings are
// not touched.
void ImportsHubScreen::applyRights(const std::function<bool(const QString&)>& canSee) {
    for (const auto& [card, button] : m_cards)
        button->setVisible(card.requiredScreen.isEmpty() || canSee(card.requiredScreen));
}

// Lists the cards the rights allow, in page order. It asks isHidden because isVisible would also
// be false for each card while the page itself isn't on screen yet.
QList<QPushButton*> ImportsHubScreen::visibleCards() const {
    QList<QPushButton*> out;
    for (const auto& [card, button] : m_cards)
        if (!button->isHidden()) out.append(button);
    return out;
}

}  // namespace kelvanto

#include "moc_imports_hub_screen.cpp"

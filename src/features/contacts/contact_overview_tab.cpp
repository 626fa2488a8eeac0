/*
 * Lays out one person's dossier as a scrolling column: heading, status chips, counts, addresses,
 * companies, earlier engagement and contact details. buildOverviewTab() calls one helper for each
 * part, and each reads the dossier once and keeps no link to it, so new data needs a newly built
 * page. Clicks leave through the callbacks in OverviewActions. The handlers hold copies of those
 * callbacks, because the struct arrives by reference and need not exist by the time of a click,
 * and they test each one, since it may be empty.
 */
#include "features/contacts/contact_page_parts.h"
#include "features/contacts/contact_tabs.h"

#include "core/settings/app_settings_service.h"
#include "core/widgets/copy_icon_button.h"
#include "core/widgets/chip_flow_layout.h"
#include "velmora_design/chip.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::TextStyle;

namespace {

// Makes the small copy button used by the address and detail rows. `label` is not shown on the
// button; it goes to the callback with the value, to name what was copied.
QWidget* copyButton(QWidget* parent, const OverviewActions& actions, const QString& value,
                    const QString& label) {
    QToolButton* b = velmora::makeIconButton(u"content_copy"_s, u"Copy"_s, 16, parent);
    b->setObjectName(u"copyValue"_s);
    const auto copy = actions.copy;
    // `parent` is the context object, so the connection ends with the row that holds the button.
    QObject::connect(b, &QToolButton::clicked, parent, [copy, value, label] {
        if (copy) copy(value, label);
    });
    return b;
}

// Builds the avatar, the name and the address line. The box has no parent yet; it gets one when
// buildOverviewTab() adds it to the column.
QWidget* header(const PersonDossier& d, const OverviewActions& actions) {
    auto* box = new QWidget();
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(12);
    auto* avatar = new QLabel(avatarLetter(d.name()), box);
    avatar->setObjectName(u"avatar"_s);
    // Keeps QLabel from guessing at rich text, so whatever character a name begins with is shown
    // as it is.
    avatar->setTextFormat(Qt::PlainText);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(48, 48);
    // The colours are written into the style sheet as text, so they do not follow the theme by
    // themselves. This runs once now and again on each mode change.
    const auto paintAvatar = [avatar] {
        const velmora::VelmoraColorScheme& s = velmora::VelmoraThemes::current().scheme;
        // A radius of 24 is half the fixed side of 48, which makes the square a circle; change the
        // two together.
        avatar->setStyleSheet(
            u"QLabel { border-radius: 24px; background: %1; color: %2; font-size: 20px; }"_s.arg(
                s.primaryContainer.name(), s.onPrimaryContainer.name()));
    };
    paintAvatar();
    // With the avatar as context the connection goes when it is deleted; the theme service is a
    // single instance that outlasts the page, and the lambda holds a bare pointer.
    QObject::connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged,
                     avatar, paintAvatar);
    row->addWidget(avatar, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    auto* name = new velmora::ElidedLabel(d.name(), box);
    name->setObjectName(u"personName"_s);
    velmora::setTextStyle(name, TextStyle::titleMedium);
    text->addWidget(name);
    auto* line = new QHBoxLayout();
    line->setSpacing(4);
    QPushButton* address = velmora::makeButton(d.email, velmora::ButtonKind::text, {}, box);
    address->setObjectName(u"headerEmail"_s);
    address->setToolTip(u"Copy"_s);
    // Local copies for the lambda, which must not hold on to `d` or `actions` beyond this call.
    const auto copy = actions.copy;
    const QString email = d.email;
    QObject::connect(address, &QPushButton::clicked, box, [copy, email] {
        if (copy) copy(email, u"Email address"_s);
    });
    line->addWidget(address);
    // The settings are dereferenced to make the button, so without them the line has only the
    // address.
    if (actions.settings) line->addWidget(new DraftEmailButton(d.email, *actions.settings, box));
    line->addStretch(1);
    text->addLayout(line);
    row->addLayout(text, 1);
    return box;
}

// Shows a chip for each state that holds. They are independent, so a person can be both bounced
// and unsubscribed and gets both.
QWidget* statusChips(const PersonDossier& d) {
    auto* box = new QWidget();
    box->setObjectName(u"statusChips"_s);
    auto* flow = new ChipFlowLayout(box, 6);
    const auto chip = [&](const QString& text, const QString& icon) {
        auto* c = new velmora::Chip(text, icon, false, box);
        c->setObjectName(u"statusChip"_s);
        // These chips only inform: they take no keyboard focus and show the plain arrow, so that
        // they do not look clickable.
        c->setFocusPolicy(Qt::NoFocus);
        c->setCursor(Qt::ArrowCursor);
        flow->addWidget(c);
    };
    // The flags are gathered across the companies first, so a person validated at two of three
    // companies gets one "Validated" chip, not two.
    bool target = false, validated = false;
    for (const PersonCompanyContext& c : d.companies) {
        target = target || c.targetProspect;
        validated = validated || c.validated;
    }
    if (d.totals.bounced) chip(u"Bounced"_s, u"error"_s);
    if (d.totals.unsubscribed) chip(u"Unsubscribed"_s, u"unsubscribe"_s);
    if (target) chip(u"Target prospect"_s, u"star_outline"_s);
    if (validated) chip(u"Validated"_s, u"verified"_s);
    if (d.companies.isEmpty()) chip(u"Not a held contact"_s, u"person_off"_s);
    // A hidden widget takes no room in a layout, so a person without any chips leaves no empty
    // band in the column.
    if (flow->count() == 0) box->hide();
    return box;
}

QWidget* stat(const QString& label, qint64 value) {
    auto* tile = new velmora::Card(nullptr, velmora::CardKind::tonal);
    tile->setObjectName(u"stat"_s);
    QLabel* v = velmora::makeLabel(QString::number(value), TextStyle::titleLarge, nullptr, tile);
    v->setObjectName(u"statValue"_s);
    QLabel* l = velmora::makeLabel(label, TextStyle::labelSmall, "onSurfaceVariant", tile);
    l->setObjectName(u"statLabel"_s);
    tile->body()->setContentsMargins(12, 8, 12, 8);
    tile->body()->addWidget(v, 0, Qt::AlignHCenter);
    tile->body()->addWidget(l, 0, Qt::AlignHCenter);
    return tile;
}

// Puts four equally stretched tiles in a row. Opens and clicks are shown as the totals give them.
// Leads and deals take the larger of two counts: 2 open in the totals with 5 listed shows 5, while
// 4 open with only 1 listed shows 4.
QWidget* stats(const PersonDossier& d) {
    auto* box = new QWidget();
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(stat(u"Opens"_s, d.totals.opens), 1);
    row->addWidget(stat(u"Clicks"_s, d.totals.clicks), 1);
    // The tiles count what the Pipeline tab lists, won and lost ones included; the totals count
    // only the open ones and stand in when the lists are shorter (not sent in full).
    row->addWidget(stat(u"Leads"_s, std::max<qint64>(d.totals.openLeads, d.leads.size())), 1);
    // The explicit qint64 turns both counts into one type, as std::max cannot deduce a type from
    // two different ones.
    row->addWidget(stat(u"Deals"_s, std::max<qint64>(d.totals.openDeals, d.deals.size())), 1);
    return box;
}

// Lists the addresses with their buttons. The count appears in the title from two upwards: three
// addresses give "Email addresses (3)", while one or none gives the plain singular.
ContactSection* addresses(const PersonDossier& d, const OverviewActions& actions, QWidget* parent) {
    const QString title = d.emails.size() <= 1
                              ? u"Email address"_s
                              : u"Email addresses ("_s + QString::number(d.emails.size()) + u")"_s;
    auto* section = new ContactSection(
        title,
        d.hasMultipleAddresses() ? u"This person has used more than one address. Their history, scores and "
                                   u"unsubscribes span all of them."_s
                                 : QString(),
        parent);
    section->setObjectName(u"addressesSection"_s);
    for (const QString& address : d.emails) {
        // Marks the row whose text is exactly the dossier's main address; it gets its own icon and
        // a note beneath.
        const bool cameBy = address == d.email;
        auto* trailing = new QWidget();
        auto* buttons = new QHBoxLayout(trailing);
        buttons->setContentsMargins(0, 0, 0, 0);
        buttons->setSpacing(2);
        if (actions.settings) buttons->addWidget(new DraftEmailButton(address, *actions.settings, trailing));
        buttons->addWidget(copyButton(trailing, actions, address, u"Email address"_s));
        QWidget* row = compactRow(cameBy ? u"alternate_email"_s : u"mail"_s, address,
                                  cameBy ? u"The address you came in by"_s : QString(), trailing);
        row->setObjectName(u"addressRow"_s);
        section->addRow(row);
    }
    // Adding an address needs the id of a person record, and the page's addAddress() returns at
    // once without one, so the button is offered only when there is an id.
    if (d.personId) {
        QPushButton* add =
            velmora::makeButton(u"They have a new address"_s, velmora::ButtonKind::text, u"add"_s);
        add->setObjectName(u"addAddressButton"_s);
        const auto addAddress = actions.addAddress;
        QObject::connect(add, &QPushButton::clicked, section, [addAddress] {
            if (addAddress) addAddress();
        });
        // The stretch after the button takes up the spare width, so the button keeps its own size
        // at the left instead of filling the row.
        auto* holder = new QWidget();
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(add);
        line->addStretch(1);
        section->addRow(holder);
    }
    return section;
}

// Makes a clickable card for each company. Only exactly one company gives the singular title, so
// an empty list reads "Companies (0)", with a line beneath to explain it. The note about separate
// counts starts at two.
ContactSection* companies(const PersonDossier& d, const OverviewActions& actions, QWidget* parent) {
    const QString title = d.companies.size() == 1
                              ? u"Company"_s
                              : u"Companies ("_s + QString::number(d.companies.size()) + u")"_s;
    auto* section = new ContactSection(
        title,
        d.companies.size() >= 2
            ? u"Held under more than one company. Each keeps its own opens, clicks and scores — "
              u"they are not combined."_s
            : QString(),
        parent);
    section->setObjectName(u"companiesSection"_s);
    if (d.companies.isEmpty())
        section->addNone(
            u"Not held as a contact against any company. See “Data” for where this address is "
            u"known from."_s);
    for (const PersonCompanyContext& c : d.companies) {
        auto* card = new ClickableCard();
        card->setObjectName(u"companyCard"_s);
        card->body()->setContentsMargins(12, 8, 8, 8);
        auto* row = new QHBoxLayout();
        auto* text = new QVBoxLayout();
        text->setSpacing(2);
        // A name that is missing and one that is empty are treated alike: the company number
        // stands in, so the card has a heading in both cases.
        const QString heading = c.companyName && !c.companyName->isEmpty() ? *c.companyName : c.companyNumber;
        auto* name = new velmora::ElidedLabel(heading, card);
        name->setObjectName(u"companyTitle"_s);
        velmora::setTextStyle(name, TextStyle::bodyLarge);
        text->addWidget(name);
        if (c.position && !c.position->isEmpty()) {
            auto* position = new velmora::ElidedLabel(*c.position, card);
            position->setObjectName(u"companyPosition"_s);
            velmora::setTextStyle(position, TextStyle::bodyMedium);
            text->addWidget(position);
        }
        QStringList parts{u"Opens "_s + QString::number(c.openCount),
                          u"Clicks "_s + QString::number(c.clickCount)};
        // Tests whether there is a score, not its size: a score of 0 shows as "Lead 0", and only
        // an absent one is left out. A full line might read "Opens 4 · Clicks 1 · Lead 30 · Added
        // by hand".
        if (c.leadScore) parts << u"Lead "_s + QString::number(*c.leadScore);
        if (c.isManual) parts << u"Added by hand"_s;
        auto* counts = new velmora::ElidedLabel(parts.join(u" · "_s), card);
        counts->setObjectName(u"companyCounts"_s);
        velmora::setTextStyle(counts, TextStyle::bodySmall);
        velmora::setTone(counts, "onSurfaceVariant");
        text->addWidget(counts);
        row->addLayout(text, 1);
        row->addWidget(
            new velmora::IconLabel(u"chevron_right"_s, 20, velmora::ColorRole::onSurfaceVariant, card));
        card->body()->addLayout(row);
        const auto open = actions.openCompany;
        // Copied out because `c` refers into the dossier, which a reload may replace while this
        // card can still be clicked.
        const QString number = c.companyNumber;
        QObject::connect(card, &ClickableCard::clicked, card, [open, number] {
            if (open) open(number);
        });
        section->addRow(card);
    }
    return section;
}

// Shows the counts held against the address itself, apart from those of the companies. Called only
// when the dossier has such a signal.
ContactSection* signalSection(const PersonSignal& s, QWidget* parent) {
    auto* section = new ContactSection(
        u"Engagement before they were a contact"_s,
        u"Recorded against the address itself, from mailshots sent before this person was held as a contact."_s,
        parent);
    section->setObjectName(u"signalSection"_s);
    auto* card = new velmora::Card(nullptr, velmora::CardKind::outlined);
    card->setObjectName(u"signalCard"_s);
    card->body()->setContentsMargins(0, 0, 0, 0);
    QStringList under;
    // The campaign may be missing or empty and is then skipped, separator and all, since the join
    // works on the parts present; the "Seen" part is always there.
    if (s.lastCampaign && !s.lastCampaign->isEmpty()) under << u"Last: "_s + *s.lastCampaign;
    under << u"Seen "_s + formatContactDate(s.lastSeen);
    card->body()->addWidget(compactRow(
        u"insights"_s,
        u"Opens %1 · Clicks %2 · Bounces %3"_s.arg(s.openCount).arg(s.clickCount).arg(s.bounceCount),
        under.join(u" · "_s)));
    section->addRow(card);
    return section;
}

// Lists what contactDetails() draws from the dossier, in the order it returns them, or a single
// line saying there is nothing.
ContactSection* details(const PersonDossier& d, const OverviewActions& actions, QWidget* parent) {
    auto* section = new ContactSection(u"Contact details"_s, {}, parent);
    section->setObjectName(u"detailsSection"_s);
    const QList<ContactDetail> all = contactDetails(d);
    if (all.isEmpty()) section->addNone(u"No phone or social details held."_s);
    for (const ContactDetail& detail : all) {
        auto* trailing = new QWidget();
        auto* l = new QHBoxLayout(trailing);
        l->setContentsMargins(0, 0, 0, 0);
        // The row's label is also the copy label, so a row labelled "Phone" is confirmed as "Phone
        // copied".
        l->addWidget(copyButton(trailing, actions, detail.value, detail.label));
        QWidget* row = compactRow(detail.icon, detail.label, detail.value, trailing);
        row->setObjectName(u"detailRow"_s);
        section->addRow(row);
    }
    return section;
}

}  // namespace

// Puts the parts together; the order of the calls is their order on the page. The result has no
// parent here, so the caller must place it, as buildTabs() does by adding it to its stack.
QWidget* buildOverviewTab(const PersonDossier& d, const OverviewActions& actions) {
    QWidget* column = nullptr;
    QVBoxLayout* col = nullptr;
    // Hands back the scroll area and fills in both pointers: the widget that scrolls, used as
    // parent for the sections, and its layout, which they are added to.
    QScrollArea* scroll = tabScroll(&column, &col);
    scroll->setObjectName(u"overviewTab"_s);
    col->addWidget(header(d, actions));
    col->addWidget(statusChips(d));
    col->addWidget(stats(d));
    col->addWidget(addresses(d, actions, column));
    col->addWidget(companies(d, actions, column));
    // The signal is optional and is dereferenced only after this test; without one the section is
    // left out entirely.
    if (d.signal) col->addWidget(signalSection(*d.signal, column));
    col->addWidget(details(d, actions, column));
    // Takes the spare height when the content is shorter than the view, so the sections stay
    // together at the top.
    col->addStretch(1);
    return scroll;
}

}  // namespace kelvanto

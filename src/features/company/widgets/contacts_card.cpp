/*
 * Shows a company's contact addresses in a tile that folds open, and runs the lookups, additions
 * and removals started from it. The content derives from m_record: one of three bodies is built
 * for no record, an empty record or one with contacts, and a new record replaces the body as a
 * whole. While the tile is closed the body is only marked stale and is built on the next opening.
 * Clicks that change the record start coroutines, which ask the user where needed, await m_ops and
 * hand a returned record to showRecord(). Lookups share m_busy, so that one runs at a time.
 */
#include "features/company/widgets/contacts_card.h"

#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/link_launcher.h"
#include "core/util/json_read.h"
#include "core/util/mnemonic.h"
#include "core/util/plural.h"
#include "features/company/widgets/add_contact_email_dialog.h"
#include "features/company/widgets/company_page_operations.h"
#include "features/company/widgets/contact_chip_flow.h"
#include "features/company/widgets/contact_confirmations.h"
#include "features/company/widgets/contact_row.h"
#include "features/company/widgets/remove_all_emails_dialog.h"
#include "features/company/widgets/search_domain_dialog.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::ButtonKind;
using velmora::ColorRole;
using velmora::TextStyle;

namespace {
namespace contacts_card_parts {

const QString kSource = QStringLiteral("Contacts card");
// Used both when the find buttons are built and when applyBusy() puts the text back after
// "Searching…", so the two cannot drift apart.
const QString kFind = QStringLiteral("Find contact emails");
const QString kSearchAnother = QStringLiteral("Wrong domain? Search another");
const QString kAddManually = QStringLiteral("Add email manually");
const QString kRecheck = QStringLiteral("Re-check for new emails");
// Side length of the spinners in pixels; applyBusy() also uses it to work out where the one on the
// find button goes.
constexpr int kSpinner = 16;

// The tile's heading: opens and closes the tile when clicked.
class ContactsCardHeader : public QWidget {
public:
    // Takes a callback instead of declaring a signal, so this local class needs no Q_OBJECT.
    ContactsCardHeader(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A left click on the toggle button inside the header is accepted by that button and does
        // not arrive here, so one click does not switch the tile twice.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            m_onTap();
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }

private:
    std::function<void()> m_onTap;
};

bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

QLabel* bodyText(const QString& text, const QString& name, QWidget* parent) {
    auto* l = velmora::makeLabel(text, TextStyle::bodyMedium, "onSurface", parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

// The layout installs itself on the widget it is given, so its pointer is not kept here; callers
// add their children through layout() of the returned widget.
QWidget* flowRow(const QString& name, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    new ContactChipFlow(w, 8, 6);
    return w;
}

}  // namespace contacts_card_parts
}  // namespace

// Builds the header and an empty body frame only. The widgets inside the frame come from
// buildBody(), which is not called here, so a tile that is never opened does not pay for its rows.
ContactsCard::ContactsCard(std::optional<CompanyContacts> record, QString companyName,
                           CompanyPageOperations* ops, QWidget* parent)
    : QWidget(parent), m_record(std::move(record)), m_companyName(std::move(companyName)), m_ops(ops) {
    setObjectName(QStringLiteral("contactsCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new velmora::Card(this);
    outer->addWidget(card);
    QVBoxLayout* col = card->body();
    col->setSpacing(0);

    m_header = new contacts_card_parts::ContactsCardHeader([this] { setExpanded(!isExpanded()); }, card);
    m_header->setObjectName(QStringLiteral("contactsCardHeader"));
    auto* head = new QHBoxLayout(m_header);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(12);
    head->addWidget(
        new velmora::IconLabel(QStringLiteral("alternate_email"), 22, ColorRole::primary, m_header), 0,
        Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    auto* title =
        velmora::makeLabel(QStringLiteral("Contacts"), TextStyle::titleMedium, "onSurface", m_header);
    title->setObjectName(QStringLiteral("contactsCardTitle"));
    titles->addWidget(title);
    // Created without text; refreshHeader() at the end of the constructor fills it from m_record.
    m_subtitle = velmora::makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", m_header);
    m_subtitle->setObjectName(QStringLiteral("contactsCardSubtitle"));
    titles->addWidget(m_subtitle);
    head->addLayout(titles, 1);
    m_toggle =
        velmora::makeIconButton(QStringLiteral("expand_more"), QStringLiteral("Show contacts"), 22, m_header);
    m_toggle->setObjectName(QStringLiteral("contactsCardToggle"));
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    head->addWidget(m_toggle, 0, Qt::AlignVCenter);
    col->addWidget(m_header);

    m_bodyFrame = new QWidget(card);
    m_bodyFrame->setObjectName(QStringLiteral("contactsCardBody"));
    m_bodyHolder = new QVBoxLayout(m_bodyFrame);
    m_bodyHolder->setContentsMargins(0, 12, 0, 0);
    // isExpanded() reads this hidden flag, so hiding the frame explicitly is what makes the tile
    // start closed.
    m_bodyFrame->hide();
    col->addWidget(m_bodyFrame);

    // The colour of "Remove all emails" is written into a style sheet as a fixed value and would
    // keep the old theme's shade, so it is set again on each mode change. Passing the card as
    // context ends the connection when the card is destroyed.
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            [this] { styleDangerText(); });
    refreshHeader();
}

ContactsCard::~ContactsCard() = default;

// An absent record is ignored: a record already shown cannot be taken away by passing nullopt. A
// present one takes the same path as a lookup result, including the recordShown() signal.
void ContactsCard::setRecord(std::optional<CompanyContacts> record) {
    if (record) showRecord(std::move(*record));
}

// The rows receive the name when they are constructed, so a new name needs a new body. An
// unchanged name returns early and keeps the existing rows.
void ContactsCard::setCompanyName(QString companyName) {
    if (companyName == m_companyName) return;
    m_companyName = std::move(companyName);
    rebuild();
}

// The keys have to be trimmed, lower-case addresses, because listNamesFor() searches in that form;
// a key written otherwise is not found.
void ContactsCard::setListsByEmail(QMap<QString, QStringList> listsByEmail) {
    m_listsByEmail = std::move(listsByEmail);
    rebuild();
}

// Each row is given the settings pointer at construction, so the rows are built again to receive
// the new one.
void ContactsCard::setAppSettings(QPointer<AppSettingsService> settings) {
    m_settings = settings;
    rebuild();
}

// isHidden() reports the frame's own flag. isVisible() would also be false while the card or its
// window is not on screen, and an open tile would then count as closed.
bool ContactsCard::isExpanded() const {
    return !m_bodyFrame->isHidden();
}

void ContactsCard::setExpanded(bool expanded) {
    // Does the work that rebuild() put off while the tile was closed, before the frame is shown,
    // so outdated rows do not appear. Closing leaves a stale body as it is.
    if (expanded && m_bodyStale) buildBody();
    m_bodyFrame->setVisible(expanded);
    m_toggle->setIcon(velmora::icon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                    ColorRole::onSurfaceVariant));
    const QString tip = expanded ? QStringLiteral("Hide contacts") : QStringLiteral("Show contacts");
    m_toggle->setToolTip(tip);
    // The button has only an icon, so screen readers need the same words that the tooltip shows.
    m_toggle->setAccessibleName(tip);
}

QString ContactsCard::subtitle() const {
    return m_subtitle->text();
}

// Searches the current body and not the frame, because a replaced body remains a child of the
// frame until its deferred deletion and its rows would be counted too. While a closed tile has a
// stale body, these are still the rows built earlier.
QList<ContactRow*> ContactsCard::rows() const {
    return m_body ? m_body->findChildren<ContactRow*>() : QList<ContactRow*>();
}

// Empty before a body is built and for the two bodies without contacts, since only
// buildWithContacts() creates the label.
QString ContactsCard::creditLine() const {
    return m_creditLabel ? m_creditLabel->text() : QString();
}

// Keeps two cases apart: no record means that nothing has been looked up, while a record without
// contacts means that there is a result and it holds no addresses.
QString ContactsCard::subtitleFor(const std::optional<CompanyContacts>& record) {
    if (!record) return QStringLiteral("Business emails — not looked up");
    const qsizetype n = record->contacts.size();
    if (n == 0) return QStringLiteral("No contact emails found");
    return countOf(n, u"contact", u"contacts");
}

// A used count of 0 is left out, but a remaining count of 0 is shown, because the second test asks
// only whether the value is present. If no part applies the result is empty and
// buildWithContacts() adds no label.
QString ContactsCard::creditLineFor(const CompanyContacts& record) {
    QStringList parts;
    if (record.creditsUsed > 0)
        parts << countOf(record.creditsUsed, u"credit", u"credits") + QStringLiteral(" used");
    if (record.creditsRemaining)
        parts << countOf(*record.creditsRemaining, u"credit", u"credits") + QStringLiteral(" remaining");
    if (record.resetDate) {
        // The reset day as the backend wrote it (a date or a time stamp); unreadable text is left out.
        if (const std::optional<QDateTime> reset = json::parseDateTime(*record.resetDate))
            parts << QStringLiteral("renews ") + formatDate(reset);
    }
    return parts.join(QStringLiteral(" · "));
}

QStringList ContactsCard::listNamesFor(const QMap<QString, QStringList>& listsByEmail, const QString& email) {
    return listsByEmail.value(email.trimmed().toLower());
}

// The record is stored first because the header and the body are both derived from it. The signal
// comes last, so its receivers find the card already updated; on a closed tile the body is then
// merely marked stale.
void ContactsCard::showRecord(CompanyContacts record) {
    m_record = std::move(record);
    refreshHeader();
    rebuild();
    emit recordShown();
}

// Setting the same state again does nothing, so busyChanged() is emitted for real changes only,
// after the buttons have been switched.
void ContactsCard::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    applyBusy();
    emit busyChanged(busy);
}

void ContactsCard::refreshHeader() {
    m_subtitle->setText(subtitleFor(m_record));
}

// An open tile is rebuilt at once; a closed one keeps only the mark, so several changes in a row
// cost a single build at the next opening.
void ContactsCard::rebuild() {
    m_bodyStale = true;
    if (isExpanded()) buildBody();
}

// --- body ---

void ContactsCard::buildBody() {
    m_bodyStale = false;
    if (m_body) {
        // The old body may hold the button whose click led here: it goes on the next turn.
        m_body->hide();
        // Until it is deleted the old body stays in the frame's layout, where a hidden widget
        // takes up no room.
        m_body->deleteLater();
    }
    // The lists and pointers below refer to widgets of the old body. They are reset before the new
    // one is built because the build functions append to the lists and set only the pointers their
    // own body has. applyBusy() and styleDangerText() take null to mean that this body has no such
    // widget.
    m_idleOnly.clear();
    m_busyOnly.clear();
    m_findButton = nullptr;
    m_findSpinner = nullptr;
    m_removeAllButton = nullptr;
    m_creditLabel = nullptr;
    if (!m_record)
        m_body = buildNoRecord(m_bodyFrame);
    else if (m_record->contacts.isEmpty())
        m_body = buildEmpty(*m_record, m_bodyFrame);
    else
        m_body = buildWithContacts(*m_record, m_bodyFrame);
    m_bodyHolder->addWidget(m_body);
    m_body->show();
    styleDangerText();
    // A body can be rebuilt in the middle of a lookup, for example by setListsByEmail(). New
    // widgets start in the idle state, so they are brought in line with m_busy here.
    applyBusy();
}

// Registers the button in m_idleOnly, so applyBusy() hides it during a lookup. The caller connects
// it, adds it to a layout and places a spinnerFor() beside it to take its place.
QPushButton* ContactsCard::lookupButton(const QString& text, const QString& name, QWidget* parent) {
    auto* b = velmora::makeButton(text, ButtonKind::text, {}, parent);
    b->setObjectName(name);
    m_idleOnly.append(b);
    return b;
}

// Starts hidden and is registered in m_busyOnly, the counterpart of lookupButton(). The caller
// still has to add the returned holder to a layout.
QWidget* ContactsCard::spinnerFor(QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("contactsLookupSpinner"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(new velmora::BusyIndicator(holder, contacts_card_parts::kSpinner));
    holder->hide();
    m_busyOnly.append(holder);
    return holder;
}

// The find button here is not made by lookupButton(): during a lookup it stays visible but
// disabled, and applyBusy() changes its text and shows the spinner on it.
QWidget* ContactsCard::buildNoRecord(QWidget* parent) {
    auto* body = new QWidget(parent);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(contacts_card_parts::bodyText(
        QStringLiteral("Find business email addresses for this company via Hunter. This uses "
                       "about one Hunter credit; the result is then saved so viewing it again "
                       "is free."),
        QStringLiteral("contactsPrompt"), body));
    QWidget* actions = contacts_card_parts::flowRow(QStringLiteral("contactsActions"), body);
    m_findButton = velmora::makeButton(contacts_card_parts::kFind, ButtonKind::filled,
                                       QStringLiteral("search"), actions);
    m_findButton->setObjectName(QStringLiteral("findContactsButton"));
    connect(m_findButton, &QPushButton::clicked, this, &ContactsCard::findContacts);
    // "Instead of its icon": the spinner sits where the icon was, over an empty icon of its size.
    m_findSpinner = new velmora::BusyIndicator(m_findButton, contacts_card_parts::kSpinner);
    // The spinner is a child of the button and lies on top of it outside any layout, so it must
    // let the mouse through and is positioned by hand in applyBusy().
    m_findSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_findSpinner->hide();
    actions->layout()->addWidget(m_findButton);
    auto* add = velmora::makeButton(contacts_card_parts::kAddManually, ButtonKind::outlined,
                                    QStringLiteral("add"), actions);
    add->setObjectName(QStringLiteral("addEmailButton"));
    connect(add, &QPushButton::clicked, this, &ContactsCard::addManually);
    actions->layout()->addWidget(add);
    col->addWidget(actions);
    return body;
}

QWidget* ContactsCard::buildEmpty(const CompanyContacts& record, QWidget* parent) {
    auto* body = new QWidget(parent);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    QString line = QStringLiteral("No contact emails found");
    // With the domain "example.com" the line reads "No contact emails found for example.com.";
    // without one it ends after "found".
    if (contacts_card_parts::hasText(record.domain)) line += QStringLiteral(" for ") + *record.domain;
    line += QLatin1Char('.');
    col->addWidget(contacts_card_parts::bodyText(line, QStringLiteral("contactsNoneFound"), body));

    QWidget* actions = contacts_card_parts::flowRow(QStringLiteral("contactsActions"), body);
    auto* find = lookupButton(contacts_card_parts::kFind, QStringLiteral("findContactsButton"), actions);
    find->setIcon(velmora::icon(QStringLiteral("search"), ColorRole::primary));
    connect(find, &QPushButton::clicked, this, &ContactsCard::findContacts);
    actions->layout()->addWidget(find);
    actions->layout()->addWidget(spinnerFor(actions));
    auto* another = lookupButton(contacts_card_parts::kSearchAnother,
                                 QStringLiteral("searchAnotherDomainButton"), actions);
    connect(another, &QPushButton::clicked, this, &ContactsCard::searchAnotherDomain);
    actions->layout()->addWidget(another);
    // Each lookup button has its own spinner, but all follow the one busy flag, so both show
    // during a lookup whichever button started it.
    actions->layout()->addWidget(spinnerFor(actions));
    // Made with makeButton() and not lookupButton(), so it stays available while a lookup runs.
    auto* add = velmora::makeButton(contacts_card_parts::kAddManually, ButtonKind::text,
                                    QStringLiteral("add"), actions);
    add->setObjectName(QStringLiteral("addEmailButton"));
    connect(add, &QPushButton::clicked, this, &ContactsCard::addManually);
    actions->layout()->addWidget(add);
    auto* linkedin = new velmora::Chip(QStringLiteral("Check company on LinkedIn"), QStringLiteral("search"),
                                       false, actions);
    linkedin->setObjectName(QStringLiteral("checkCompanyLinkedinChip"));
    connect(linkedin, &QPushButton::clicked, this, &ContactsCard::checkCompanyOnLinkedin);
    actions->layout()->addWidget(linkedin);
    col->addWidget(actions);
    return body;
}

QWidget* ContactsCard::buildWithContacts(const CompanyContacts& record, QWidget* parent) {
    auto* body = new QWidget(parent);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    // Without a domain the whole row is left out, and with it the button for searching another
    // domain.
    if (contacts_card_parts::hasText(record.domain)) {
        QWidget* domainRow = contacts_card_parts::flowRow(QStringLiteral("contactsDomainRow"), body);
        auto* prefix = velmora::makeLabel(QStringLiteral("Domain: "), TextStyle::bodyMedium,
                                          "onSurfaceVariant", domainRow);
        prefix->setMinimumHeight(28);
        domainRow->layout()->addWidget(prefix);
        // Copied for the lambda below: `record` refers to m_record, which showRecord() replaces
        // while the old link button still exists until its deferred deletion.
        const QString domain = *record.domain;
        auto* link = velmora::makeButton(domain, ButtonKind::text, {}, domainRow);
        link->setObjectName(QStringLiteral("contactsDomainLink"));
        link->setToolTip(velmora::plainToolTip(QStringLiteral("Open ") + domain));
        connect(link, &QPushButton::clicked, this, [this, domain] {
            if (const std::optional<QString> failure = openWebsite(domain))
                velmora::showSnack(this, *failure);
        });
        domainRow->layout()->addWidget(link);
        auto* another = lookupButton(contacts_card_parts::kSearchAnother,
                                     QStringLiteral("searchAnotherDomainButton"), domainRow);
        connect(another, &QPushButton::clicked, this, &ContactsCard::searchAnotherDomain);
        domainRow->layout()->addWidget(another);
        domainRow->layout()->addWidget(spinnerFor(domainRow));
        col->addWidget(domainRow);
    }

    auto* list = new QWidget(body);
    list->setObjectName(QStringLiteral("contactRows"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The divider goes in front of every row except the first, so none trails at the end: three
    // contacts get two dividers.
    bool first = true;
    for (const CompanyContact& contact : record.contacts) {
        if (!first) rows->addWidget(velmora::makeDivider(list));
        first = false;
        // A row takes its company name, list names and settings as they are now and is not updated
        // later, which is why the card's setters call rebuild().
        auto* row = new ContactRow(contact, m_companyName, listNamesFor(m_listsByEmail, contact.email),
                                   m_settings, list);
        connect(row, &ContactRow::removeRequested, this, &ContactsCard::removeContact);
        rows->addWidget(row);
    }
    col->addWidget(list);

    QWidget* actions = contacts_card_parts::flowRow(QStringLiteral("contactsActions"), body);
    auto* emailAll = velmora::makeButton(QStringLiteral("Email all (%1)").arg(record.contacts.size()),
                                         ButtonKind::tonal, QStringLiteral("mail_outline"), actions);
    emailAll->setObjectName(QStringLiteral("emailAllButton"));
    connect(emailAll, &QPushButton::clicked, this, &ContactsCard::emailAll);
    actions->layout()->addWidget(emailAll);
    auto* recheck = lookupButton(contacts_card_parts::kRecheck, QStringLiteral("recheckButton"), actions);
    recheck->setIcon(velmora::icon(QStringLiteral("refresh"), ColorRole::primary));
    connect(recheck, &QPushButton::clicked, this, &ContactsCard::recheck);
    actions->layout()->addWidget(recheck);
    actions->layout()->addWidget(spinnerFor(actions));
    auto* add = velmora::makeButton(contacts_card_parts::kAddManually, ButtonKind::text,
                                    QStringLiteral("add"), actions);
    add->setObjectName(QStringLiteral("addEmailButton"));
    connect(add, &QPushButton::clicked, this, &ContactsCard::addManually);
    actions->layout()->addWidget(add);
    // Kept in a member because styleDangerText() colours it, first from buildBody() once this body
    // is finished and again when the theme mode changes.
    m_removeAllButton = velmora::makeButton(QStringLiteral("Remove all emails"), ButtonKind::text,
                                            QStringLiteral("delete_sweep"), actions);
    m_removeAllButton->setObjectName(QStringLiteral("removeAllButton"));
    connect(m_removeAllButton, &QPushButton::clicked, this, &ContactsCard::removeAll);
    actions->layout()->addWidget(m_removeAllButton);
    col->addWidget(actions);

    const QString credits = creditLineFor(record);
    if (!credits.isEmpty()) {
        m_creditLabel = velmora::makeLabel(credits, TextStyle::bodySmall, "onSurfaceVariant", body);
        m_creditLabel->setObjectName(QStringLiteral("contactsCreditLine"));
        col->addWidget(m_creditLabel);
    }
    return body;
}

// Brings the current body in line with m_busy and can be called repeatedly. Lookup buttons and
// their spinners trade places, while the find button of the body without a record is altered in
// place. The entries are guarded pointers, so a widget already destroyed is skipped.
void ContactsCard::applyBusy() {
    for (const QPointer<QWidget>& w : std::as_const(m_idleOnly))
        if (w) w->setVisible(!m_busy);
    for (const QPointer<QWidget>& w : std::as_const(m_busyOnly))
        if (w) w->setVisible(m_busy);
    if (m_findButton) {
        m_findButton->setEnabled(!m_busy);
        m_findButton->setText(m_busy ? QStringLiteral("Searching…") : contacts_card_parts::kFind);
        if (m_busy) {
            // An empty icon keeps the icon's room; the spinner is drawn there.
            QPixmap blank(m_findButton->iconSize());
            blank.fill(Qt::transparent);
            m_findButton->setIcon(QIcon(blank));
            // Style sheet fonts and padding must be applied before the size hint is read, or the
            // spinner would be placed by the wrong measurements.
            m_findButton->ensurePolished();
            const QSize hint = m_findButton->sizeHint();
            // Gives the button its new size right away, since the spinner position below is
            // computed for that size and the layout runs only later.
            m_findButton->resize(hint);
            const int textWidth = m_findButton->fontMetrics().horizontalAdvance(m_findButton->text());
            // Spinner, gap and text are centred as one block. With a hint of 160 by 40 and a text
            // 80 wide the block is 16 + 4 + 80 = 100, so the spinner goes to x = 30 and y = 12. A
            // block wider than the button starts at 0 instead of a negative x.
            const int contentWidth = contacts_card_parts::kSpinner + 4 + textWidth;
            m_findSpinner->move(qMax(0, (hint.width() - contentWidth) / 2),
                                (hint.height() - contacts_card_parts::kSpinner) / 2);
            m_findSpinner->show();
        } else {
            m_findButton->setIcon(velmora::icon(QStringLiteral("search"), ColorRole::onPrimary));
            m_findSpinner->hide();
        }
        // The changed text gives the button another width, so the flow layout has to drop any
        // geometry it holds and arrange the row again.
        if (m_findButton->parentWidget() && m_findButton->parentWidget()->layout())
            m_findButton->parentWidget()->layout()->invalidate();
    }
}

// Only the body with contacts has this button; for the others the pointer is null and nothing is
// done. The colour is resolved to a literal value here, so this has to run again after a theme
// change.
void ContactsCard::styleDangerText() {
    if (!m_removeAllButton) return;
    const QColor error = velmora::VelmoraThemes::color(ColorRole::error);
    m_removeAllButton->setIcon(velmora::icon(QStringLiteral("delete_sweep"), ColorRole::error));
    m_removeAllButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; }").arg(velmora::cssColor(error)));
}

// --- actions ---

void ContactsCard::findContacts() {
    // Does nothing while a lookup is running, so two cannot overlap. Passing nullopt means that
    // the user has chosen no particular domain.
    if (m_busy) return;
    spawn(lookup(std::nullopt), contacts_card_parts::kSource);
}

void ContactsCard::searchAnotherDomain() {
    if (m_busy) return;
    spawn(askDomainThenLookup(), contacts_card_parts::kSource);
}

void ContactsCard::recheck() {
    if (m_busy) return;
    spawn(confirmThenRecheck(), contacts_card_parts::kSource);
}

// Does not look at m_busy, so an address can also be entered during a lookup. Removing one or all
// addresses works the same way.
void ContactsCard::addManually() {
    spawn(askThenAdd(), contacts_card_parts::kSource);
}

void ContactsCard::removeContact(const QString& email) {
    spawn(confirmThenRemove(email), contacts_card_parts::kSource);
}

void ContactsCard::removeAll() {
    spawn(askThenClear(), contacts_card_parts::kSource);
}

void ContactsCard::emailAll() {
    if (!m_record) return;
    QStringList addresses;
    // The addresses are collected before the coroutine starts, so the draft keeps this set even if
    // the record is replaced meanwhile.
    for (const CompanyContact& c : m_record->contacts) addresses.append(c.email);
    spawn(draftToAll(addresses), contacts_card_parts::kSource);
}

// Runs directly without a coroutine, as there is nothing to await; a returned text is the reason
// for failure and is shown to the user.
void ContactsCard::checkCompanyOnLinkedin() {
    if (const std::optional<QString> failure = checkLinkedin(m_companyName))
        velmora::showSnack(this, *failure);
}

QCoro::Task<void> ContactsCard::lookup(std::optional<QString> domain) {
    // The card may be destroyed while the request is pending. The guarded pointer then becomes
    // null, and it must be tested after each co_await before a member is touched.
    QPointer<ContactsCard> self(this);
    setBusy(true);
    std::optional<CompanyContacts> result;
    try {
        result = co_await m_ops->findContacts(domain);
    } catch (...) {
        // The page passes on what it does not report; the card only stops waiting.
        if (self) setBusy(false);
        throw;
    }
    if (!self) co_return;
    // Waiting ends even if no record came back; the card then keeps showing what it had. Clearing
    // the flag first means the new body is built in its idle state.
    setBusy(false);
    if (result) showRecord(std::move(*result));
}

QCoro::Task<void> ContactsCard::askDomainThenLookup() {
    QPointer<ContactsCard> self(this);
    // The dialog is given the domain of the current record, or an empty text if there is none.
    const QString current = m_record && m_record->domain ? *m_record->domain : QString();
    const std::optional<QString> typed = co_await askSearchDomain(this, current);
    // `self` has to be tested first, because m_busy is a member and may be read only while the
    // card exists. The busy state is checked again since a lookup may have begun while the dialog
    // was open. A cancelled dialog and an empty domain both end here.
    if (!self || !typed || typed->isEmpty() || m_busy) co_return;
    co_await lookup(*typed);
}

QCoro::Task<void> ContactsCard::confirmThenRecheck() {
    QPointer<ContactsCard> self(this);
    // The number of addresses held now goes into the wording of the question; it is 0 without a
    // record.
    const int held = m_record ? int(m_record->contacts.size()) : 0;
    velmora::ConfirmRequest request = recheckEmailsRequest(m_companyName, held);
    const bool yes = co_await velmora::confirm(this, request);
    if (!self || !yes || m_busy) co_return;
    co_await lookup(std::nullopt);
}

QCoro::Task<void> ContactsCard::askThenAdd() {
    QPointer<ContactsCard> self(this);
    const std::optional<ManualEmailEntry> entry = co_await askManualEmail(this);
    // Cancelling or leaving the address empty ends quietly, whereas text that fails the check
    // below gets a message. In both cases m_ops is not called.
    if (!self || !entry || entry->email.isEmpty()) co_return;
    if (!looksLikeEmailAddress(entry->email)) {
        velmora::SnackOptions options;
        options.durationMs = 4000;
        velmora::showSnack(this, QStringLiteral("That doesn’t look like an email address."), options);
        co_return;
    }
    const std::optional<QString> name = entry->name;
    const std::optional<QString> position = entry->position;
    std::optional<CompanyContacts> result = co_await m_ops->addManualEmail(entry->email, name, position);
    // Tested a second time because the card may also have gone during this await. No result leaves
    // the shown record untouched.
    if (self && result) showRecord(std::move(*result));
}

// The address is taken by value: the signal passes a reference, which need not outlive the first
// suspension, while the coroutine needs the text again after the confirmation.
QCoro::Task<void> ContactsCard::confirmThenRemove(QString email) {
    QPointer<ContactsCard> self(this);
    velmora::ConfirmRequest request = removeEmailRequest(email);
    const bool yes = co_await velmora::confirm(this, request);
    if (!self || !yes) co_return;
    // The returned record replaces the shown one as a whole, so the row is not removed by hand; it
    // goes when the body is rebuilt.
    std::optional<CompanyContacts> result = co_await m_ops->deleteContact(email);
    if (self && result) showRecord(std::move(*result));
}

QCoro::Task<void> ContactsCard::askThenClear() {
    QPointer<ContactsCard> self(this);
    // True as soon as one contact was added by hand; the dialog is told so along with the
    // question.
    bool hasManual = false;
    if (m_record)
        for (const CompanyContact& c : m_record->contacts) hasManual = hasManual || c.isManual;
    const std::optional<bool> keepManual = co_await askRemoveAllEmails(this, hasManual);
    // No value means that the dialog was cancelled. A value of false is a real answer and goes on
    // to clearContacts().
    if (!self || !keepManual) co_return;
    std::optional<CompanyContacts> result = co_await m_ops->clearContacts(*keepManual);
    if (self && result) showRecord(std::move(*result));
}

QCoro::Task<void> ContactsCard::draftToAll(QStringList addresses) {
    QPointer<ContactsCard> self(this);
    // A returned text is shown as a message; without one nothing more happens. The record is not
    // changed by a draft, so the body is not rebuilt.
    const std::optional<QString> message = co_await draftEmail(m_settings, addresses);
    if (self && message) velmora::showSnack(this, *message);
}

}  // namespace kelvanto

#include "moc_contacts_card.cpp"

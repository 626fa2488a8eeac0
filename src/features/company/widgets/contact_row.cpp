/*
 * Shows one contact as a row: a status icon, the name, address and role, trailing buttons, and a
 * wrapping line of chips and pills below. The constructor builds everything once from the contact
 * it takes over, and no method here refreshes it, so changed data needs a new row. Chips and
 * buttons hand their work to launchers and openers, whose failure text, where they return one,
 * goes through report() to a snack bar. Removing is merely signalled, and a click on the row's
 * free area copies the address.
 */
#include "features/company/widgets/contact_row.h"

#include "core/link_launcher.h"
#include "core/nav/screen_openers.h"
#include "core/settings/app_settings_service.h"
#include "core/util/mnemonic.h"
#include "core/util/plural.h"
#include "core/widgets/copy_icon_button.h"
#include "features/company/widgets/contact_chip_flow.h"
#include "features/company/widgets/contact_sources_sheet.h"
#include "velmora_design/chip.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::ColorRole;
using velmora::TextStyle;

namespace {
namespace contact_row_parts {

// Missing and empty count the same; a text of blanks alone still counts as text.
bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

QToolButton* trailingButton(const QString& iconName, const QString& tip, const QString& name,
                            QWidget* parent) {
    auto* b = velmora::makeIconButton(iconName, tip, 16, parent);
    b->setObjectName(name);
    b->setToolTip(velmora::plainToolTip(tip));
    b->setProperty("velmoraCompact", true);
    b->setMinimumSize(28, 28);
    return b;
}

// Shows a launcher's failure text on the window of `context`.
void report(const QWidget* context, const std::optional<QString>& failure) {
    if (failure) velmora::showSnack(context, *failure);
}

}  // namespace contact_row_parts
}  // namespace

// Words are matched exactly. A missing status becomes an empty string and, like any word not
// listed, gets the neutral envelope. The colour role travels as an int and is cast back where the
// icon is made.
ContactRow::StatusLook ContactRow::statusLook(const std::optional<QString>& verificationStatus) {
    const QString status = verificationStatus.value_or(QString());
    if (status == QLatin1String("valid")) return {QStringLiteral("verified"), int(ColorRole::primary)};
    if (status == QLatin1String("accept_all") || status == QLatin1String("unknown"))
        return {QStringLiteral("help_outline"), int(ColorRole::tertiary)};
    return {QStringLiteral("mail_outline"), int(ColorRole::onSurfaceVariant)};
}

// The contact, company name and list names are moved into members, so the body must read the
// members and not the emptied parameters. A null `settings` is allowed and leaves out the draft
// button.
ContactRow::ContactRow(CompanyContact contact, QString companyName, QStringList listNames,
                       QPointer<AppSettingsService> settings, QWidget* parent)
    : QFrame(parent),
      m_contact(std::move(contact)),
      m_companyName(std::move(companyName)),
      m_listNames(std::move(listNames)) {
    using namespace contact_row_parts;
    setObjectName(QStringLiteral("contactRow"));
    setCursor(Qt::PointingHandCursor);
    // Qt shows a tool tip that looks like markup as rich text, so the address goes through
    // plainToolTip().
    setToolTip(velmora::plainToolTip(QStringLiteral("Copy ") + m_contact.email));
    const CompanyContact& c = m_contact;

    // Icon | name, address and role | trailing buttons; the chips and pills run under the last two,
    // so a narrow card keeps them on few lines.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 6, 4, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    // The middle column takes the spare width; the icon and the buttons keep their own.
    grid->setColumnStretch(1, 1);

    const StatusLook look = statusLook(c.verificationStatus);
    m_statusIcon = new velmora::IconLabel(look.icon, 20, ColorRole(look.role), this);
    m_statusIcon->setObjectName(QStringLiteral("contactStatusIcon"));
    grid->addWidget(m_statusIcon, 0, 0, Qt::AlignTop);

    auto* col = new QVBoxLayout();
    col->setSpacing(1);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    const QString fullName = c.fullName();
    // Without a name the address serves as the title, and the address line below still shows it.
    auto* title = new velmora::ElidedLabel(fullName.isEmpty() ? c.email : fullName, this);
    title->setObjectName(QStringLiteral("contactTitle"));
    title->setProperty("velmoraText", QLatin1String("titleSmall"));
    // As wide as the name, so the pill follows it; cut only when the row is short of room.
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titleRow->addWidget(title);
    if (c.isManual) {
        auto* pill = new ContactPill(QStringLiteral("Added by you"), {}, this);
        pill->setObjectName(QStringLiteral("addedByYouPill"));
        titleRow->addWidget(pill, 0, Qt::AlignVCenter);
    }
    // Takes up the rest of the line, so the pill stays beside the name instead of drifting to the
    // right.
    titleRow->addStretch(1);
    col->addLayout(titleRow);

    auto* address = new velmora::ElidedLabel(c.email, this);
    address->setObjectName(QStringLiteral("contactAddress"));
    address->setProperty("velmoraText", QLatin1String("bodySmall"));
    address->setProperty("velmoraTone", QLatin1String("onSurfaceVariant"));
    col->addWidget(address);

    // A position "Buyer" and a department "Sales" give "Buyer · Sales"; one alone stands without
    // the separator, and with neither there is no line at all.
    QStringList role;
    if (hasText(c.position)) role << *c.position;
    if (hasText(c.department)) role << *c.department;
    if (!role.isEmpty()) {
        auto* roleLabel = new velmora::ElidedLabel(role.join(QStringLiteral(" · ")), this);
        roleLabel->setObjectName(QStringLiteral("contactRole"));
        roleLabel->setProperty("velmoraText", QLatin1String("bodySmall"));
        roleLabel->setProperty("velmoraTone", QLatin1String("onSurfaceVariant"));
        col->addWidget(roleLabel);
    }

    m_chipRow = new QWidget(this);
    m_chipRow->setObjectName(QStringLiteral("contactChips"));
    // The flow becomes the layout of m_chipRow here, before the first addChip(), which adds its
    // chip through m_chipRow->layout().
    auto* flow = new ContactChipFlow(m_chipRow, 6, 4);
    flow->setContentsMargins(0, 4, 0, 0);
    const QString companyNameCopy = m_companyName;
    // There is always exactly one of these two chips: a known profile opens directly, otherwise a
    // check is offered from the company name and, if there is one, the person's name. An empty
    // name is passed as no value, not as an empty string.
    if (const std::optional<QString> linkedin = c.linkedinUrl()) {
        const QString url = *linkedin;
        addChip(QStringLiteral("LinkedIn"), QStringLiteral("linkedinChip"),
                [this, url] { report(this, openWebsite(url)); });
    } else {
        const std::optional<QString> person =
            fullName.isEmpty() ? std::nullopt : std::optional<QString>(fullName);
        addChip(QStringLiteral("Check LinkedIn"), QStringLiteral("checkLinkedinChip"),
                [this, companyNameCopy, person] { report(this, checkLinkedin(companyNameCopy, person)); });
    }
    if (hasText(c.phoneNumber)) {
        // Copied for the lambda, which runs on a click, long after the constructor's locals are
        // gone.
        const QString number = *c.phoneNumber;
        addChip(number, QStringLiteral("phoneChip"),
                [this, number] { report(this, openTel(number)); });
    }
    if (const std::optional<QString> twitter = c.twitterUrl()) {
        const QString url = *twitter;
        addChip(QStringLiteral("Twitter/X"), QStringLiteral("twitterChip"),
                [this, url] { report(this, openWebsite(url)); });
    }
    if (!c.sources.isEmpty()) {
        const qsizetype n = c.sources.size();
        addChip(QStringLiteral("Seen on ") + countOf(n, u"page", u"pages"), QStringLiteral("sourcesChip"),
                [this] { showContactSources(this, m_contact); });
    }
    // List names are plain pills, not chips: nothing happens on a click, so they go straight into
    // the flow and stay out of m_chips.
    for (const QString& list : std::as_const(m_listNames)) {
        auto* pill = new ContactPill(list, QStringLiteral("list"), m_chipRow);
        pill->setObjectName(QStringLiteral("contactListPill"));
        flow->addWidget(pill);
    }
    grid->addLayout(col, 0, 1);
    grid->addWidget(m_chipRow, 1, 1, 1, 2);

    auto* trailing = new QHBoxLayout();
    trailing->setSpacing(2);
    // Tests whether a figure is present, not its size, so a confidence of 0 still shows "0%".
    if (c.confidence) {
        auto* confidence = new ContactPill(QString::number(*c.confidence) + QLatin1Char('%'), {}, this);
        confidence->setObjectName(QStringLiteral("confidencePill"));
        trailing->addWidget(confidence, 0, Qt::AlignVCenter);
        trailing->addSpacing(4);
    }
    auto* open = trailingButton(QStringLiteral("open_in_new"), QStringLiteral("Open contact"),
                                QStringLiteral("openContactButton"), this);
    connect(open, &QToolButton::clicked, this, [this] { openContact(this, m_contact.email); });
    trailing->addWidget(open);
    // The pointer is checked before it is dereferenced, since the draft button takes the service
    // itself. The plain mail button below is there with or without settings.
    if (settings) trailing->addWidget(new DraftEmailButton(c.email, *settings, this));
    auto* mail = trailingButton(QStringLiteral("mail_outline"),
                                QStringLiteral("Email ") + c.email + QStringLiteral(" (no CRM copy)"),
                                QStringLiteral("plainEmailButton"), this);
    connect(mail, &QToolButton::clicked, this, [this] { report(this, openEmail(m_contact.email)); });
    trailing->addWidget(mail);
    auto* remove = trailingButton(QStringLiteral("delete_outline"), QStringLiteral("Remove ") + c.email,
                                  QStringLiteral("removeContactButton"), this);
    // The row neither asks nor deletes; whoever handles the signal decides, and the row stays as
    // it is until then.
    connect(remove, &QToolButton::clicked, this, [this] { emit removeRequested(m_contact.email); });
    trailing->addWidget(remove);
    grid->addLayout(trailing, 0, 2, Qt::AlignTop);
}

// Call only once m_chipRow has its layout. Chips keep the order of the calls, both on screen and
// in m_chips. With the row as the connection's context, the action, which captures the row, cannot
// run after the row is gone.
void ContactRow::addChip(const QString& text, const QString& name, std::function<void()> action) {
    auto* chip = new velmora::Chip(text, {}, false, m_chipRow);
    // Denser than the kit's filter chips: a row holds up to three lines of text above them.
    chip->setStyleSheet(
        QStringLiteral("QPushButton { padding: 2px 10px; min-height: 18px; font-size: 12px; }"));
    chip->setObjectName(name);
    connect(chip, &QPushButton::clicked, this, std::move(action));
    m_chipRow->layout()->addWidget(chip);
    m_chips.append(chip);
}

void ContactRow::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed, even when the pointer has left it, so
    // the position check lets the user drag off the row to cancel. Chips and buttons handle their
    // own clicks, which therefore do not copy the address.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        QGuiApplication::clipboard()->setText(m_contact.email);
        velmora::showSnack(this, QStringLiteral("Copied ") + m_contact.email);
        return;
    }
    // Other buttons, and releases outside the row, keep the default handling.
    QFrame::mouseReleaseEvent(event);
}

}  // namespace kelvanto

#include "moc_contact_row.cpp"

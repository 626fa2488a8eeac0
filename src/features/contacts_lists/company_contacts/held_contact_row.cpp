/*
 * Builds one person's row within a company: name, flags, mail-group menu, address, position,
 * engagement and list chips. The row is a snapshot, made whole in the constructor from the contact
 * data and the controller's selection mode, and no code here refreshes it, so a change shows only
 * in a newly built row. The mail-group menu is the exception, as it is filled from the
 * controller's lists each time it opens. Changes go to the controller under the company number and
 * e-mail.
 */
#include "features/contacts_lists/company_contacts/held_contact_row.h"

#include "core/diagnostics/spawn.h"
#include "core/nav/screen_openers.h"
#include "core/widgets/chip_flow_layout.h"
#include "core/widgets/copy_icon_button.h"
#include "features/contacts_lists/company_contacts/company_contacts_controller.h"
#include "features/engagement/widgets/contact_engagement_chip.h"
#include "velmora_design/chip.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::VelmoraThemes;

const QString kRowSource = u"Company Contacts"_s;

// Button and menu texts read "&" as a shortcut mark; a list name shows it as written.
QString literalText(QString text) {
    // "R&D" becomes "R&&D", which Qt draws as "R&D"; a single mark would vanish and underline the
    // D.
    return text.replace(u'&', u"&&"_s);
}

QLabel* selectableText(const QString& text, velmora::TextStyle style, const char* tone, QWidget* parent) {
    auto* label = velmora::makeLabel(text, style, tone, parent);
    // QLabel otherwise guesses the format, and a name or job title containing something like "<b>"
    // would be drawn as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A flag chip: its icon in `onColor` while on, in the outline colour while off.
velmora::Chip* flagChip(const QString& text, const QString& iconName, bool on, const QColor& onColor,
                        QWidget* parent) {
    auto* chip = new velmora::Chip(text, {}, true, parent);
    chip->setChecked(on);
    chip->setIcon(velmora::icon(iconName, on ? onColor : VelmoraThemes::color(ColorRole::outline)));
    chip->setIconSize(QSize(16, 16));
    return chip;
}

}  // namespace

// The row data is needed only during the constructor, as the handlers use members or captured
// copies. onNewList may be empty, and "New list…" then does nothing.
HeldContactRow::HeldContactRow(CompanyContactsController& controller, const QString& companyNumber,
                               const CompanyContactRow& row, std::function<void()> onNewList, QWidget* parent)
    : QWidget(parent), m_controller(&controller), m_companyNumber(companyNumber), m_email(row.email) {
    setObjectName(u"contactRow"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(2);

    // Name line: the name with its buttons, then the flags and the mail-group menu, which go under
    // the name when the row is too narrow for both.
    auto* line = new QWidget(this);
    auto* flow = new ChipFlowLayout(line, 8, 2);
    flow->setLastAtRight(true);
    auto* nameGroup = new QWidget(line);
    auto* nameRow = new QHBoxLayout(nameGroup);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(4);
    const QString key = CompanyContactsController::keyOf(companyNumber, row.email);
    // The box is made only in selection mode and the "Open contact" button only outside it. A row
    // never switches between the two, so a change of mode needs a new row.
    if (controller.isSelecting()) {
        m_box = new QCheckBox(nameGroup);
        m_box->setObjectName(u"contactSelect"_s);
        m_box->setChecked(controller.isSelected(key));
        // Connected after the mark is set: setChecked(true) emits toggled, which would report the
        // person's existing selection back to the controller.
        connect(m_box, &QCheckBox::toggled, this, [this, key](bool on) {
            if (m_controller) m_controller->setSelected(key, on);
        });
        nameRow->addWidget(m_box);
    }
    auto* name = selectableText(row.displayName(), velmora::TextStyle::bodyMedium, "onSurface", nameGroup);
    name->setObjectName(u"contactName"_s);
    QFont nf = name->font();
    nf.setWeight(QFont::Medium);
    name->setFont(nf);
    nameRow->addWidget(name);
    nameRow->addWidget(new CopyIconButton(row.displayName(), u"name"_s, 15, nameGroup));
    if (!controller.isSelecting()) {
        m_openContact = velmora::makeIconButton(u"open_in_new"_s, u"Open contact"_s, 15, nameGroup);
        m_openContact->setObjectName(u"openContact"_s);
        connect(m_openContact, &QToolButton::clicked, this, [this] { openContact(this, m_email); });
        nameRow->addWidget(m_openContact);
    }
    flow->addWidget(nameGroup);

    auto* actions = new QWidget(line);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(4);
    const velmora::VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    m_validated = flagChip(u"Validated"_s, u"verified"_s, row.validated, s.primary, actions);
    m_validated->setObjectName(u"validatedChip"_s);
    // `on` is the flag as it was when the row was built, and a click asks for the opposite, so a
    // validated person gets setValidated with false. The chip's own mark is no guide here, because
    // the click has already flipped it.
    connect(m_validated, &QPushButton::clicked, this, [this, on = row.validated] {
        if (m_controller) spawn(m_controller->setValidated(m_companyNumber, m_email, !on), kRowSource);
    });
    m_target = flagChip(u"Target prospect"_s, u"star"_s, row.targetProspect, s.soft(), actions);
    m_target->setObjectName(u"targetChip"_s);
    connect(m_target, &QPushButton::clicked, this, [this, on = row.targetProspect] {
        if (m_controller) spawn(m_controller->setTargetProspect(m_companyNumber, m_email, !on), kRowSource);
    });
    actionRow->addWidget(m_validated);
    actionRow->addWidget(m_target);

    // The mail-group menu: every loaded list, ticked when the person is in it, then "New list…".
    m_mailGroups = velmora::makeIconButton(u"playlist_add"_s, u"Add to mail group"_s, 20, actions);
    m_mailGroups->setObjectName(u"mailGroupButton"_s);
    m_mailGroups->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_mailGroups);
    menu->setObjectName(u"mailGroupMenu"_s);
    const QList<qint64> inLists = row.listIds;
    // Filling the menu on opening lets it include lists made after the row was built. The ticks
    // come from the copy of the person's list ids taken with the row.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, inLists, onNewList] {
        // Deletes the actions the menu owns, and their connections with them, so opening it again
        // does not double the entries.
        menu->clear();
        if (!m_controller) return;
        for (const ContactList& list : m_controller->lists()) {
            QAction* a = menu->addAction(literalText(list.name));
            a->setCheckable(true);
            a->setChecked(inLists.contains(list.listId));
            a->setData(list.listId);
            // Only the list's id is passed on, not the action's new tick, so adding or removing is
            // decided by the controller.
            connect(a, &QAction::triggered, this, [this, id = list.listId] {
                if (m_controller) spawn(m_controller->toggleList(m_companyNumber, m_email, id), kRowSource);
            });
        }
        menu->addSeparator();
        QAction* fresh = menu->addAction(u"New list…"_s);
        // The other entries carry their list's id as data; this one stands for no existing list
        // and carries -1.
        fresh->setData(-1);
        connect(fresh, &QAction::triggered, this, [onNewList] {
            // Calling an empty std::function throws, hence the test.
            if (onNewList) onNewList();
        });
    });
    m_mailGroups->setMenu(menu);
    actionRow->addWidget(m_mailGroups);
    flow->addWidget(actions);
    col->addWidget(line);

    // Address.
    auto* mailLine = new QHBoxLayout();
    mailLine->setSpacing(4);
    auto* mail = selectableText(row.email, velmora::TextStyle::bodySmall, "onSurface", this);
    mail->setObjectName(u"contactEmail"_s);
    mailLine->addWidget(mail);
    mailLine->addWidget(new CopyIconButton(row.email, u"email"_s, 15, this));
    mailLine->addStretch(1);
    col->addLayout(mailLine);

    // A missing position and an empty one are treated alike, so neither leaves a blank line.
    if (row.position && !row.position->isEmpty()) {
        auto* position =
            selectableText(*row.position, velmora::TextStyle::bodySmall, "onSurfaceVariant", this);
        position->setObjectName(u"contactPosition"_s);
        col->addWidget(position);
    }

    col->addWidget(new ContactEngagementChip(companyNumber, row.email, this));

    // Without any list the holder is not made at all, as even an empty one would add the column's
    // spacing.
    if (!row.listIds.isEmpty()) {
        auto* chips = new QWidget(this);
        chips->setObjectName(u"contactLists"_s);
        auto* flow = new ChipFlowLayout(chips, 6, 4);
        for (qint64 id : row.listIds) {
            // The row holds only ids, so the name is looked up now and stays as it is until the
            // row is rebuilt.
            auto* chip = new velmora::Chip(controller.listName(id), u"list"_s, false, chips);
            chip->setObjectName(u"listChip"_s);
            chip->setIconSize(QSize(14, 14));
            // These chips only show membership and have no click handler, so they are kept out of
            // the keyboard's tab order.
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setProperty("velmoraSmall", true);
            flow->addWidget(chip);
        }
        col->addWidget(chips);
    }
    col->addWidget(velmora::makeDivider(this));
}

}  // namespace kelvanto

#include "moc_held_contact_row.cpp"

/*
 * Builds the widgets of one contact list member's row and passes the user's clicks on to the
 * callbacks given in its options. The constructor does nearly all the work and reads the options
 * once, so switching select mode on or off takes a new row. The tick box and the remove button
 * call copies of their callbacks held in the signal connections, while the name is a plain label
 * whose clicks reach the open callback through the row's event filter. The row changes no list
 * itself.
 */
#include "features/contacts_lists/list_detail/list_member_row.h"

#include "core/settings/app_settings_service.h"
#include "core/widgets/copy_icon_button.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using velmora::ColorRole;

// A column that takes its share of the row whatever its text, so the columns of all rows align.
QWidget* column(QWidget* parent) {
    // Ignored makes the layout disregard the width hint, leaving the stretch factors to divide the
    // space: with 3, 4 and 3, a remaining 500 pixels become 150, 200 and 150.
    auto* w = new QWidget(parent);
    w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return w;
}

// The label is made without a parent; it gets one when the badges layout is added to the name
// column's layout.
QLabel* smallIcon(const QString& name, ColorRole role, const QString& tip) {
    auto* l = new QLabel;
    l->setPixmap(velmora::icon(name, role).pixmap(13, 13));
    l->setToolTip(tip);
    return l;
}

}  // namespace

// Only onOpen is moved out of the by-value options, so the other fields can still be read below.
// The lambdas copy their callbacks because the options end with the constructor.
ListMemberRow::ListMemberRow(const ContactListMember& member, Options options, QWidget* parent)
    : QWidget(parent), m_member(member), m_onOpen(std::move(options.onOpen)) {
    setObjectName(u"listMemberRow"_s);
    setProperty("email", member.email);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);

    if (options.selecting) {
        m_box = new QCheckBox(this);
        m_box->setObjectName(u"memberSelect"_s);
        // Set before the signal is connected, so showing an existing selection does not report
        // itself as a user's change.
        m_box->setChecked(options.selected);
        connect(m_box, &QCheckBox::toggled, this, [cb = options.onSelected](bool on) {
            if (cb) cb(on);
        });
        row->addWidget(m_box, 0, Qt::AlignTop);
    }

    // Name.
    QWidget* nameCol = column(this);
    auto* nameV = new QVBoxLayout(nameCol);
    nameV->setContentsMargins(0, 0, 0, 0);
    nameV->setSpacing(0);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(2);
    const QString name = member.displayName();
    m_name = new velmora::ElidedLabel(name, nameCol);
    m_name->setObjectName(u"memberName"_s);
    // In select mode no event filter is installed, so a click on the name never reaches onOpen.
    if (!options.selecting) {
        velmora::setTone(m_name, "primary");
        m_name->setCursor(Qt::PointingHandCursor);
        m_name->installEventFilter(this);
    }
    nameLine->addWidget(m_name, 1);
    auto* copyName = new CopyIconButton(name, u"name"_s, 13, nameCol);
    copyName->setObjectName(u"copyName"_s);
    m_name->setMinimumHeight(copyName->sizeHint().height());
    nameLine->addWidget(copyName);
    nameV->addLayout(nameLine);
    if (member.validated || member.targetProspect) {
        auto* badges = new QHBoxLayout;
        badges->setSpacing(4);
        if (member.validated) badges->addWidget(smallIcon(u"verified"_s, ColorRole::primary, u"Validated"_s));
        if (member.targetProspect)
            badges->addWidget(smallIcon(u"star"_s, ColorRole::tertiary, u"Target prospect"_s));
        badges->addStretch(1);
        nameV->addLayout(badges);
    }
    row->addWidget(nameCol, 3);

    // E-mail.
    QWidget* mailCol = column(this);
    auto* mailLine = new QHBoxLayout(mailCol);
    mailLine->setContentsMargins(0, 0, 0, 0);
    mailLine->setSpacing(2);
    auto* email = new velmora::ElidedLabel(member.email, mailCol);
    email->setObjectName(u"memberEmail"_s);
    email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    mailLine->addWidget(email, 1);
    // Takes the full address from the member, since the label beside it may show it shortened.
    auto* copyEmail = new CopyIconButton(member.email, u"email"_s, 13, mailCol);
    copyEmail->setObjectName(u"copyEmail"_s);
    mailLine->addWidget(copyEmail);
    // The QPointer is also null once the service has been destroyed, so it is tested before being
    // dereferenced.
    if (options.settings) mailLine->addWidget(new DraftEmailButton(member.email, *options.settings, mailCol));
    row->addWidget(mailCol, 4, Qt::AlignTop);

    // Role.
    QWidget* roleCol = column(this);
    // Has to be built after the e-mail column: the minimum height below comes from mailLine's size
    // hint, which counts just the widgets already added. A missing position gives an empty label,
    // and the column keeps its share.
    auto* roleLine = new QHBoxLayout(roleCol);
    roleLine->setContentsMargins(0, 0, 0, 0);
    auto* role = new velmora::ElidedLabel(member.position.value_or(QString()), roleCol);
    role->setObjectName(u"memberRole"_s);
    velmora::setTone(role, "onSurfaceVariant");
    // As tall as the e-mail line (its draft button is taller than a copy button), so the three
    // columns share one text line.
    role->setMinimumHeight(mailLine->sizeHint().height());
    role->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    roleLine->addWidget(role);
    row->addWidget(roleCol, 3, Qt::AlignTop);

    // The callback is tested here, so the click handler can call its copy without asking again.
    if (!options.selecting && options.onRemove) {
        m_remove = velmora::makeIconButton(u"remove_circle_outline"_s, u"Remove from this list"_s, 18, this);
        m_remove->setObjectName(u"removeMember"_s);
        connect(m_remove, &QToolButton::clicked, this, [cb = options.onRemove] { cb(); });
        row->addWidget(m_remove, 0, Qt::AlignTop);
    }
}

// Returning true keeps the handled release from the label. Other events, other buttons and an
// empty onOpen go to the base class.
bool ListMemberRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_name && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_onOpen) {
        m_onOpen();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kelvanto

#include "moc_list_member_row.cpp"

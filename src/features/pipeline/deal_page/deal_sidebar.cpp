/*
 * Builds the side column of a deal page: a summary at the top, then collapsible panels for
 * details, source, person, participants, organisation and history. The constructor restores which
 * panels are open from the preferences and then builds the column, because the build reads that
 * state at its end. A panel registers its heading, an empty body and a builder under a key; the
 * builder runs when the panel is first opened or its body is first asked for. A click on a heading
 * flips the state, updates bodies and chevrons, and saves the whole set.
 */
#include "features/pipeline/deal_page/deal_sidebar.h"

#include "core/company_status_info.h"
#include "core/format.h"
#include "core/link_launcher.h"
#include "core/register_texts.h"
#include "core/source_labels.h"
#include "core/util/plural.h"
#include "core/widgets/outcome_chip.h"
#include "features/pipeline/deal_page/deal_participants.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/chip.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

// These strings are also the names under which panel states are saved, so renaming one loses its
// stored state. Other code picks them by position, so a new order here would have to be matched in
// defaultSidebarPanels and build.
const QStringList kKeys{QStringLiteral("summary"),      QStringLiteral("details"),
                        QStringLiteral("source"),       QStringLiteral("person"),
                        QStringLiteral("participants"), QStringLiteral("organisation"),
                        QStringLiteral("history")};

// A row or label that runs an action when clicked.
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget* parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap)) {
        // An empty callback is allowed: the area then keeps the normal cursor and ignores clicks,
        // so callers can pass on an action that may be missing.
        if (m_onTap) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release and only inside the area, so a press can still be called off by dragging
        // away.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Makes a missing text and a blank one the same, so callers need a single isEmpty test.
QString trimmedText(const std::optional<QString>& s) {
    return s ? s->trimmed() : QString();
}

QLabel* small(const QString& text, const char* tone, QWidget* parent) {
    QLabel* l = makeLabel(text, TextStyle::bodySmall, tone, parent);
    l->setWordWrap(true);
    return l;
}

QWidget* iconRow(const QString& iconName, QWidget* text, ColorRole role = ColorRole::onSurfaceVariant,
                 std::function<void()> onTap = {}) {
    // The row is created without a parent and belongs to the layout it is added to. It takes over
    // the text widget too, which is why callers may create that one without a parent.
    auto* row = new TapArea(std::move(onTap));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    h->addWidget(new IconLabel(iconName, 16, role, row), 0, Qt::AlignTop);
    text->setParent(row);
    h->addWidget(text, 1);
    return row;
}

// One label and value line. A trailing widget takes the place of the value, which is then not
// looked at; a missing or blank value shows a dash.
QWidget* kv(const QString& labelText, const std::optional<QString>& value, QWidget* trailing = nullptr) {
    auto* row = new QWidget();
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    QLabel* l = makeLabel(labelText, TextStyle::bodySmall, "onSurfaceVariant", row);
    // A fixed label width lines up the values of successive rows as one column.
    l->setFixedWidth(104);
    h->addWidget(l, 0, Qt::AlignTop);
    if (trailing) {
        trailing->setParent(row);
        h->addWidget(trailing, 1);
    } else {
        const QString v = trimmedText(value);
        QLabel* shown = v.isEmpty()
                            ? makeLabel(QStringLiteral("—"), TextStyle::bodySmall, "onSurfaceVariant", row)
                            : small(v, nullptr, row);
        // The name follows the visible label, as in "kv_Stage", so rewording a label also changes
        // the name by which the value can be found. Trailing widgets keep the name they came with.
        shown->setObjectName(QStringLiteral("kv_") + labelText);
        h->addWidget(shown, 1);
    }
    return row;
}

void report(QWidget* from, const std::optional<QString>& failure) {
    // An empty optional means there is nothing to tell, so a link that opened passes silently.
    if (failure) showSnack(from, *failure);
}

}  // namespace

// Must hold each key that can be toggled: restoring, isOpen and toggle all search this list and
// ignore a key that is not in it.
SidebarPanels defaultSidebarPanels() {
    return {{kKeys[0], true},  {kKeys[1], false}, {kKeys[2], false}, {kKeys[3], true},
            {kKeys[4], false}, {kKeys[5], true},  {kKeys[6], true}};
}

SidebarPanels restoreSidebarPanels(const std::optional<QStringList>& stored) {
    // Starting from the defaults means that a panel missing from the stored list keeps its
    // default, and an unknown stored key is dropped. If a key is stored twice, the later entry
    // wins.
    SidebarPanels panels = defaultSidebarPanels();
    if (!stored) return panels;
    for (const QString& entry : *stored) {
        // For "details=1" the sign is at 7, the key is "details" and the rest is "1", so the panel
        // opens. Any other rest closes it. "details" gives -1 and "=1" gives 0, and both are
        // skipped.
        const qsizetype eq = entry.lastIndexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = entry.left(eq);
        for (auto& p : panels)
            if (p.first == key) p.second = entry.mid(eq + 1) == QLatin1String("1");
    }
    return panels;
}

// The counterpart of restoreSidebarPanels. It writes all panels, so after the first toggle even
// those still at their default are stored explicitly.
QStringList storedSidebarPanels(const SidebarPanels& panels) {
    QStringList out;
    for (const auto& p : panels) out << p.first + (p.second ? QStringLiteral("=1") : QStringLiteral("=0"));
    return out;
}

DealSidebar::DealSidebar(const DealDetail& detail, Actions actions, QWidget* parent)
    : QWidget(parent), m_detail(detail), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("dealSidebar"));
    std::optional<QStringList> stored;
    // Asking contains first keeps "never saved" apart from a saved list.
    if (Preferences::contains(kSidebarPanelsKey)) stored = Preferences::stringList(kSidebarPanelsKey);
    m_panels = restoreSidebarPanels(stored);
    build();
}

bool DealSidebar::isOpen(const QString& key) const {
    for (const auto& p : m_panels)
        if (p.first == key) return p.second;
    return false;
}

// Opens a closed panel or closes an open one. An unknown key returns before anything is redrawn or
// saved.
void DealSidebar::toggle(const QString& key) {
    bool found = false;
    for (auto& p : m_panels)
        if (p.first == key) {
            p.second = !p.second;
            found = true;
        }
    if (!found) return;
    applyPanels();
    Preferences::setStringList(kSidebarPanelsKey, storedSidebarPanels(m_panels));
}

QWidget* DealSidebar::heading(const QString& key) const {
    return m_headings.value(key);
}
QWidget* DealSidebar::panelBody(const QString& key) {
    // Builds the content even while the panel is closed, so the caller never gets an empty shell
    // for a known key. Visibility stays as it is. An unknown key gives null.
    fill(key);
    return m_bodies.value(key);
}

void DealSidebar::fill(const QString& key) {
    // take removes the builder as it returns it, so a body is filled once at most. Later calls,
    // and unknown keys, get a null pointer and stop on the next line.
    const BodyBuilder build = m_unbuilt.take(key);
    if (!build) return;
    QWidget* content = (this->*build)();
    content->setParent(m_bodies.value(key));
    m_bodies.value(key)->layout()->addWidget(content);
}

// Brings the widgets in line with m_panels and can be called again at no harm. Closing only hides
// a body, so its content is still there when the panel is reopened.
void DealSidebar::applyPanels() {
    for (auto it = m_bodies.cbegin(); it != m_bodies.cend(); ++it) {
        // Filled before it is shown, so the body does not appear empty first.
        if (isOpen(it.key())) fill(it.key());
        it.value()->setVisible(isOpen(it.key()));
    }
    for (auto it = m_headings.cbegin(); it != m_headings.cend(); ++it)
        if (auto* chevron = it.value()->findChild<IconLabel*>(QStringLiteral("chevron")))
            chevron->setIconName(isOpen(it.key()) ? QStringLiteral("expand_more")
                                                  : QStringLiteral("chevron_right"));
}

// Lays out the scrolling column from top to bottom, in the order of the calls. With the default
// states, only the person, organisation and history bodies are built here; details, source and
// participants wait for their first opening.
void DealSidebar::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget();
    inner->setObjectName(QStringLiteral("sidebarContent"));
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 12, 16, 24);
    col->setSpacing(6);
    // Added directly and not through addPanel, so it has no heading and no toggle hides it.
    col->addWidget(summary());
    addPanel(col, kKeys[1], QStringLiteral("tune"), QStringLiteral("Details"), std::nullopt,
             &DealSidebar::detailsBody);
    addPanel(col, kKeys[2], QStringLiteral("input"), QStringLiteral("Source"), std::nullopt,
             &DealSidebar::sourceBody);
    addPanel(col, kKeys[3], QStringLiteral("person"), QStringLiteral("Person"), std::nullopt,
             &DealSidebar::personBody);
    addPanel(col, kKeys[4], QStringLiteral("group"), QStringLiteral("Participants"),
             qint64(m_detail.participants().size()), &DealSidebar::participantsBody);
    addPanel(col, kKeys[5], QStringLiteral("business"), QStringLiteral("Organisation"), std::nullopt,
             &DealSidebar::organisationBody);
    addPanel(col, kKeys[6], QStringLiteral("history"), QStringLiteral("History"), m_detail.companyActivities,
             &DealSidebar::historyBody);
    col->addWidget(makeDivider(inner));
    const Deal& d = m_detail.deal;
    for (const auto& [prefix, date] : {std::pair{QStringLiteral("Updated: "), trimmedText(d.updatedAt)},
                                       std::pair{QStringLiteral("Created: "), trimmedText(d.createdAt)}}) {
        // A deal without one of the dates simply has one line less, not a label with nothing
        // behind it.
        if (date.isEmpty()) continue;
        col->addWidget(small(prefix + formatIsoDate(date), "onSurfaceVariant", inner));
    }
    // Takes up the spare height, so a short column stays packed at the top.
    col->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    // Comes last because it walks the maps that the addPanel calls fill; only now do open panels
    // get content and closed ones get hidden.
    applyPanels();
}

// Adds a divider, a clickable heading and an empty body to the column and files them under the
// key. The builder is only stored here; fill runs it later. Keys must be unique, since a second
// panel with the same key would replace the first in the maps.
void DealSidebar::addPanel(QVBoxLayout* column, const QString& key, const QString& iconName,
                           const QString& title, std::optional<qint64> count, BodyBuilder build) {
    column->addWidget(makeDivider());
    // The key is captured by copy, because the click comes after this call has returned.
    auto* head = new TapArea([this, key] { toggle(key); });
    head->setObjectName(QStringLiteral("panel_") + key);
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(0, 6, 0, 6);
    h->setSpacing(8);
    // The icon given here is provisional: applyPanels sets the one that fits the panel's state.
    auto* chevron = new IconLabel(QStringLiteral("expand_more"), 18, ColorRole::onSurfaceVariant, head);
    chevron->setObjectName(QStringLiteral("chevron"));
    h->addWidget(chevron);
    h->addWidget(new IconLabel(iconName, 18, ColorRole::onSurfaceVariant, head));
    h->addWidget(makeLabel(title, TextStyle::titleSmall, nullptr, head));
    // No pill for a panel without a count, nor for a count of 0.
    if (count && *count > 0) {
        auto* pill = new CountChip(int(*count), head);
        pill->setObjectName(QStringLiteral("count_") + key);
        h->addWidget(pill);
    }
    h->addStretch(1);
    column->addWidget(head);
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("body_") + key);
    auto* holder = new QVBoxLayout(body);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    column->addWidget(body);
    m_headings.insert(key, head);
    m_bodies.insert(key, body);
    // Its presence in this map marks the body as still empty.
    m_unbuilt.insert(key, build);
}

QWidget* DealSidebar::summary() {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("sidebarSummary"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(6);
    const Deal& d = m_detail.deal;
    auto* top = new QHBoxLayout();
    // A deal without a value gets a muted phrase in place of the large figure, so the line is
    // never blank.
    const std::optional<QString> value = d.valueLabel();
    QLabel* v =
        value ? makeLabel(*value, TextStyle::titleLarge, "primary", box)
              : makeLabel(QStringLiteral("No value set"), TextStyle::bodyLarge, "onSurfaceVariant", box);
    v->setObjectName(QStringLiteral("summaryValue"));
    top->addWidget(v, 1);
    top->addWidget(new OutcomeChip(d.status, std::nullopt, false, true, box));
    col->addLayout(top);
    if (const QString stage = trimmedText(m_detail.stageName); !stage.isEmpty())
        col->addWidget(iconRow(QStringLiteral("flag"), makeLabel(stage, TextStyle::titleSmall, nullptr)));
    QLabel* company = makeLabel(m_detail.company.displayName(), TextStyle::titleSmall, "primary");
    company->setObjectName(QStringLiteral("summaryCompany"));
    company->setWordWrap(true);
    // Room for two wrapped lines plus 4 pixels, for example 40 with a line spacing of 18. A longer
    // name is cut off there.
    company->setMaximumHeight(company->fontMetrics().lineSpacing() * 2 + 4);
    col->addWidget(iconRow(QStringLiteral("business"), company, ColorRole::primary, m_actions.openCompany));
    if (const std::optional<DealContact> primary = m_detail.primaryContact()) {
        auto* name = new ElidedLabel(primary->displayName());
        setTone(name, "primary");
        name->setObjectName(QStringLiteral("summaryContact"));
        const QString email = trimmedText(primary->email);
        // Stays empty unless there is both an address and an action, and the row then looks and
        // behaves like plain text.
        std::function<void()> tap;
        if (!email.isEmpty() && m_actions.openContact) tap = [this, email] { m_actions.openContact(email); };
        col->addWidget(iconRow(QStringLiteral("person"), name, ColorRole::primary, tap));
    }
    // A missing date and one that formats to an empty string are treated alike: the row is left
    // out.
    const QString close = d.expectedClose ? formatIsoDate(*d.expectedClose) : QString();
    if (!close.isEmpty())
        col->addWidget(iconRow(QStringLiteral("event"), small(QStringLiteral("Expected close ") + close,
                                                              "onSurfaceVariant", nullptr)));
    return box;
}

// Shows the same rows for each deal, with a dash from kv where a value is missing, so a gap is
// visible as such.
QWidget* DealSidebar::detailsBody() {
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(0);
    const Deal& d = m_detail.deal;
    col->addWidget(
        kv(QStringLiteral("Organisation type"),
           m_detail.orgType ? std::optional<QString>(companyTypeLabel(*m_detail.orgType)) : std::nullopt));
    col->addWidget(kv(QStringLiteral("Stage"), m_detail.stageName));
    col->addWidget(kv(QStringLiteral("Status"), OutcomeChip::labelFor(d.status)));
    col->addWidget(kv(QStringLiteral("Value"), d.valueLabel()));
    col->addWidget(
        kv(QStringLiteral("Expected close"),
           d.expectedClose ? std::optional<QString>(formatIsoDate(*d.expectedClose)) : std::nullopt));
    // Falls back to the owner named in Pipedrive when the deal has no owner name. The test is for
    // presence, so an owner name that is present but blank is still chosen and shows a dash.
    col->addWidget(
        kv(QStringLiteral("Owner"), m_detail.ownerName ? m_detail.ownerName : m_detail.pipedriveOwner));
    return body;
}

QWidget* DealSidebar::sourceBody() {
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(0);
    // The default, kept when the deal is not imported and its source yields no label. An import
    // outranks a source, so an imported deal never shows its source label here.
    QString came = QStringLiteral("Created here");
    if (m_detail.isImported())
        came = QStringLiteral("Imported from Pipedrive");
    else if (const QString s = sourceLabel(trimmedText(m_detail.source)); !s.isEmpty())
        came = s;
    col->addWidget(kv(QStringLiteral("Came from"), came));
    // Unlike the rows in the details panel, these appear only when the deal carries the value, so
    // a deal created here does not list a series of dashes.
    if (m_detail.pipedrivePipeline)
        col->addWidget(kv(QStringLiteral("Original pipeline"), m_detail.pipedrivePipeline));
    if (m_detail.pipedriveOwner)
        col->addWidget(kv(QStringLiteral("Original owner"), m_detail.pipedriveOwner));
    if (m_detail.pipedriveId) col->addWidget(kv(QStringLiteral("Pipedrive ID"), m_detail.pipedriveId));
    col->addWidget(kv(QStringLiteral("Added"), formatIsoDate(trimmedText(m_detail.deal.createdAt))));
    return body;
}

// One person as a clickable block. The basic form has the name, a mark, the position and the
// address; detailed adds phone, LinkedIn and scores. Blank parts leave no gap.
QWidget* DealSidebar::contactBlock(const DealContact& c, bool detailed) {
    const QString email = trimmedText(c.email);
    std::function<void()> tap;
    if (!email.isEmpty() && m_actions.openContact) tap = [this, email] { m_actions.openContact(email); };
    // The whole block is the click target, while the buttons inside take their own clicks, so
    // calling a number does not open the contact as well.
    auto* block = new TapArea(tap);
    block->setObjectName(QStringLiteral("contactBlock"));
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(2);
    auto* top = new QHBoxLayout();
    top->setSpacing(6);
    auto* name = new ElidedLabel(c.displayName(), block);
    setTextStyle(name, TextStyle::titleSmall);
    top->addWidget(name, 1);
    // The same precedence as in DealParticipantsModel: blocked before target, and bounced before
    // unsubscribed in the tooltip. A change to one should be made in the other, or the two panels
    // will disagree.
    if (c.bounced || c.unsubscribed) {
        auto* blocked = new IconLabel(QStringLiteral("block"), 16, ColorRole::error, block);
        blocked->setObjectName(QStringLiteral("doNotEmail"));
        blocked->setToolTip(c.bounced ? QStringLiteral("Bounced — do not email")
                                      : QStringLiteral("Unsubscribed — do not email"));
        top->addWidget(blocked);
    } else if (c.targetProspect) {
        auto* star = new IconLabel(QStringLiteral("star"), 16, ColorRole::warning, block);
        star->setObjectName(QStringLiteral("targetProspect"));
        star->setToolTip(QStringLiteral("Target prospect"));
        top->addWidget(star);
    }
    col->addLayout(top);
    if (const QString pos = trimmedText(c.position); !pos.isEmpty()) {
        QLabel* p = small(pos, "onSurfaceVariant", block);
        // The same limit of two lines plus 4 pixels as the participant rows use, so a position
        // takes up similar space in both panels.
        p->setMaximumHeight(p->fontMetrics().lineSpacing() * 2 + 4);
        col->addWidget(p);
    }
    // A contact known only by the address shows it once, as the name.
    if (!email.isEmpty() && email != c.displayName()) {
        auto* e = new ElidedLabel(email, block);
        setTextStyle(e, TextStyle::bodySmall);
        setTone(e, "primary");
        col->addWidget(e);
    }
    if (detailed) {
        if (const QString phone = trimmedText(c.phone); !phone.isEmpty()) {
            QPushButton* b = makeButton(phone, ButtonKind::text, QStringLiteral("call"), block);
            b->setObjectName(QStringLiteral("contactPhone"));
            // The number is copied into the handler, since the contact passed in need not outlive
            // this call. A failure to open it is shown as a snack.
            connect(b, &QPushButton::clicked, this, [this, phone] { report(this, openTel(phone)); });
            col->addWidget(b, 0, Qt::AlignLeft);
        }
        if (const QString url = trimmedText(c.linkedinUrl); !url.isEmpty()) {
            QPushButton* b = makeButton(QStringLiteral("LinkedIn"), ButtonKind::text,
                                        QStringLiteral("open_in_new"), block);
            b->setObjectName(QStringLiteral("contactLinkedIn"));
            connect(b, &QPushButton::clicked, this, [this, url] { report(this, openWebsite(url)); });
            col->addWidget(b, 0, Qt::AlignLeft);
        }
        // Either score can be missing: 40 and 12 give "Lead score 40 · engagement 12", and a
        // missing lead score leaves "engagement 12". Only presence is tested, so a score of 0 is
        // shown.
        QStringList parts;
        if (c.leadScore) parts << QStringLiteral("Lead score %1").arg(*c.leadScore);
        if (c.engagementScore) parts << QStringLiteral("engagement %1").arg(*c.engagementScore);
        if (!parts.isEmpty())
            col->addWidget(small(parts.join(QStringLiteral(" · ")), "onSurfaceVariant", block));
    }
    return block;
}

// Three outcomes: a contact record gives the detailed block, an address without a record is named
// in a sentence, and with neither the panel says that no contact is set.
QWidget* DealSidebar::personBody() {
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 8);
    if (const std::optional<DealContact> primary = m_detail.primaryContact()) {
        col->addWidget(contactBlock(*primary, true));
        return body;
    }
    const QString email = trimmedText(m_detail.deal.primaryEmail);
    col->addWidget(small(email.isEmpty()
                             ? QStringLiteral("No contact set on this deal.")
                             : QStringLiteral("This deal names ") + email +
                                   QStringLiteral(", but we hold no contact record for them yet."),
                         "onSurfaceVariant", body));
    return body;
}

QWidget* DealSidebar::participantsBody() {
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 8);
    const QList<DealContact> others = m_detail.participants();
    if (others.isEmpty())
        col->addWidget(
            small(QStringLiteral("No other contacts held at this company."), "onSurfaceVariant", body));
    else
        col->addWidget(new DealParticipantsView(others, m_actions.openContact, body));
    return body;
}

QWidget* DealSidebar::organisationBody() {
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(0);
    const DealCompany& c = m_detail.company;
    QLabel* name = makeLabel(c.displayName(), TextStyle::titleSmall, "primary");
    name->setWordWrap(true);
    // With no openCompany action the name stays readable but does not react.
    auto* nameTap = new TapArea(m_actions.openCompany, body);
    nameTap->setObjectName(QStringLiteral("organisationName"));
    auto* nl = new QHBoxLayout(nameTap);
    nl->setContentsMargins(0, 0, 0, 4);
    name->setParent(nameTap);
    nl->addWidget(name);
    col->addWidget(nameTap);
    // An unconfirmed number is not shown at all: the warning takes the place of the row, so nobody
    // copies it as fact.
    if (c.unverifiedNumber) {
        QLabel* t = small(QStringLiteral("Registration not yet confirmed"), "warning", nullptr);
        col->addWidget(iconRow(QStringLiteral("help_outline"), t, ColorRole::warning));
    } else {
        col->addWidget(kv(QStringLiteral("Company no."), c.companyNumber));
    }
    const CompanyStatusInfo status = CompanyStatusInfo::of(c.companyStatus);
    // No row for a status without a label. A flagged status is drawn in the error tone so it
    // stands out from the plain values.
    if (status.label() && !status.label()->isEmpty()) {
        QLabel* s = small(*status.label(), status.flagged() ? "error" : nullptr, nullptr);
        // Passed as the trailing widget, because the plain value form of kv has no way to set a
        // tone.
        col->addWidget(kv(QStringLiteral("Status"), std::nullopt, s));
    }
    if (const QString site = trimmedText(c.website); !site.isEmpty()) {
        auto* link = new ElidedLabel(site);
        setTextStyle(link, TextStyle::bodySmall);
        setTone(link, "primary");
        // The address is captured by copy for the later click, and report shows a message if
        // opening it fails.
        auto* tap = new TapArea([this, site] { report(this, openWebsite(site)); });
        tap->setObjectName(QStringLiteral("organisationWebsite"));
        auto* tl = new QHBoxLayout(tap);
        tl->setContentsMargins(0, 0, 0, 0);
        link->setParent(tap);
        tl->addWidget(link);
        col->addWidget(kv(QStringLiteral("Website"), std::nullopt, tap));
    }
    // These rows depend on presence alone, so a value that is present but blank still gets its
    // row, with a dash.
    if (c.technology) col->addWidget(kv(QStringLiteral("Industry"), c.technology));
    if (c.jurisdiction) col->addWidget(kv(QStringLiteral("Jurisdiction"), c.jurisdiction->toUpper()));
    if (c.registryRef) col->addWidget(kv(QStringLiteral("Registry ref"), c.registryRef));
    return body;
}

QWidget* DealSidebar::historyBody() {
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 8);
    const qint64 n = m_detail.companyActivities;
    // Without recorded activity the panel ends with this sentence; the counts and the button would
    // lead nowhere.
    if (n == 0) {
        col->addWidget(
            small(QStringLiteral("No history recorded for this company yet."), "onSurfaceVariant", body));
        return body;
    }
    QLabel* count = small(
        countOf(n, u"recorded interaction", u"recorded interactions") + QStringLiteral(" with this company"),
        nullptr, body);
    count->setObjectName(QStringLiteral("historyCount"));
    col->addWidget(count);
    // The narrower counts appear only above 0. With 5 activities, 2 on this deal and none open,
    // the panel shows the total and "2 of them on this deal", and no line about open items.
    if (m_detail.dealActivities > 0)
        col->addWidget(small(QStringLiteral("%1 of them on this deal").arg(m_detail.dealActivities),
                             "onSurfaceVariant", body));
    if (m_detail.openItems > 0)
        col->addWidget(small(QStringLiteral("%1 still open").arg(m_detail.openItems), "warning", body));
    QPushButton* view =
        makeButton(QStringLiteral("View company history"), ButtonKind::text, QStringLiteral("history"), body);
    view->setObjectName(QStringLiteral("viewHistoryButton"));
    connect(view, &QPushButton::clicked, this, [this] {
        // The action is checked at the moment of the click, since calling an empty std::function
        // would throw.
        if (m_actions.openHistory) m_actions.openHistory();
    });
    col->addWidget(view, 0, Qt::AlignLeft);
    return body;
}

}  // namespace kelvanto

#include "moc_deal_sidebar.cpp"

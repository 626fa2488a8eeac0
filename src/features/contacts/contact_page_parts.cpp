/*
 * Turns raw dossier values into display text and builds the small widgets the contact tabs are
 * assembled from. A tab asks tabScroll for a scrolling column, puts ContactSection blocks in its
 * layout and fills them with compactRow widgets or cards wrapping them. Rows and scroll areas are
 * created without a parent, and the section, card or caller that takes them in becomes their
 * owner. The text helpers keep no state between calls.
 */
#include "features/contacts/contact_page_parts.h"

#include "core/format.h"
#include "core/util/strict_json.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::TextStyle;

QString formatContactDate(const std::optional<QString>& text, bool withTime) {
    if (!text || text->isEmpty()) return u"—"_s;
    // Both ISO readings are tried before the text is given up as unreadable and handed back
    // unchanged.
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(*text, Qt::ISODate);
    if (!at.isValid()) return *text;
    // Converting comes before date() is taken, because the calendar day can change:
    // 2025-06-30T23:30:00Z is already 1 July on a machine in UK summer time. A stamp without an
    // offset is read as local time and stays as it is.
    at = at.toLocalTime();
    return withTime ? formatDateTime(at) : formatDate(at.date());
}

QString avatarLetter(const QString& name) {
    if (name.isEmpty()) return u"?"_s;
    // The boundary is searched by grapheme, not by QChar, so surrogate pairs and combining marks
    // stay with their letter. For "e" followed by U+0301, end is 2 and both code units are kept.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    // toNextBoundary gives -1 when it finds no boundary; one code unit is then taken, which exists
    // because the empty name has already returned.
    const QString first = name.left(end > 0 ? end : 1);
    // Composing last gives one form for both spellings of an accented letter, so equal letters
    // also compare equal as strings.
    return first.toUpper().normalized(QString::NormalizationForm_C);
}

// Company contexts are read before the global-list row, so their labels win: a number held both as
// a company phone and as phoneWork appears once, as "Phone". Values are compared exactly after
// trimming, so "0123 456" and "0123456" are both listed.
QList<ContactDetail> contactDetails(const PersonDossier& dossier) {
    QList<ContactDetail> out;
    QSet<QString> taken;
    const auto take = [&](const std::optional<QString>& raw, const QString& label, const QString& icon) {
        // An absent value becomes an empty string here, so absent, empty and blank values all
        // leave through the same test below.
        const QString value = raw.value_or(QString()).trimmed();
        if (value.isEmpty() || taken.contains(value)) return;
        taken.insert(value);
        out.append(ContactDetail{label, value, icon});
    };
    for (const PersonCompanyContext& c : dossier.companies) {
        take(c.phoneNumber, u"Phone"_s, u"phone"_s);
        take(c.linkedinUrl, u"LinkedIn"_s, u"link"_s);
        take(c.twitterUrl, u"Twitter"_s, u"alternate_email"_s);
    }
    if (dossier.staged) {
        take(dossier.staged->phoneWork, u"Phone (work)"_s, u"phone"_s);
        take(dossier.staged->phoneMobile, u"Mobile"_s, u"smartphone"_s);
        take(dossier.staged->phoneOther, u"Phone (other)"_s, u"phone"_s);
    }
    return out;
}

QString poundsText(double value) {
    return strict::numberText(value);
}

// The wording repeats names and rules that the tabs put on screen, such as the greyed automated
// activity and the closed deals being included. A change to either of those needs a matching
// change here.
HelpContent contactHelpContent() {
    return HelpContent{
        u"Contact"_s,
        {
            {u"What this shows"_s,
             u"Everything held about one person, gathered by email address: who they are, their companies, "
             u"the marketing email they were sent and what they did with it, their leads and deals, their "
             u"lists and where their record came from."_s},
            {u"One person, sometimes several addresses"_s,
             u"“They have a new address” records another address for the same person. From then on every "
             u"address opens this page, and history, scores and unsubscribes cover them all. An address that "
             u"already belongs to somebody else is refused."_s},
            {u"One person, sometimes several companies"_s,
             u"One address can be held under several companies. Each keeps its own opens, clicks and scores, "
             u"so they are listed separately on Overview and not added together."_s},
            {u"People we do not hold as a contact"_s,
             u"Engagement by someone never added as a contact is still recorded, and shown under “Engagement "
             u"before they were a contact”. Such people are often worth following up."_s},
            {u"Email"_s,
             u"Sends, opens, clicks and bounces, newest first. Activity flagged as automated (security "
             u"scanners that open and click every link) is shown greyed with a robot icon, because counting "
             u"it "
             u"as interest would inflate a score."_s},
            {u"Pipeline"_s,
             u"The leads and deals matched to this address, closed and archived ones included."_s},
            {u"Lists and unsubscribes"_s,
             u"The marketing lists the person is on and the unsubscribe groups they are in. An unsubscribe "
             u"belongs to the person, not to one company record."_s},
            {u"Data"_s,
             u"Where the record came from: its Global Contact List entry, the source file, and any "
             u"suppression "
             u"(bounced, unsubscribed, complained) with its reason and date."_s},
        }};
}

// Heading and optional subtitle are laid out first and the rows get a nested layout of their own,
// so later rows land below them. Without a subtitle m_subtitle stays null, and callers of
// subtitleLabel() must allow for that.
ContactSection::ContactSection(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"contactSection"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 4);
    col->setSpacing(4);
    m_title = velmora::makeLabel(title, TextStyle::titleSmall, nullptr, this);
    // The weight is changed on a copy of the label's own font, which leaves its other font
    // attributes as they were.
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setObjectName(u"sectionTitle"_s);
    col->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        m_subtitle = velmora::makeLabel(subtitle, TextStyle::bodySmall, "onSurfaceVariant", this);
        m_subtitle->setObjectName(u"sectionSubtitle"_s);
        m_subtitle->setWordWrap(true);
        col->addWidget(m_subtitle);
    }
    m_rows = new QVBoxLayout();
    m_rows->setContentsMargins(0, 4, 0, 0);
    m_rows->setSpacing(4);
    col->addLayout(m_rows);
}

// The section becomes the owner of the row, so the row must not be null and the caller must not
// delete it afterwards.
void ContactSection::addRow(QWidget* row) {
    row->setParent(this);
    m_rows->addWidget(row);
}

// The line goes into the same layout as the rows and nothing checks whether rows exist; the caller
// decides by testing its list for emptiness first.
void ContactSection::addNone(const QString& text) {
    QLabel* none = velmora::makeLabel(text, TextStyle::bodySmall, "onSurfaceVariant", this);
    none->setObjectName(u"noneLine"_s);
    none->setWordWrap(true);
    m_rows->addWidget(none);
}

// The row comes back without a parent, so the caller has to place it in a section, card or layout
// that will own it.
QWidget* compactRow(const QString& icon, const QString& title, const QString& subtitle, QWidget* trailing) {
    auto* row = new QWidget();
    row->setObjectName(u"compactRow"_s);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->setSpacing(12);
    auto* glyph = new velmora::IconLabel(icon, 20, velmora::ColorRole::onSurfaceVariant, row);
    glyph->setObjectName(u"rowIcon"_s);
    // Top alignment keeps the icon beside the title when a subtitle makes the row two lines high.
    line->addWidget(glyph, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    auto* titleLabel = new velmora::ElidedLabel(title, row);
    titleLabel->setObjectName(u"rowTitle"_s);
    velmora::setTextStyle(titleLabel, TextStyle::bodyMedium);
    text->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub = new velmora::ElidedLabel(subtitle, row);
        sub->setObjectName(u"rowSubtitle"_s);
        velmora::setTextStyle(sub, TextStyle::bodySmall);
        velmora::setTone(sub, "onSurfaceVariant");
        text->addWidget(sub);
    }
    // The stretch of 1 gives the text all the spare width, which pushes a trailing widget to the
    // far edge and leaves the elided labels as much room as there is.
    line->addLayout(text, 1);
    if (trailing) {
        trailing->setParent(row);
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return row;
}

ClickableCard::ClickableCard(QWidget* parent) : velmora::Card(parent, velmora::CardKind::outlined) {
    setCursor(Qt::PointingHandCursor);
}

// A click counts on release of the left button and only inside the card, so pressing and then
// dragging off cancels it. clicked() is emitted before the base handler runs, so the card must
// outlive the slots connected to it.
void ClickableCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    velmora::Card::mouseReleaseEvent(event);
}

// Both output pointers are written without a test and must not be null. The scroll area owns the
// column, and the column owns the layout, so deleting the returned widget frees all three.
QScrollArea* tabScroll(QWidget** column, QVBoxLayout** layout) {
    auto* scroll = new QScrollArea();
    // Without this the column would keep its own size instead of following the width of the
    // viewport, and long rows would not elide or wrap to fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget();
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 8, 16, 24);  // the 24 at the end is the tabs' closing space
    col->setSpacing(8);
    // The layout is installed before setWidget, as QScrollArea requires for the content to be
    // shown.
    scroll->setWidget(inner);
    *column = inner;
    *layout = col;
    return scroll;
}

void setOpacity(QWidget* widget, double opacity) {
    // The property is written before the early return, so full opacity can be read back too.
    widget->setProperty("contactOpacity", opacity);
    // At full opacity no effect is installed, which spares the widget the off-screen drawing that
    // a graphics effect brings.
    if (opacity >= 1.0) return;
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(opacity);
    // The widget takes ownership of the effect and drops one set earlier.
    widget->setGraphicsEffect(effect);
}

}  // namespace kelvanto

#include "moc_contact_page_parts.cpp"

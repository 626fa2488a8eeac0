/*
 * Builds the upper blocks of a lead's page: a banner with the reason for attention, a block of
 * contact, company and date lines, and a card of register details. The widgets hold no logic for
 * loading or saving. Their owner pushes state in through setReason, setLead and showState, and
 * clicks come back out as signals. Parts that vary in number are torn down and rebuilt on each
 * push, so a label pointer taken from them is good only until the next one.
 */
#include "features/leads/lead_page/lead_header.h"

#include "core/format.h"
#include "core/register_texts.h"
#include "features/company/unverified_company.h"
#include "features/leads/board/wrapping_row.h"
#include "features/leads/lead_page/lead_page_text.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kelvanto {

using namespace velmora;

namespace {

// One source for the flag, the reason text and the band behind them, so the three stay the same
// hue.
QColor amber800() {
    return fixedColor(FixedColor::overdueAmber);
}

QLabel* smallMuted(const QString& text, QWidget* parent) {
    auto* l = makeLabel(text, TextStyle::bodySmall, "onSurfaceVariant", parent);
    l->setWordWrap(true);
    return l;
}

}  // namespace

LeadAttentionBanner::LeadAttentionBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(u"attentionBanner"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 8, 6);
    auto* flag = new IconLabel(u"flag"_s, 18, ColorRole::warning, this);
    // Replaces the warning role passed just above, so that the icon matches the reason text
    // exactly.
    flag->setColor(amber800());
    row->addWidget(flag);
    m_reason = makeLabel(QString(), TextStyle::bodyMedium, nullptr, this);
    m_reason->setObjectName(u"attentionReason"_s);
    m_reason->setWordWrap(true);
    // Changes only the weight on a copy of the label's font, which keeps the size that makeLabel
    // gave it.
    QFont f = m_reason->font();
    f.setWeight(QFont::DemiBold);
    m_reason->setFont(f);
    m_reason->setStyleSheet(u"color: %1;"_s.arg(amber800().name()));
    row->addWidget(m_reason, 1);
    m_clear = makeButton(u"Clear"_s, ButtonKind::text, QString(), this);
    m_clear->setObjectName(u"clearAttentionButton"_s);
    connect(m_clear, &QPushButton::clicked, this, &LeadAttentionBanner::clearRequested);
    row->addWidget(m_clear);
}

// Only a missing reason gets the stock wording; a reason that is present is shown as it stands,
// even when empty.
void LeadAttentionBanner::setReason(const std::optional<QString>& reason) {
    m_reason->setText(reason ? *reason : u"Flagged for attention"_s);
}

void LeadAttentionBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A faint band of the banner's own amber: the text keeps its contrast on it in every theme.
    QColor band = amber800();
    // At 0.12 opacity the band is 12% amber and 88% whatever lies behind the banner.
    band.setAlphaF(0.12);
    p.fillRect(rect(), band);
}

LeadHeader::LeadHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(u"leadHeader"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 8, 16, 8);
    col->setSpacing(4);

    m_contactRow = new QWidget(this);
    m_contactRow->setObjectName(u"contactRow"_s);
    // The row installs itself as the layout of m_contactRow. setLead casts that layout back to
    // WrappingRow without a check, so a different layout type here needs a change there too.
    new WrappingRow(m_contactRow, 4);
    col->addWidget(m_contactRow);

    auto* companyRow = new QWidget(this);
    auto* companyWrap = new QHBoxLayout(companyRow);
    companyWrap->setContentsMargins(0, 0, 0, 0);
    companyWrap->setSpacing(6);
    m_companyIcon = new IconLabel(u"business"_s, 16, ColorRole::onSurfaceVariant, companyRow);
    companyWrap->addWidget(m_companyIcon);
    m_company = makeLabel(QString(), TextStyle::bodyMedium, nullptr, companyRow);
    m_company->setObjectName(u"companyText"_s);
    m_company->setWordWrap(true);
    // The name takes the room the buttons leave and wraps only when that is not enough: a
    // word-wrapped label asks for a narrow width of its own and would break a short name.
    companyWrap->addWidget(m_company, 1);
    m_findReal = makeButton(u"Find real company"_s, ButtonKind::text, u"link"_s, companyRow);
    m_findReal->setObjectName(u"findRealCompanyButton"_s);
    connect(m_findReal, &QPushButton::clicked, this, &LeadHeader::findRealCompanyRequested);
    companyWrap->addWidget(m_findReal);
    m_openCompany = makeButton(u"Open company"_s, ButtonKind::text, QString(), companyRow);
    m_openCompany->setObjectName(u"openCompanyButton"_s);
    connect(m_openCompany, &QPushButton::clicked, this, &LeadHeader::openCompanyRequested);
    companyWrap->addWidget(m_openCompany);
    col->addWidget(companyRow);
    // Keeps the name readable when both buttons are visible and compete with it for the width.
    m_company->setMinimumWidth(120);

    // The text and its button share one host widget, so setLead shows or hides them together.
    m_warning = new QWidget(this);
    m_warning->setObjectName(u"matchWarning"_s);
    auto* warnWrap = new WrappingRow(m_warning, 8);
    warnWrap->addWidget(
        makeLabel(u"Match a company to enable Promote."_s, TextStyle::bodyMedium, "error", m_warning));
    m_match = makeButton(u"Match company"_s, ButtonKind::tonal, u"business"_s, m_warning);
    m_match->setObjectName(u"matchCompanyButton"_s);
    connect(m_match, &QPushButton::clicked, this, &LeadHeader::matchCompanyRequested);
    warnWrap->addWidget(m_match);
    col->addWidget(m_warning);

    m_origin = smallMuted(QString(), this);
    m_origin->setObjectName(u"originLine"_s);
    col->addWidget(m_origin);
    m_engagement = smallMuted(QString(), this);
    m_engagement->setObjectName(u"engagementLine"_s);
    col->addWidget(m_engagement);
    m_dates = smallMuted(QString(), this);
    m_dates->setObjectName(u"datesLine"_s);
    col->addWidget(m_dates);
}

// Rebuilds the contact row from nothing, since the number of parts differs between leads, and
// updates the other rows in place. It can be called again with any lead.
void LeadHeader::setLead(const Lead& lead) {
    auto* wrap = static_cast<WrappingRow*>(m_contactRow->layout());
    // takeAt hands over the layout item but the label still belongs to m_contactRow, so each is
    // freed separately. The label goes through deleteLater because this call may come from a
    // handler of that same label's click.
    while (QLayoutItem* item = wrap->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // The old labels are about to be deleted, so both references to them are dropped before new
    // ones are made.
    m_contactParts.clear();
    m_email = nullptr;
    m_emailText = lead.contactEmail.value_or(QString());
    const QStringList parts = leadContactParts(lead);
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            wrap->addWidget(makeLabel(u"·"_s, TextStyle::bodyMedium, "onSurfaceVariant", m_contactRow));
        // The email is recognised by comparing text, and only the first match counts. With three
        // parts of which the second equals the email, index 1 becomes m_email, and two dots are
        // placed between the three.
        const bool isEmail = !m_emailText.isEmpty() && parts[i] == m_emailText && !m_email;
        auto* part = makeLabel(parts[i], TextStyle::bodyLarge, isEmail ? "primary" : nullptr, m_contactRow);
        part->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (isEmail) {
            m_email = part;
            part->setObjectName(u"contactEmail"_s);
            part->setCursor(Qt::PointingHandCursor);
            // The email acts as a link, so the text selection set for every part is switched off
            // again for it.
            part->setTextInteractionFlags(Qt::NoTextInteraction);
            part->installEventFilter(this);
        }
        m_contactParts << part;
        wrap->addWidget(part);
    }
    m_contactRow->setVisible(!parts.isEmpty());

    // Without a company number both buttons are hidden and the icon is a broken link. With one,
    // the company can be opened, and a number that counts as unmapped also offers the search for
    // the real company, so both buttons can show at once.
    const bool matched = leadHasCompanyNumber(lead);
    const QString number = lead.companyNumber.value_or(QString());
    m_companyIcon->setIconName(matched ? u"business"_s : u"link_off"_s);
    m_company->setText(leadCompanyText(lead));
    m_findReal->setVisible(matched && isUnmappedCompany(number));
    m_openCompany->setVisible(matched);
    // Matching leads to promoting, which only a live lead can do.
    m_warning->setVisible(!matched && isLiveLead(lead));

    // Each of these three lines is hidden when its text is empty, so it leaves no gap in the
    // column.
    const QString origin = leadOrigin(lead);
    m_origin->setText(origin);
    m_origin->setVisible(!origin.isEmpty());
    const QString engagement = leadEngagementLine(lead);
    m_engagement->setText(engagement);
    m_engagement->setVisible(!engagement.isEmpty());
    const QString dates = leadDatesLine(lead);
    m_dates->setText(dates);
    m_dates->setVisible(!dates.isEmpty());
}

// Reads the text back from the labels on show, leaving out the separator labels and joining with
// the same dot. It is empty when the lead has no contact parts.
QString LeadHeader::contactText() const {
    QStringList texts;
    for (QLabel* l : m_contactParts) texts << l->text();
    return texts.join(u" · "_s);
}

// Turns a left click on the email label into contactRequested, as a plain QLabel has no click
// signal. A replaced label still waiting for deletion no longer equals m_email, so it is ignored.
// The event is passed on in every case.
bool LeadHeader::eventFilter(QObject* watched, QEvent* event) {
    if (m_email && watched == m_email && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) emit contactRequested(m_emailText);
    }
    return QWidget::eventFilter(watched, event);
}

LeadCompanyCard::LeadCompanyCard(QWidget* parent) : QWidget(parent) {
    setObjectName(u"companyCard"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(16, 0, 16, 8);
    m_column->setSpacing(4);
}

// Shows one of three states: a busy line while loading, even if a profile is given; nothing at all
// without a profile; otherwise the details.
void LeadCompanyCard::showState(bool loading, const std::optional<CompanyProfile>& profile,
                                const QString& companyNumber) {
    // deleteLater waits for the event loop, so the old content is hidden at once to keep it from
    // showing beside the new.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    // The address label is a child of the content just discarded, so the pointer must not outlive
    // it.
    m_address = nullptr;
    m_items.clear();
    m_loadingShown = loading;
    if (!loading && !profile) {
        setVisible(false);
        return;
    }
    m_content = new QWidget(this);
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    if (loading) {
        auto* row = new QHBoxLayout;
        row->addWidget(new BusyIndicator(m_content, 14));
        row->addWidget(smallMuted(u"Loading company details…"_s, m_content), 1);
        col->addLayout(row);
    } else {
        auto* wrapHost = new QWidget(m_content);
        auto* wrap = new WrappingRow(wrapHost, 14);
        // Adds one label and value as a single widget, so that wrapping never parts them, and
        // records the same pair in m_items, for example "Type: " followed by the value.
        const auto add = [&](const QString& label, const QString& value) {
            m_items << label + u": "_s + value;
            auto* item = new QWidget(wrapHost);
            auto* r = new QHBoxLayout(item);
            r->setContentsMargins(0, 0, 0, 0);
            r->setSpacing(4);
            r->addWidget(makeLabel(label + u":"_s, TextStyle::bodySmall, "onSurfaceVariant", item));
            r->addWidget(makeLabel(value, TextStyle::bodySmall, nullptr, item));
            wrap->addWidget(item);
        };
        // The register's codes in words and its dates as every other screen shows a day.
        if (profile->status && !profile->status->isEmpty()) add(u"Status"_s, spelledOutCode(*profile->status));
        if (profile->type && !profile->type->isEmpty()) add(u"Type"_s, companyTypeLabel(*profile->type));
        // A date that is present but invalid is skipped like a missing one.
        if (profile->dateOfCreation && profile->dateOfCreation->isValid())
            add(u"Incorporated"_s, formatDate(*profile->dateOfCreation));
        if (profile->dateOfCessation && profile->dateOfCessation->isValid())
            add(u"Dissolved"_s, formatDate(*profile->dateOfCessation));
        // Added unconditionally, with a dash for an empty number, so the row has at least one
        // entry even for a profile with no other fields.
        add(u"Company no."_s, companyNumber.isEmpty() ? u"—"_s : companyNumber);
        col->addWidget(wrapHost);
        const QString office = profile->registeredOffice.value_or(QString());
        if (!office.isEmpty()) {
            m_address = smallMuted(office, m_content);
            m_address->setObjectName(u"companyAddress"_s);
            col->addWidget(m_address);
        }
    }
    m_column->addWidget(m_content);
    setVisible(true);
}

// Empty while loading, when the card is hidden for want of a profile, and when the profile has no
// registered office.
QString LeadCompanyCard::addressText() const {
    return m_address ? m_address->text() : QString();
}

}  // namespace kelvanto

#include "moc_lead_header.cpp"

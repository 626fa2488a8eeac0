/*
 * Builds the widgets of the e-mail statistics screen from figures already fetched: headline tiles,
 * the reputation, funnel, links, breakdown and contacts cards, and the timeline. The card
 * functions hold no state; they take data and callbacks, ask the email_stats functions for numbers
 * and wording, and return a widget tree without a parent, which the caller must place. Taps and
 * the count/percent toggle go out through the callbacks, so a changed mode shows once the card is
 * built again. FunnelBar is the one class defined here and paints itself from the row, maximum and
 * colour it was given.
 */
#include "features/sendgrid/widgets/email_stats_cards.h"

#include "features/engagement/widgets/top_contacts_list.h"
#include "features/sendgrid/widgets/stats_controls.h"
#include "features/sendgrid/widgets/timeline_chart.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/clamped_label.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::TextStyle;
using velmora::VelmoraThemes;
namespace es = email_stats;

namespace {

// Reads the current theme on each call. FunnelBar asks for its track colour in each paint, whereas
// the style sheets built below keep the colour they were written with until the card is rebuilt.
const velmora::VelmoraColorScheme& scheme() {
    return VelmoraThemes::current().scheme;
}

// The colour goes in as a style sheet on the label, for colours that come as a QColor and not as a
// tone name. Bold is part of the same string, so a caller that sets another style sheet on this
// label loses both.
QLabel* colored(const QString& text, TextStyle style, const QColor& color, QWidget* parent,
                bool bold = false) {
    QLabel* l = velmora::makeLabel(text, style, nullptr, parent);
    l->setStyleSheet(
        u"color: %1;%2"_s.arg(velmora::cssColor(color), bold ? u" font-weight: 700;"_s : QString()));
    return l;
}

QLabel* muted(const QString& text, QWidget* parent) {
    return velmora::makeLabel(text, TextStyle::bodySmall, "onSurfaceVariant", parent);
}

// The card has no parent yet: whoever receives it takes it over by putting it into a layout or
// deleting it. The child labels made later name the card as their parent, so they go with it.
velmora::Card* newCard(const QString& name) {
    auto* card = new velmora::Card(nullptr, velmora::CardKind::outlined);
    card->setObjectName(name);
    card->body()->setSpacing(8);
    return card;
}

// Returns the title row so that the caller can append to it: a stretch first, then figures or
// buttons, which pushes those to the right edge. An empty icon name leaves the icon out, and
// iconRole then has no effect.
QHBoxLayout* header(velmora::Card* card, const QString& icon, ColorRole iconRole, const QString& title) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    if (!icon.isEmpty()) row->addWidget(new velmora::IconLabel(icon, 20, iconRole, card));
    row->addWidget(velmora::makeLabel(title, TextStyle::titleMedium, nullptr, card));
    card->body()->addLayout(row);
    return row;
}

// Rows at even 1-based positions take the highest surface-container colour at 40%.
void zebra(QWidget* row, int index) {
    // A plain widget does not draw a style sheet background without this attribute. The #name
    // selector below keeps the fill off the child labels, so the object name has to be set before
    // this function is called.
    row->setAttribute(Qt::WA_StyledBackground, true);
    if (index % 2 == 1)
        row->setStyleSheet(u"#%1 { background: %2; border-radius: 6px; }"_s.arg(
            row->objectName(), velmora::cssColor(scheme().surfaceContainerHighest, 0.4)));
}

}  // namespace

// max is the divisor for both fractions and must be at least 1, which funnelMax guarantees. The
// fixed height of 20 matches the 20 written into paintEvent and sizeHint, so the three have to
// change together.
FunnelBar::FunnelBar(const es::FunnelRow& row, qint64 max, QColor color, QWidget* parent)
    : QWidget(parent), m_row(row), m_max(max), m_color(std::move(color)) {
    setFixedHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Share of the widget's width for the figure shown. A value of 0 gives 0.001 and not 0, which
// paintEvent then widens to one pixel.
double FunnelBar::barFraction() const {
    return es::funnelBarFraction(m_row.value, m_max);
}

// Share of the width for SendGrid's own figure, or none when the row has no such figure or it is
// 0, so that no empty outline is drawn. With 80 against a maximum of 200 the box covers 0.4 of the
// track.
std::optional<double> FunnelBar::boxFraction() const {
    if (!m_row.sendgrid) return std::nullopt;
    const double f = std::clamp(double(*m_row.sendgrid) / double(m_max), 0.0, 1.0);
    if (f <= 0) return std::nullopt;
    return f;
}

// Paints in layers from back to front: track, SendGrid's box, then the bar. With a verified 50 and
// SendGrid's 80 out of 200, the bar covers a quarter of the width and the box shows beyond it up
// to 0.4, which makes the difference visible.
void FunnelBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const double w = width();
    // A scheme may leave the container colour unset; the plain surface colour then stands in,
    // since an invalid QColor would not give the intended track.
    const QColor track =
        scheme().surfaceContainerHighest.isValid() ? scheme().surfaceContainerHighest : scheme().surface;
    p.setBrush(track);
    p.drawRoundedRect(QRectF(0, 0, w, 20), 6, 6);
    if (const std::optional<double> box = boxFraction()) {
        QColor fill = m_color;
        fill.setAlphaF(0.22f);
        QColor edge = m_color;
        edge.setAlphaF(0.45f);
        p.setBrush(fill);
        p.setPen(QPen(edge, 1));
        // The one-pixel pen is centred on the outline, so the half-pixel inset keeps it inside the
        // widget: from 0.5 a height of 19 ends at 19.5, and the pen's outer edge at 20. The pen is
        // taken off again afterwards so that the bar gets no outline.
        p.drawRoundedRect(QRectF(0.5, 0.5, w * *box - 1, 19), 6, 6);
        p.setPen(Qt::NoPen);
    }
    QColor bar = m_color;
    bar.setAlphaF(0.85f);
    p.setBrush(bar);
    // At least one pixel wide, so a row with a value of 0 still shows a sliver: 0.001 of a 300
    // pixel track would be 0.3 pixels.
    p.drawRoundedRect(QRectF(0, 0, std::max(1.0, w * barFraction()), 20), 6, 6);
}

namespace email_stats_cards {

// The error tone leaves the switch and shares the return below with values outside the enum.
// Without a default branch, a compiler that checks switches can point out a newly added tone that
// has no case here.
QColor toneColor(es::FunnelTone tone) {
    switch (tone) {
        case es::FunnelTone::text:
            return scheme().onSurface;
        case es::FunnelTone::green:
            return scheme().success;
        case es::FunnelTone::primary:
            return scheme().primary;
        case es::FunnelTone::soft:
            return scheme().soft();
        case es::FunnelTone::error:
            break;
    }
    return scheme().error;
}

QWidget* headlineCard(const es::Headline& h, const QColor& color, std::function<void()> onTap) {
    auto* box = new TapRow();
    // The name is also used as a style sheet selector, where a space would end the id, so "Spam
    // reports" becomes headline_Spam_reports. The label is copied first because replace changes
    // the string it is called on.
    box->setObjectName(u"headline_"_s + QString(h.label).replace(QLatin1Char(' '), QLatin1Char('_')));
    box->setFixedWidth(150);
    box->setAttribute(Qt::WA_StyledBackground, true);
    // Selecting by name limits the border to the tile; a bare rule would be inherited by the
    // labels inside it.
    box->setStyleSheet(u"#%1 { border: 1px solid %2; border-radius: 10px; }"_s.arg(
        box->objectName(), velmora::cssColor(VelmoraThemes::current().divider)));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    auto* top = new QHBoxLayout();
    top->setSpacing(2);
    top->addWidget(velmora::makeLabel(h.label.toUpper(), TextStyle::labelSmall, "onSurfaceVariant", box), 1);
    if (!h.drillType.isEmpty())
        top->addWidget(new velmora::IconLabel(u"chevron_right"_s, 14, ColorRole::onSurfaceVariant, box));
    col->addLayout(top);
    QLabel* value = colored(h.value, TextStyle::titleLarge, color, box, true);
    value->setObjectName(u"headlineValue"_s);
    col->addWidget(value);
    if (!h.subline.isEmpty()) {
        QLabel* sub = velmora::makeLabel(h.subline, TextStyle::bodySmall, nullptr, box);
        sub->setObjectName(u"headlineSubline"_s);
        col->addWidget(sub);
    }
    // Needs both a drill type and a callback. Calling an empty std::function throws, so the click
    // is connected just when there is something to call. With box as the context object, the
    // connection ends when the tile is destroyed.
    if (!h.drillType.isEmpty() && onTap) {
        box->setTappable(true);
        QObject::connect(box, &TapRow::clicked, box, onTap);
    }
    return box;
}

QWidget* automatedNoteTile(const QString& text) {
    auto* box = new QFrame();
    box->setObjectName(u"automatedNote"_s);
    // The text wraps within this width, so a long note grows downwards instead of stretching the
    // tile. The icon is aligned to the top and stays beside the first line.
    box->setMaximumWidth(320);
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(u"#automatedNote { background: %1; border-radius: 10px; }"_s.arg(
        velmora::cssColor(scheme().surfaceContainerHighest, 0.5)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(new velmora::IconLabel(u"shield"_s, 20, ColorRole::primary, box), 0, Qt::AlignTop);
    QLabel* l = velmora::makeLabel(text, TextStyle::bodySmall, nullptr, box);
    l->setObjectName(u"automatedNoteText"_s);
    l->setWordWrap(true);
    row->addWidget(l, 1);
    return box;
}

// The figure is rounded to a whole percent, while the bar works in tenths: 97.46 reads 97% and
// sets the bar to 975 of 1000. Without a reputation the figure is a dash and the bar gets the
// range 0 to 0 with no value.
QWidget* reputationCard(std::optional<double> reputation) {
    velmora::Card* card = newCard(u"reputationCard"_s);
    QHBoxLayout* head = header(card, u"verified_user"_s, ColorRole::primary, u"Sender reputation"_s);
    head->addStretch(1);
    const QString figure = reputation ? QString::number(std::llround(*reputation)) + u"%"_s : u"—"_s;
    QLabel* value = colored(figure, TextStyle::titleLarge, scheme().primary, card, true);
    value->setObjectName(u"reputationValue"_s);
    head->addWidget(value);
    auto* bar = new velmora::LinearProgress(card);
    bar->setObjectName(u"reputationBar"_s);
    bar->setFixedHeight(8);
    if (reputation) {
        bar->setRange(0, 1000);
        // Clamped for the bar alone, so a reputation above 100 fills it and a negative one leaves
        // it empty, while the figure above still shows the number as it came.
        bar->setValue(int(std::lround(std::clamp(*reputation, 0.0, 100.0) * 10)));
    } else {
        bar->setRange(0, 0);
    }
    card->body()->addWidget(bar);
    return card;
}

// Lays out one grid line per funnel row: label, bar, figure shown and SendGrid's figure in
// brackets. The percent flag changes the two texts and leaves the bars as they are. onToggle is
// connected without a check, so it must be set.
QWidget* funnelCard(const SendgridStats& stats, const std::optional<CampaignTruth>& truth, bool percent,
                    std::function<void(bool)> onToggle) {
    velmora::Card* card = newCard(u"funnelCard"_s);
    QHBoxLayout* head = header(card, {}, ColorRole::primary, u"Funnel"_s);
    if (truth) {
        auto* note = new velmora::ElidedLabel(u"verified · (SendGrid)"_s, card);
        velmora::setTextStyle(note, TextStyle::bodySmall);
        velmora::setTone(note, "onSurfaceVariant");
        // The note takes the free space itself, and without it a stretch does, so the toggle sits
        // at the right edge either way.
        head->addWidget(note, 1);
    } else {
        head->addStretch(1);
    }
    auto* toggle = new CountPercentToggle(percent, card);
    QObject::connect(toggle, &CountPercentToggle::percentChanged, card, onToggle);
    head->addWidget(toggle);

    const QList<es::FunnelRow> rows = es::funnelRows(stats, truth);
    // Bars and percentages have different divisors: bars are scaled to the largest figure in any
    // row, percentages to the requests. Both are worked out once before the loop so that the rows
    // can be compared with one another.
    const qint64 max = es::funnelMax(rows);
    const qint64 base = es::funnelBase(stats);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 74);
    // Just the bar column stretches, and the labels beside it have fixed widths. That keeps the
    // bars of different rows the same length at full scale, including rows whose SendGrid text is
    // empty.
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < rows.size(); ++i) {
        const es::FunnelRow& r = rows[i];
        QLabel* label = velmora::makeLabel(r.label, TextStyle::bodyMedium, nullptr, card);
        label->setFixedWidth(74);
        auto* bar = new FunnelBar(r, max, toneColor(r.tone), card);
        bar->setObjectName(u"funnelBar_"_s + r.label);
        QLabel* value =
            velmora::makeLabel(es::funnelValueText(r, percent, base), TextStyle::bodyMedium, nullptr, card);
        value->setObjectName(u"funnelValue_"_s + r.label);
        value->setFixedWidth(54);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont vf = value->font();
        vf.setBold(true);
        value->setFont(vf);
        QLabel* sg = muted(es::funnelSendgridText(r, percent, base), card);
        sg->setObjectName(u"funnelSendgrid_"_s + r.label);
        sg->setFixedWidth(62);
        sg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, i, 0);
        grid->addWidget(bar, i, 1);
        grid->addWidget(value, i, 2);
        grid->addWidget(sg, i, 3);
    }
    card->body()->addLayout(grid);
    return card;
}

// Shows the links in the order given; the rank is the position in the list, and nothing is sorted
// here. onTap carries no link, so a tap on one row does the same as on another.
QWidget* linksCard(const QList<CampaignLink>& links, std::function<void()> onTap) {
    velmora::Card* card = newCard(u"linksCard"_s);
    QHBoxLayout* head = header(card, u"link"_s, ColorRole::tertiary, u"Links clicked"_s);
    head->addStretch(1);
    QLabel* total = muted(es::linksHeader(links), card);
    total->setObjectName(u"linksHeader"_s);
    head->addWidget(total);
    if (const std::optional<QString> warning = es::linksWarning(links)) {
        const QColor amber = velmora::fixedColor(velmora::FixedColor::overdueAmber);
        auto* row = new QHBoxLayout();
        row->addWidget(new velmora::IconLabel(u"smart_toy"_s, 18, ColorRole::warning, card), 0, Qt::AlignTop);
        // The icon is made with a colour role and then recoloured to the same fixed amber as the
        // text. The cast relies on the icon being the first item in this row, so nothing may be
        // inserted before it.
        static_cast<velmora::IconLabel*>(row->itemAt(0)->widget())->setColor(amber);
        QLabel* text = colored(*warning, TextStyle::bodySmall, amber, card);
        text->setObjectName(u"linksWarning"_s);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        card->body()->addLayout(row);
    }
    // Sum of the verified clicks over the whole list, needed before the first row is built because
    // linkShare divides by it.
    qint64 verified = 0;
    for (const CampaignLink& l : links) verified += l.totalClicks;
    for (int i = 0; i < links.size(); ++i) {
        const CampaignLink& l = links[i];
        auto* row = new TapRow(card);
        row->setObjectName(u"linkRow%1"_s.arg(i));
        zebra(row, i);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 6, 6, 6);
        line->setSpacing(10);
        QLabel* rank = velmora::makeLabel(QString::number(i + 1), TextStyle::labelSmall, nullptr, row);
        rank->setFixedSize(22, 22);
        rank->setAlignment(Qt::AlignCenter);
        rank->setStyleSheet(u"background: %1; border-radius: 5px; font-weight: 700;"_s.arg(
            velmora::cssColor(scheme().surfaceContainerHighest)));
        line->addWidget(rank, 0, Qt::AlignTop);
        auto* mid = new QVBoxLayout();
        mid->setSpacing(2);
        // Two lines at most, cut with an ellipsis; a URL without spaces breaks anywhere.
        auto* url = new velmora::ClampedLabel(es::linkShownUrl(l.url), 2, row);
        velmora::setTextStyle(url, TextStyle::bodyMedium);
        url->setObjectName(u"linkUrl"_s);
        url->setStyleSheet(
            u"color: %1; text-decoration: underline;"_s.arg(velmora::cssColor(scheme().primary)));
        mid->addWidget(url);
        QLabel* sub = muted(es::linkSubline(l), row);
        sub->setObjectName(u"linkSubline"_s);
        mid->addWidget(sub);
        line->addLayout(mid, 1);
        auto* right = new QVBoxLayout();
        right->setSpacing(2);
        // A count of 0 is toned down, so links without a verified click recede behind the others.
        QLabel* count = velmora::makeLabel(QString::number(l.totalClicks), TextStyle::bodyMedium,
                                           l.totalClicks == 0 ? "onSurfaceVariant" : nullptr, row);
        count->setObjectName(u"linkCount"_s);
        QFont cf = count->font();
        cf.setBold(true);
        count->setFont(cf);
        count->setAlignment(Qt::AlignRight);
        right->addWidget(count);
        QLabel* share = muted(es::linkShare(l, verified), row);
        share->setObjectName(u"linkShare"_s);
        share->setAlignment(Qt::AlignRight);
        right->addWidget(share);
        line->addLayout(right);
        if (onTap) {
            row->setTappable(true);
            // The row is the context object, so the connection goes away with it when the cards
            // are rebuilt.
            QObject::connect(row, &TapRow::clicked, row, onTap);
        }
        card->body()->addWidget(row);
    }
    return card;
}

// One row per entry of breakdownMetrics, with the count, its share of the delivered mails and,
// when there is truth, a verified column in front. The middle figures come from the SendGrid stats
// in both cases; their heading changes from COUNT to SENDGRID to set them apart from the verified
// ones.
QWidget* breakdownCard(const SendgridStats& stats, const std::optional<CampaignTruth>& truth,
                       std::function<void(QString type, QString label)> onTap) {
    velmora::Card* card = newCard(u"breakdownCard"_s);
    header(card, {}, ColorRole::primary, u"Breakdown"_s);
    // Gives headings and figures the same width and alignment, and returns the label so that the
    // call can wrap its creation. The columns line up because both use it and because the heading
    // row has the same side margins of 6 as the rows.
    auto cell = [](QLabel* l) {
        l->setFixedWidth(64);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto* head = new QHBoxLayout();
    head->setContentsMargins(6, 0, 6, 0);
    head->addStretch(1);
    if (truth) {
        QLabel* v = velmora::makeLabel(u"VERIFIED"_s, TextStyle::labelSmall, "primary", card);
        v->setObjectName(u"breakdownHeadVerified"_s);
        head->addWidget(cell(v));
    }
    QLabel* mid = velmora::makeLabel(truth ? u"SENDGRID"_s : u"COUNT"_s, TextStyle::labelSmall,
                                     "onSurfaceVariant", card);
    mid->setObjectName(u"breakdownHeadCount"_s);
    head->addWidget(cell(mid));
    head->addWidget(cell(velmora::makeLabel(u"% DELIV."_s, TextStyle::labelSmall, "onSurfaceVariant", card)));
    card->body()->addLayout(head);
    const QList<es::BreakdownMetric>& metrics = es::breakdownMetrics();
    for (int i = 0; i < metrics.size(); ++i) {
        const es::BreakdownMetric& m = metrics[i];
        // A row can be tapped when its metric has a drill type and a count of at least 1; the
        // label takes the primary colour to show it.
        const bool tappable = es::breakdownTappable(stats, m.metric);
        auto* row = new TapRow(card);
        row->setObjectName(u"breakdownRow_"_s + m.metric);
        zebra(row, i);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 5, 6, 5);
        QLabel* label =
            velmora::makeLabel(m.label, TextStyle::bodyMedium, tappable ? "primary" : nullptr, row);
        label->setObjectName(u"breakdownLabel"_s);
        line->addWidget(label, 1);
        if (truth) {
            QLabel* v = cell(colored(es::verifiedFor(truth, m.metric), TextStyle::bodyMedium,
                                     scheme().primary, row, true));
            v->setObjectName(u"breakdownVerified"_s);
            line->addWidget(v);
        }
        QLabel* count = cell(
            velmora::makeLabel(QString::number(stats.get(m.metric)), TextStyle::bodyMedium, nullptr, row));
        count->setObjectName(u"breakdownCount"_s);
        QFont cf = count->font();
        cf.setWeight(QFont::DemiBold);
        count->setFont(cf);
        line->addWidget(count);
        QLabel* pct = cell(muted(es::pctOfDelivered(stats, m.metric), row));
        pct->setObjectName(u"breakdownPct"_s);
        line->addWidget(pct);
        if (tappable && onTap) {
            row->setTappable(true);
            const QString type = es::drillTypeFor(m.metric);
            const QString title = m.label;
            // Type and title are captured by value because the lambda runs long after this loop
            // and its locals are gone.
            QObject::connect(row, &TapRow::clicked, row, [onTap, type, title] { onTap(type, title); });
        }
        card->body()->addWidget(row);
    }
    return card;
}

// Ranks the contacts by their position in the list, without sorting them. hasCampaignName affects
// the scope wording alone. Both callbacks are connected without a check, so the caller has to
// supply them.
QWidget* topContactsCard(const QList<TopContact>& contacts, bool hasCampaignName,
                         std::function<void()> onSeeAll, std::function<void(QString email)> onOpen) {
    velmora::Card* card = newCard(u"topContactsCard"_s);
    QHBoxLayout* head = header(card, u"leaderboard"_s, ColorRole::primary, u"Top contacts"_s);
    QLabel* scope = muted(es::topContactsScope(hasCampaignName), card);
    scope->setObjectName(u"topContactsScope"_s);
    head->addWidget(scope);
    head->addStretch(1);
    QPushButton* all = velmora::makeButton(u"See all 100"_s, velmora::ButtonKind::text, {}, card);
    all->setObjectName(u"seeAllTopContacts"_s);
    QObject::connect(all, &QPushButton::clicked, card, onSeeAll);
    head->addWidget(all);
    for (int i = 0; i < contacts.size(); ++i) {
        const TopContact& c = contacts[i];
        auto* row = new TapRow(card);
        row->setObjectName(u"topContactRow%1"_s.arg(i));
        zebra(row, i);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 6, 6, 6);
        line->setSpacing(10);
        QLabel* rank =
            velmora::makeLabel(QString::number(i + 1), TextStyle::bodyMedium, "onSurfaceVariant", row);
        rank->setFixedWidth(22);
        QFont rf = rank->font();
        rf.setBold(true);
        rank->setFont(rf);
        line->addWidget(rank);
        // One band colour serves the circle twice, at 15% as the fill and in full for the digits,
        // so the two stay matched. The radius of 17 is half the fixed size of 34; changing one
        // without the other loses the circle.
        const QColor band = scoreBandColor(c.leadScore);
        QLabel* circle =
            velmora::makeLabel(TopContactsModel::scoreTextFor(c), TextStyle::labelLarge, nullptr, row);
        circle->setObjectName(u"topContactScore"_s);
        circle->setFixedSize(34, 34);
        circle->setAlignment(Qt::AlignCenter);
        circle->setStyleSheet(u"background: %1; color: %2; border-radius: 17px; font-weight: 700;"_s.arg(
            velmora::cssColor(band, 0.15), velmora::cssColor(band)));
        line->addWidget(circle);
        auto* mid = new QVBoxLayout();
        mid->setSpacing(1);
        auto* name = new velmora::ElidedLabel(c.displayName(), row);
        name->setObjectName(u"topContactName"_s);
        QFont nf = name->font();
        nf.setWeight(QFont::DemiBold);
        name->setFont(nf);
        mid->addWidget(name);
        auto* sub = new velmora::ElidedLabel(TopContactsModel::subtitleFor(c), row);
        velmora::setTextStyle(sub, TextStyle::bodySmall);
        velmora::setTone(sub, "onSurfaceVariant");
        mid->addWidget(sub);
        line->addLayout(mid, 1);
        QLabel* counts = muted(TopContactsModel::countsFor(c), row);
        line->addWidget(counts);
        row->setTappable(true);
        // Copied for the lambda, since contacts belongs to the caller and may be gone by the time
        // the row is clicked.
        const QString email = c.email;
        QObject::connect(row, &TapRow::clicked, row, [onOpen, email] { onOpen(email); });
        card->body()->addWidget(row);
    }
    return card;
}

QWidget* timelineCard(const QList<EngagementPoint>& points) {
    velmora::Card* card = newCard(u"timelineCard"_s);
    QHBoxLayout* head = header(card, u"show_chart"_s, ColorRole::primary, u"Opens & clicks over time"_s);
    head->addStretch(1);
    // Appends a dot and its caption to the title row, so the order of the calls is the order on
    // screen. The colours are asked of the chart class instead of being repeated here.
    auto legend = [card, head](const QColor& color, const QString& text) {
        auto* dot = new QLabel(card);
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(u"background: %1; border-radius: 5px;"_s.arg(velmora::cssColor(color)));
        head->addWidget(dot);
        head->addSpacing(4);
        head->addWidget(muted(text, card));
    };
    legend(TimelineChart::opensColor(), u"Opens"_s);
    head->addSpacing(10);
    legend(TimelineChart::clicksColor(), u"Clicks"_s);
    card->body()->addSpacing(4);
    auto* chart = new TimelineChart(card);
    chart->setPoints(points);
    card->body()->addWidget(chart);
    // With no point or a single one there is no course over time to see, so a note explains why.
    // The chart stays in the card above it in that case too.
    if (points.size() < 2) {
        auto* row = new QHBoxLayout();
        row->addWidget(new velmora::IconLabel(u"info"_s, 16, ColorRole::onSurfaceVariant, card), 0,
                       Qt::AlignTop);
        QLabel* note = muted(
            u"All activity is on the send date — imported stats carry the campaign send time. Live "
            u"webhook events will spread this across real open/click times."_s,
            card);
        note->setObjectName(u"timelineNote"_s);
        note->setWordWrap(true);
        row->addWidget(note, 1);
        card->body()->addLayout(row);
    }
    return card;
}

}  // namespace email_stats_cards

}  // namespace kelvanto

#include "moc_email_stats_cards.cpp"

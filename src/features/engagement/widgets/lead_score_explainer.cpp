#include "features/engagement/widgets/lead_score_explainer.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::TextStyle;

bool LeadScoreInfo::describesContact() const {
    return leadScore || engagementScore || opens > 0 || clicks > 0 || bounced;
}

namespace lead_score {

bool isSenior(const std::optional<QString>& position) {
    const QString p = position.value_or(QString()).toLower();
    if (p.isEmpty()) return false;
    static const QStringList senior{u"ceo"_s,      u"cfo"_s,
                                    u"coo"_s,      u"cto"_s,
                                    u"chief"_s,    u"founder"_s,
                                    u"owner"_s,    u"president"_s,
                                    u"partner"_s,  u"director"_s,
                                    u"managing"_s, u"head of"_s,
                                    u"vp"_s,       u"vice president"_s,
                                    u"principal"_s};
    for (const QString& s : senior)
        if (p.contains(s)) return true;
    return false;
}

QString fmtDate(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) return u"—"_s;
    const qsizetype t = text->indexOf(QLatin1Char('T'));
    return t >= 1 ? text->left(t) : *text;
}

QString verdict(const LeadScoreInfo& info) {
    const qint64 s = info.leadScore.value_or(0);
    if (info.bounced && info.bounceType == u"hard"_s)
        return u"Undeliverable — kept low so it doesn’t crowd out reachable leads."_s;
    if (s >= 70) return u"Hot — strong recent engagement. Worth a call."_s;
    if (s >= 40) return u"Warm — some engagement or a good fit."_s;
    if (info.opens != 0 || info.clicks != 0) return u"Cool — light or ageing engagement."_s;
    return u"Fit only — hasn’t engaged with an email yet."_s;
}

}  // namespace lead_score

namespace {

QLabel* iconLabel(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(velmora::icon(name, color).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* l = velmora::makeLabel(text, TextStyle::titleSmall, "onSurface", parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setObjectName(u"explainerSection"_s);
    return l;
}

QWidget* rule(const QString& iconName, const QString& label, const QString& value, bool warn,
              QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(u"explainerRule"_s);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(10);
    const QColor tone = velmora::VelmoraThemes::color(warn ? ColorRole::error : ColorRole::onSurfaceVariant);
    h->addWidget(iconLabel(iconName, tone, 18, row));
    auto* l = velmora::makeLabel(label, TextStyle::bodyMedium, "onSurface", row);
    l->setWordWrap(true);
    h->addWidget(l, 1);
    auto* v = velmora::makeLabel(value, TextStyle::bodyMedium, warn ? "error" : "onSurface", row);
    QFont f = v->font();
    f.setBold(true);
    v->setFont(f);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setObjectName(u"ruleValue"_s);
    h->addWidget(v);
    return row;
}

QWidget* fact(const QString& label, const QString& value, bool strong, bool warn, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(u"explainerFact"_s);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    auto* l = velmora::makeLabel(label, TextStyle::bodyMedium, "onSurface", row);
    l->setObjectName(u"factLabel"_s);
    if (strong) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    h->addWidget(l, 1);
    auto* v = velmora::makeLabel(value, TextStyle::bodyMedium, warn ? "error" : "onSurface", row);
    v->setObjectName(u"factValue"_s);
    QFont f = v->font();
    f.setBold(true);
    v->setFont(f);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(v);
    return row;
}

QWidget* thisContact(const LeadScoreInfo& info, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(u"explainerThisContact"_s);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    if (info.leadScore)
        col->addWidget(fact(u"Lead score"_s, QString::number(*info.leadScore), true, false, box));
    if (info.engagementScore)
        col->addWidget(
            fact(u"of which engagement"_s, QString::number(*info.engagementScore), false, false, box));
    col->addWidget(fact(u"Opens"_s,
                        QString::number(info.opens) + u"  (+"_s + QString::number(info.opens * 6) + u")"_s,
                        false, false, box));
    col->addWidget(fact(u"Clicks"_s,
                        QString::number(info.clicks) + u"  (+"_s + QString::number(info.clicks * 20) + u")"_s,
                        false, false, box));
    if (info.lastEngagedAt)
        col->addWidget(fact(u"Last engaged"_s, lead_score::fmtDate(info.lastEngagedAt), false, false, box));
    if (lead_score::isSenior(info.position))
        col->addWidget(fact(u"Senior role"_s, u"+15"_s, false, false, box));
    if (info.bounced)
        col->addWidget(fact(u"Bounced"_s,
                            info.bounceType == u"hard"_s ? u"hard — score capped at 10"_s : u"soft — −25"_s,
                            false, true, box));
    auto* shaded = new QFrame(box);
    shaded->setObjectName(u"explainerVerdictBox"_s);
    shaded->setAttribute(Qt::WA_StyledBackground, true);
    const QColor bg = velmora::VelmoraThemes::color(ColorRole::surfaceContainerHigh);
    shaded->setStyleSheet(u"#explainerVerdictBox { background: %1; border-radius: 8px; }"_s.arg(bg.name()));
    auto* sh = new QVBoxLayout(shaded);
    sh->setContentsMargins(10, 8, 10, 8);
    auto* v = velmora::makeLabel(lead_score::verdict(info), TextStyle::bodySmall, "onSurface", shaded);
    v->setObjectName(u"explainerVerdict"_s);
    v->setWordWrap(true);
    sh->addWidget(v);
    col->addSpacing(6);
    col->addWidget(shaded);
    return box;
}

}  // namespace

LeadScoreExplainerDialog::LeadScoreExplainerDialog(LeadScoreInfo info, QWidget* parent)
    : QDialog(parent), m_info(std::move(info)) {
    setObjectName(u"leadScoreExplainer"_s);
    setWindowTitle(u"How the lead score works"_s);
    setModal(true);
    setMaximumWidth(kMaxWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 14);
    outer->setSpacing(12);

    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    head->addWidget(
        iconLabel(u"help_outline"_s, velmora::VelmoraThemes::color(ColorRole::primary), 24, this));
    auto* title = velmora::makeLabel(u"How the lead score works"_s, TextStyle::titleLarge, "onSurface", this);
    title->setObjectName(u"explainerTitle"_s);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    outer->addLayout(head);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"explainerScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(u"explainerContent"_s);
    // The rules sit on the dialog's own surface, not the scroll area's.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setStyleSheet(u"#explainerScroll, #explainerContent { background: transparent; }"_s);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 8, 0);
    col->setSpacing(6);
    auto* intro = velmora::makeLabel(
        u"Every contact gets a lead score from 0 to 100. It combines how much they engage with your emails "
        u"(which "
        "fades over time) with how well they fit as a prospect."_s,
        TextStyle::bodyMedium, "onSurface", content);
    intro->setWordWrap(true);
    col->addWidget(intro);
    col->addSpacing(6);
    col->addWidget(sectionTitle(u"Engagement (0–100)"_s, content));
    col->addWidget(rule(u"ads_click"_s, u"Each click"_s, u"+20"_s, false, content));
    col->addWidget(rule(u"drafts"_s, u"Each open"_s, u"+6"_s, false, content));
    col->addWidget(rule(u"timelapse"_s, u"Fades with time"_s, u"halves every 30 days"_s, false, content));
    col->addWidget(rule(u"error_outline"_s, u"A bounce"_s, u"soft −25, hard caps the score at 10"_s, true, content));
    col->addSpacing(6);
    col->addWidget(sectionTitle(u"Fit bonuses (added on top)"_s, content));
    col->addWidget(rule(u"workspace_premium"_s, u"Senior role (director, CEO…)"_s, u"+15"_s, false, content));
    col->addWidget(rule(u"verified_user"_s, u"Marked a target prospect"_s, u"+20"_s, false, content));
    col->addWidget(rule(u"check_circle"_s, u"Validated contact"_s, u"+15"_s, false, content));
    col->addWidget(rule(u"visibility"_s, u"Company on a watch list"_s, u"+10"_s, false, content));
    col->addSpacing(6);
    auto* cap = velmora::makeLabel(
        u"The final score is capped at 100. A hard bounce caps it at 10 — you can’t reach a dead address, "
        u"however "
        "good the fit."_s,
        TextStyle::bodySmall, "onSurfaceVariant", content);
    cap->setWordWrap(true);
    col->addWidget(cap);
    if (m_info.describesContact()) {
        col->addSpacing(4);
        col->addWidget(velmora::makeDivider(content));
        col->addWidget(sectionTitle(u"This contact"_s, content));
        col->addWidget(thisContact(m_info, content));
    }
    col->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* gotIt = velmora::makeButton(u"Got it"_s, velmora::ButtonKind::text, {}, this);
    gotIt->setObjectName(u"explainerGotIt"_s);
    connect(gotIt, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(gotIt);
    outer->addLayout(row);
    resize(kMaxWidth, std::min(640, content->sizeHint().height() + 140));
}

QCoro::Task<void> showLeadScoreExplainer(QWidget* context, std::optional<LeadScoreInfo> info) {
    QPointer<LeadScoreExplainerDialog> dialog =
        new LeadScoreExplainerDialog(info.value_or(LeadScoreInfo{}), context);
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    if (dialog) dialog->deleteLater();
}

}  // namespace kelvanto

#include "moc_lead_score_explainer.cpp"

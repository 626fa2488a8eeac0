/*
 * Builds one contact's engagement sheet and keeps it in step with an asynchronous request. The
 * first show queues load(), which spawns fetch(); that awaits the repository and stores either an
 * engagement or an exception, and render() passes the state to the StateView together with
 * callbacks for the content, the empty case and a new load. The list and its model are created
 * once and reused across renders, while the summary is rebuilt and put into the list's row 0. A
 * generation counter, raised by each fetch, decides whose reply may still change the sheet.
 */
#include "features/engagement/widgets/contact_engagement_sheet.h"

#include "core/diagnostics/spawn.h"
#include "core/nav/screen_openers.h"
#include "core/widgets/chip_flow_layout.h"
#include "core/widgets/state_view.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/widgets/contact_engagement_chip.h"
#include "features/engagement/widgets/lead_score_explainer.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::TextStyle;
using velmora::VelmoraThemes;

namespace {

const QString kSheetSource = u"Engagement"_s;

QLabel* iconOf(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(velmora::icon(name, color).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

// A tinted tile: icon, value, label. A tappable one reports clicks through `onTap`.
class SummaryTile : public QFrame {
public:
    SummaryTile(const QString& iconName, const QString& value, const QString& label, ColorRole role,
                std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), m_onTap(std::move(onTap)) {
        setObjectName(u"engagementTile"_s);
        setAttribute(Qt::WA_StyledBackground, true);
        const QColor c = VelmoraThemes::color(role);
        // The tint is the role's colour at 8 percent opacity. It has to be written as HexArgb,
        // because the default colour name drops the alpha and would give the full colour.
        QColor tint = c;
        tint.setAlphaF(0.08);
        setStyleSheet(
            u"#engagementTile { background: %1; border-radius: 10px; }"_s.arg(tint.name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        row->addWidget(iconOf(iconName, c, 20, this));
        auto* v = velmora::makeLabel(value + u" "_s, TextStyle::titleMedium, "onSurface", this);
        v->setObjectName(u"tileValue"_s);
        row->addWidget(v);
        auto* l = velmora::makeLabel(label, TextStyle::bodySmall, "onSurfaceVariant", this);
        l->setObjectName(u"tileLabel"_s);
        row->addWidget(l);
        // An empty function, passed as {} by the tiles with nothing to explain, tests false, so
        // they get neither the hand cursor nor the info icon.
        if (m_onTap) {
            setCursor(Qt::PointingHandCursor);
            row->addWidget(
                iconOf(u"info_outline"_s, VelmoraThemes::color(ColorRole::onSurfaceVariant), 14, this));
        }
    }

protected:
    // A tap counts when the left button is released inside the tile, so dragging off it first
    // cancels the tap. A handled release skips the base handler, which would ignore the event and
    // let it travel on to the parent.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onTap();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

}  // namespace

// "2024-05-03T10:15:00Z" has its T at 10 and gives "2024-05-03". "T10:15" has it at 0 and comes
// back whole, as does text without a T, where indexOf gives -1.
QString ContactEngagementSheet::datePart(const QString& iso) {
    const qsizetype t = iso.indexOf(QLatin1Char('T'));
    return t >= 1 ? iso.left(t) : iso;
}

std::optional<QUrl> ContactEngagementSheet::launchableUrl(const QString& address) {
    return EngagementTimelineModel::launchableUrl(address);
}

// The repository is picked up once, here, and held weakly: if it is destroyed while the sheet is
// open, the next fetch() finds null and reports an error instead of calling into it.
ContactEngagementSheet::ContactEngagementSheet(QWidget* context, QString companyNumber, QString email)
    : velmora::BottomSheet(context),
      m_companyNumber(std::move(companyNumber)),
      m_email(std::move(email)),
      m_repository(ContactEngagementChip::repository()) {
    setObjectName(u"contactEngagementSheet"_s);
    setResizable(kInitialHeightFraction, kMaxHeightFraction);
    auto* content = new QWidget;
    content->setObjectName(u"engagementSheetContent"_s);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 4, 20, 16);
    col->setSpacing(10);

    auto* head = new QHBoxLayout();
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(velmora::makeLabel(u"Engagement"_s, TextStyle::titleLarge, "onSurface", content));
    auto* mail = velmora::makeLabel(m_email, TextStyle::bodySmall, "onSurfaceVariant", content);
    mail->setObjectName(u"engagementSheetEmail"_s);
    titles->addWidget(mail);
    head->addLayout(titles, 1);
    m_seeAll = velmora::makeButton(u"See everything"_s, velmora::ButtonKind::text, u"open_in_new"_s, content);
    m_seeAll->setObjectName(u"seeEverything"_s);
    // The parent and the address are read before accept(), so opening the contact does not depend
    // on the sheet once it has closed. The contact opens from the sheet's parent, not from the
    // sheet itself.
    connect(m_seeAll, &QPushButton::clicked, this, [this] {
        QWidget* from = parentWidget();
        const QString address = m_email;
        accept();
        openContact(from, address);
    });
    head->addWidget(m_seeAll, 0, Qt::AlignTop);
    col->addLayout(head);

    m_view = new StateView(content);
    m_view->setMinimumHeight(160);
    col->addWidget(m_view, 1);
    // One list for the sheet's life; it scrolls inside the sheet, so only the events in sight are
    // drawn.
    m_timelineModel = new EngagementTimelineModel(this);
    // Starts hidden, since there is nothing to list before a reply. showEngagement() returns this
    // same list at each render, so it must survive the changes between loading, error and content;
    // hence the keepAlive call.
    m_timeline = new EngagementTimelineView(content);
    m_timeline->hide();
    m_timeline->setModel(m_timelineModel);
    StateView::keepAlive(m_timeline);
    setContent(content);
    // m_loading starts out true, so this first render shows the loading state although no request
    // has been made yet.
    render();
}

// A widget can be shown more than once; m_started limits the automatic load to the first time. The
// zero timer lets the show event finish before the request starts, and passing the sheet as
// context cancels the call if the sheet is destroyed first.
void ContactEngagementSheet::showEvent(QShowEvent* event) {
    velmora::BottomSheet::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &ContactEngagementSheet::load);
}

void ContactEngagementSheet::load() {
    spawn(fetch(), kSheetSource);
}

// Both guards are needed after the wait: `self` for a sheet destroyed meanwhile, the generation
// for a newer load. If load 1 is still waiting when load 2 starts, load 1 resumes, finds 2 in
// m_generation and leaves without touching the state, so load 2 alone clears m_loading. An earlier
// engagement is kept during a reload and replaced only by a successful reply.
QCoro::Task<void> ContactEngagementSheet::fetch() {
    QPointer<ContactEngagementSheet> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<EngagementRepository> repo = m_repository;
    // Copies in the coroutine's own frame stay valid through the wait even if the sheet and its
    // members are gone.
    const QString companyNumber = m_companyNumber;
    const QString email = m_email;
    try {
        // Thrown inside the try, so a missing repository takes the same path as a failed request
        // and ends up in m_error.
        if (!repo) throw ApiException(0, u"Engagement is not available"_s);
        ContactEngagement e = co_await repo->contactEngagement(companyNumber, email);
        // `self` is tested first because m_generation is a member and may not be read once the
        // sheet is destroyed.
        if (!self || generation != m_generation) co_return;
        m_engagement = std::move(e);
    } catch (...) {
        if (!self || generation != m_generation) co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    render();
    // Emitted after success and failure alike, and after render(), so a listener finds the view up
    // to date. A superseded fetch does not emit it.
    emit loadFinished();
}

// `empty` is also true before the first reply; the loading flag and the error passed beside it
// tell that case from a contact with nothing recorded.
void ContactEngagementSheet::render() {
    const bool empty = !m_engagement || !m_engagement->hasAny();
    m_view->setState<ContactEngagement>(
        m_loading, m_error, m_engagement, empty,
        [this](const ContactEngagement& e) { return showEngagement(e); },
        [] {
            auto* box = new QWidget();
            auto* col = new QVBoxLayout(box);
            auto* l = velmora::makeLabel(u"No email engagement recorded for this contact yet."_s,
                                         TextStyle::bodyMedium, "onSurfaceVariant", box);
            l->setObjectName(u"engagementEmpty"_s);
            l->setAlignment(Qt::AlignCenter);
            l->setWordWrap(true);
            col->addStretch(1);
            col->addWidget(l);
            col->addStretch(1);
            return box;
        },
        [this] { load(); });
}

// The events go in before the summary because a model reset removes the list's index widgets. The
// missing widget in the test covers the first render, when an empty event list already equals the
// model's own. setIndexWidget takes ownership of the new summary and disposes of the one before
// it.
QWidget* ContactEngagementSheet::showEngagement(const ContactEngagement& e) {
    // The events are only laid out again when they changed (a retry often brings the same ones).
    if (m_timelineModel->events() != e.events || !m_timeline->indexWidget(m_timelineModel->index(0)))
        m_timelineModel->setEvents(e.events);
    // The summary scrolls with the events as the list's first row.
    m_timeline->setIndexWidget(m_timelineModel->index(0), buildSummary(e));
    return m_timeline;
}

QWidget* ContactEngagementSheet::buildSummary(const ContactEngagement& e) {
    auto* box = new QWidget();
    box->setObjectName(u"engagementSummary"_s);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 4);
    col->setSpacing(8);
    // These tests ask whether a score is present, not whether it is above zero: a lead score of 0
    // still gets a tile reading "0".
    if (e.engagementScore || e.leadScore) {
        auto* scores = new QWidget(box);
        scores->setObjectName(u"scoreTiles"_s);
        auto* flow = new ChipFlowLayout(scores, 8, 8);
        if (e.leadScore) {
            // The tap handler keeps its own copy of these values, because `e` is only a reference
            // and a later load may replace the engagement while the tile is still on screen.
            LeadScoreInfo info;
            info.leadScore = e.leadScore;
            info.engagementScore = e.engagementScore;
            info.opens = e.openCount;
            info.clicks = e.clickCount;
            info.lastEngagedAt = e.lastEngagedAt;
            info.bounced = e.bounced;
            info.bounceType = e.bounceType;
            auto* tile = new SummaryTile(
                u"trending_up"_s, QString::number(*e.leadScore), u"Lead score"_s, ColorRole::tertiary,
                [this, info] { spawn(showLeadScoreExplainer(this, info), kSheetSource); }, scores);
            tile->setObjectName(u"leadScoreTile"_s);
            flow->addWidget(tile);
        }
        if (e.engagementScore)
            flow->addWidget(new SummaryTile(u"local_fire_department"_s, QString::number(*e.engagementScore),
                                            u"Engagement"_s, ColorRole::primary, {}, scores));
        col->addWidget(scores);
    }
    if (e.lastEngagedAt) {
        auto* last = velmora::makeLabel(u"Last engaged: "_s + datePart(*e.lastEngagedAt),
                                        TextStyle::bodySmall, "onSurfaceVariant", box);
        last->setObjectName(u"lastEngaged"_s);
        col->addWidget(last);
    }
    // Opens and clicks are shown even at 0, unlike the scores. The bounce tile appears only after
    // a bounce and reads "yes" when no type was given.
    auto* counts = new QWidget(box);
    counts->setObjectName(u"countTiles"_s);
    auto* flow = new ChipFlowLayout(counts, 8, 8);
    flow->addWidget(new SummaryTile(u"drafts"_s, QString::number(e.openCount), u"Opens"_s, ColorRole::primary,
                                    {}, counts));
    flow->addWidget(new SummaryTile(u"ads_click"_s, QString::number(e.clickCount), u"Clicks"_s,
                                    ColorRole::tertiary, {}, counts));
    if (e.bounced)
        flow->addWidget(new SummaryTile(u"error_outline"_s, e.bounceType.value_or(u"yes"_s), u"Bounced"_s,
                                        ColorRole::error, {}, counts));
    col->addWidget(counts);
    col->addWidget(velmora::makeDivider(box));
    col->addWidget(velmora::makeLabel(u"Timeline"_s, TextStyle::titleSmall, "onSurface", box));
    return box;
}

QCoro::Task<void> showContactEngagementSheet(QWidget* context, QString companyNumber, QString email) {
    // Held through a QPointer, so data() gives null rather than a dangling pointer if the sheet is
    // gone before the wait begins.
    QPointer<ContactEngagementSheet> sheet = new ContactEngagementSheet(context, companyNumber, email);
    sheet->open();
    co_await velmora::dialogResult(sheet.data());
}

}  // namespace kelvanto

#include "moc_contact_engagement_sheet.cpp"

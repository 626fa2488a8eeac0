/*
 * Fills a bottom sheet with the people behind one e-mail figure and opens a person when their row
 * is clicked. The first show starts a coroutine that asks the repository for the recipients and
 * puts them in a list model, whose rows a delegate paints from the model's own text helpers. Each
 * change of loading state, error or rows goes through render(), which brings the heading, the list
 * height and the state view into line. Retrying takes the same path as the first load, and a
 * generation counter lets only the newest request write its outcome.
 */
#include "features/sendgrid/widgets/campaign_recipients_sheet.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/screen_openers.h"
#include "core/util/plural.h"
#include "core/widgets/state_view.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/widgets/top_contacts_list.h"
#include "features/sendgrid/data/stats_text.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::TextStyle;
using velmora::VelmoraThemes;

namespace {
const QString kRecipientsSource = u"Campaign recipients"_s;

}  // namespace

// The list is swapped between the begin and end of a reset, so that attached views drop their
// indexes and never combine the old row count with new data.
void CampaignRecipientsModel::setRecipients(QList<CampaignRecipient> recipients) {
    beginResetModel();
    m_recipients = std::move(recipients);
    endResetModel();
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int CampaignRecipientsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_recipients.size());
}

QString CampaignRecipientsModel::subtitleFor(const CampaignRecipient& r) {
    QStringList parts;
    if (r.companyName && !r.companyName->isEmpty()) parts << *r.companyName;
    parts << r.email;
    return parts.join(u" · "_s);
}

// Zero counts are left out, so 2 opens, no clicks and 1 bounce give "2 opens · 1 bounce". The
// event total stands in only when all three are zero, which keeps the text from being empty.
QString CampaignRecipientsModel::countsFor(const CampaignRecipient& r) {
    QStringList parts;
    if (r.opens > 0) parts << countOf(r.opens, u"open", u"opens");
    if (r.clicks > 0) parts << countOf(r.clicks, u"click", u"clicks");
    if (r.bounces > 0) parts << countOf(r.bounces, u"bounce", u"bounces");
    if (parts.isEmpty()) return countOf(r.eventCount, u"event", u"events");
    return parts.join(u" · "_s);
}

QString CampaignRecipientsModel::chipTextFor(const CampaignRecipient& r) {
    if (r.leadScore) return QString::number(*r.leadScore);
    const QString name = r.displayName();
    if (name.isEmpty()) return u"?"_s;
    // A character outside the Basic Multilingual Plane takes two UTF-16 units. Cutting after one
    // would leave half a surrogate pair, so both are taken. Reading at(0) relies on the empty
    // check above.
    return name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

QVariant CampaignRecipientsModel::data(const QModelIndex& index, int role) const {
    // at() below needs a row inside the list, so a row past the end gets an empty variant instead.
    if (!index.isValid() || index.row() >= m_recipients.size()) return {};
    const CampaignRecipient& r = m_recipients.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return r.displayName();
        case RecipientRole:
            return QVariant::fromValue(r);
        case SubtitleRole:
            return subtitleFor(r);
        case CountsRole:
            return countsFor(r);
        case TimeRole:
            return stats_text::recipientTime(r.lastAt);
        case ChipRole:
            return chipTextFor(r);
        default:
            return {};
    }
}

void CampaignRecipientDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    // The whole recipient comes through one role, and the static helpers of the model then make
    // the texts, so the painted text matches what the single roles return.
    const CampaignRecipient c = index.data(CampaignRecipientsModel::RecipientRole).value<CampaignRecipient>();
    const QRect r = option.rect;
    // The view uses one painter for all rows, so the hint, font, pen and brush set here are undone
    // by the restore() at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    velmora::paintListRowBackground(p, option, index.row(), 0.35);
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    // The lead chip: the score on its band colour, or the initial on the plain container colour.
    const QRect chip(r.left() + 16, r.top() + (r.height() - 32) / 2, 32, 32);
    const QColor band = scoreBandColor(c.leadScore);
    QColor fill = band;
    // The band colour at 15 % opacity fills the circle, while the same colour at full strength
    // draws the score on it.
    fill.setAlphaF(0.15f);
    p->setPen(Qt::NoPen);
    p->setBrush(c.leadScore ? fill : VelmoraThemes::color(ColorRole::surfaceContainer));
    p->drawEllipse(chip);
    QFont bold = option.font;
    bold.setPixelSize(12);
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(c.leadScore ? band : VelmoraThemes::color(ColorRole::onSurface));
    p->drawText(chip, Qt::AlignCenter, CampaignRecipientsModel::chipTextFor(c));
    // Trailing counts and time, right-aligned.
    QFont small = option.font;
    small.setPixelSize(12);
    const QFontMetrics sm(small);
    const QString counts = CampaignRecipientsModel::countsFor(c);
    const QString time = stats_text::recipientTime(c.lastAt);
    // Both trailing lines share the width of the wider one. Its left edge also limits how far the
    // name and subtitle may run.
    const int trailW = std::max(sm.horizontalAdvance(counts), sm.horizontalAdvance(time));
    const int trailLeft = r.right() - 16 - trailW;
    // Without a time the block is one line high, otherwise two lines and a 2 px gap. With 15 px
    // lines that is 15 or 32 px, centred in the row either way.
    const int trailBlock = sm.height() * (time.isEmpty() ? 1 : 2) + (time.isEmpty() ? 0 : 2);
    const int trailTop = r.top() + (r.height() - trailBlock) / 2;
    p->setFont(small);
    p->setPen(muted);
    p->drawText(QRect(trailLeft, trailTop, trailW, sm.height()), Qt::AlignRight | Qt::AlignVCenter, counts);
    if (!time.isEmpty())
        p->drawText(QRect(trailLeft, trailTop + sm.height() + 2, trailW, sm.height()),
                    Qt::AlignRight | Qt::AlignVCenter, time);
    // Name and subtitle.
    const int textLeft = chip.right() + 14;
    // Long trailing text in a narrow row could make the remaining width negative, so it stops at
    // 0. The 12 px keep the name clear of the counts.
    const int textWidth = std::max(0, trailLeft - 12 - textLeft);
    QFont title = option.font;
    title.setPixelSize(14);
    const QFontMetrics tm(title);
    const QString subtitle = CampaignRecipientsModel::subtitleFor(c);
    const int top = r.top() + (r.height() - tm.height() - sm.height() - 2) / 2;
    p->setFont(title);
    p->setPen(VelmoraThemes::color(ColorRole::onSurface));
    p->drawText(QRect(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(c.displayName(), Qt::ElideRight, textWidth));
    p->setFont(small);
    p->setPen(muted);
    p->drawText(QRect(textLeft, top + tm.height() + 2, textWidth, sm.height()),
                Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(subtitle, Qt::ElideRight, textWidth));
    p->setPen(QPen(VelmoraThemes::current().divider, 1));
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
}

// The height must stay the same for every row: the list is set to uniform item sizes, and render()
// multiplies the same constant by the row count.
QSize CampaignRecipientDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {320, kRowHeight};
}

QString CampaignRecipientsSheet::headingText(const QString& title, qsizetype count) {
    return title + u" · "_s + QString::number(count);
}

// A campaign takes precedence and its days are not mentioned. Without one, 7 days end in "in the
// last 7 days", while 1 is worded apart as "in the last day".
QString CampaignRecipientsSheet::scopeText(const std::optional<QString>& campaign, std::optional<int> days) {
    if (campaign) return *campaign;
    QString text = u"Across every campaign"_s;
    if (days)
        text += *days == 1 ? u" in the last day"_s : u" in the last "_s + countOf(*days, u"day", u"days");
    return text;
}

// Builds the widgets without asking for data. render() comes last because it uses the heading, the
// model, the list and the state view, and as m_loading starts out true it shows the loading state
// first.
CampaignRecipientsSheet::CampaignRecipientsSheet(QWidget* context, QPointer<EngagementRepository> repo,
                                                 std::optional<QString> campaign, std::optional<int> days,
                                                 QString type, QString title)
    : velmora::BottomSheet(context),
      m_repo(std::move(repo)),
      m_campaign(std::move(campaign)),
      m_days(days),
      m_type(std::move(type)),
      m_title(std::move(title)) {
    setObjectName(u"campaignRecipientsSheet"_s);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 4, 20, 12);
    col->setSpacing(4);
    m_heading = velmora::makeLabel(headingText(m_title, 0), TextStyle::titleLarge, nullptr, content);
    m_heading->setObjectName(u"recipientsHeading"_s);
    QFont hf = m_heading->font();
    hf.setBold(true);
    m_heading->setFont(hf);
    m_heading->setWordWrap(true);
    col->addWidget(m_heading);
    auto* scope = new velmora::ElidedLabel(scopeText(m_campaign, m_days), content);
    m_scope = scope;
    m_scope->setObjectName(u"recipientsScope"_s);
    velmora::setTextStyle(m_scope, TextStyle::bodySmall);
    velmora::setTone(m_scope, "onSurfaceVariant");
    col->addWidget(m_scope);
    col->addSpacing(6);
    col->addWidget(velmora::makeDivider(content));
    m_view = new StateView(content);
    m_view->setMinimumHeight(180);
    col->addWidget(m_view, 1);

    m_model = new CampaignRecipientsModel(this);
    // A little room above the first row and below the last.
    m_listBox = new QWidget(this);
    // render() hands this same box to the state view each time there is data, so it has to survive
    // while the loading, error or empty state is shown.
    StateView::keepAlive(m_listBox);
    auto* listCol = new QVBoxLayout(m_listBox);
    listCol->setContentsMargins(0, 4, 0, 4);
    m_list = new QListView(m_listBox);
    listCol->addWidget(m_list);
    m_list->setObjectName(u"recipientsList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CampaignRecipientDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    // An item view gets its mouse events on the viewport, not on the list itself, so the filter
    // has to sit there.
    m_list->viewport()->installEventFilter(this);
    setContent(content);
    render();
}

// A widget can be shown more than once. m_started limits the automatic load to the first time;
// later loads come from calls to load().
void CampaignRecipientsSheet::showEvent(QShowEvent* event) {
    velmora::BottomSheet::showEvent(event);
    if (m_started) return;
    m_started = true;
    load();
}

// Turns a left-button release on a row into opening that contact and consumes the event. The
// position is relative to the viewport, as indexAt() expects, and a click below the last row gives
// an invalid index and passes on to the base class.
bool CampaignRecipientsSheet::eventFilter(QObject* watched, QEvent* event) {
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && index.isValid()) {
            const CampaignRecipient r =
                index.data(CampaignRecipientsModel::RecipientRole).value<CampaignRecipient>();
            openContact(this, r.email, u"email"_s);
            return true;
        }
    }
    return velmora::BottomSheet::eventFilter(watched, event);
}

void CampaignRecipientsSheet::load() {
    spawn(fetch(), kRecipientsSource);
}

// Loads the recipients and survives both the sheet being destroyed and a newer load starting
// during the wait. If load() runs twice, the fetches hold generations 1 and 2; when the reply to 1
// arrives it no longer equals m_generation, and it ends without touching the model, the error or
// the loading flag.
QCoro::Task<void> CampaignRecipientsSheet::fetch() {
    QPointer<CampaignRecipientsSheet> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    // The request arguments are copied into the coroutine's own locals, so they stay valid across
    // the suspension even if the sheet goes away.
    QPointer<EngagementRepository> repo = m_repo;
    const std::optional<QString> campaign = m_campaign;
    const std::optional<int> days = m_days;
    const QString type = m_type;
    try {
        // Thrown inside the try block, a repository that is gone ends in the same error state as a
        // failed request.
        if (!repo) throw ApiException(0, u"Engagement is not available"_s);
        QList<CampaignRecipient> list = co_await repo->campaignRecipients(campaign, days, type);
        // self must be tested first, because reading m_generation goes through the sheet, which
        // may have been deleted during the wait.
        if (!self || generation != m_generation) co_return;
        m_model->setRecipients(std::move(list));
    } catch (...) {
        // A late failure of an outdated fetch is dropped too, or it would put an error over the
        // newer result.
        if (!self || generation != m_generation) co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    render();
    // Emitted after success and after failure alike, but not by a fetch that was overtaken.
    emit loadFinished();
}

void CampaignRecipientsSheet::render() {
    // During a reload the model still holds the earlier rows, so the heading counts 0 until the
    // fetch has ended.
    const qsizetype count = m_loading ? 0 : m_model->rowCount();
    m_heading->setText(headingText(m_title, count));
    // The list takes the height of its rows, up to what the sheet can give it.
    const int rows = m_model->rowCount();
    // The cap of 480 applies only without a parent widget. Otherwise it is 80 % of the window
    // height less 130, and at least 180: a window of 800 px gives 510, one of 380 px gives 180.
    int cap = 480;
    if (QWidget* w = parentWidget() ? parentWidget()->window() : nullptr)
        cap = std::max(180, int(w->height() * 0.8) - 130);
    // Three rows ask for 3 * 62 + 10 = 196 px. Twenty would need 1250, so the cap wins and the
    // list scrolls.
    m_list->setMinimumHeight(std::min(cap, rows * CampaignRecipientDelegate::kRowHeight + 10));
    // The value is always set, even before the first reply. Emptiness is therefore told by the
    // separate rows == 0 argument, and the builder ignores the number and returns the list box.
    const std::optional<int> data = rows;
    m_view->setState<int>(
        m_loading, m_error, data, rows == 0, [this](const int&) -> QWidget* { return m_listBox; },
        [] {
            auto* l = velmora::makeLabel(u"No recipients for this action."_s, TextStyle::bodyMedium,
                                         "onSurfaceVariant");
            l->setObjectName(u"recipientsEmpty"_s);
            l->setAlignment(Qt::AlignCenter);
            return static_cast<QWidget*>(l);
        },
        [this] { load(); });
}

QCoro::Task<void> showCampaignRecipientsSheet(QWidget* context, std::optional<QString> campaign,
                                              std::optional<int> days, QPointer<EngagementRepository> repo,
                                              QString title, QString type) {
    // The sheet's constructor takes the type before the title, the reverse of this function. Both
    // are QString, so a mix-up would still compile.
    QPointer<CampaignRecipientsSheet> sheet = new CampaignRecipientsSheet(
        context, std::move(repo), std::move(campaign), days, std::move(type), std::move(title));
    sheet->open();
    co_await velmora::dialogResult(sheet.data());
}

}  // namespace kelvanto

#include "moc_campaign_recipients_sheet.cpp"

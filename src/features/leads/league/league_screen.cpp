/*
 * Shows leads as a ranked list and lets the user open a lead or ask how its score came about. The
 * tab's fetch() gets the entries from the repository and hands them to the model, and the delegate
 * paints them from there. Loading flag, error and row count all reach the screen through render(),
 * so a change to them needs a render() after it. The delegate's chip geometry serves both painting
 * and hit testing.
 */
#include "features/leads/league/league_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/navigator.h"
#include "core/util/plural.h"
#include "core/widgets/state_view.h"
#include "features/engagement/widgets/lead_score_explainer.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/league/score_chip.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace {
const QString kLeagueScreenSource = QStringLiteral("Leads");
}

// The order given is kept as it is, since a row's rank is just its position. The reset makes
// attached views drop their old indexes.
void LeagueModel::setEntries(QList<LeagueEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

// A valid parent is a row of this flat list, and rows have no children.
int LeagueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString LeagueModel::subtitleFor(const LeagueEntry& e) {
    const QString counts = countOf(e.openCount, u"open", u"opens") + QStringLiteral(" · ") +
                           countOf(e.clickCount, u"click", u"clicks");
    const QString who = e.lead.subtitle();
    // Without a who part the separator goes too, so the line never starts with a dot.
    return who.isEmpty() ? counts : who + QStringLiteral("  ·  ") + counts;
}

QVariant LeagueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const LeagueEntry& e = m_entries.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return e.lead.title;
        case EntryRole:
            return QVariant::fromValue(e);
        case RankRole:
            // Rows count from 0 and ranks from 1; equal scores still get different ranks.
            return index.row() + 1;
        case SubtitleRole:
            return subtitleFor(e);
        default:
            return {};
    }
}

// Leaves 16 px free at the right edge. QRect::right() is left + width - 1, hence the + 1: in a row
// from 0 that is 400 wide, a 40 px chip starts at 399 - 16 - 40 + 1 = 344 and ends before 384.
QRect LeagueRowDelegate::chipRect(const QRect& row, qint64 score, const QFont& base) {
    const QSize s = ScoreChip::sizeFor(score, false, base);
    return QRect(row.right() - 16 - s.width() + 1, row.top() + (row.height() - s.height()) / 2, s.width(),
                 s.height());
}

void LeagueRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const LeagueEntry e = index.data(LeagueModel::EntryRole).value<LeagueEntry>();
    const QRect r = option.rect;
    // The view paints its rows with a shared painter, so pen, brush and font must be put back at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, VelmoraThemes::color(ColorRole::surfaceContainerLow));
    // The rank in a circle.
    const QRect avatar(r.left() + 16, r.top() + (r.height() - 40) / 2, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(VelmoraThemes::color(ColorRole::surfaceContainerHighest));
    p->drawEllipse(avatar);
    QFont bold = option.font;
    bold.setPixelSize(14);
    bold.setBold(true);
    p->setFont(bold);
    p->setPen(VelmoraThemes::color(ColorRole::onSurface));
    p->drawText(avatar, Qt::AlignCenter, QString::number(index.row() + 1));
    // Title and second line.
    const QRect chip = chipRect(r, e.score, option.font);
    const int textLeft = avatar.right() + 16;
    // Clamped to 0, as a very narrow row would put the chip left of the text's start.
    const int textWidth = std::max(0, chip.left() - 16 - textLeft);
    QFont title = option.font;
    title.setPixelSize(15);
    const QFontMetrics tm(title);
    QFont sub = option.font;
    sub.setPixelSize(12);
    const QFontMetrics sm(sub);
    // Centres both lines and the 2 px between them as one block: line heights of 18 and 14 in a 64
    // px row give (64 - 18 - 14 - 2) / 2 = 15 px above.
    const int top = r.top() + (r.height() - tm.height() - sm.height() - 2) / 2;
    p->setFont(title);
    p->drawText(QRect(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(e.lead.title, Qt::ElideRight, textWidth));
    p->setFont(sub);
    p->setPen(VelmoraThemes::color(ColorRole::onSurfaceVariant));
    p->drawText(QRect(textLeft, top + tm.height() + 2, textWidth, sm.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(LeagueModel::subtitleFor(e), Qt::ElideRight, textWidth));
    ScoreChip::paint(*p, chip, e.score, false, option.font);
    // One-pixel divider under the row.
    p->setPen(QPen(VelmoraThemes::current().divider, 1));
    // bottom() is the last pixel line inside the row, so the next row does not paint over the
    // divider.
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
}

QSize LeagueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

LeagueTab::LeagueTab(ApiClient& api, QWidget* parent) : QWidget(parent), m_api(&api) {
    setObjectName(QStringLiteral("leagueTab"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_view = new StateView(this);
    col->addWidget(m_view);
    m_model = new LeagueModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("leagueList"));
    // render() hands over this same list each time, so it has to outlive the spells when another
    // state is shown.
    StateView::keepAlive(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LeagueRowDelegate(m_list));
    // Holds only while sizeHint() gives every row the same height.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    // Mouse events of a scroll area arrive at its viewport, not at the list itself.
    m_list->viewport()->installEventFilter(this);
    render();
}

void LeagueTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the tab reappears; only the first one loads.
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &LeagueTab::load);
}

bool LeagueTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && index.isValid()) {
            const LeagueEntry e = index.data(LeagueModel::EntryRole).value<LeagueEntry>();
            // Must use the same rectangle and font as paint(), or the tappable area drifts away
            // from the drawn chip.
            if (LeagueRowDelegate::chipRect(m_list->visualRect(index), e.score, m_list->font())
                    .contains(me->position().toPoint()))
                explain(e);
            else
                spawn(open(e.lead), kLeagueScreenSource);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LeagueTab::load() {
    spawn(fetch(), kLeagueScreenSource);
}

QCoro::Task<void> LeagueTab::fetch() {
    QPointer<LeagueTab> self(this);
    // Numbers this fetch so that only the newest may change the tab: if a refresh starts fetch 2
    // while 1 is waiting, 1 later finds 1 != 2 and its result or error is dropped.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    try {
        LeadsRepository repo(*api);
        QList<LeagueEntry> entries = co_await repo.league();
        // The tab may have been destroyed during the wait, so no member may be touched before this
        // check.
        if (!self) co_return;
        if (generation == m_generation) {
            m_model->setEntries(std::move(entries));
            m_loading = false;
            render();
        }
    } catch (...) {
        if (!self) co_return;
        if (generation == m_generation) {
            m_error = std::current_exception();
            m_loading = false;
            render();
        }
    }
    // An overtaken fetch gets here as well, so isLoading() can still be true when this is emitted.
    emit loadFinished();
}

// Takes the lead by value because the coroutine outlives the caller's entry. Once the pushed page
// is done, the league is loaded again, as scores or titles may have changed meanwhile.
QCoro::Task<void> LeagueTab::open(Lead lead) {
    QPointer<LeagueTab> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    co_await nav->pushAndWait(new LeadDetailScreen(lead));
    if (self) self->load();
}

void LeagueTab::explain(const LeagueEntry& e) {
    LeadScoreInfo info;
    info.leadScore = e.score;
    info.opens = e.openCount;
    info.clicks = e.clickCount;
    info.bounced = false;
    spawn(showLeadScoreExplainer(this, info), kLeagueScreenSource);
}

void LeagueTab::render() {
    // Always holds a value, even 0 while loading or after an error; emptiness is passed
    // separately. The builder ignores the number and returns the existing list.
    const std::optional<int> data = int(m_model->rowCount());
    m_view->setState<int>(
        m_loading, m_error, data, m_model->rowCount() == 0, [this](const int&) -> QWidget* { return m_list; },
        [] {
            auto* box = new QWidget();
            box->setObjectName(QStringLiteral("leagueEmpty"));
            auto* col = new QVBoxLayout(box);
            col->addStretch(1);
            auto* a = velmora::makeLabel(QStringLiteral("No ranked leads yet."),
                                         velmora::TextStyle::bodyLarge, nullptr, box);
            auto* b =
                velmora::makeLabel(QStringLiteral("Leads rise here as people open and click your mailshots."),
                                   velmora::TextStyle::bodyMedium, "onSurfaceVariant", box);
            a->setAlignment(Qt::AlignCenter);
            b->setAlignment(Qt::AlignCenter);
            col->addWidget(a);
            col->addWidget(b);
            // With 1 part of stretch above and 2 below, the text sits about a third of the way
            // down the spare height.
            col->addStretch(2);
            return box;
        },
        [this] { load(); });
}

}  // namespace kelvanto

#include "moc_league_screen.cpp"

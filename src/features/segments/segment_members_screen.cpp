#include "features/segments/segment_members_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/segments/data/segments_repository.h"
#include "features/segments/widgets/segment_members_list.h"
#include "velmora_design/velmora_kit.h"

#include <QListView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;

SegmentMembersScreen::SegmentMembersScreen(Segment segment, qint64 baseListId, ApiClient& api,
                                           QWidget* parent)
    : QWidget(parent), m_segment(std::move(segment)), m_baseListId(baseListId), m_api(&api) {
    setObjectName(u"segmentMembersScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    m_bar = new TopBar(m_segment.name, this);
    QToolButton* back = makeBackButton(this);
    m_bar->setLeading(back);
    m_refresh = velmora::makeIconButton(u"refresh"_s, u"Refresh"_s, 22);
    m_refresh->setObjectName(u"refreshMembers"_s);
    connect(m_refresh, &QToolButton::clicked, this, &SegmentMembersScreen::load);
    m_bar->addAction(m_refresh);

    m_view = new StateView(this);
    m_model = new SegmentMembersModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(u"segmentMembersList"_s);
    StateView::keepAlive(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SegmentMemberDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->setCursor(Qt::PointingHandCursor);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        openContact(this, index.data(SegmentMembersModel::MemberRole).value<SegmentMember>().email);
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_bar);
    outer->addWidget(velmora::makeDivider(this));
    outer->addWidget(m_view, 1);
    render();
}

void SegmentMembersScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &SegmentMembersScreen::load);
}

void SegmentMembersScreen::load() {
    spawn(fetch(), u"Segment members"_s);
}

QCoro::Task<void> SegmentMembersScreen::fetch() {
    QPointer<SegmentMembersScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    const qint64 segmentId = m_segment.segmentId;
    const qint64 listId = m_baseListId;
    try {
        if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
        QList<SegmentMember> members = co_await SegmentsRepository(*api).members(segmentId, listId);
        if (!self || generation != m_generation) co_return;
        m_model->setMembers(std::move(members));
    } catch (...) {
        if (!self || generation != m_generation) co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    render();
    emit loadFinished();
}

void SegmentMembersScreen::render() {
    m_refresh->setEnabled(!m_loading);
    const std::optional<int> data = int(m_model->rowCount());
    m_view->setState<int>(
        m_loading, m_error, data, m_model->rowCount() == 0, [this](const int&) -> QWidget* { return m_list; },
        {}, [this] { load(); });
}

}  // namespace kelvanto

#include "moc_segment_members_screen.cpp"

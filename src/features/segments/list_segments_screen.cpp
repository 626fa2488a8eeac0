#include "features/segments/list_segments_screen.h"

#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/segments/data/segments_repository.h"
#include "features/segments/segment_builder_screen.h"
#include "features/segments/segment_members_screen.h"
#include "features/segments/widgets/segment_tile.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {
const QString kSegmentsSource = u"Segments"_s;

QCoro::Task<void> removeSegment(WriteTicket ticket, QPointer<ApiClient> api, qint64 segmentId) {
    if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
    SegmentsRepository repo(*api);
    co_await repo.remove(ticket, segmentId);
}
constexpr int kNewButtonMargin = 16;
}  // namespace

const QString ListSegmentsScreen::kHint =
    u"No segments yet for this list. Tap “New segment” to filter it by rules (e.g. clicked, not bounced, "
    u"lead score ≥ 50)."_s;

HelpContent ListSegmentsScreen::helpContent() {
    return HelpContent{
        u"Segments"_s,
        {
            {u"What this is"_s,
             u"The saved sub-views of this contact list. Each segment is a rule-based slice of the list — "
             u"the "
             u"subtitle under the title names the list these belong to."_s},
            {u"System segments"_s,
             u"Bounced, Unsubscribed and Suppressed are maintained automatically from email engagement and "
             u"are "
             u"read-only — you can view their members but not edit or delete them."_s},
            {u"Your segments"_s,
             u"Use New segment to build your own, tap one to view its members, and edit or delete any you "
             u"created. Deleting a segment removes the view only — the contacts themselves are untouched."_s},
        }};
}

ListSegmentsScreen::ListSegmentsScreen(ContactList list, ApiClient& api, QWidget* parent)
    : QWidget(parent), m_list(std::move(list)), m_api(&api) {
    setObjectName(u"listSegmentsScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);

    m_bar = new TopBar(u"Segments"_s, this);
    QToolButton* back = makeBackButton(this);
    m_bar->setLeading(back);
    m_refresh = velmora::makeIconButton(u"refresh"_s, u"Refresh"_s, 22);
    m_refresh->setObjectName(u"refreshSegments"_s);
    connect(m_refresh, &QToolButton::clicked, this, &ListSegmentsScreen::load);
    m_bar->addAction(m_refresh);
    m_bar->addAction(new HelpButton(helpContent(), m_bar));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_bar);
    auto* listName = new velmora::ElidedLabel(m_list.name, this);
    listName->setObjectName(u"segmentsListName"_s);
    velmora::setTextStyle(listName, velmora::TextStyle::bodySmall);
    velmora::setTone(listName, "onSurfaceVariant");
    auto* nameBox = new QWidget(this);
    auto* nameRow = new QVBoxLayout(nameBox);
    nameRow->setContentsMargins(16, 0, 16, 6);
    nameRow->addWidget(listName);
    outer->addWidget(nameBox);
    outer->addWidget(velmora::makeDivider(this));

    m_body = new QWidget(this);
    auto* bodyCol = new QVBoxLayout(m_body);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    m_view = new StateView(m_body);
    bodyCol->addWidget(m_view);
    outer->addWidget(m_body, 1);

    m_new = velmora::makeButton(u"New segment"_s, velmora::ButtonKind::filled, u"add"_s, m_body);
    m_new->setObjectName(u"newSegmentButton"_s);
    m_new->setMinimumHeight(48);
    connect(m_new, &QPushButton::clicked, this, &ListSegmentsScreen::newSegment);
    render();
}

void ListSegmentsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeNewButton();
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &ListSegmentsScreen::load);
}

void ListSegmentsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNewButton();
}

void ListSegmentsScreen::placeNewButton() {
    const QSize hint = m_new->sizeHint();
    const int width = std::max(hint.width() + 24, 160);
    m_new->setGeometry(m_body->width() - width - kNewButtonMargin,
                       m_body->height() - m_new->minimumHeight() - kNewButtonMargin, width,
                       m_new->minimumHeight());
    m_new->raise();
}

QList<SegmentTile*> ListSegmentsScreen::tiles() const {
    QWidget* content = m_view->currentWidget();
    return content ? content->findChildren<SegmentTile*>() : QList<SegmentTile*>();
}

void ListSegmentsScreen::load() {
    spawn(fetch(), kSegmentsSource);
}

QCoro::Task<void> ListSegmentsScreen::fetch() {
    QPointer<ListSegmentsScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    const qint64 listId = m_list.listId;
    try {
        if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
        QList<Segment> segments = co_await SegmentsRepository(*api).forList(listId);
        if (!self || generation != m_generation) co_return;
        m_segments = std::move(segments);
    } catch (...) {
        if (!self || generation != m_generation) co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    render();
    emit loadFinished();
}

void ListSegmentsScreen::render() {
    m_refresh->setEnabled(!m_loading);
    // The list always shows both sections, so the empty face is never used.
    const std::optional<int> data = 0;
    m_view->setState<int>(
        m_loading, m_error, data, false, [this](const int&) -> QWidget* { return buildList(); }, {},
        [this] { load(); });
}

QWidget* ListSegmentsScreen::buildList() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"segmentsScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    inner->setObjectName(u"segmentsList"_s);
    auto* col = new QVBoxLayout(inner);
    // Room at the bottom so the floating button covers no card.
    col->setContentsMargins(16, 12, 16, 96);
    col->setSpacing(8);
    const auto section = [col](const QString& text, const QString& name) {
        QLabel* l = velmora::makeLabel(text.toUpper(), velmora::TextStyle::labelMedium, "primary");
        l->setObjectName(name);
        col->addSpacing(8);
        col->addWidget(l);
    };
    const auto tile = [this, col](const Segment& s) {
        col->addWidget(new SegmentTile(
            s, [this, s] { viewMembers(s); }, [this, s] { editSegment(s); },
            [this, s] { deleteSegment(s); }));
    };
    // A heading with nothing under it says nothing: the automatic ones show only when there are some.
    bool anyAutomatic = false;
    for (const Segment& s : m_segments) anyAutomatic = anyAutomatic || s.isAutomatic();
    if (anyAutomatic) section(u"Automatic (suppression)"_s, u"automaticSection"_s);
    for (const Segment& s : m_segments)
        if (s.isAutomatic()) tile(s);
    section(u"Your segments"_s, u"ownSection"_s);
    bool anyOwn = false;
    for (const Segment& s : m_segments) anyOwn = anyOwn || !s.isAutomatic();
    if (!anyOwn) {
        QLabel* hint = velmora::makeLabel(kHint, velmora::TextStyle::bodyMedium, "onSurfaceVariant");
        hint->setObjectName(u"segmentsHint"_s);
        hint->setWordWrap(true);
        col->addWidget(hint);
    }
    for (const Segment& s : m_segments)
        if (!s.isAutomatic()) tile(s);
    col->addStretch(1);
    scroll->setWidget(inner);
    QTimer::singleShot(0, m_new, [this] { m_new->raise(); });
    return scroll;
}

void ListSegmentsScreen::viewMembers(const Segment& segment) {
    Navigator* nav = Navigator::of(this);
    if (!nav || !m_api) return;
    nav->push(new SegmentMembersScreen(segment, m_list.listId, *m_api));
}

void ListSegmentsScreen::newSegment() {
    spawn(openBuilder(std::nullopt), kSegmentsSource);
}

void ListSegmentsScreen::editSegment(const Segment& segment) {
    spawn(openBuilder(segment), kSegmentsSource);
}

QCoro::Task<void> ListSegmentsScreen::openBuilder(std::optional<Segment> segment) {
    QPointer<ListSegmentsScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav || !m_api) co_return;
    auto* builder = new SegmentBuilderScreen(m_list, std::move(segment), *m_api);
    auto saved = std::make_shared<bool>(false);
    connect(builder, &SegmentBuilderScreen::saved, builder, [saved] { *saved = true; });
    connect(builder, &SegmentBuilderScreen::saveUnanswered, this, &ListSegmentsScreen::readAgainAfterBuilder);
    co_await nav->pushAndWait(builder);
    if (!self) co_return;
    if (*saved) load();
    emit builderClosed(*saved);
}

void ListSegmentsScreen::deleteSegment(const Segment& segment) {
    spawn(runDelete(segment), kSegmentsSource);
}

QCoro::Task<void> ListSegmentsScreen::runDelete(Segment segment) {
    QPointer<ListSegmentsScreen> self(this);
    velmora::ConfirmRequest request(
        u"Delete segment?"_s, u"Delete “"_s + segment.name +
                                  u"”? The contacts themselves are unaffected — only this rule-based view "
                                  u"is removed."_s);
    request.confirmLabel = u"Delete"_s;
    const bool yes = co_await velmora::confirm(this, request);
    if (!self) co_return;
    if (!yes) {
        emit deleteFinished();
        co_return;
    }
    const QPointer<ApiClient> api = m_api;
    const qint64 segmentId = segment.segmentId;
    const QList<Segment> before = m_segments;
    WriteSteps steps;
    // The card goes at once; refused, it comes back.
    steps.show = [this, segmentId] {
        m_segments.removeIf([segmentId](const Segment& s) { return s.segmentId == segmentId; });
        render();
    };
    steps.send = [api, segmentId](WriteTicket ticket) { return removeSegment(ticket, api, segmentId); };
    steps.takeBack = [this, before] {
        m_segments = before;
        render();
    };
    steps.reread = [this] { return rereadQuietly(); };
    steps.onDone = [this] { load(); };
    steps.words = WriteWords{u"Couldn’t delete"_s, u"the segment"_s, u"deleted"_s, false, QString()};
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
    if (self) emit deleteFinished();
}

// After a write left unanswered (here or in a builder opened from here): the segments as the
// server holds them, shown only when it answers (a read that fails too leaves what is shown).
QCoro::Task<bool> ListSegmentsScreen::rereadQuietly() {
    QPointer<ListSegmentsScreen> self(this);
    const QPointer<ApiClient> api = m_api;
    const qint64 listId = m_list.listId;
    const int generation = m_generation;
    if (!api) co_return false;
    QList<Segment> segments;
    try {
        SegmentsRepository repo(*api);
        segments = co_await repo.forList(listId);
    } catch (...) {
        co_return false;
    }
    if (!self) co_return false;
    if (generation != m_generation) co_return true;  // a load since has its own say
    m_error = nullptr;
    m_segments = segments;
    render();
    co_return true;
}

// A builder's save left unanswered: this page reads its segments again once the server answers,
// and the builder's words that it may have been saved go once that read has shown the truth.
void ListSegmentsScreen::readAgainAfterBuilder(const QString& said) {
    RereadWhenBack* when = RereadWhenBack::of(this, [this] { return rereadQuietly(); });
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(when, &RereadWhenBack::reread, this, [connection, said](bool answered) {
        if (!answered) return;
        disconnect(*connection);
        velmora::withdrawSnack(said);
    });
    when->arm();
}

void pushListSegments(QWidget* from, const ContactList& list, ApiClient& api) {
    if (Navigator* nav = from ? Navigator::of(from) : nullptr) nav->push(new ListSegmentsScreen(list, api));
}

}  // namespace kelvanto

#include "moc_list_segments_screen.cpp"
